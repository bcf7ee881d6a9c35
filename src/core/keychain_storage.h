#pragma once

#include "secure_key_value_storage.h"

namespace vq {

// SecureKeyValueStorage over qtkeychain. Every key is one entry of the service "Velloquin".
class KeychainStorage final : public SecureKeyValueStorage {
public:
    explicit KeychainStorage(QString service = QStringLiteral("Velloquin"));
    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, QString value) override;
    Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace vq
