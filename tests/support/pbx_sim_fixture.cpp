/*
 * Runs the pbx-sim program as a child process and drives it over HTTPS. start() launches it, waits
 * for ready.json and keeps its content in m_ready, which the accessors read, so they give zero or
 * empty values until a first start. The helpers build a JSON body and pass it through control()
 * and request() to blockingHttps(), then reduce the answer to a bool or to JSON. m_controlTrust
 * holds the authorities those calls accept; start(), reset() and useOtherAuthority() set it to
 * suit the certificate being served.
 */
#include "pbx_sim_fixture.h"

#include "blocking_https.h"
#include "sip_server_fixture.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>

namespace vq::test {

// An empty or broken body gives Undefined, on which toObject() and toArray() return empty
// containers. The helpers below lean on this: a call that got no answer makes issueSession()
// return an empty string.
QJsonValue SimReply::json() const
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

PbxSimFixture::PbxSimFixture(QStringList extraArguments) : m_arguments(std::move(extraArguments)) {}

PbxSimFixture::~PbxSimFixture() { stop(); }

bool PbxSimFixture::start()
{
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString program = sourceDir() + QStringLiteral("/tools/pbx-sim/pbx-sim");
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(*m_process);
    // The caller's arguments follow the fixture's own, so a repeated option stands last; the
    // search for --state-dir below takes the last one too. The port in use is read back from
    // ready.json.
    m_process->start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                          QStringLiteral("--state-dir"), m_dir->path()} + m_arguments);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString());
        return false;
    }
    // Process start-up, not a timer under test: wait for ready.json with a bound.
    // A state folder of the caller's own (one kept across starts) stands in for the temporary one.
    QString stateDir = m_dir->path();
    // With {"--state-dir", "/tmp/kept"} the file awaited is /tmp/kept/ready.json. Without the
    // option, or with no value after it, the temporary folder stays.
    const qsizetype given = m_arguments.lastIndexOf(QStringLiteral("--state-dir"));
    if (given >= 0 && given + 1 < m_arguments.size())
        stateDir = m_arguments.at(given + 1);
    const QString readyPath = stateDir + QStringLiteral("/ready.json");
    QDeadlineTimer deadline(15000);
    while (!QFile::exists(readyPath)) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            // Gives an ending process a moment to hand over its last output, which becomes the
            // error text. It has to be read before stop(), which destroys the QProcess and its
            // buffer.
            m_process->waitForFinished(100);
            m_error = QStringLiteral("pbx-sim did not become ready: %1")
                          .arg(QString::fromUtf8(m_process->readAll()));
            stop();
            return false;
        }
        // A pause of at most 50 ms that also lets QProcess notice output and exit; no event loop
        // runs here to update state().
        m_process->waitForReadyRead(50);
    }
    QFile file(readyPath);
    file.open(QIODevice::ReadOnly);
    m_ready = QJsonDocument::fromJson(file.readAll()).object();
    // Needs m_ready to be set, since caCertificate() finds its file through the caFile entry.
    m_controlTrust = {caCertificate()};
    // If ready.json could not be read or parsed, m_ready is empty, port() is 0 and the start
    // counts as failed.
    return port() > 0;
}

// Does nothing when no process was started. A running one gets 3 s to end on terminate() and is
// killed after that; the folder goes last because the process was given it for its state. m_ready
// keeps the last run's values.
void PbxSimFixture::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
        m_process.reset();
    }
    m_dir.reset();
}

bool PbxSimFixture::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

int PbxSimFixture::port() const { return m_ready.value(QStringLiteral("port")).toInt(); }
QString PbxSimFixture::apiUrl() const { return m_ready.value(QStringLiteral("apiUrl")).toString(); }
QUrl PbxSimFixture::baseUrl() const { return QUrl(m_ready.value(QStringLiteral("baseUrl")).toString()); }
QString PbxSimFixture::pin() const { return m_ready.value(QStringLiteral("pin")).toString(); }
QString PbxSimFixture::pairingLink() const { return m_ready.value(QStringLiteral("pairingLink")).toString(); }
QString PbxSimFixture::pairingCode() const { return m_ready.value(QStringLiteral("pairingCode")).toString(); }
QString PbxSimFixture::pairingToken() const { return m_ready.value(QStringLiteral("pairingToken")).toString(); }
QString PbxSimFixture::number() const { return m_ready.value(QStringLiteral("number")).toString(); }
QString PbxSimFixture::appPassword() const { return m_ready.value(QStringLiteral("appPassword")).toString(); }
QString PbxSimFixture::sipUsername() const { return m_ready.value(QStringLiteral("sipUsername")).toString(); }
QString PbxSimFixture::sipPassword() const { return m_ready.value(QStringLiteral("sipPassword")).toString(); }
QString PbxSimFixture::stateDir() const { return m_dir ? m_dir->path() : QString(); }
QString PbxSimFixture::caPath() const { return m_ready.value(QStringLiteral("caFile")).toString(); }
QString PbxSimFixture::caKeyPath() const { return m_ready.value(QStringLiteral("caKeyFile")).toString(); }

