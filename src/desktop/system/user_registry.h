#pragma once
// The current user's registry: the port, and the stand-in that keeps its values in a file where there
// is no registry. The Windows form is in windows_user_registry.h.

#include "core/scope/scope.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vq {

class RegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The types this program tells apart; every other registry type reads as other.
enum class RegistryValueType { string, expandString, link, dword, other };

struct RegistryValue {
    RegistryValueType type = RegistryValueType::string;
    // The text of the three string types, as stored (references are not expanded).
    QString text;
    quint32 number = 0;

    bool isText() const
    {
        return type == RegistryValueType::string || type == RegistryValueType::expandString
            || type == RegistryValueType::link;
    }
    friend bool operator==(const RegistryValue &, const RegistryValue &) = default;
};

// Values under the current user's key. Key paths and value names are compared without case; an empty
// name is the key's default value. Every operation throws RegistryException on failure.
class UserRegistry {
public:
    virtual ~UserRegistry() = default;
    // Opens the key for reading and writing, creating it when it is missing.
    virtual void openKey(const QString &key) = 0;
    // The value as stored, or none when it is absent.
    virtual std::optional<RegistryValue> read(const QString &key, const QString &name) = 0;
    // Writes a plain string (REG_SZ), replacing whatever value of that name was there.
    virtual void writeString(const QString &key, const QString &name, const QString &value) = 0;
    // Deletes the value; nothing happens when it is absent.
    virtual void remove(const QString &key, const QString &name) = 0;

    // The text of a string value of any of the three string types; none when absent or of another type.
    std::optional<QString> readString(const QString &key, const QString &name);
};

// The registry stand-in of systems without one: a JSON file only the user may read, written whole and
// atomically on every change, so values survive a restart.
class FileUserRegistry final : public UserRegistry {
public:
    explicit FileUserRegistry(QString path);

    void openKey(const QString &key) override;
    std::optional<RegistryValue> read(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &value) override;
    void remove(const QString &key, const QString &name) override;

    // Stores a value of any type, as another program could.
    void put(const QString &key, const QString &name, const RegistryValue &value);

    // "user-registry.json" in the application's config folder.
    static QString defaultPath();

private:
    QString m_path;
};

// The registry of this system: the Windows registry on Windows, the file stand-in elsewhere.
std::shared_ptr<UserRegistry> makeUserRegistry();
extern const Provider<UserRegistry> userRegistryProvider;

} // namespace vq
