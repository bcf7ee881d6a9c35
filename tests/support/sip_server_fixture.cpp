/*
 * Runs a Kamailio SIP server for a test and points SIPp at it. start() checks the users, has
 * openssl issue a server certificate, then calls launch(), which picks ports and fills in the
 * templates, and run(), which starts the process and probes its listeners. Launch::Retry leads to
 * another attempt, up to three, while Launch::Failed ends the start at once. The temporary folder
 * keeps the configuration, so restart() can call run() alone on the same ports. Kamailio's output
 * gathers in m_log, from which seenRequests() reads the requests back.
 */
#include "sip_server_fixture.h"

#include "pbx_sim_fixture.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace vq::test {

namespace {

QString templatePath(const QString &name) { return sourceDir() + QStringLiteral("/tests/support/sipserver/") + name; }

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three distinct free ports: two TCP, one UDP. Released just before Kamailio binds them.
bool pickPorts(quint16 &wss, quint16 &ws, quint16 &udp)
{
    // All three sockets stay open until the return, so the second listener cannot be given the
    // first one's port. Their destructors then free the ports for Kamailio.
    QTcpServer a, b;
    QUdpSocket c;
    if (!a.listen(QHostAddress::LocalHost, 0) || !b.listen(QHostAddress::LocalHost, 0) ||
        !c.bind(QHostAddress::LocalHost, 0))
        return false;
    wss = a.serverPort();
    ws = b.serverPort();
    udp = c.localPort();
    return true;
}

QString program(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

bool runOpenssl(const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started; the output quoted is then
    // empty. On a timeout the QProcess destructor kills it.
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2").arg(arguments.value(0), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

} // namespace

// The kernel sends SIGTERM to the child when the thread that started it ends, so a server is told
// to stop even if the test crashes. The modifier runs in the child between fork and exec, so this
// has to be called before start().
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

SipServerFixture::~SipServerFixture() { stop(); }

// The log is added only while there is a process, so it must be read before stop() resets
// m_process. Afterwards the folder is gone too, and restart() returns false until the next
// start().
bool SipServerFixture::fail(const QString &message)
{
    m_error = message;
    if (m_process)
        m_error += QStringLiteral("\n") + log();
    stop();
    return false;
}

// The certificate is then signed by the simulator's authority, so a client that trusts that one
// accepts this server as well. The simulator must have been started, since both paths come from
// its ready.json.
bool SipServerFixture::start(const PbxSimFixture &sim, const QList<SipUser> &users, const Options &options)
{
    return start(sim.caPath(), sim.caKeyPath(), users, options);
}

bool SipServerFixture::start(const QString &caCertPath, const QString &caKeyPath, const QList<SipUser> &users,
                             const Options &options)
{
    // Comes before m_log is cleared, because it appends the old process's remaining output there.
    stop();
    m_options = options;
    m_log.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    const QString dir = m_dir->path();

    // The users become lines of the configuration: check them so that none can change it.
    static const QRegularExpression userPattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // Printable ASCII without the double quote (22) and the backslash (5c), which would end or
    // escape the quoted string the password is put in.
    static const QRegularExpression passwordPattern(QStringLiteral("^[\\x20-\\x21\\x23-\\x5b\\x5d-\\x7e]+$"));
    QByteArray userLines;
    for (const auto &user : users) {
        if (!userPattern.match(user.username).hasMatch() || !passwordPattern.match(user.password).hasMatch())
            return fail(QStringLiteral("unusable SIP user or password for %1").arg(user.username));
        // User 305 with password abc becomes $sht(users=>305) = "abc"; on a line of its own.
        userLines += "\t$sht(users=>" + user.username.toUtf8() + ") = \"" + user.password.toUtf8() + "\";\n";
    }
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9.-]+$")).match(options.realm).hasMatch())
        return fail(QStringLiteral("unusable realm %1").arg(options.realm));

    // A server certificate for the listeners, issued by the test's authority.
    QString error;
    const QString key = dir + QStringLiteral("/server.key");
    const QString csr = dir + QStringLiteral("/server.csr");
    const QString cert = dir + QStringLiteral("/server.pem");
    const QString ext = dir + QStringLiteral("/server.ext");
    writeFile(ext, "basicConstraints=critical,CA:FALSE\n"
                   "keyUsage=critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n"
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // First a new P-256 key and a signing request, then the authority signs that request; if the
    // first step fails, the second is not run. -nodes leaves the key without a passphrase, so
    // Kamailio can load it unattended. The serial number is the current time in milliseconds,
    // which keeps certificates issued at different moments apart.
    if (!runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                     QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr,
                     QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    &error) ||
        !runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                     caCertPath, QStringLiteral("-CAkey"), caKeyPath, QStringLiteral("-set_serial"),
                     QString::number(QDateTime::currentMSecsSinceEpoch()), QStringLiteral("-days"),
                     QStringLiteral("30"), QStringLiteral("-sha256"), QStringLiteral("-extfile"), ext,
                     QStringLiteral("-out"), cert},
                    &error))
        return fail(error);

    // Ports are picked free and released just before Kamailio binds them; another test may take one
    // in between, so a start that fails that way is tried again on new ports.
    for (int attempt = 1;; ++attempt) {
        const Launch result = launch(dir, cert, key, userLines);
        if (result == Launch::Ready)
            break;
        // A Retry on attempts 1 and 2 loops, a third one is final. Failed has already put its
        // reason in m_error, while Retry sets none, hence the fixed text.
        if (result == Launch::Failed || attempt == 3)
            return fail(result == Launch::Failed ? m_error : QStringLiteral("kamailio ended at start"));
        m_log += m_process->readAll();
        m_process.reset();
    }
    m_error.clear();
    return true;
}

