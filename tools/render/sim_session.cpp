/*
 * Obtains a session from a running simulator and stores it in the overrides as if the application
 * had been paired earlier. The path runs from ready.json to the authority file it names, then to
 * one POST over TLS checked against that authority, and last to the storage entries. Each step
 * needs the one before, and the first failure ends the work with a reason in error. The overrides
 * are touched only once a token has arrived, so a false result leaves them as they were.
 */
#include "sim_session.h"

#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace vq::render {

namespace {

// POST of the control API, trusting only the simulator's authority; an empty object on failure.
QJsonObject controlPost(const QUrl &base, const QList<QSslCertificate> &authority, const QString &path,
                        const QJsonObject &body, QString &error)
{
    // Lives for this one request; the nested loop below makes the call synchronous, so a running
    // application object is needed and other events may be handled meanwhile.
    QNetworkAccessManager network;
    QUrl url = base;
    // Replaces the whole path of the base address rather than appending to it.
    url.setPath(path);
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default list, so certificates from the system's authorities do not count here.
    tls.setCaCertificates(authority);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Without a limit a silent simulator would keep the loop below waiting; after ten seconds
    // without transfer the request is aborted, which also emits finished.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is deferred to an event loop, so the reply can still be read until this function
    // returns.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        error = QStringLiteral("the simulator's control API did not answer %1: %2").arg(path, reply->errorString());
        return {};
    }
    // A body that is not a JSON object also gives an empty object, but leaves error untouched; the
    // caller's token check covers that case.
    return QJsonDocument::fromJson(reply->readAll()).object();
}

} // namespace

bool addSimSession(Scope::Overrides &overrides, const QString &stateDir, QString &error)
{
    QFile readyFile(QDir(stateDir).filePath(QStringLiteral("ready.json")));
    if (!readyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no ready.json in %1: is the simulator running with --state-dir there?").arg(stateDir);
        return false;
    }
    const QJsonObject ready = QJsonDocument::fromJson(readyFile.readAll()).object();
    // The path is used as written, so a relative one is resolved against the working directory,
    // not stateDir. A missing key gives an empty name, and opening fails.
    QFile caFile(ready.value(QStringLiteral("caFile")).toString());
    if (!caFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the simulator's authority file cannot be read");
        return false;
    }
    // Kept as bytes because it serves twice: parsed for the control request, and stored as text
    // with the session.
    const QByteArray caPem = caFile.readAll();
    const QList<QSslCertificate> authority = QSslCertificate::fromData(caPem, QSsl::Pem);
    const QString number = ready.value(QStringLiteral("number")).toString();
    const QJsonObject session = controlPost(
        QUrl(ready.value(QStringLiteral("baseUrl")).toString()), authority, QStringLiteral("/_sim/sessions"),
        QJsonObject{{"number", number}, {"deviceName", "vq-render"}, {"platform", "windows"}}, error);
    const QString token = session.value(QStringLiteral("accessToken")).toString();
    if (token.isEmpty()) {
        // Keeps the more exact reason from controlPost if there is one. This relies on error being
        // empty when the caller passes it in.
        if (error.isEmpty())
            error = QStringLiteral("the simulator issued no session");
        return false;
    }
    auto storage = std::make_shared<testing::FakeSecureStorage>();
    storage->values.insert(SecureSessionStore::apiUrlKey, ready.value(QStringLiteral("apiUrl")).toString());
    storage->values.insert(SecureSessionStore::accessTokenKey, token);
    storage->values.insert(SecureSessionStore::tlsPinKey, ready.value(QStringLiteral("pin")).toString());
    storage->values.insert(SecureSessionStore::tlsAuthorityKey, QString::fromLatin1(caPem));
    // Stored as text like the other values; the authority was read from the simulator's file, not
    // learned on first contact.
    storage->values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("false"));
    overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
    return true;
}

} // namespace vq::render
