#pragma once
// The system's file and photo pickers as lists of picked files, and the one way every screen runs them:
// a picker the system refuses gives an empty list and, where a screen can show it, the device's text
// saying so. NativeFilePickers goes through Qt's file dialog, which opens in the folder of the last
// file picked, else in the user's documents; photos meant for a message are scaled to at most 2560
// pixels wide and written as JPEG at quality 85 to a copy of their own.

#include "core/scope/scope.h"
#include "core/task.h"
#include "features/files/file_gateway.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QImage;

namespace vq {

// The system's picker could not be opened or was refused.
class FilePickerRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FilePickers {
public:
    virtual ~FilePickers() = default;
    // Files of any type, several at once; empty when nothing was chosen.
    virtual Task<QList<PickedFile>> files() = 0;
    // Images, several at once; for a message scaled down and recompressed.
    virtual Task<QList<PickedFile>> photos(bool forMessage = false) = 0;
};

class NativeFilePickers : public FilePickers {
public:
    static constexpr int messagePhotoWidth = 2560;
    static constexpr int messagePhotoQuality = 85;

    // scratchFolder: where the scaled copies of photos go (made when missing).
    explicit NativeFilePickers(QString scratchFolder = {});
    Task<QList<PickedFile>> files() override;
    Task<QList<PickedFile>> photos(bool forMessage = false) override;

    // The picked file of a local path: its name by this system's rules, its size on disk, the media
    // type by extension.
    static PickedFile pickedOf(const QString &path);
    // The image no wider than messagePhotoWidth (height in proportion), never enlarged.
    static QImage scaledForMessage(const QImage &image);
    // A JPEG copy at messagePhotoQuality, scaled for a message, in the scratch folder; throws
    // FileGatewayException when the image cannot be read or written.
    PickedFile messageCopy(const PickedFile &photo) const;
    // Where the next dialog opens: the folder of the last file picked while it exists, else the
    // user's documents folder, else the home folder.
    QString startFolder() const;

private:
    Task<QList<PickedFile>> choose(QString filter);
    QString m_scratchFolder;
    QString m_lastFolder;
};

// Runs a picker: none when the system refused it (the caller shows the device's filesPickerFailed when
// it still exists); any other error reaches the caller.
Task<std::optional<QList<PickedFile>>> pickFiles(std::function<Task<QList<PickedFile>>()> picker);

extern const Provider<FilePickers> filePickersProvider;

} // namespace vq
