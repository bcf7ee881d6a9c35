/*
 * Keeps the files of uploads and downloads on disk: it takes over picked files, writes incoming
 * blocks, reads chunks back, and computes hashes and thumbnails. The work is bound to an upload
 * and a download folder; before writing, renaming or removing, the path is resolved and compared
 * with both. A download begins with downloadTarget(), which turns a node, a version and a raw name
 * into a path that fits the file system, with its partial file and tag named beside it. Failures
 * surface as FileGatewayException, while an absent optional means there is nothing usable. The
 * free functions at the end hold the rules for names, tags and thumbnails.
 */
#include "features/files/file_gateway.h"

#include "core/bidi_text.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPromise>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <limits>

namespace vq {

namespace {

// 40 MiB for the source file and, below, 64 KiB for the encoded thumbnail.
constexpr qint64 thumbnailSourceLimit = 41943040;
constexpr qint64 thumbnailLimit = 65536;
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A name's limit: bytes on Linux and macOS file systems, UTF-16 units on Windows.
constexpr qsizetype nameLimit = 255;
// The classic Windows path limit less the terminating null.
constexpr qsizetype windowsPathLimit = 259;
// ".part" and ".etag" beside a download's name; ":Zone.Identifier" after its path on Windows.
constexpr qsizetype nameSuffix = 5;
constexpr qsizetype streamSuffix = 16;
// Counts the dot too, so at most 15 characters may follow it.
constexpr qsizetype extensionLimit = 16;
constexpr qsizetype tagLimit = 1024;

void deleteFolder(const QString &path)
{
    QDir folder(path);
    // A missing folder counts as deleted, so wipe() works before the first transfer and when
    // called twice.
    if (!folder.exists())
        return;
    if (!folder.removeRecursively())
        throw FileGatewayException("cannot delete " + path.toStdString());
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw FileGatewayException("cannot create " + path.toStdString());
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The path with symbolic links resolved; for a file that does not exist yet, its folder's resolved path
// and its name (or the clean absolute path while the folder is missing too).
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a file that does not exist, which is the usual case for a
    // target about to be written.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return folder + u'/' + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}

bool within(const QString &path, const QString &folder)
{
    // The folder is resolved as well: if it lay behind a link, a resolved path would never start
    // with its unresolved name. Callers must pass a path that is already resolved.
    const QString base = resolved(folder);
    // The added slash keeps "/x/uploads2/f" from passing as inside "/x/uploads", and the length
    // test rules out the folder itself.
    return path.startsWith(base + u'/') && path.size() > base.size() + 1;
}

// The node id as a folder name: letters, digits, "_" and "-" stay, every other byte is "%XX".
QString folderSegment(const QString &nodeId)
{
    QString out;
    // Works on UTF-8 bytes: "a/b" becomes "a%2Fb" and ".." becomes "%2E%2E", so an id cannot add
    // or climb a folder level. "%" itself becomes "%25", which keeps an id containing "%2F" apart
    // from one containing a slash.
    for (const char byte : nodeId.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

bool reservedDeviceName(const QString &name)
{
    // Only the part before the first dot counts, in any case and without outer spaces:
    // "con.tar.gz" gives "CON".
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(stem))
        return true;
    // Windows reads the superscript digits one to three as device numbers too ("COM¹", "LPT²").
    const auto deviceDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == QChar(0x00B9) || c == QChar(0x00B2) || c == QChar(0x00B3);
    };
    // Exactly four characters: "COM1" is reserved, "COM10" is not.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && deviceDigit(stem.at(3));
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileGatewayException("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData() reads the device to its end piece by piece, so a large file is not loaded whole,
    // and returns false when reading fails.
    if (!hash.addData(&file))
        throw FileGatewayException("cannot read " + path.toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Uploads lie in the application's data folder, downloads in its cache folder, which the system
// may empty on its own.
IoFileGateway::IoFileGateway(bool copyPicked)
    : IoFileGateway(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/collab-uploads"),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/collab-downloads"),
        copyPicked)
{
}

IoFileGateway::IoFileGateway(QString uploadFolder, QString downloadFolder, bool copyPicked)
    : m_uploadFolder(std::move(uploadFolder))
    , m_downloadFolder(std::move(downloadFolder))
    , m_copyPicked(copyPicked)
{
}

Task<QString> IoFileGateway::adopt(PickedFile file)
{
    makeFolder(m_uploadFolder);
    // The random name avoids existing files, which neither rename() nor copy() would replace.
    const QString target = m_uploadFolder + u'/' + newUuid();
    // Moving is tried only when picked files need not be copied. If the move fails, the copy below
    // takes over and the picked file stays where it is.
    if (!m_copyPicked && QFile::rename(file.path, target))
        co_return target;
    if (!QFile::copy(file.path, target))
        throw FileGatewayException("cannot copy " + file.path.toStdString());
    QFile::setPermissions(target, ownerOnly);
    co_return target;
}

// The parameters are taken by value because the coroutine is suspended while it waits for blocks,
// and references to the caller's objects could dangle by then.
Task<> IoFileGateway::write(QString path, ByteBlocks blocks, bool append, std::function<void(qint64)> onChunk)
{
    // Every write names a path this gateway chose; a path elsewhere is a fault of the caller.
    if (!insideFolders(resolved(path)))
        throw FileGatewayException("refused to write outside the transfer folders: " + path.toStdString());
    makeFolder(QFileInfo(path).absolutePath());
    auto file = std::make_shared<QFile>(path);
    // Appending continues a partial file; otherwise earlier content is dropped as soon as the file
    // opens.
    const QIODevice::OpenMode mode =
        append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file->open(mode, ownerOnly))
        throw FileGatewayException("cannot write " + path.toStdString());
    // An existing partial file keeps whatever rights it had: make sure they are the owner's only.
    file->setPermissions(ownerOnly);
    while (true) {
        // Only an absent block ends the stream. An empty one is written as zero bytes and reported
        // as 0.
        std::optional<QByteArray> block = co_await blocks();
        if (!block)
            break;
        // The flush hands each block to the system before onChunk counts it. If a later block
        // fails, the earlier ones stay in the file, where lengthOf() can measure them.
        if (file->write(*block) != block->size() || !file->flush())
            throw FileGatewayException("cannot write " + path.toStdString());
        if (onChunk)
            onChunk(block->size());
    }
    file->close();
}

Task<QByteArray> IoFileGateway::readChunk(QString path, qint64 offset, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        throw FileGatewayException("cannot read " + path.toStdString());
    QByteArray bytes = file.read(length);
    // read() returns an empty array on failure as well as at the end of the file, so error() has
    // to tell them apart. Fewer bytes than asked are normal: offset 8 and length 4 in a file of 10
    // bytes give 2.
    if (file.error() != QFileDevice::NoError)
        throw FileGatewayException("cannot read " + path.toStdString());
    co_return bytes;
}

qint64 IoFileGateway::lengthOf(const QString &path) const
{
    const QFileInfo info(path);
    // -1 sets a missing file, or a folder, apart from an empty file, whose length is 0.
    if (!info.exists() || !info.isFile())
        return -1;
    return info.size();
}

Task<QString> IoFileGateway::sha256Of(QString path)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    // Hashing runs on a pool thread, so a large file does not block the thread that awaits it. The
    // lambda shares ownership of the promise, which must live until finish().
    QThreadPool::globalInstance()->start([promise, path] {
        try {
            promise->addResult(sha256OfFile(path));
        } catch (...) {
            // An exception must not leave the pool thread; stored in the promise, it is thrown
            // again at the co_await.
            promise->setException(std::current_exception());
        }
        // Needed after success and failure alike, or the waiting coroutine would never resume.
        promise->finish();
    });
    co_return co_await future;
}

Task<std::optional<QByteArray>> IoFileGateway::thumbnail(QString path, QString mime)
{
    // A missing file has length -1 and passes this test; it then fails in the reader and throws,
    // whereas another type or too large a source just has no thumbnail.
    if (!mime.startsWith(QLatin1String("image/")) || lengthOf(path) > thumbnailSourceLimit)
        co_return std::nullopt;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw FileGatewayException("cannot decode " + path.toStdString() + ": " + reader.errorString().toStdString());
    co_return encodeThumbnail(image.convertToFormat(QImage::Format_RGBA8888));
}

Task<bool> IoFileGateway::open(QString path, QString)
{
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Task<> IoFileGateway::markDownloaded(QString path)
{
#ifdef Q_OS_WIN
    // The zone of the Internet: the system asks before it runs a program from here.
    QFile zone(path + QStringLiteral(":Zone.Identifier"));
    // On NTFS this name opens a second data stream of the same file, so the downloaded content is
    // not touched.
    if (!zone.open(QIODevice::WriteOnly | QIODevice::Truncate) || zone.write("[ZoneTransfer]\r\nZoneId=3\r\n") < 0)
        throw FileGatewayException("cannot mark " + path.toStdString());
#else
    Q_UNUSED(path);
#endif
    co_return;
}

bool IoFileGateway::insideFolders(const QString &path) const
{
    // Expects a resolved path, since within() resolves only the folder.
    return within(path, m_uploadFolder) || within(path, m_downloadFolder);
}

Task<> IoFileGateway::remove(QString path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; the second test lets such a link be
    // removed too.
    if (!info.exists() && !info.isSymLink())
        co_return;
    // The link itself, not what it points to, is what lies in the folder.
    const QString where = info.isSymLink() ? QDir::cleanPath(info.absoluteFilePath()) : resolved(path);
    // A path outside the folders is left alone without an error, unlike in write(), rename() and
    // writeTag().
    if (!insideFolders(where))
        co_return;
    if (!QFile::remove(path))
        throw FileGatewayException("cannot delete " + path.toStdString());
}

Task<> IoFileGateway::rename(QString from, QString to)
{
    if (!insideFolders(resolved(to)))
        throw FileGatewayException("refused to rename onto a path outside the transfer folders: " + to.toStdString());
    // QFile::rename() does not replace an existing file, so the target has to go first. If it
    // cannot be removed, the rename fails and throws.
    QFile::remove(to);
    if (!QFile::rename(from, to))
        throw FileGatewayException("cannot rename " + from.toStdString());
    co_return;
}

Task<> IoFileGateway::wipe()
{
    // Both folders come back on demand, because adopt(), write() and downloadTarget() create what
    // they need.
    deleteFolder(m_uploadFolder);
    deleteFolder(m_downloadFolder);
    co_return;
}

Task<QString> IoFileGateway::downloadTarget(QString nodeId, qint64 version, QString name)
{
    // Node "n1" at version 3 gets the folder "n1-3", so a new version does not meet the partial
    // file or tag of an older one.
    const QString folder = m_downloadFolder + u'/' + folderSegment(nodeId) + u'-' + QString::number(version);
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    // The absolute folder path is measured because on Windows the limit covers the whole path, not
    // just the name.
    const NameRoom room = downloadNameRoom(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), windows);
    std::optional<QString> file = safeFileName(name);
    if (file)
        file = fitFileName(*file, room);
    // Cutting can leave a reserved device name ("CON.txt" of "CONTRACT.txt"): it is renamed again.
    if (file && reservedDeviceName(*file))
        file = fitFileName(u'_' + *file, room);
    if (!file)
        throw FileGatewayException("no usable file name in " + name.toStdString());
    // The folder must exist before the next check, as resolved() can only follow links in what is
    // there.
    makeFolder(folder);
    const QString target = folder + u'/' + *file;
    // What the path really names once links are followed must still lie in the download folder.
    if (!within(QDir::cleanPath(resolved(folder) + u'/' + *file), m_downloadFolder))
        throw FileGatewayException("download target outside its folder: " + target.toStdString());
    // Only a regular file this gateway wrote is a finished download (or its bytes so far): a link put
    // where the download goes, or its part or tag, is removed (not what it points to), never opened.
    for (const QString &path : {target, partialPath(target), partialTagPath(target)}) {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            if (!QFile::remove(path))
                throw FileGatewayException("cannot remove the link at " + path.toStdString());
        } else if (info.exists() && !info.isFile()) {
            throw FileGatewayException("not a file at the download target: " + path.toStdString());
        }
    }
    co_return target;
}

std::optional<QString> IoFileGateway::readTag(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte beyond the limit: a file that is too long then gives 1025 characters and is
    // refused, instead of being cut to something that looks valid.
    const QString tag = QString::fromLatin1(file.read(tagLimit + 1));
    if (!isEntityTag(tag))
        return std::nullopt;
    return tag;
}

Task<> IoFileGateway::writeTag(QString path, QString tag)
{
    if (!insideFolders(resolved(path)))
        throw FileGatewayException("refused to write outside the transfer folders: " + path.toStdString());
    // Checked before the file is opened, because opening truncates the tag already stored.
    if (!isEntityTag(tag))
        throw FileGatewayException("not an entity tag");
    QFile file(path);
    // Nothing is lost in Latin-1, since isEntityTag() admits only characters from 0x21 to 0x7e.
    const QByteArray bytes = tag.toLatin1();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw FileGatewayException("cannot write " + path.toStdString());
    file.setPermissions(ownerOnly);
    co_return;
}

// This suffix and the next are five characters long, the room nameSuffix keeps free; a longer one
// needs that constant raised.
QString partialPath(const QString &target) { return target + QStringLiteral(".part"); }

QString partialTagPath(const QString &target) { return target + QStringLiteral(".etag"); }

bool isEntityTag(const QString &tag)
{
    if (tag.isEmpty() || tag.size() > tagLimit)
        return false;
    return std::all_of(tag.cbegin(), tag.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

NameRoom downloadNameRoom(const QString &folder, bool windows)
{
    constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    // Elsewhere only the name's bytes count: 255 - 5 leaves 250.
    if (!windows)
        return {nameLimit - nameSuffix, unlimited};
    // The folder, its separator, the name and the longest suffix of its path.
    const qsizetype pathRoom = windowsPathLimit - folder.size() - 1 - std::max(nameSuffix, streamSuffix);
    // A folder path of 100 characters leaves 259 - 100 - 1 - 16 = 142 units. With 250 the result
    // would be negative and becomes 0, for which fitFileName() finds no name.
    return {unlimited, std::max<qsizetype>(0, std::min(nameLimit - nameSuffix, pathRoom))};
}

std::optional<QString> fitFileName(const QString &name, NameRoom room)
{
    // Measures both limits at once: "é" as one character costs 2 bytes in UTF-8 but 1 unit in
    // UTF-16.
    const auto cost = [](const QString &text) {
        return std::pair<qsizetype, qsizetype>{text.toUtf8().size(), text.size()};
    };
    const auto fits = [&room](std::pair<qsizetype, qsizetype> c) {
        return c.first <= room.utf8Bytes && c.second <= room.utf16Units;
    };
    if (name.isEmpty())
        return std::nullopt;
    if (fits(cost(name)))
        return name;
    // The longest run of whole characters from the start of text that fits beside the extension.
    const auto cut = [&](const QString &text, std::pair<qsizetype, qsizetype> used) {
        // Cutting at grapheme boundaries keeps a letter with its combining accent, or a joined
        // emoji, whole or drops it entirely.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype kept = 0;
        // toNextBoundary() returns -1 at the end of the text, which ends the loop.
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            const auto [bytes, units] = cost(text.mid(kept, at - kept));
            if (!fits({used.first + bytes, used.second + units}))
                break;
            used = {used.first + bytes, used.second + units};
            kept = at;
        }
        return text.left(kept);
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = name.mid(dot);
    // A dot at the start, as in ".profile", or no dot at all means no extension. A long tail or
    // one with spaces, as in "v1. final notes", is treated as part of the name.
    const bool hasExtension = dot > 0 && extension.size() <= extensionLimit
        && std::none_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.isSpace(); });
    if (hasExtension) {
        // The extension's cost is set aside first: 300 letters "a" plus ".pdf" in a room of 250
        // bytes keep 246 letters and the extension.
        const QString stem = cut(name.left(dot), cost(extension));
        if (!stem.isEmpty())
            return stem + extension;
    }
    // Reached without an extension, or when not even one character fits beside it. The cut may
    // fall just after a dot or space, which Windows does not keep at the end of a name, so these
    // are trimmed.
    QString whole = cut(name, {0, 0});
    while (!whole.isEmpty() && (whole.back() == u'.' || whole.back().isSpace()))
        whole.chop(1);
    if (whole.isEmpty())
        return std::nullopt;
    return whole;
}

QString uniqueFileName(const QString &name, int attempt)
{
    if (attempt == 0)
        return name;
    const QString number = QStringLiteral(" (%1)").arg(attempt);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The number goes before the last dot: attempt 2 makes "a (2).pdf" of "a.pdf" and "x.tar
    // (2).gz" of "x.tar.gz". A leading dot is no extension, so ".env" becomes ".env (2)".
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QString mimeForName(const QString &name)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    // Only the name decides, in any case: "PHOTO.JPG" is image/jpeg, while an unknown or empty
    // ending gets the general binary type.
    return types.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

std::optional<QString> safeFileName(const QString &name)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    // Directional controls go: the name on disk reads as it is stored, its real type last.
    for (const QChar c : name) {
        if (isBidiControl(c))
            continue;
        // Separators, wildcards and control characters are replaced one for one, so "a/b?.txt"
        // becomes "a_b_.txt".
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) ? u'_' : c;
    }
    // A name of only dots and spaces, ".." among them, ends up empty here and gives no name.
    while (!out.isEmpty() && (out.back() == u'.' || out.back().isSpace()))
        out.chop(1);
    if (out.isEmpty() || out == u"." || out == u"..")
        return std::nullopt;
    // "nul.txt" becomes "_nul.txt", whose stem is no longer a device.
    if (reservedDeviceName(out))
        out.prepend(u'_');
    return out;
}

std::optional<QByteArray> encodeThumbnail(const QImage &image)
{
    // The second candidate has half the width, and its height is multiplied before it is divided
    // to keep precision: 1001x600 gives 500x299.
    const QImage candidates[] = {image,
                                 image.scaled(image.width() / 2,
                                              image.height() * (image.width() / 2) / qMax(1, image.width()),
                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
    for (const QImage &candidate : candidates) {
        // A picture one pixel wide halves to width 0, for which scaled() returns a null image.
        if (candidate.isNull())
            continue;
        // The first result within the limit wins, so full size at quality 45 is preferred to half
        // size at 75.
        for (const int quality : {75, 60, 45}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!candidate.save(&buffer, "JPEG", quality))
                throw FileGatewayException("cannot encode a thumbnail");
            if (bytes.size() <= thumbnailLimit)
                return bytes;
        }
    }
    // None of the attempts was small enough; the caller gets no thumbnail rather than an error.
    return std::nullopt;
}

const Provider<FileGateway> fileGatewayProvider{"fileGatewayProvider",
                                                [](Scope &) { return std::make_shared<IoFileGateway>(); }};

} // namespace vq
