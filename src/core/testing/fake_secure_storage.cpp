/*
 * Keeps secrets in a map and fails on demand. Each operation is logged before its failure checks,
 * so refused ones appear in the log too, while the stored values stay unchanged.
 */
#include "fake_secure_storage.h"

namespace vq::testing {

Task<std::optional<QString>> FakeSecureStorage::read(QString key)
{
    ++reads;
    log.append(QStringLiteral("read ") + key);
    if (missing)
        throw SecureStorageMissingException(QStringLiteral("The fake session has no secret store."));
    // Reached only when the store is not missing, so a missing store uses up none of the planned
    // failures.
    if (m_failingReads > 0) {
        --m_failingReads;
        throw SecureStorageUnavailableException(QStringLiteral("The fake storage is locked."));
    }
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

Task<> FakeSecureStorage::write(QString key, QString value)
{
    log.append(QStringLiteral("write ") + key);
    if (m_failingWrites > 0) {
        --m_failingWrites;
        throw SecureStorageException(QStringLiteral("The fake storage refused the write."), true);
    }
    // Counts UTF-8 bytes, not characters: with a limit of 3, "łł" takes 4 bytes and is refused.
    if (maxValueBytes > 0 && value.toUtf8().size() > maxValueBytes)
        throw SecureStorageException(QStringLiteral("The fake storage refused a value that is too long."), false);
    values.insert(key, value);
    co_return;
}

Task<> FakeSecureStorage::remove(QString key)
{
    log.append(QStringLiteral("remove ") + key);
    if (m_failingWrites > 0) {
        --m_failingWrites;
        throw SecureStorageException(QStringLiteral("The fake storage refused the removal."), true);
    }
    values.remove(key);
    co_return;
}

} // namespace vq::testing
