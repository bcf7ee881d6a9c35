#pragma once
// Files dragged from the system's file manager onto a region of a screen (the chat composer, the desktop
// folder view): the dropped items become picked files for the region's owner. A file within the size
// limit is copied first into the scratch folder "velloquin-drops" of the system's temporary folder (a
// folder of this user's that only this user can enter), so the owner reads a copy that cannot change
// under it; a larger one is passed with its own path for the owner's size checks. Folders are refused, unreadable items
// counted. The copies of a drop are deleted once the owner is done with the files, also when it failed.

#include "core/scope/scope.h"
#include "features/chat/data/collaboration_records.h"
#include "features/files/file_gateway.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class CollaborationController;
class Texts;

struct DroppedItem {
    QString path;
    // The file name of the path by this system's rules.
    QString name;
    // The platform reported a folder.
    bool isDirectory = false;

    static DroppedItem fromUrl(const QUrl &url);
};

struct DropIntake {
    QList<PickedFile> files;
    // Refused folders.
    int folders = 0;
    // Items that could not be read.
    int failures = 0;
    // The copies made for this drop.
    QStringList scratchPaths;

    // Deletes the copies that still exist; errors are ignored.
    void discard() const;
};

class FileDropAdapter {
public:
    virtual ~FileDropAdapter() = default;
    virtual DropIntake take(const QList<DroppedItem> &items, qint64 maxBytes) = 0;
};

// The scratch folder: "velloquin-drops" in the system's temporary folder.
QString dropScratchFolder();
// Where the copies go when that name is held by anything but a folder of this user's (the temporary
// folder may be shared with other users, who could leave a folder or a link of theirs under it):
// "drops" in the application's cache folder.
QString dropScratchFallback();

// Copies go into a folder made for this user only; one already there is used only when it is this
// user's own folder, and closed to others first.
class LocalFileDropAdapter : public FileDropAdapter {
public:
    // scratchFolder: by default dropScratchFolder(), else dropScratchFallback().
    explicit LocalFileDropAdapter(std::function<QString()> scratchFolder = {});
    DropIntake take(const QList<DroppedItem> &items, qint64 maxBytes) override;

private:
    QString scratch() const;
    std::function<QString()> m_scratchFolder;
};

// The size up to which a dropped file is copied: 0 while the collaboration status is unknown, the
// file limit on the company network, outside it the smaller of the two limits.
qint64 dropSizeLimit(const std::optional<CollaborationStatus> &status);

extern const Provider<FileDropAdapter> fileDropAdapterProvider;

// The C++ side of FileDropZone: takes the dropped URLs, holds the copies until the owner is done, and
// words the zone's hint and snacks.
class FileDropIntake : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "Outside the company network you can upload files up to 10 MB." off the company network; else empty.
    Q_PROPERTY(QString limitNote READ limitNote NOTIFY changed)
public:
    explicit FileDropIntake(QObject *parent = nullptr);
    ~FileDropIntake() override;
    void setInputs(FileDropAdapter &adapter, CollaborationController &collaboration, Texts &texts);

    QString limitNote() const;
    // Takes a drop: {files: [{path, name, sizeBytes, mime}], snack}; the copies are kept until discard().
    Q_INVOKABLE QVariant take(const QList<QUrl> &urls);
    Q_INVOKABLE void discard();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    FileDropAdapter *m_adapter = nullptr;
    CollaborationController *m_collaboration = nullptr;
    Texts *m_texts = nullptr;
    DropIntake m_held;
};

} // namespace vq
