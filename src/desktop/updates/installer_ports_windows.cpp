// The installer ports of the Windows edition.
#include "desktop/updates/installer_ports.h"

#include <QProcess>

#include <windows.h>

namespace vq {

namespace {

class HandleInstallerLock final : public InstallerLock {
public:
    ~HandleInstallerLock() override { release(); }
    bool hold(const QString &path) override
    {
        release();
        // Others may read the file but not write, rename or delete it while the handle is open.
        m_handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return m_handle != INVALID_HANDLE_VALUE;
    }
    void release() override
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    bool held() const override { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

class DetachedProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!process.startDetached()) {
            *error = process.errorString();
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<InstallerLock> makeInstallerLock() { return std::make_unique<HandleInstallerLock>(); }
std::unique_ptr<ProcessStarter> makeProcessStarter() { return std::make_unique<DetachedProcessStarter>(); }

} // namespace vq
