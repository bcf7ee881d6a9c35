#include "keychain_storage.h"

#include "core/split_value_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace vq {

namespace {

// Runs a keychain job to its end; returns its error code.
QCoro::Task<QKeychain::Error> run(QKeychain::Job &job)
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

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(job);
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // Any failure to read means the storage cannot be used now; a later read may succeed.
    if (error != QKeychain::NoError)
        throw SecureStorageUnavailableException(job.errorString());
    co_return job.textData();
}

QCoro::Task<> KeychainStorage::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    if (co_await run(job) != QKeychain::NoError)
        fail(job);
}

QCoro::Task<> KeychainStorage::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail(job);
}

} // namespace vq
