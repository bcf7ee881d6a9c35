#pragma once
// Read, write and delete of text values in the operating system's protected store.

#include "core/scope/scope.h"

#include <QString>

#include "core/task.h"

#include <optional>
#include <stdexcept>

namespace vq {

class SecureStorageException : public std::runtime_error {
public:
    // unavailable: the store could not be reached (no session bus, locked collection, ...);
    // a later attempt may succeed.
    SecureStorageException(QString message, bool unavailable)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
        , m_unavailable(unavailable)
    {
    }
    const QString &message() const { return m_message; }
    bool unavailable() const { return m_unavailable; }

private:
    QString m_message;
    bool m_unavailable;
};

// A read that failed because the storage cannot be used at the moment (locked, no backend).
class SecureStorageUnavailableException : public SecureStorageException {
public:
    explicit SecureStorageUnavailableException(QString message)
        : SecureStorageException(std::move(message), true)
    {
    }
};

// A read that failed because this desktop session has no secret store at all: no session bus, or
// none of the stores the platform's storage uses is running on it or can be started. Unlike a locked
// store, waiting does not help; the user has to start one (or sign in to a session that has one).
class SecureStorageMissingException : public SecureStorageUnavailableException {
public:
    explicit SecureStorageMissingException(QString message)
        : SecureStorageUnavailableException(std::move(message))
    {
    }
};

class SecureKeyValueStorage {
public:
    virtual ~SecureKeyValueStorage() = default;
    // The stored value, or none when the key is absent. Throws SecureStorageUnavailableException when
    // the storage cannot be read now (SecureStorageMissingException when there is no store at all).
    virtual Task<std::optional<QString>> read(QString key) = 0;
    virtual Task<> write(QString key, QString value) = 0;
    // Deleting an absent key is not an error.
    virtual Task<> remove(QString key) = 0;
};

// The operating system's store (qtkeychain: Credential Manager on Windows, the Secret Service here).
extern const Provider<SecureKeyValueStorage> secureKeyValueStorageProvider;

} // namespace vq
