#pragma once
// Runs tools/pbx-sim for one test: a simulated PBX over HTTPS with an authority of its own.
//
//   vq::test::PbxSimFixture sim;
//   QVERIFY2(sim.start(), qPrintable(sim.errorString()));
//   sim.fail({{"method", "GET"}, {"path", "/api/v1/runtime"}, {"status", 502}, {"body", "<html/>"}});
//
// The control helpers talk to the simulator synchronously over blocking sockets; they do not run the
// event loop, so they never let a test's pending work advance behind its back.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace vq::test {

// The answer of one control call: status 0 when the simulator could not be reached.
struct SimReply {
    int status = 0;
    QByteArray body;
    QJsonValue json() const;
};

class PbxSimFixture {
public:
    // extraArguments go to pbx-sim as they are (for example {"--number", "305"}).
    explicit PbxSimFixture(QStringList extraArguments = {});
    ~PbxSimFixture();
    PbxSimFixture(const PbxSimFixture &) = delete;
    PbxSimFixture &operator=(const PbxSimFixture &) = delete;

    // Starts the simulator and waits (at most about 15 s) until it has written ready.json.
    bool start();
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    // What ready.json says.
    QJsonObject ready() const { return m_ready; }
    int port() const;
    QString apiUrl() const;   // https://127.0.0.1:<port>/api
    QUrl baseUrl() const;     // https://127.0.0.1:<port>
    QString pin() const;      // lower-case hex SHA-256 of the authority's DER
    QString pairingLink() const;
    QString pairingCode() const;
    QString pairingToken() const;
    QString number() const;
    QString appPassword() const;
    QString sipUsername() const;
    QString sipPassword() const;
    QString stateDir() const;
    QString caPath() const;
    QString caKeyPath() const;
    QByteArray caPem() const;
    QSslCertificate caCertificate() const;
    // TLS that trusts only the simulator's authority (host names verified).
    QSslConfiguration pinnedSslConfiguration() const;

    // Control API (see tools/pbx-sim/pbxsim/control.py). A rule {"drop": true} closes the connection
    // without an answer.
    SimReply control(const QByteArray &verb, const QString &path, const QJsonObject &body = {});
    SimReply request(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {},
                     const QList<QPair<QByteArray, QByteArray>> &headers = {});
    bool fail(const QJsonObject &rule);
    // One error answer with the JSON body {"code", "message"}.
    bool failWithCode(const QString &method, const QString &path, int status, const QString &code,
                      const QString &message, int times = 1);
    // One answer with a raw body (HTML, broken JSON, a forged authority file...).
    bool failWithBody(const QString &method, const QString &path, int status, const QString &body,
                      int times = 1);
    bool delay(const QString &method, const QString &path, int delayMs, int times = 1);
    bool redirect(const QString &method, const QString &path, const QString &location, int status = 302);
    bool clearFailures();
    QJsonArray requests(const QString &path = {}, const QString &method = {});
    bool clearRequests();
    bool reset();
    QJsonObject putEmployee(const QJsonObject &employee);
    // {"token", "code", "link"} of a new pairing code for the number; tlsPin replaces the pin of the
    // simulator's authority in the code when given.
    QJsonObject newPairingCode(const QString &number, bool withPin = true, int ttlSeconds = 600,
                               const QString &tlsPin = {});
    // An access token as if a device of the number had paired.
    QString issueSession(const QString &number, const QString &deviceName = QStringLiteral("Test device"));
    bool revokeSession(const QString &accessToken);
    QJsonObject addDevice(const QJsonObject &device);
    // The phone session answer: {"url", "iceServers", "ttlSeconds"} (any subset).
    bool setPhone(const QJsonObject &phone);
    // Serves a server certificate from another authority (true) or from its own (false).
    bool useOtherAuthority(bool other);

private:
    QStringList m_arguments;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QJsonObject m_ready;
    QString m_error;
    QList<QSslCertificate> m_controlTrust;
};

} // namespace vq::test
