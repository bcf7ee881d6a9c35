#include "app/theme/pbx_icons.h"

#include "app/theme/pbx_type_scale.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace vq {

namespace {

const QString assetsRoot = QStringLiteral(":/qt/qml/Velloquin/assets");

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
                ok = QFontDatabase::addApplicationFont(it.next()) >= 0 && ok;
        }
        // The monospaced files name their family "Geist Mono".
        QFont::insertSubstitution(geistMonoFamily, QStringLiteral("Geist Mono"));
        return ok && QFontDatabase::hasFamily(geistFamily) && QFontDatabase::hasFamily(QStringLiteral("lucide"));
    }();
    return loaded;
}

} // namespace vq
