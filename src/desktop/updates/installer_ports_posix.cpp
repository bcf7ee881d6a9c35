// The installer ports on hosts other than Windows, so that the whole update road runs here with a
// test installer.
#include "desktop/updates/installer_ports.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace vq {

namespace {

class DescriptorInstallerLock final : public InstallerLock {
public:
    ~DescriptorInstallerLock() override { release(); }
    bool hold(const QString &path) override
    {
        release();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        return m_fd >= 0;
    }
    void release() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool held() const override { return m_fd >= 0; }

private:
    int m_fd = -1;
};

class DetachedProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString &program, const QStringList &arguments, QString *error) override
    {
        QFile file(program);
        if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner)) {
            *error = file.errorString();
            return false;
        }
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

std::unique_ptr<InstallerLock> makeInstallerLock() { return std::make_unique<DescriptorInstallerLock>(); }
std::unique_ptr<ProcessStarter> makeProcessStarter() { return std::make_unique<DetachedProcessStarter>(); }

} // namespace vq
