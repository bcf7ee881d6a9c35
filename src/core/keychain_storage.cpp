#include "keychain_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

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

} // namespace

const Provider<SecureKeyValueStorage> secureKeyValueStorageProvider{
    "secureKeyValueStorageProvider", [](Scope &) { return std::make_shared<KeychainStorage>(); }};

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
    // Any failure to read means the storage cannot be used now; a later read may succeed.
    if (error != QKeychain::NoError)
        throw SecureStorageUnavailableException(job.errorString());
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
