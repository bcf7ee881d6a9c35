#pragma once
// An in-memory SecureKeyValueStorage for tests of code above the storage. It can be made unavailable
// for the next N operations, like a locked or absent keyring.

#include "core/secure_key_value_storage.h"

#include <QMap>
#include <QStringList>

namespace vq::testing {

class FakeSecureStorage final : public SecureKeyValueStorage {
public:
    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, QString value) override;
    Task<> remove(QString key) override;

    // The next n reads fail with SecureStorageUnavailableException.
    void failReads(int n) { m_failingReads = n; }
    // Every read fails with SecureStorageMissingException, as in a session without a secret store.
    bool missing = false;
    // The next n writes or removes fail with SecureStorageException.
    void failWrites(int n) { m_failingWrites = n; }

    // What is stored now, and every read, write and remove in order ("read key", "write key",
    // "remove key").
    QMap<QString, QString> values;
    QStringList log;
    int reads = 0;
    // When above 0, writes of values longer than this many bytes of UTF-8 are refused, as Windows'
    // Credential Manager refuses secrets over 2,560 bytes.
    int maxValueBytes = 0;

private:
    int m_failingReads = 0;
    int m_failingWrites = 0;
};

} // namespace vq::testing
