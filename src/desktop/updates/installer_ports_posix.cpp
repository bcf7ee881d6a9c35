// The installer ports on hosts other than Windows, so that the whole update road runs here with a
// test installer. The hold is a copy of the downloaded file in an anonymous memory file that only
// this process can reach (owner-only, no name in any folder), sealed so that no one can write, grow
// or shrink it any more, not even through /proc. The verifier reads that copy and the start
// executes that very descriptor: a file rewritten on disk after the copy is never what runs.
#include "desktop/updates/installer_ports.h"

#include "desktop/updates/desktop_update_offer.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace vq {

namespace {

// Kernels from 6.3 on ask a memory file meant to be executed to say so; older ones refuse the flag.
constexpr unsigned memfdExecutable = 0x0010U;

QString systemError(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

class DescriptorReader final : public InstallerReader {
public:
    explicit DescriptorReader(int fd)
        : m_fd(fd)
    {
    }
    ~DescriptorReader() override { ::close(m_fd); }
    qint64 size() override
    {
        struct stat status { };
        return ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
    }
    std::optional<QByteArray> read(qint64 maxBytes) override
    {
        QByteArray bytes;
        char buffer[64 * 1024];
        while (bytes.size() < maxBytes) {
            const size_t want = size_t(std::min<qint64>(qint64(sizeof buffer), maxBytes - bytes.size()));
            // Positioned reads: the hold's own offset is never moved.
            const ssize_t got = ::pread(m_fd, buffer, want, off_t(bytes.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }

private:
    int m_fd;
};

class SealedCopyInstallerLock final : public InstallerLock {
public:
    ~SealedCopyInstallerLock() override { release(); }

    bool hold(const QString &path) override
    {
        release();
#ifdef Q_OS_LINUX
        const int source = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (source < 0)
            return false;
        int copy = ::memfd_create("Velloquin-setup", MFD_CLOEXEC | MFD_ALLOW_SEALING | memfdExecutable);
        if (copy < 0 && errno == EINVAL)
            copy = ::memfd_create("Velloquin-setup", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (copy < 0) {
            ::close(source);
            return false;
        }
        const bool copied = copyFile(source, copy);
        ::close(source);
        // Read and execute for the owner only; then nothing can change the bytes any more. The
        // descriptor stays the creating one: reopening the copy for writing would keep it from
        // being executed.
        if (!copied || ::fchmod(copy, S_IRUSR | S_IXUSR) != 0
            || ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
            ::close(copy);
            return false;
        }
        m_fd = copy;
        return true;
#else
        Q_UNUSED(path);
        return false;
#endif
    }

    void release() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool held() const override { return m_fd >= 0; }

    std::unique_ptr<InstallerReader> reader() const override
    {
        if (m_fd < 0)
            return nullptr;
        const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return nullptr;
        return std::make_unique<DescriptorReader>(own);
    }

    bool startDetached(const QStringList &arguments, QString *error) override
    {
        if (m_fd < 0) {
            *error = QStringLiteral("No installer is held");
            return false;
        }
        // Everything the child needs is made before the fork: after it only calls that are safe in
        // the child of a threaded process run.
        QList<QByteArray> words{QByteArrayLiteral("Velloquin-setup")};
        for (const QString &argument : arguments)
            words << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            *error = systemError("pipe", errno);
            return false;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            const int failure = errno;
            ::close(report[0]);
            ::close(report[1]);
            *error = systemError("fork", failure);
            return false;
        }
        if (child == 0)
            runDetached(m_fd, argv.data(), report[1]);
        ::close(report[1]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        // The write end closes when the installer's program replaces the grandchild; before that, a
        // failure sends its errno.
        int failure = 0;
        ssize_t got = 0;
        do {
            got = ::read(report[0], &failure, sizeof failure);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        if (got == ssize_t(sizeof failure)) {
            *error = systemError("Starting the installer", failure);
            return false;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            *error = QStringLiteral("Starting the installer failed");
            return false;
        }
        return true;
    }

private:
    static bool copyFile(int source, int target)
    {
        qint64 total = 0;
        char buffer[64 * 1024];
        while (true) {
            const ssize_t got = ::read(source, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            total += got;
            // Larger than any installer may be: the download never wrote that, so someone else did.
            if (total > maxInstallerBytes)
                return false;
            if (!writeAll(target, buffer, got))
                return false;
        }
    }

    // Sends a failure's errno to the parent; nothing is left to do when even that fails.
    static void tell(int report, int failure)
    {
        const ssize_t sent = ::write(report, &failure, sizeof failure);
        Q_UNUSED(sent);
    }

    // In the child: a new session, then a grandchild that the system adopts, which executes the held
    // descriptor. The descriptor loses its close-on-exec mark there only, so that a script's
    // interpreter can open it as /dev/fd/N.
    [[noreturn]] static void runDetached(int fd, char *const argv[], int report)
    {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0)
                tell(report, errno);
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::fcntl(fd, F_SETFD, 0);
        ::fexecve(fd, argv, environ);
        tell(report, errno);
        ::_exit(127);
    }

    int m_fd = -1;
};

} // namespace

std::unique_ptr<InstallerLock> makeInstallerLock() { return std::make_unique<SealedCopyInstallerLock>(); }

} // namespace vq
