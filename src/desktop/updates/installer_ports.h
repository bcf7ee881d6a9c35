#pragma once
// The two steps of starting an update that differ by system: holding the verified installer so that
// nothing can change it until it starts, and starting it detached from this process.

#include <QString>
#include <QStringList>

#include <memory>

namespace vq {

class InstallerLock {
public:
    virtual ~InstallerLock() = default;
    // Opens the file for reading and keeps it open; false when it cannot be opened.
    virtual bool hold(const QString &path) = 0;
    virtual void release() = 0;
    virtual bool held() const = 0;
};

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts the program so that it outlives this process; false with error set when it cannot.
    virtual bool startDetached(const QString &program, const QStringList &arguments, QString *error) = 0;
};

// Windows: CreateFileW with read access and read sharing only. Elsewhere: a read-only descriptor.
std::unique_ptr<InstallerLock> makeInstallerLock();
// Windows: a detached start. Elsewhere: the owner's execute bit is set, then a detached start.
std::unique_ptr<ProcessStarter> makeProcessStarter();

} // namespace vq
