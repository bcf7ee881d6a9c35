#include "features/files/file_pickers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <QCoro/QCoroSignal>

namespace vq {

NativeFilePickers::NativeFilePickers(QString scratchFolder)
    : m_scratchFolder(std::move(scratchFolder))
{
    if (m_scratchFolder.isEmpty())
        m_scratchFolder =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/picked-photos");
}

PickedFile NativeFilePickers::pickedOf(const QString &path)
{
    const QFileInfo info(path);
    return PickedFile{info.absoluteFilePath(), info.fileName(), info.size(), mimeForName(info.fileName())};
}

QImage NativeFilePickers::scaledForMessage(const QImage &image)
{
    if (image.width() <= messagePhotoWidth)
        return image;
    return image.scaledToWidth(messagePhotoWidth, Qt::SmoothTransformation);
}

PickedFile NativeFilePickers::messageCopy(const PickedFile &photo) const
{
    QImageReader reader(photo.path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw FileGatewayException("The photo could not be read: " + reader.errorString().toStdString());
    if (!QDir().mkpath(m_scratchFolder))
        throw FileGatewayException("The folder for photos could not be made");
    QFile::setPermissions(m_scratchFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = m_scratchFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QImageWriter writer(target, "jpeg");
    writer.setQuality(messagePhotoQuality);
    if (!writer.write(scaledForMessage(image)))
        throw FileGatewayException("The photo could not be written: " + writer.errorString().toStdString());
    QString name = QFileInfo(photo.name).completeBaseName() + QStringLiteral(".jpg");
    return PickedFile{target, name, QFileInfo(target).size(), QStringLiteral("image/jpeg")};
}

Task<QList<PickedFile>> NativeFilePickers::choose(QString filter)
{
    // The dialog is a widget: without the widgets' application object the system offers no picker.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw FilePickerRefused("No file dialog in this application");
    QPointer<QFileDialog> dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    QList<PickedFile> picked;
    if (!dialog || result != QDialog::Accepted)
        co_return picked;
    for (const QUrl &url : dialog->selectedUrls()) {
        if (url.isLocalFile())
            picked.append(pickedOf(url.toLocalFile()));
    }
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
    for (const PickedFile &photo : std::as_const(picked))
        scaled.append(messageCopy(photo));
    co_return scaled;
}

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
