/*
 * Turns URLs dropped on a region into picked files, with copies in a private scratch folder for
 * those within the size limit. FileDropIntake::take() keeps the local URLs, lets the adapter sort
 * them into files, refused folders and failures, and returns the files with at most one message.
 * The copies belong to the FileDropIntake, which deletes them on the next drop, on discard() or
 * when it is destroyed. The inputs have to be set, by componentComplete() or setInputs(), before a
 * drop gives anything but an empty map.
 */
#include "features/files/file_drop.h"

#include "app/text/device_copy.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "features/chat/data/collaboration_controller.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vq {

DroppedItem DroppedItem::fromUrl(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    return DroppedItem{path, info.fileName(), info.isDir()};
}

void DropIntake::discard() const
{
    for (const QString &path : scratchPaths)
        QFile::remove(path);
}

namespace {

// Makes folder (and its parents) a folder only this user can enter, or takes the one already there when it
// is a folder of this user's and not a link, closing it to others. False for anything else at the name,
// which is left as it is: copies of the user's files never go where someone else can read or swap them.
bool ownPrivateFolder(const QString &folder)
{
    // Only the parents are made here. On Unix the folder itself is made below by mkdir(), which
    // sets its rights in the same step.
    if (folder.isEmpty() || !QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is no failure yet: what already has the name is examined next.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat status { };
    // lstat() does not follow a link, so even a link to a folder of this user's fails the S_ISDIR
    // test.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    // A folder with mode 0755 has bits set for others and is narrowed to 0700; one that already
    // has 0700 needs no chmod().
    return (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::chmod(native.constData(), S_IRWXU) == 0;
#else
    // The temporary folder is the user's own here.
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return false;
    return QDir().mkpath(folder);
#endif
}

} // namespace

QString dropScratchFolder() { return QDir::tempPath() + QStringLiteral("/velloquin-drops"); }

QString dropScratchFallback()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/drops");
}

LocalFileDropAdapter::LocalFileDropAdapter(std::function<QString()> scratchFolder)
    : m_scratchFolder(std::move(scratchFolder))
{
}

QString LocalFileDropAdapter::scratch() const
{
    // A function given to the constructor replaces both default folders, so there is no fallback
    // behind it.
    const QStringList folders =
        m_scratchFolder ? QStringList{m_scratchFolder()} : QStringList{dropScratchFolder(), dropScratchFallback()};
    for (const QString &folder : folders) {
        if (ownPrivateFolder(folder))
            return folder;
    }
    return {};
}

DropIntake LocalFileDropAdapter::take(const QList<DroppedItem> &items, qint64 maxBytes)
{
    DropIntake intake;
    for (const DroppedItem &item : items) {
        if (item.isDirectory) {
            ++intake.folders;
            continue;
        }
        const QFileInfo info(item.path);
        // The flag dates from when the item was built; the disk is asked again for what is there
        // now.
        if (info.isDir()) {
            ++intake.folders;
            continue;
        }
        if (!info.isFile() || !info.isReadable()) {
            ++intake.failures;
            continue;
        }
        const qint64 size = info.size();
        QString path = item.path;
        // With a limit of 0 only empty files are copied; larger ones keep their own path and still
        // count as files, not as failures.
        if (size <= maxBytes) {
            const QString folder = scratch();
            // A random name keeps two dropped files of the same name apart, since QFile::copy()
            // does not overwrite. The user's name travels in PickedFile instead.
            const QString copy = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The empty folder is tested first, so the path built from it is never used.
            if (folder.isEmpty() || !QFile::copy(item.path, copy)) {
                ++intake.failures;
                continue;
            }
            // QFile::copy() carries over the source's permissions, which may let others read or
            // keep the owner from writing.
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            intake.scratchPaths.append(copy);
            path = copy;
        }
        // The type comes from the dropped name because the copy's name has no extension.
        intake.files.append(PickedFile{path, item.name, size, mimeForName(item.name)});
    }
    return intake;
}

qint64 dropSizeLimit(const std::optional<CollaborationStatus> &status)
{
    if (!status)
        return 0;
    if (status->onCompanyNetwork)
        return status->limits.maxFileBytes;
    return std::min(status->limits.maxFileBytes, status->limits.remoteMaxFileBytes);
}

const Provider<FileDropAdapter> fileDropAdapterProvider{
    "fileDropAdapterProvider", [](Scope &) { return std::make_shared<LocalFileDropAdapter>(); }};

FileDropIntake::FileDropIntake(QObject *parent)
    : QObject(parent)
{
}

FileDropIntake::~FileDropIntake() { m_held.discard(); }

void FileDropIntake::componentComplete()
{
    // Outside QML there is no engine. An adapter already present means setInputs() ran earlier;
    // its inputs stay and the signals are not connected twice.
    auto *engine = qmlEngine(this);
    if (!engine || m_adapter)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(scope.read(fileDropAdapterProvider), scope.read(collaborationProvider), scope.read(textsProvider));
}

void FileDropIntake::setInputs(FileDropAdapter &adapter, CollaborationController &collaboration, Texts &texts)
{
    m_adapter = &adapter;
    m_collaboration = &collaboration;
    m_texts = &texts;
    connect(m_collaboration, &CollaborationController::stateChanged, this, &FileDropIntake::changed);
    connect(m_texts, &Texts::languageChanged, this, &FileDropIntake::changed);
    // limitNote() is empty until the inputs are set, so bindings have to read it again now.
    Q_EMIT changed();
}

QString FileDropIntake::limitNote() const
{
    if (!m_collaboration)
        return {};
    const auto &status = m_collaboration->state().status;
    if (!status || status->onCompanyNetwork)
        return {};
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    return l10n.text(u"filesRemoteLimit",
                     {{QStringLiteral("size"), formatBytes(status->limits.remoteMaxFileBytes, l10n.localeName())}});
}

QVariant FileDropIntake::take(const QList<QUrl> &urls)
{
    if (!m_adapter)
        return QVariantMap();
    // A new drop ends the previous one: paths returned earlier to copies are invalid from here on.
    discard();
    QList<DroppedItem> items;
    for (const QUrl &url : urls) {
        // Other URLs are skipped without being counted, so a drop of web links alone gives no
        // files and an empty snack.
        if (url.isLocalFile())
            items.append(DroppedItem::fromUrl(url));
    }
    m_held = m_adapter->take(items, dropSizeLimit(m_collaboration->state().status));
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    QString snack;
    // One message at most, and folders win: one folder, two unreadable items and three good files
    // give three files and the folder message.
    if (m_held.folders > 0)
        snack = l10n.text(u"filesDropFolder");
    else if (m_held.failures > 0)
        snack = DeviceCopy(l10n, true).filesPickerFailed();
    QVariantList files;
    for (const PickedFile &file : std::as_const(m_held.files))
        files.append(QVariantMap{{QStringLiteral("path"), file.path},
                                 {QStringLiteral("name"), file.name},
                                 {QStringLiteral("sizeBytes"), file.sizeBytes},
                                 {QStringLiteral("mime"), file.mime}});
    return QVariantMap{{QStringLiteral("files"), files}, {QStringLiteral("snack"), snack}};
}

void FileDropIntake::discard()
{
    m_held.discard();
    // Emptied so that the next discard() or the destructor does not go over the same paths again.
    m_held = {};
}

} // namespace vq
