/*
 * Reads, writes and deletes values of the current user's registry. Each operation opens the key
 * for itself through a scoped handle and closes it on return or throw, so no state is kept between
 * calls. Failures surface as RegistryException, except that a missing value reads as none and
 * counts as already deleted.
 */
#include "desktop/system/windows_user_registry.h"

#include <windows.h>

#include <string>

namespace vq {

namespace {

// Reading and writing combined (KEY_READ | KEY_WRITE).
constexpr REGSAM readWrite = 0x2001F;

// An open key of the current user, closed when it goes out of scope.
class OpenKey {
public:
    explicit OpenKey(const QString &path)
    {
        const std::wstring subKey = path.toStdWString();
        // Creates the key if it is missing, so even a read can leave a new empty key behind.
        const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               readWrite, nullptr, &m_key, nullptr);
        if (status != ERROR_SUCCESS)
            throw RegistryException("cannot open the registry key");
    }
    // Does not run when the constructor throws, so it only sees a key that was opened.
    ~OpenKey() { RegCloseKey(m_key); }
    // A copy would close the same handle twice.
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;
    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A null name addresses the key's default value. The pointer belongs to the given string, which
// must outlive the call using it.
const wchar_t *valueName(const std::wstring &name) { return name.empty() ? nullptr : name.c_str(); }

} // namespace

void WindowsUserRegistry::openKey(const QString &key) { OpenKey opened(key); }

std::optional<RegistryValue> WindowsUserRegistry::read(const QString &key, const QString &name)
{
    OpenKey opened(key);
    const std::wstring valueNameText = name.toStdWString();
    DWORD type = 0;
    DWORD bytes = 0;
    // RRF_NOEXPAND: an expandable string is read as stored, references unexpanded.
    const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND;
    // With no buffer this call only reports the type and the size in bytes.
    LSTATUS status = RegGetValueW(opened.handle(), nullptr, valueName(valueNameText), flags, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot read the registry");
    // The extra unit leaves room after rounding down: "abc" with its null is 8 bytes, giving 8 / 2
    // + 1 = 5 units.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    // The size from the first call serves as the capacity, so a value that grew in between fails
    // here and throws.
    status = RegGetValueW(opened.handle(), nullptr, valueName(valueNameText), flags, &type, buffer.data(), &bytes);
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot read the registry");
    RegistryValue value;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK:
        value.type = type == REG_SZ ? RegistryValueType::string
            : type == REG_EXPAND_SZ ? RegistryValueType::expandString
                                    : RegistryValueType::link;
        // Cuts at the first null, so the stored terminator does not become part of the text.
        buffer.resize(wcsnlen(buffer.c_str(), bytes / sizeof(wchar_t)));
        value.text = QString::fromStdWString(buffer);
        return value;
    case REG_DWORD:
        value.type = RegistryValueType::dword;
        value.number = *reinterpret_cast<const DWORD *>(buffer.data());
        return value;
    default:
        value.type = RegistryValueType::other;
        return value;
    }
}

void WindowsUserRegistry::writeString(const QString &key, const QString &name, const QString &value)
{
    OpenKey opened(key);
    const std::wstring valueNameText = name.toStdWString();
    const std::wstring data = value.toStdWString();
    const LSTATUS status =
        RegSetValueExW(opened.handle(), valueName(valueNameText), 0, REG_SZ,
                       reinterpret_cast<const BYTE *>(data.c_str()), DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot write the registry");
}

void WindowsUserRegistry::remove(const QString &key, const QString &name)
{
    OpenKey opened(key);
    const std::wstring valueNameText = name.toStdWString();
    const LSTATUS status = RegDeleteValueW(opened.handle(), valueName(valueNameText));
    // Deleting a value that does not exist succeeds, so the call can be repeated.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw RegistryException("cannot delete the registry value");
}

} // namespace vq
