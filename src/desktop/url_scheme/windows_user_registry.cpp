/*
 * Reads and writes string values under HKEY_CURRENT_USER, naming key and value in each call, so no
 * key handle stays open in between. A missing key or value reads as none; other errors throw
 * RegistryException.
 */
#include "desktop/url_scheme/windows_user_registry.h"

#include <windows.h>

#include <string>

namespace vq {

std::optional<QString> WindowsUserRegistry::readString(const QString &key, const QString &name)
{
    const std::wstring subKey = key.toStdWString();
    const std::wstring valueName = name.toStdWString();
    DWORD bytes = 0;
    // Asks only for the size. A null value name stands for the key's default value.
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.isEmpty() ? nullptr : valueName.c_str(),
                                  RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot read the registry");
    // The size is in bytes and includes the terminating null: "abc" gives 8 bytes, so 5 characters
    // with the spare one.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    status = RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.isEmpty() ? nullptr : valueName.c_str(),
                          RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot read the registry");
    // Drops the nulls, which would otherwise end up in the QString.
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    return QString::fromStdWString(buffer);
}

void WindowsUserRegistry::writeString(const QString &key, const QString &name, const QString &value)
{
    const std::wstring subKey = key.toStdWString();
    const std::wstring valueName = name.toStdWString();
    const std::wstring data = value.toStdWString();
    // The byte count must include the terminating null: "abc" is stored as 8 bytes, an empty text
    // as 2.
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), name.isEmpty() ? nullptr : valueName.c_str(),
                                           REG_SZ, data.c_str(), DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        throw RegistryException("cannot write the registry");
}

} // namespace vq
