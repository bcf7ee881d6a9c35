#include "app/theme/pbx_icons.h"

#include "app/theme/pbx_type_scale.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QResource>

namespace vq {

namespace {

const QString assetsRoot = QStringLiteral(":/qt/qml/Velloquin/assets");

// The fonts are stored uncompressed in the library, so the font engine reads their bytes where they
// lie (they stay there for the life of the process) instead of a copy inflated at every start. A
// compressed one (another build's resources) is read as a file.
bool addFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::Compression::NoCompression) {
        const auto bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
        return QFontDatabase::addApplicationFontFromData(bytes) >= 0;
    }
    return QFontDatabase::addApplicationFont(path) >= 0;
}

} // namespace

PbxIcons::PbxIcons()
    : PbxIcons(assetsRoot + QStringLiteral("/icons/codepoints.json"))
{
}

PbxIcons::PbxIcons(const QString &codepointsFile)
{
    // Resources stored uncompressed are used where they lie; a compressed one (or a file) is read.
    const QResource resource(codepointsFile);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::Compression::NoCompression) {
        m_table = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
        return;
    }
    QFile file(codepointsFile);
    if (file.open(QIODevice::ReadOnly))
        m_table = file.readAll();
}

char32_t PbxIcons::codepoint(const QString &name) const
{
    if (const auto it = m_found.constFind(name); it != m_found.constEnd())
        return *it;
    // Names are plain words with dashes; anything a JSON string would escape is no icon's name.
    const QByteArray key = name.toUtf8();
    if (key.isEmpty() || key.contains('"') || key.contains('\\'))
        return 0;
    const QByteArray quoted = '"' + key + '"';
    char32_t code = 0;
    for (qsizetype at = m_table.indexOf(quoted); at >= 0; at = m_table.indexOf(quoted, at + 1)) {
        qsizetype i = at + quoted.size();
        const auto skipSpace = [this, &i] {
            while (i < m_table.size() && QChar::isSpace(uchar(m_table[i])))
                ++i;
        };
        skipSpace();
        if (i >= m_table.size() || m_table[i] != ':')
            continue;
        ++i;
        skipSpace();
        quint32 value = 0;
        qsizetype digits = 0;
        for (; i < m_table.size() && m_table[i] >= '0' && m_table[i] <= '9' && digits < 8; ++i, ++digits)
            value = value * 10 + quint32(m_table[i] - '0');
        if (digits > 0 && value <= 0x10FFFF)
            code = char32_t(value);
        break;
    }
    m_found.insert(name, code);
    return code;
}

qsizetype PbxIcons::size() const { return QJsonDocument::fromJson(m_table).object().size(); }

QString PbxIcons::glyph(const QString &name) const
{
    const char32_t code = codepoint(name);
    if (code == 0) {
        qWarning("unknown icon %s", qPrintable(name));
        return QString();
    }
    return QString::fromUcs4(&code, 1);
}

bool loadPbxFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const QString &folder : {QStringLiteral("/fonts"), QStringLiteral("/icons")}) {
            // Picked by their suffix here: a name filter would compile a regular expression first.
            QDirIterator it(assetsRoot + folder, QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.endsWith(QLatin1String(".ttf")))
                    ok = addFont(path) && ok;
            }
        }
        // The monospaced files name their family "Geist Mono".
        QFont::insertSubstitution(geistMonoFamily, QStringLiteral("Geist Mono"));
        return ok && QFontDatabase::hasFamily(geistFamily) && QFontDatabase::hasFamily(QStringLiteral("lucide"));
    }();
    return loaded;
}

} // namespace vq
