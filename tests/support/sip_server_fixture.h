#pragma once
// Runs Kamailio as the SIP registrar and proxy of one test, on 127.0.0.1:
//   - secure WebSocket (wss://127.0.0.1:<port>/) with a certificate issued by the given authority
//     (usually the PBX simulator's, so the client's pinned trust accepts it),
//   - plain WebSocket and UDP (for sipp),
//   - digest authentication (MD5, qop auth) against the users the test gives; REGISTER is always
//     challenged, new requests from WebSocket clients too unless Options::challengeCalls is off,
//   - Record-Route, so that registered clients call each other and keep their dialogs through it.
//
//   vq::test::PbxSimFixture sim;            sim.start();
//   vq::test::SipServerFixture sip;
//   QVERIFY2(sip.start(sim, {{"201", "secret"}, {"202", "other"}}), qPrintable(sip.errorString()));
//   sim.setPhone({{"url", sip.wssUrl()}});
//
// The configuration is generated from sipserver/kamailio.cfg.in; Kamailio's output is kept (log()).

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vq::test {

class PbxSimFixture;

struct SipUser {
    QString username; // letters, digits, ".", "_" and "-"
    QString password; // printable, without '"' and '\'
};

// A request as Kamailio received it (see SipServerFixture::seenRequests).
struct SeenRequest {
    QString method;
    QString transport; // "udp", "ws", "wss"
    QString fromUser;
    QString toUser;
    QString callId;
    QString expires;   // the Expires header, empty without one
    QString userAgent; // empty without one
};

struct SippResult {
    int exitCode = -1; // sipp: 0 all calls succeeded, 1 some failed; -1 did not run to its end
    QString output;
};

class SipServerFixture {
public:
    struct Options {
        QString realm = QStringLiteral("velloquin.test");
        bool challengeCalls = true;
        int debugLevel = 1; // Kamailio's: -1 errors only ... 3 debug
    };

    SipServerFixture() = default;
    ~SipServerFixture();
    SipServerFixture(const SipServerFixture &) = delete;
    SipServerFixture &operator=(const SipServerFixture &) = delete;

    // Starts Kamailio with a server certificate for 127.0.0.1 and localhost issued by the authority
    // (PEM certificate and key files), and waits (at most about 10 s) until it answers.
    bool start(const QString &caCertPath, const QString &caKeyPath, const QList<SipUser> &users,
               const Options &options);
    bool start(const QString &caCertPath, const QString &caKeyPath, const QList<SipUser> &users)
    {
        return start(caCertPath, caKeyPath, users, Options());
    }
    // The same with the PBX simulator's authority.
    bool start(const PbxSimFixture &sim, const QList<SipUser> &users, const Options &options);
    bool start(const PbxSimFixture &sim, const QList<SipUser> &users) { return start(sim, users, Options()); }
    void stop();
    // Ends Kamailio (every connection and registration with it) and starts it again on the same
    // ports with the same users: what a client sees when its server restarts.
    bool restart();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString wssUrl() const;
    QString wsUrl() const;
    quint16 wssPort() const { return m_wssPort; }
    quint16 wsPort() const { return m_wsPort; }
    quint16 udpPort() const { return m_udpPort; }
    // The digest realm, also a SIP domain clients can use in their URIs (the registrar and the
    // location lookup look at user parts only, so any domain reaches the same users).
    QString realm() const { return m_options.realm; }
    QString domain() const { return m_options.realm; }
    // What Kamailio has written so far (for failure messages).
    QString log();
    // Every request received so far, in order, optionally only those of one method (needs
    // Options::debugLevel 1 or more).
    QList<SeenRequest> seenRequests(const QString &method = {});

    // sipp against the UDP listener: the scenario file and further arguments (for example
    // {"-s", "201", "-au", "201", "-ap", "secret"}). runSipp waits for it to end.
    // Scenarios kept in tests/support/sipserver/sipp: "register-digest.xml" (REGISTER answering the
    // challenge, expiry 60 s) and "answer-call.xml" (answers one call and waits for its BYE; register
    // from the same local port first, "-p").
    static QString sippScenario(const QString &name);
    QStringList sippArguments(const QString &scenario, const QStringList &extra) const;
    SippResult runSipp(const QString &scenario, const QStringList &extra, int timeoutMs = 20000);
    std::unique_ptr<QProcess> startSipp(const QString &scenario, const QStringList &extra);

private:
    enum class Launch { Ready, Retry, Failed };
    Launch launch(const QString &dir, const QString &cert, const QString &key, const QByteArray &userLines);
    Launch run(const QString &dir);
    void endProcess();
    bool fail(const QString &message);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
    QString m_error;
    quint16 m_wssPort = 0;
    quint16 m_wsPort = 0;
    quint16 m_udpPort = 0;
};

// Makes a child end when the test process ends, however it ends.
void endWithParent(QProcess &process);

} // namespace vq::test
