#pragma once
// The outline icon font (Lucide) and its glyphs by name, read from the code points shipped with it.
//
//     Text { font.family: PbxIcons.family; text: PbxIcons.glyph("message-square") }

#include "core/scope/scope.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

namespace vq {

class PbxIcons : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    // Reads the code points from the module's resources.
    PbxIcons();
    explicit PbxIcons(const QString &codepointsFile);

    QString family() const { return QStringLiteral("lucide"); }
    // The character of a glyph; a programming error (empty text, with a warning) for an unknown name.
    Q_INVOKABLE QString glyph(const QString &name) const;
    // The code point, or 0 for an unknown name.
    char32_t codepoint(const QString &name) const;
    // How many glyphs the table names.
    qsizetype size() const;

private:
    // The table as shipped ({"name": code point, ...}, some thousand names): a page shows a handful
    // of icons, so a name is looked up in the text when first asked for and remembered, rather than
    // the whole table parsed into a map at the first icon of the first page.
    QByteArray m_table;
    mutable QHash<QString, char32_t> m_found;
};

inline const Provider<PbxIcons> pbxIconsProvider{"pbxIconsProvider", [](Scope &) { return std::make_shared<PbxIcons>(); }};

// Loads the fonts shipped with the application (Geist, GeistMono, the icon font) from the module's
// resources and makes "GeistMono" name the monospaced family. False when one could not be loaded.
bool loadPbxFonts();

} // namespace vq
