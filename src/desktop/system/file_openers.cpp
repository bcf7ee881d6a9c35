#include "desktop/system/file_openers.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>

#include <shellapi.h>
#endif

namespace vq {

Task<bool> DesktopServicesFileOpener::open(QString path)
{
    if (!QFileInfo(path).isFile())
        co_return false;
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

#ifdef Q_OS_WIN
Task<bool> ShellExecuteFileOpener::open(QString path)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No error dialog of the shell: a false result lets the program say it in its own words.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    co_return ShellExecuteExW(&info) != FALSE;
}
#endif

} // namespace vq
