#pragma once
// The local side of shared files: the folders that hold uploads on their way and downloaded copies.

#include "core/scope/scope.h"

#include <QString>

#include "core/task.h"

#include <stdexcept>

namespace vq {

class FileGatewayException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileGateway {
public:
    virtual ~FileGateway() = default;
    // Deletes the upload folder and then the download folder, each with all its content, when it
    // exists. Throws FileGatewayException when one cannot be deleted.
    virtual Task<> wipe() = 0;
};

// The gateway of the desktop edition over the local file system: "collab-uploads" in the application's
// support folder and "collab-downloads" in its cache folder.
class IoFileGateway final : public FileGateway {
public:
    IoFileGateway();
    IoFileGateway(QString uploadFolder, QString downloadFolder);
    Task<> wipe() override;

    const QString &uploadFolder() const { return m_uploadFolder; }
    const QString &downloadFolder() const { return m_downloadFolder; }

private:
    QString m_uploadFolder;
    QString m_downloadFolder;
};

extern const Provider<FileGateway> fileGatewayProvider;

} // namespace vq
