// The installer ports of the Windows edition. The hold is the downloaded file opened with read
// access and read sharing only: while the handle is open no process can write, rename or delete the
// file. The verifier reads through a duplicate of that handle (the same open file, so the same
// lock), and the installer is started by its path while the handle is still held; the system opens
// it for execution under the same read sharing. The handle closes when this process ends.
#include "desktop/updates/installer_ports.h"

#include <QDir>
#include <QProcess>

#include <windows.h>

#include <algorithm>

namespace vq {

namespace {

class HandleReader final : public InstallerReader {
public:
    explicit HandleReader(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~HandleReader() override { CloseHandle(m_handle); }
    qint64 size() override
    {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_handle, &size) ? qint64(size.QuadPart) : -1;
    }
    std::optional<QByteArray> read(qint64 maxBytes) override
    {
        QByteArray bytes;
        char buffer[64 * 1024];
        while (bytes.size() < maxBytes) {
            const DWORD want = DWORD(std::min<qint64>(qint64(sizeof buffer), maxBytes - bytes.size()));
            // Positioned reads: a duplicate shares the file position with the hold's own handle.
            OVERLAPPED at{};
            at.Offset = DWORD(quint64(bytes.size()) & 0xFFFFFFFFU);
            at.OffsetHigh = DWORD(quint64(bytes.size()) >> 32);
            DWORD got = 0;
            if (!ReadFile(m_handle, buffer, want, &got, &at)) {
                if (GetLastError() == ERROR_HANDLE_EOF)
                    break;
                return std::nullopt;
            }
            if (got == 0)
                break;
            bytes.append(buffer, qsizetype(got));
        }
        return bytes;
    }

private:
    HANDLE m_handle;
};

class HandleInstallerLock final : public InstallerLock {
public:
    ~HandleInstallerLock() override { release(); }
    bool hold(const QString &path) override
    {
        release();
        const QString native = QDir::toNativeSeparators(path);
        // Others may read the file but not write, rename or delete it while the handle is open.
        m_handle = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return false;
        m_path = native;
        return true;
    }
    void release() override
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        m_path.clear();
    }
    bool held() const override { return m_handle != INVALID_HANDLE_VALUE; }
    std::unique_ptr<InstallerReader> reader() const override
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return nullptr;
        HANDLE own = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), m_handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return nullptr;
        return std::make_unique<HandleReader>(own);
    }
    bool startDetached(const QStringList &arguments, QString *error) override
    {
        if (m_handle == INVALID_HANDLE_VALUE) {
            *error = QStringLiteral("No installer is held");
            return false;
        }
        QProcess process;
        process.setProgram(m_path);
        process.setArguments(arguments);
        if (!process.startDetached()) {
            *error = process.errorString();
            return false;
        }
        return true;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    QString m_path;
};

} // namespace

std::unique_ptr<InstallerLock> makeInstallerLock() { return std::make_unique<HandleInstallerLock>(); }

} // namespace vq
