/*
 * Builds each text style on demand from fixed measures and the colour tokens in force. The derived
 * styles start from a basic one and replace some of its fields, so a change to the basic style
 * carries over to them. Nothing is cached: when the colours change, the scale signals and its
 * styles are read again.
 */
#include "app/theme/pbx_type_scale.h"

namespace vq {

QFont PbxTextStyle::font() const
{
    QFont f(family);
    // Pixel sizes are whole numbers in QFont, so a size of 14.5 becomes 15. Colour and line height
    // are no part of a QFont and must be set on the text separately.
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

PbxTextStyle PbxTextStyle::withSize(qreal newSize, qreal newLineHeight) const
{
    PbxTextStyle s = *this;
    s.size = newSize;
    s.lineHeight = newLineHeight;
    return s;
}

PbxTextStyle PbxTextStyle::withColor(const QColor &newColor) const
{
    PbxTextStyle s = *this;
    s.color = newColor;
    return s;
}

PbxTypeScale::PbxTypeScale(const PbxColors &colors, QObject *parent)
    : QObject(parent)
    , m_colors(colors)
{
    // The colours are held by reference and must outlive this object. Passing their signal on
    // refreshes bindings to styles during a fade.
    connect(&colors, &PbxColors::changed, this, &PbxTypeScale::changed);
}

PbxTextStyle PbxTypeScale::style(qreal size, int weight, qreal letterSpacing, qreal lineHeight, bool muted) const
{
    PbxTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.lineHeight = lineHeight;
    // Read at the time of the call, so a stored style keeps its old colour.
    s.color = muted ? m_colors.textMuted() : m_colors.text();
    return s;
}

PbxTextStyle PbxTypeScale::displaySmall() const { return style(44, 600, -1.2, 48); }
PbxTextStyle PbxTypeScale::headlineLarge() const { return style(34, 600, -0.9, 40); }
PbxTextStyle PbxTypeScale::headlineMedium() const { return style(30, 600, -0.6, 36); }
PbxTextStyle PbxTypeScale::headlineSmall() const { return style(24, 600, -0.4, 30); }
PbxTextStyle PbxTypeScale::titleLarge() const { return style(22, 600, -0.2, 28); }
PbxTextStyle PbxTypeScale::titleMedium() const { return style(18, 600, 0, 24); }
PbxTextStyle PbxTypeScale::titleSmall() const { return style(16, 600, 0, 22); }
PbxTextStyle PbxTypeScale::bodyLarge() const { return style(16, 400, 0, 24); }
PbxTextStyle PbxTypeScale::bodyMedium() const { return style(14, 400, 0, 20); }
PbxTextStyle PbxTypeScale::bodySmall() const { return style(12, 400, 0, 16, true); }
PbxTextStyle PbxTypeScale::labelLarge() const { return style(14, 600, 0, 20); }
PbxTextStyle PbxTypeScale::labelMedium() const { return style(14, 500, 0, 20); }
PbxTextStyle PbxTypeScale::labelSmall() const { return style(12, 500, 0, 16, true); }

// From 16/24 to 15/22 at weight 400; bodySmall() serves only as the source of the muted colour.
PbxTextStyle PbxTypeScale::lead() const { return bodyLarge().withSize(15, 22).withColor(bodySmall().color); }

PbxTextStyle PbxTypeScale::technical() const { return mono(bodyMedium().withSize(13, 20)); }

// Keeps weight 600 from labelLarge while 14/20 becomes 13/18.
PbxTextStyle PbxTypeScale::groupHeader() const { return labelLarge().withSize(13, 18).withColor(bodySmall().color); }

PbxTextStyle PbxTypeScale::button() const { return labelLarge().withSize(15, 20); }

PbxTextStyle PbxTypeScale::tabular(const PbxTextStyle &s) const
{
    PbxTextStyle out = s;
    out.tabularFigures = true;
    return out;
}

PbxTextStyle PbxTypeScale::mono(const PbxTextStyle &s) const
{
    PbxTextStyle out = s;
    out.family = geistMonoFamily;
    return out;
}

PbxTextStyle PbxTypeScale::withSize(const PbxTextStyle &s, qreal size, qreal lineHeight) const
{
    return s.withSize(size, lineHeight);
}

PbxTextStyle PbxTypeScale::withWeight(const PbxTextStyle &s, int weight) const
{
    PbxTextStyle out = s;
    // Not checked here; font() casts it to QFont::Weight, for which Qt 6 accepts 1 to 1000.
    out.weight = weight;
    return out;
}

} // namespace vq
