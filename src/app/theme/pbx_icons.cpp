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
    QFile file(codepointsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_codepoints.insert(it.key(), char32_t(it.value().toInt()));
}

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
            QDirIterator it(assetsRoot + folder, {QStringLiteral("*.ttf")}, QDir::Files);
            while (it.hasNext())
                ok = addFont(it.next()) && ok;
        }
        // The monospaced files name their family "Geist Mono".
        QFont::insertSubstitution(geistMonoFamily, QStringLiteral("Geist Mono"));
        return ok && QFontDatabase::hasFamily(geistFamily) && QFontDatabase::hasFamily(QStringLiteral("lucide"));
    }();
    return loaded;
}

} // namespace vq
