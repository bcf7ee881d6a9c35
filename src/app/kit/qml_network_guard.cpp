#include "app/kit/qml_network_guard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace vq {

namespace {

// A reply that has already failed: no socket, no name look-up.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied,
                 QStringLiteral("The interface loads nothing from the network: %1").arg(request.url().scheme()));
        setFinished(true);
        // The caller connects after it gets the reply: the signals follow on the next turn.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT errorOccurred(QNetworkReply::ContentAccessDenied);
            Q_EMIT finished();
        });
    }
    void abort() override { }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class LocalOnlyNetworkAccess final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        if (isLocalQmlUrl(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        return new RefusedReply(operation, request, this);
    }
};

class LocalOnlyFactory final : public QQmlNetworkAccessManagerFactory {
public:
    // Called on the engine's loader threads as well: no state.
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *access = new LocalOnlyNetworkAccess(parent);
        // Nothing is followed anywhere, not even to a local address.
        access->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return access;
    }
};

} // namespace

bool isLocalQmlUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A file address with a host is a share on another machine (Windows opens it over the network).
    if (scheme == QLatin1String("file"))
        return url.host().isEmpty();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
        || (scheme.isEmpty() && url.isRelative() && url.host().isEmpty());
}

void guardQmlNetwork(QQmlEngine &engine)
{
    // One factory for every engine of the process; it outlives them (engines end before statics do).
    static LocalOnlyFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace vq