SipServerFixture::Launch SipServerFixture::launch(const QString &dir, const QString &cert, const QString &key,
                                                  const QByteArray &userLines)
{
    // Hides the member fail(): this one only notes the message, and start() then calls the member,
    // which adds the log and stops everything.
    const auto fail = [this](const QString &message) {
        m_error = message;
        return Launch::Failed;
    };
    const Options &options = m_options;
    if (!pickPorts(m_wssPort, m_wsPort, m_udpPort))
        return fail(QStringLiteral("no free ports on 127.0.0.1"));

    QByteArray tls = readFile(templatePath(QStringLiteral("tls.cfg.in")));
    tls.replace("@CERTIFICATE@", cert.toUtf8()).replace("@PRIVATE_KEY@", key.toUtf8());
    const QString tlsConfig = dir + QStringLiteral("/tls.cfg");
    QByteArray config = readFile(templatePath(QStringLiteral("kamailio.cfg.in")));
    if (tls.isEmpty() || config.isEmpty())
        return fail(QStringLiteral("the Kamailio templates are missing under tests/support/sipserver"));
    config.replace("@DEBUG@", QByteArray::number(options.debugLevel))
        .replace("@UDP_PORT@", QByteArray::number(m_udpPort))
        .replace("@WS_PORT@", QByteArray::number(m_wsPort))
        .replace("@WSS_PORT@", QByteArray::number(m_wssPort))
        .replace("@TLS_CONFIG@", tlsConfig.toUtf8())
        .replace("@REALM@", options.realm.toUtf8())
        .replace("@CHALLENGE_CALLS@", options.challengeCalls ? "1" : "0")
        .replace("@USERS@", userLines);
    const QString configPath = dir + QStringLiteral("/kamailio.cfg");
    const QString runtime = dir + QStringLiteral("/run");
    if (!writeFile(tlsConfig, tls) || !writeFile(configPath, config) || !QDir().mkpath(runtime))
        return fail(QStringLiteral("cannot write the Kamailio configuration"));

    return run(dir);
}

