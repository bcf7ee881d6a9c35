/*
 * Runs Qt's file dialog and turns its answer into picked files, with scaled JPEG copies in a
 * scratch folder for photos meant for a message. files() and photos() both go through choose(),
 * which remembers the folder of the first file picked; startFolder() reads it for the next dialog.
 * photos(true) then sends the list through messageCopy(), one photo after the other. A refusal
 * leaves choose() as FilePickerRefused, which pickFiles() turns into no value, distinct from the
 * empty list of a cancelled dialog.
 */
#include "features/files/file_pickers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QUuid>

#include <memory>

#include <QCoro/QCoroSignal>

namespace vq {

namespace {

// Deletion waits for the event loop, so a dialog whose own code may still be on the stack is not
// destroyed under it.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

NativeFilePickers::NativeFilePickers(QString scratchFolder)
    : m_scratchFolder(std::move(scratchFolder))
{
    // Just the path is settled here; messageCopy() makes the folder when the first copy is
    // written.
    if (m_scratchFolder.isEmpty())
        m_scratchFolder =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/picked-photos");
}

PickedFile NativeFilePickers::pickedOf(const QString &path)
{
    const QFileInfo info(path);
    // The path is made absolute so that a later change of the working folder does not matter. A
    // path with no file gives size 0, not an error.
    return PickedFile{info.absoluteFilePath(), info.fileName(), info.size(), mimeForName(info.fileName())};
}

QImage NativeFilePickers::scaledForMessage(const QImage &image)
{
    // Width alone decides: 5120x3840 becomes 2560x1920, while 2000x6000 stays as it is.
    if (image.width() <= messagePhotoWidth)
        return image;
    return image.scaledToWidth(messagePhotoWidth, Qt::SmoothTransformation);
}

PickedFile NativeFilePickers::messageCopy(const PickedFile &photo) const
{
    QImageReader reader(photo.path);
    // Turns the pixels as the photo's orientation mark says; without this, a photo held upright
    // could come out sideways in the copy.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw FileGatewayException("The photo could not be read: " + reader.errorString().toStdString());
    if (!QDir().mkpath(m_scratchFolder))
        throw FileGatewayException("The folder for photos could not be made");
    // The execute bit is what lets the owner enter a folder; group and others get nothing.
    QFile::setPermissions(m_scratchFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A fresh UUID keeps two photos of the same name apart. It has no extension, hence the format
    // given to the writer.
    const QString target = m_scratchFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QImageWriter writer(target, "jpeg");
    writer.setQuality(messagePhotoQuality);
    if (!writer.write(scaledForMessage(image)))
        throw FileGatewayException("The photo could not be written: " + writer.errorString().toStdString());
    // Drops the last extension alone, as the bytes are JPEG now: "trip.day1.heic" becomes
    // "trip.day1.jpg".
    QString name = QFileInfo(photo.name).completeBaseName() + QStringLiteral(".jpg");
    return PickedFile{target, name, QFileInfo(target).size(), QStringLiteral("image/jpeg")};
}

QString NativeFilePickers::startFolder() const
{
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
        return m_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

Task<QList<PickedFile>> NativeFilePickers::choose(QString filter)
{
    // The dialog is a widget: without the widgets' application object the system offers no picker.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw FilePickerRefused("No file dialog in this application");
    // Not deleted on close: a dialog that is posts its own deletion before it says it finished, and the
    // wait below, delivered through the event loop with the dialog as its context, would never end. It
    // goes once its answer is read, or with this task.
    const std::unique_ptr<QFileDialog, LaterDeleter> dialog(new QFileDialog());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Not the working folder, which for a program started from a shortcut is the program's own.
    dialog->setDirectory(startFolder());
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    // Returns at once; the wait is the co_await below, so the event loop keeps running meanwhile.
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    QList<PickedFile> picked;
    if (result != QDialog::Accepted)
        co_return picked;
    for (const QUrl &url : dialog->selectedUrls()) {
        // A URL that is not local has no path to read a name and size from, so it is left out.
        if (url.isLocalFile())
            picked.append(pickedOf(url.toLocalFile()));
    }
    if (!picked.isEmpty())
        m_lastFolder = QFileInfo(picked.constFirst().path).absolutePath();
    co_return picked;
}

Task<QList<PickedFile>> NativeFilePickers::files() { return choose({}); }

Task<QList<PickedFile>> NativeFilePickers::photos(bool forMessage)
{
    QList<PickedFile> picked =
        co_await choose(QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.webp *.heic *.JPG *.JPEG *.PNG)"));
    if (!forMessage)
        co_return picked;
    QList<PickedFile> scaled;
    // One photo that cannot be read or written ends the whole call with its exception; no partial
    // list comes back.
    for (const PickedFile &photo : std::as_const(picked))
        scaled.append(messageCopy(photo));
    co_return scaled;
}

// The picker is taken by value, so the function object lives in this coroutine's frame for as long
// as the wait lasts.
Task<std::optional<QList<PickedFile>>> pickFiles(std::function<Task<QList<PickedFile>>()> picker)
{
    std::optional<QList<PickedFile>> picked;
    try {
        picked = co_await picker();
    } catch (const FilePickerRefused &) {
        picked.reset();
    }
    co_return picked;
}

const Provider<FilePickers> filePickersProvider{"filePickersProvider",
                                                [](Scope &) { return std::make_shared<NativeFilePickers>(); }};

} // namespace vq
