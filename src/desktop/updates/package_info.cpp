/*
 * Works out the running application's version and build number once per process. On Windows the
 * executable's version resource is tried first; when a step of that fails, and on other systems,
 * the values compiled into the build are used.
 */
#include "desktop/updates/package_info.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

namespace vq {

namespace {

#ifdef Q_OS_WIN
// The fixed part of the executable's version resource, or false when it has none.
bool readExecutableVersion(PackageInfo &info)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A path that was cut off is reported with the full buffer size, so that length counts as a
    // failure.
    if (length == 0 || length >= path.size())
        return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0)
        return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, data.data()))
        return false;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize) || !fixed
        || fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return false;
    info.version = QStringLiteral("%1.%2.%3")
                       .arg(HIWORD(fixed->dwFileVersionMS))
                       .arg(LOWORD(fixed->dwFileVersionMS))
                       .arg(HIWORD(fixed->dwFileVersionLS));
    info.buildNumber = LOWORD(fixed->dwFileVersionLS);
    return true;
}
#endif

PackageInfo readPackage()
{
    PackageInfo info;
#ifdef Q_OS_WIN
    if (readExecutableVersion(info))
        return info;
#endif
    info.version = QStringLiteral(VQ_VERSION);
    info.buildNumber = VQ_BUILD_NUMBER;
    return info;
}

} // namespace

const PackageInfo &installedPackage()
{
    static const PackageInfo info = readPackage();
    return info;
}

} // namespace vq
