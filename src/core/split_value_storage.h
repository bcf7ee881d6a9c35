#pragma once
// Values longer than a store's entry limit, kept in numbered entries. Windows' Credential Manager
// refuses secrets over 2,560 bytes, while a PBX's authority file may hold 16,384. A value that fits
// stays one entry under its key, as before; a longer one is cut into parts written under
// "<key>#1", "<key>#2", ..., and its key holds "velloquin-parts:<count>". Parts are written before
// the key that names them and removed after it, and a write removes the parts an older, longer
// value left behind: a value is read whole or not at all.

#include "core/secure_key_value_storage.h"

#include <memory>

namespace vq {

class SplitValueStorage final : public SecureKeyValueStorage {
public:
    // Credential Manager's limit for one secret, in bytes of UTF-8.
    static constexpr int credentialManagerLimit = 2560;

    SplitValueStorage(std::shared_ptr<SecureKeyValueStorage> inner, int maxEntryBytes = credentialManagerLimit);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    static QString partKey(const QString &key, int part);

private:
    std::shared_ptr<SecureKeyValueStorage> m_inner;
    int m_maxEntryBytes;
};

} // namespace vq
