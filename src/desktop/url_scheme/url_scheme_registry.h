#pragma once
// The current user's registry values of the "velloquin" URL scheme.

#include "core/scope/scope.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vq {

class RegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// String values under the current user's key. An empty name is the key's default value.
class UserRegistry {
public:
    virtual ~UserRegistry() = default;
    // The value, or none when the key or value is absent. Throws RegistryException.
    virtual std::optional<QString> readString(const QString &key, const QString &name) = 0;
    // Creates the key when needed. Throws RegistryException.
    virtual void writeString(const QString &key, const QString &name, const QString &value) = 0;
};

// Stands in for the registry where there is none: keeps the values in memory and records each write.
class RecordingRegistry final : public UserRegistry {
public:
    struct Write {
        QString key;
        QString name;
        QString value;
        friend bool operator==(const Write &, const Write &) = default;
    };

    std::optional<QString> readString(const QString &key, const QString &name) override;
    void writeString(const QString &key, const QString &name, const QString &value) override;

    // Makes the next write fail.
    void failNextWrite() { m_failNextWrite = true; }
    const std::vector<Write> &writes() const { return m_writes; }

private:
    std::vector<Write> m_writes;
    std::vector<Write> m_values;
    bool m_failNextWrite = false;
};

// The Windows registry (built on Windows only).
class WindowsUserRegistry;

// The registry of this system: the Windows registry on Windows, the recording stand-in elsewhere.
std::shared_ptr<UserRegistry> makeUserRegistry();
extern const Provider<UserRegistry> userRegistryProvider;

// The command line that opens a link with this executable: the quoted program path and the quoted link.
QString urlSchemeCommand(const QString &executablePath);

// Writes the three values of the URL scheme, each only when it differs from what is stored; the first
// error ends the registration silently.
void registerWindowsUrlScheme(UserRegistry &registry, const QString &executablePath);

} // namespace vq
