#pragma once
// The steps of starting an update that differ by system: holding the verified installer, reading it
// for the verification and starting it detached from this process. The bytes that run must be the
// bytes that were verified, so all three go through the one hold, taken before the verification:
// - Windows: the downloaded file opened with read access and read sharing only (CreateFileW), so
//   that nobody can write, rename or delete it while it is held; the verifier reads through a
//   duplicate of that handle, and the installer starts by its path while the handle is held.
// - Linux (the stand-in that runs the whole update road here): an owner-only copy of the file in
//   memory, sealed against every change; the verifier reads that copy and the start executes that
//   same descriptor, so whatever happens to the file on disk afterwards is never what runs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vq {

// What the verifier reads: the held bytes, through a handle of its own.
class InstallerReader {
public:
    virtual ~InstallerReader() = default;
    // The length of the held bytes, or -1 when it cannot be told.
    virtual qint64 size() = 0;
    // The held bytes from the start, at most maxBytes of them; none when reading fails.
    virtual std::optional<QByteArray> read(qint64 maxBytes) = 0;
};

class InstallerLock {
public:
    virtual ~InstallerLock() = default;
    // Holds the file at path (releasing an earlier hold); false when it cannot be held.
    virtual bool hold(const QString &path) = 0;
    virtual void release() = 0;
    virtual bool held() const = 0;
    // A reader of the held bytes for the verifier's worker thread. It has a handle of its own, so it
    // stays usable (and reads the same bytes) after release(). Null when nothing is held.
    virtual std::unique_ptr<InstallerReader> reader() const = 0;
    // Starts the held installer with these arguments so that it outlives this process; false with
    // error set when nothing is held or it cannot be started.
    virtual bool startDetached(const QStringList &arguments, QString *error) = 0;
};

std::unique_ptr<InstallerLock> makeInstallerLock();

} // namespace vq