// Read from disk on each call. An unknown path or an unreadable file gives an empty array, and
// caCertificate() then returns a null certificate.
QByteArray PbxSimFixture::caPem() const
{
    QFile file(caPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSslCertificate PbxSimFixture::caCertificate() const
{
    const auto certs = QSslCertificate::fromData(caPem(), QSsl::Pem);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslConfiguration PbxSimFixture::pinnedSslConfiguration() const
{
    auto config = QSslConfiguration::defaultConfiguration();
    // Replaces the default list instead of adding to it. The source is caCertificate(), not
    // m_controlTrust, so a client with this configuration does not gain the other authority when
    // useOtherAuthority(true) widens the trust of the control calls.
    config.setCaCertificates({caCertificate()});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

SimReply PbxSimFixture::request(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body,
                                const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // m_ready may still hold the port of a simulator that has ended, so the process itself is
    // asked. The empty reply has status 0, which the helpers that compare with 200 report as
    // false.
    if (!isRunning())
        return {};
    const auto reply = blockingHttps(baseUrl().host(), quint16(port()), m_controlTrust, verb,
                                     pathAndQuery.toUtf8(), body, headers);
    return {reply.status, reply.body};
}

SimReply PbxSimFixture::control(const QByteArray &verb, const QString &path, const QJsonObject &body)
{
    // GET and DELETE without fields go out with no body at all, while a POST without fields, as in
    // reset(), sends {}.
    const QByteArray payload = (verb == "GET" || verb == "DELETE") && body.isEmpty()
                                   ? QByteArray()
                                   : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request(verb, path, payload, {{"Content-Type", "application/json"}});
}

bool PbxSimFixture::fail(const QJsonObject &rule) { return control("POST", QStringLiteral("/_sim/fail"), rule).status == 200; }

bool PbxSimFixture::failWithCode(const QString &method, const QString &path, int status, const QString &code,
                                 const QString &message, int times)
{
    return fail({{"method", method}, {"path", path}, {"status", status}, {"code", code},
                 {"message", message}, {"times", times}});
}

bool PbxSimFixture::failWithBody(const QString &method, const QString &path, int status, const QString &body,
                                 int times)
{
    return fail({{"method", method}, {"path", path}, {"status", status}, {"body", body}, {"times", times}});
}

bool PbxSimFixture::delay(const QString &method, const QString &path, int delayMs, int times)
{
    return fail({{"method", method}, {"path", path}, {"delayMs", delayMs}, {"times", times}});
}

bool PbxSimFixture::redirect(const QString &method, const QString &path, const QString &location, int status)
{
    return control("POST", QStringLiteral("/_sim/redirect"),
                   {{"method", method}, {"path", path}, {"location", location}, {"status", status}})
               .status == 200;
}

bool PbxSimFixture::clearFailures() { return control("DELETE", QStringLiteral("/_sim/fail")).status == 200; }

QJsonArray PbxSimFixture::requests(const QString &path, const QString &method)
{
    QUrlQuery query;
    if (!path.isEmpty())
        query.addQueryItem(QStringLiteral("path"), path);
    if (!method.isEmpty())
        query.addQueryItem(QStringLiteral("method"), method);
    // For path /a and method GET this gives ?path=/a&method=GET; with neither filter the question
    // mark is left out as well.
    const QString q = query.isEmpty() ? QString() : QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    return control("GET", QStringLiteral("/_sim/requests") + q).json().toArray();
}

bool PbxSimFixture::clearRequests() { return control("DELETE", QStringLiteral("/_sim/requests")).status == 200; }

bool PbxSimFixture::reset()
{
    // Sent with the trust of the moment: the simulator may still serve the other authority.
    const bool ok = control("POST", QStringLiteral("/_sim/reset")).status == 200;
    // Dropping the other authority waits for the answer. If the reset fails, the wider trust
    // stays, so that later control calls can still connect.
    if (ok)
        m_controlTrust = {caCertificate()};
    return ok;
}

QJsonObject PbxSimFixture::putEmployee(const QJsonObject &employee)
{
    return control("POST", QStringLiteral("/_sim/employees"), employee).json().toObject();
}

QJsonObject PbxSimFixture::newPairingCode(const QString &number, bool withPin, int ttlSeconds, const QString &tlsPin)
{
    QJsonObject body{{"number", number}, {"withPin", withPin}, {"ttlSeconds", ttlSeconds}};
    if (!tlsPin.isEmpty())
        body.insert("tlsPin", tlsPin);
    return control("POST", QStringLiteral("/_sim/pairing-codes"), body).json().toObject();
}

QString PbxSimFixture::issueSession(const QString &number, const QString &deviceName)
{
    return control("POST", QStringLiteral("/_sim/sessions"), {{"number", number}, {"deviceName", deviceName}})
        .json()
        .toObject()
        .value(QStringLiteral("accessToken"))
        .toString();
}

bool PbxSimFixture::revokeSession(const QString &accessToken)
{
    return control("POST", QStringLiteral("/_sim/sessions/revoke"), {{"accessToken", accessToken}}).status == 200;
}

QJsonObject PbxSimFixture::addDevice(const QJsonObject &device)
{
    return control("POST", QStringLiteral("/_sim/devices"), device).json().toObject();
}

bool PbxSimFixture::setPhone(const QJsonObject &phone)
{
    return control("POST", QStringLiteral("/_sim/phone"), phone).status == 200;
}

bool PbxSimFixture::useOtherAuthority(bool other)
{
    // This call is still checked against the trust from before the switch; m_controlTrust changes
    // only once the simulator has answered 200.
    const bool ok = control("POST", QStringLiteral("/_sim/tls"),
                            {{"authority", other ? QStringLiteral("other") : QStringLiteral("own")}})
                        .status == 200;
    if (ok && other) {
        // From now on the control calls must also trust the other authority.
        QFile file(stateDir() + QStringLiteral("/other/ca.pem"));
        if (file.open(QIODevice::ReadOnly))
            m_controlTrust = QList<QSslCertificate>{caCertificate()} + QSslCertificate::fromData(file.readAll());
    } else if (ok) {
        m_controlTrust = {caCertificate()};
    }
    return ok;
}

} // namespace vq::test
