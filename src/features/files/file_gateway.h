#pragma once
// The one place where the shared files touch local files: the private copy of a picked file in the
// upload folder, downloaded bytes, upload chunks, lengths, digests, thumbnails, opening with the
// system, renames and deletions, the wipe at sign-out, and the local target of a download. Names from
// the PBX never choose where a file goes: a download target is one safe file name in a subfolder of
// the download folder, and deletions touch only paths inside the two folders.

#include "core/scope/scope.h"

#include <QByteArray>
#include <QString>

#include "core/task.h"

#include <functional>
#include <optional>
#include <stdexcept>

class QImage;

namespace vq {

class FileGatewayException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A local file chosen for upload.
struct PickedFile {
    QString path;
    // Shown and uploaded under.
    QString name;
    qint64 sizeBytes = 0;
    QString mime;
    friend bool operator==(const PickedFile &, const PickedFile &) = default;
};

// The next block of a byte stream, or none at its end; throws when the stream breaks.
using ByteBlocks = std::function<Task<std::optional<QByteArray>>()>;

class FileGateway {
public:
    virtual ~FileGateway() = default;
    // The private copy of a picked file in the upload folder (a new name there). Throws
    // FileGatewayException when it cannot be made.
    virtual Task<QString> adopt(PickedFile file) = 0;
    // Writes the blocks into the file (appending, or from an empty file), calling onChunk with each
    // block's length once it is written. The file is readable and writable by its owner only, and
    // never executable. Throws what the stream throws, or FileGatewayException.
    virtual Task<> write(QString path, ByteBlocks blocks, bool append, std::function<void(qint64)> onChunk) = 0;
    // Up to length bytes at offset; fewer at the end of the file.
    virtual Task<QByteArray> readChunk(QString path, qint64 offset, qint64 length) = 0;
    // -1 when no file is there.
    virtual qint64 lengthOf(const QString &path) const = 0;
    // Lower-case hex SHA-256 of the whole file, read on a worker thread.
    virtual Task<QString> sha256Of(QString path) = 0;
    // JPEG bytes of a thumbnail of an image, or none; throws when the image cannot be decoded.
    virtual Task<std::optional<QByteArray>> thumbnail(QString path, QString mime) = 0;
    // Opens the file with the program the system chooses; whether that worked.
    virtual Task<bool> open(QString path, QString mime) = 0;
    // Marks a finished download as coming from elsewhere (the system then warns before it runs a
    // program); nothing where the system has no such mark.
    virtual Task<> markDownloaded(QString path) = 0;
    // Deletes the file when it exists and lies inside the upload or download folder; nothing otherwise.
    virtual Task<> remove(QString path) = 0;
    virtual Task<> rename(QString from, QString to) = 0;
    // Deletes the upload folder and then the download folder, each with all its content, when it
    // exists. Throws FileGatewayException when one cannot be deleted.
    virtual Task<> wipe() = 0;
    // The local path of a download: the subfolder "<node>-<version>" (made when missing) of the download
    // folder holding the node's name reduced to one safe file name, shortened to fit the platform (see
    // downloadNameRoom). Throws FileGatewayException for a name that reduces to nothing, or a folder
    // that leaves no room for one.
    virtual Task<QString> downloadTarget(QString nodeId, qint64 version, QString name) = 0;
    // The entity tag kept at path, or none when nothing readable as one is there.
    virtual std::optional<QString> readTag(const QString &path) const = 0;
    // Keeps the entity tag at path (the owner's only), replacing what was there. Throws
    // FileGatewayException when it cannot be written or is not an entity tag.
    virtual Task<> writeTag(QString path, QString tag) = 0;
};

// The gateway over the local file system: "collab-uploads" in the application's support folder and
// "collab-downloads" in its cache folder. copyPicked: adopt copies (the desktop) or moves the file.
class IoFileGateway : public FileGateway {
public:
    explicit IoFileGateway(bool copyPicked = true);
    IoFileGateway(QString uploadFolder, QString downloadFolder, bool copyPicked = true);

    Task<QString> adopt(PickedFile file) override;
    Task<> write(QString path, ByteBlocks blocks, bool append, std::function<void(qint64)> onChunk) override;
    Task<QByteArray> readChunk(QString path, qint64 offset, qint64 length) override;
    qint64 lengthOf(const QString &path) const override;
    Task<QString> sha256Of(QString path) override;
    Task<std::optional<QByteArray>> thumbnail(QString path, QString mime) override;
    Task<bool> open(QString path, QString mime) override;
    Task<> markDownloaded(QString path) override;
    Task<> remove(QString path) override;
    Task<> rename(QString from, QString to) override;
    Task<> wipe() override;
    Task<QString> downloadTarget(QString nodeId, qint64 version, QString name) override;
    std::optional<QString> readTag(const QString &path) const override;
    Task<> writeTag(QString path, QString tag) override;

    const QString &uploadFolder() const { return m_uploadFolder; }
    const QString &downloadFolder() const { return m_downloadFolder; }

private:
    bool insideFolders(const QString &path) const;

    QString m_uploadFolder;
    QString m_downloadFolder;
    bool m_copyPicked;
};

// The name to try on the attempt-th try when the name is taken: "report (2).pdf", "README (3)".
QString uniqueFileName(const QString &name, int attempt);
// The media type of a file name by its extension; "application/octet-stream" when unknown.
QString mimeForName(const QString &name);
// One file name that cannot leave its folder: separators, reserved and control characters replaced,
// trailing dots and blanks stripped, reserved device names renamed. None when nothing is left.
std::optional<QString> safeFileName(const QString &name);
// Where the bytes of an unfinished download gather ("<target>.part"), and where the entity tag of the
// answer they came from is kept beside them ("<target>.etag"): a download goes on from its bytes only
// under that tag.
QString partialPath(const QString &target);
QString partialTagPath(const QString &target);
// Whether the text can be sent back as an entity tag: 1 to 1024 visible ASCII characters.
bool isEntityTag(const QString &tag);

// The room a file name has: at most utf8Bytes in UTF-8 (a name on Linux and macOS file systems) and at
// most utf16Units in UTF-16 (a name, and a whole path, on Windows).
struct NameRoom {
    qsizetype utf8Bytes = 0;
    qsizetype utf16Units = 0;
    friend bool operator==(const NameRoom &, const NameRoom &) = default;
};
// The room of a download's name in its folder. Elsewhere a name holds 255 bytes; on Windows 255
// characters, and the whole path stays within the classic limit of 260 characters (259 and the
// terminating null), so that every program the file is opened with can open it. The longest suffix the
// transfers add is left free: ".part" and ".etag" beside the name, and on Windows the
// ":Zone.Identifier" stream of the path.
NameRoom downloadNameRoom(const QString &folder, bool windows);
// The name shortened to fit the room: whole characters (grapheme clusters) are dropped from the end of
// its stem, its extension (up to 16 characters after the last dot, without blanks) kept; without an
// extension trailing dots and blanks go too. The name itself when it fits; none when not even one
// character fits.
std::optional<QString> fitFileName(const QString &name, NameRoom room);

// JPEG of the image (then of its half-width copy) at quality 75, 60 or 45, the first of at most 64 KiB.
std::optional<QByteArray> encodeThumbnail(const QImage &image);

extern const Provider<FileGateway> fileGatewayProvider;

} // namespace vq
