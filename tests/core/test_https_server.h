#pragma once
// A small HTTPS server for the tests of the REST client and the PBX link: scripted answers per
// method and path, every request recorded. It runs on the test's own event loop.

#include "test_pki.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>

namespace vq::test {

struct TestResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Never answer (the connection stays open).
    bool silent = false;
    // Send the head now and the body later through push()/finish(), without a length.
    bool streamed = false;
};

struct TestRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class TestHttpsServer : public QObject {
    Q_OBJECT
public:
    // tls false: a plain TCP server that accepts connections and never answers (for time-outs of
    // the TLS handshake).
    explicit TestHttpsServer(const TestAuthority &authority, bool tls = true);
    ~TestHttpsServer() override;

    quint16 port() const;
    QString baseUrl() const; // https://127.0.0.1:<port>
    QString apiUrl() const; // https://127.0.0.1:<port>/api

    // Answers method and path (the target without its query) with response; unknown ones get 404.
    void on(const QByteArray &method, const QByteArray &path, TestResponse response);
    // Serves another certificate from now on.
    void useAuthority(const TestAuthority &authority);

    // Streamed answers: sends a chunk to, or ends, the open streamed answers.
    void push(const QByteArray &chunk);
    void finish();
    // Bytes of the streamed answers not yet handed to the system (the client does not take them).
    qint64 unsent() const;

    QList<TestRequest> requests;

Q_SIGNALS:
    void requestReceived();

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestRequest &request);

    QTcpServer *m_server = nullptr;
    QHash<QByteArray, TestResponse> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_streams;
};

} // namespace vq::test
