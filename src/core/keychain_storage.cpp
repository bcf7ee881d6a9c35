#include "keychain_storage.h"

#include "core/split_value_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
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
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(job);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // Any failure to read means the storage cannot be used now; a later read may succeed, unless there
    // is no store at all.
    if (error != QKeychain::NoError) {
        if (secretStoreMissing())
            throw SecureStorageMissingException(job.errorString());
        throw SecureStorageUnavailableException(job.errorString());
    }
    co_return job.textData();
}

Task<> KeychainStorage::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    if (co_await run(job) != QKeychain::NoError)
        fail(job);
}

Task<> KeychainStorage::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail(job);
}

} // namespace vq
