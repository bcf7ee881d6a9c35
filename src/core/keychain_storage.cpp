#include "keychain_storage.h"

#include "core/split_value_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLibrary>
#include <QStringList>
#define VQ_SECRET_SERVICE_STORE 1
#endif

namespace vq {

namespace {

// Runs a keychain job to its end; returns its error code.
Task<QKeychain::Error> run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return job.error();
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        throw SecureStorageException(job.errorString(), true);
    default:
        throw SecureStorageException(job.errorString(), false);
    }
}

#ifdef VQ_SECRET_SERVICE_STORE
// One call to the bus daemon, with a bound: an answer, or an invalid message.
QDBusMessage askBus(QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 2000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer : QDBusMessage();
}
#endif

// After a failed read: whether the session has no secret store at all, rather than one that is locked
// or still starting. Here the stores are the Secret Service and KWallet on the session bus, running or
// startable on demand; without a bus there is none. When the bus cannot tell, the store counts as there.
bool secretStoreMissing()
{
#ifdef VQ_SECRET_SERVICE_STORE
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    static const QStringList stores{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                    QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    const QDBusMessage startable = askBus(bus, QStringLiteral("ListActivatableNames"));
    if (startable.type() != QDBusMessage::ReplyMessage)
        return false;
    const QStringList names = startable.arguments().value(0).toStringList();
    for (const QString &store : stores) {
        if (names.contains(store))
            return false;
        const QDBusMessage owned = askBus(bus, QStringLiteral("NameHasOwner"), {store});
        if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
            return false;
    }
    return true;
#else
    return false;
#endif
}

// A Secret Service that restarted while the application runs no longer knows the session that
// libsecret (which qtkeychain loads for it) opened once for the whole process, and refuses every secret
// sent or asked for over it. Dropping libsecret's shared connection makes the next call open a new
// session. True when it was dropped, so that the failed job is worth running once more.
bool reopenedLostSecretSession(const QKeychain::Job &job)
{
#ifdef VQ_SECRET_SERVICE_STORE
    if (!job.errorString().contains(QLatin1String("session"), Qt::CaseInsensitive))
        return false;
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (!disconnect)
        return false;
    qInfo("The Secret Service lost its session (%s); opening a new one", qPrintable(job.errorString()));
    disconnect();
    return true;
#else
    Q_UNUSED(job);
    return false;
#endif
}

// Runs a job; when it failed because the Secret Service lost its session, once more on a new one.
Task<std::shared_ptr<QKeychain::Job>> runReopening(std::function<std::shared_ptr<QKeychain::Job>()> make)
{
    std::shared_ptr<QKeychain::Job> job = make();
    const QKeychain::Error error = co_await run(*job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound && reopenedLostSecretSession(*job)) {
        job = make();
        co_await run(*job);
    }
    co_return job;
}

} // namespace

const Provider<SecureKeyValueStorage> secureKeyValueStorageProvider{
    "secureKeyValueStorageProvider", [](Scope &) -> std::shared_ptr<SecureKeyValueStorage> {
#ifdef Q_OS_WIN
        // Credential Manager keeps at most 2,560 bytes per entry.
        return std::make_shared<SplitValueStorage>(std::make_shared<KeychainStorage>());
#else
        return std::make_shared<KeychainStorage>();
#endif
    }};

KeychainStorage::KeychainStorage(QString service)
    : m_service(std::move(service))
{
}

Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    const QString service = m_service;
    const auto make = [service, key]() -> std::shared_ptr<QKeychain::Job> {
        auto job = std::make_shared<QKeychain::ReadPasswordJob>(service);
        job->setKey(key);
        return job;
    };
    const auto job = co_await runReopening(make);
    const auto error = job->error();
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // Any failure to read means the storage cannot be used now; a later read may succeed, unless there
    // is no store at all.
    if (error != QKeychain::NoError) {
        if (secretStoreMissing())
            throw SecureStorageMissingException(job->errorString());
        throw SecureStorageUnavailableException(job->errorString());
    }
    co_return static_cast<const QKeychain::ReadPasswordJob &>(*job).textData();
}

Task<> KeychainStorage::write(QString key, QString value)
{
    const QString service = m_service;
    const auto make = [service, key, value]() -> std::shared_ptr<QKeychain::Job> {
        auto job = std::make_shared<QKeychain::WritePasswordJob>(service);
        job->setKey(key);
        job->setTextData(value);
        return job;
    };
    const auto job = co_await runReopening(make);
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

Task<> KeychainStorage::remove(QString key)
{
    const QString service = m_service;
    const auto make = [service, key]() -> std::shared_ptr<QKeychain::Job> {
        auto job = std::make_shared<QKeychain::DeletePasswordJob>(service);
        job->setKey(key);
        return job;
    };
    const auto job = co_await runReopening(make);
    const auto error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail(*job);
}

} // namespace vq