// Works on the files already in the folder and the ports already in the members, so launch() must
// have written and picked them before. restart() relies on that to keep both.
SipServerFixture::Launch SipServerFixture::run(const QString &dir)
{
    const auto fail = [this](const QString &message) {
        m_error = message;
        return Launch::Failed;
    };
    const QString configPath = dir + QStringLiteral("/kamailio.cfg");
    const QString runtime = dir + QStringLiteral("/run");
    const QString kamailio = program(QStringLiteral("kamailio"));
    if (kamailio.isEmpty())
        return fail(QStringLiteral("kamailio is not installed (tools/setup/install-deps)"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(*m_process);
    // -DD keeps Kamailio attached instead of becoming a daemon, so terminate() reaches the real
    // process, and -E sends its log to stderr, which the merged channels bring into readAll(). -m
    // and -M set shared and per-process memory to 32 and 4 MB.
    m_process->start(kamailio, {QStringLiteral("-DD"), QStringLiteral("-E"), QStringLiteral("-f"), configPath,
                                QStringLiteral("-Y"), runtime, QStringLiteral("-w"), dir, QStringLiteral("-m"),
                                QStringLiteral("32"), QStringLiteral("-M"), QStringLiteral("4")});
    if (!m_process->waitForStarted(5000))
        return fail(QStringLiteral("cannot start kamailio: %1").arg(m_process->errorString()));

    // Process start-up, not a timer under test: ask over UDP until it answers, with a bound.
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return fail(QStringLiteral("cannot bind a UDP probe"));
    const QByteArray options_ =
        "OPTIONS sip:127.0.0.1:" + QByteArray::number(m_udpPort) + " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + QByteArray::number(probe.localPort()) + ";rport;branch=z9hG4bKprobe\r\n"
        "From: <sip:probe@127.0.0.1>;tag=probe\r\nTo: <sip:127.0.0.1>\r\nCall-ID: probe\r\n"
        "CSeq: 1 OPTIONS\r\nMax-Forwards: 5\r\nContent-Length: 0\r\n\r\n";
    QDeadlineTimer deadline(10000);
    bool answered = false;
    QByteArray startOutput;
    while (!answered) {
        if (m_process->state() != QProcess::Running)
            return Launch::Retry;
        // Another process took one of the ports between picking and binding: start again on new ones.
        startOutput += m_process->readAll();
        if (startOutput.contains("Address already in use")) {
            m_log += startOutput;
            m_process->kill();
            m_process->waitForFinished(5000);
            return Launch::Retry;
        }
        if (deadline.hasExpired())
            return fail(QStringLiteral("kamailio did not answer within 10 s"));
        // Sent again on each turn, because a datagram that arrives before Kamailio listens is
        // lost.
        probe.writeDatagram(options_, QHostAddress::LocalHost, m_udpPort);
        if (probe.waitForReadyRead(100)) {
            while (probe.hasPendingDatagrams())
                answered |= probe.receiveDatagram().data().startsWith("SIP/2.0 200");
        }
    }
    // An answer over UDP says nothing about the two TCP listeners, so each gets a connection too.
    for (quint16 port : {m_wssPort, m_wsPort}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The 10 s are shared with the loop above: an answer after 400 ms leaves 9600 ms. The
        // minimum of 1 ms still allows a try when nothing is left.
        if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return fail(QStringLiteral("kamailio does not listen on TCP port %1").arg(port));
    }
    return Launch::Ready;
}

// Keeps folder, ports and m_log, so clients can reconnect to the same URLs and seenRequests()
// still includes what came before. Without a process and folder from start() it returns false and
// leaves m_error alone.
bool SipServerFixture::restart()
{
    if (!m_process || !m_dir)
        return false;
    endProcess();
    // The same ports again: Kamailio binds its listeners with SO_REUSEADDR. Retry briefly while a
    // port is still held by the ending process.
    for (int attempt = 1;; ++attempt) {
        const Launch result = run(m_dir->path());
        if (result == Launch::Ready)
            return true;
        if (result == Launch::Failed || attempt == 3)
            return fail(result == Launch::Failed ? m_error : QStringLiteral("kamailio ended at restart"));
        endProcess();
    }
}

// Needs a non-null m_process, which the callers see to. The last output moves to m_log before the
// reset, since it would be lost with the QProcess.
void SipServerFixture::endProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_log += m_process->readAll();
    m_process.reset();
}

void SipServerFixture::stop()
{
    if (m_process)
        endProcess();
    // Goes after the process, whose configuration and runtime folder lie in it. m_log stays, so
    // log() still works after a stop.
    m_dir.reset();
}

bool SipServerFixture::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

QString SipServerFixture::wssUrl() const { return QStringLiteral("wss://127.0.0.1:%1/").arg(m_wssPort); }

QString SipServerFixture::wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1/").arg(m_wsPort); }

// Moves new output into m_log and returns the whole text since start(). The loop ends once a
// running process has been quiet for 1 ms; for an ended one a single read is enough.
QString SipServerFixture::log()
{
    if (m_process) {
        // Whatever is already in the pipe, without waiting for more.
        do {
            m_log += m_process->readAll();
        } while (m_process->state() == QProcess::Running && m_process->waitForReadyRead(1));
    }
    return QString::fromUtf8(m_log);
}

QList<SeenRequest> SipServerFixture::seenRequests(const QString &method)
{
    // ua comes last and takes the rest of the line, so it may contain spaces; the other fields
    // stop at the first blank. MultilineOption lets $ match at the end of each log line, not only
    // at the end of the text.
    static const QRegularExpression line(QStringLiteral(
        "VQ-REQUEST method=(\\S*) proto=(\\S*) from=(\\S*) to=(\\S*) callid=(\\S*) expires=(\\S*) ua=(.*)$"),
                                         QRegularExpression::MultilineOption);
    const auto orEmpty = [](const QString &value) { return value == QLatin1String("<null>") ? QString() : value; };
    QList<SeenRequest> seen;
    auto it = line.globalMatch(log());
    while (it.hasNext()) {
        const auto m = it.next();
        if (!method.isEmpty() && m.captured(1) != method)
            continue;
        seen.append({m.captured(1), m.captured(2), orEmpty(m.captured(3)), orEmpty(m.captured(4)),
                     orEmpty(m.captured(5)), orEmpty(m.captured(6)), orEmpty(m.captured(7).trimmed())});
    }
    return seen;
}

QString SipServerFixture::sippScenario(const QString &name)
{
    return sourceDir() + QStringLiteral("/tests/support/sipserver/sipp/") + name;
}

QStringList SipServerFixture::sippArguments(const QString &scenario, const QStringList &extra) const
{
    // -m 1 ends SIPp after one call, and -timeout with -timeout_error turns a run that hangs for
    // 15 s into an error exit.
    return QStringList{QStringLiteral("127.0.0.1:%1").arg(m_udpPort), QStringLiteral("-sf"), scenario,
                       QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-m"), QStringLiteral("1"),
                       QStringLiteral("-nostdin"), QStringLiteral("-timeout"), QStringLiteral("15s"),
                       QStringLiteral("-timeout_error")} +
           extra;
}

// The caller owns the process, and destroying it while it runs kills SIPp. A missing program is
// not reported here but shows in waitForStarted().
std::unique_ptr<QProcess> SipServerFixture::startSipp(const QString &scenario, const QStringList &extra)
{
    auto sipp = std::make_unique<QProcess>();
    sipp->setProcessChannelMode(QProcess::MergedChannels);
    sipp->setWorkingDirectory(m_dir ? m_dir->path() : QDir::tempPath());
    endWithParent(*sipp);
    sipp->start(program(QStringLiteral("sipp")), sippArguments(scenario, extra));
    return sipp;
}

// exitCode is set only after a normal exit, so a failed start, a timeout or a crash leaves the
// default of SippResult.
SippResult SipServerFixture::runSipp(const QString &scenario, const QStringList &extra, int timeoutMs)
{
    auto sipp = startSipp(scenario, extra);
    SippResult result;
    if (!sipp->waitForStarted(5000)) {
        result.output = sipp->errorString();
        return result;
    }
    if (!sipp->waitForFinished(timeoutMs)) {
        sipp->kill();
        sipp->waitForFinished(3000);
    } else if (sipp->exitStatus() == QProcess::NormalExit) {
        result.exitCode = sipp->exitCode();
    }
    result.output = QString::fromUtf8(sipp->readAll());
    return result;
}

} // namespace vq::test
