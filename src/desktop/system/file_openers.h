#pragma once
// The forms of the file opener: ShellExecuteExW on Windows (the path is the file to open, never part
// of a command line), QDesktopServices on this host.

#include "desktop/system/notice_service.h"

namespace vq {

class DesktopServicesFileOpener final : public FileOpener {
public:
    Task<bool> open(QString path) override;
};

#ifdef Q_OS_WIN
class ShellExecuteFileOpener final : public FileOpener {
public:
    Task<bool> open(QString path) override;
};
#endif

} // namespace vq
