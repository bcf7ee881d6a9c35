/*
 * Holds the fixed shadow levels of both themes and computes the steps between them. PbxTheme
 * passes the shadows shown at the start of a fade and the target set to lerp(), which works level
 * by level, then shadow by shadow.
 */
#include "app/theme/pbx_shadows.h"

#include <cmath>

namespace vq {

namespace {

PbxBoxShadow shadow(QRgb color, qreal y, qreal blur, qreal spread = 0)
{
    return PbxBoxShadow{QColor::fromRgba(color), QPointF(0, y), blur, spread};
}

QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    // Rounds to the nearest step instead of cutting off: alpha 15 to 102 at t = 0.5 gives 58.5, so
    // 59. With t from 0 to 1 the result stays within 0 to 255, as QColor requires.
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

} // namespace

PbxBoxShadow PbxBoxShadow::scaled(qreal factor) const
{
    return PbxBoxShadow{color, offset * factor, blurRadius * factor, spreadRadius * factor};
}

PbxBoxShadow PbxBoxShadow::lerp(const PbxBoxShadow &a, const PbxBoxShadow &b, qreal t)
{
    return PbxBoxShadow{lerpColor(a.color, b.color, t), a.offset + (b.offset - a.offset) * t,
                        a.blurRadius + (b.blurRadius - a.blurRadius) * t, a.spreadRadius + (b.spreadRadius - a.spreadRadius) * t};
}

const PbxShadowSet &PbxShadowSet::light()
{
    static const PbxShadowSet set{
        {shadow(0x0F071B3D, 1, 2), shadow(0x0F071B3D, 4, 12)},
        {shadow(0x0F071B3D, 2, 6), shadow(0x1F071B3D, 16, 40)},
        {shadow(0x1A071B3D, 4, 12), shadow(0x38071B3D, 32, 72)},
    };
    return set;
}

const PbxShadowSet &PbxShadowSet::dark()
{
    // No offset, no blur and a spread of 1 draw a thin even ring around the box.
    static const PbxShadowSet set{
        {shadow(0x66000000, 1, 2)},
        {shadow(0x1F7EA9D5, 0, 0, 1), shadow(0x80000000, 16, 40)},
        {shadow(0x1F7EA9D5, 0, 0, 1), shadow(0x99000000, 32, 72)},
    };
    return set;
}

PbxShadowList PbxShadowSet::lerpList(const PbxShadowList &a, const PbxShadowList &b, qreal t)
{
    PbxShadowList out;
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i)
        out.append(PbxBoxShadow::lerp(a[i], b[i], t));
    // Only the geometry shrinks; the colour stays. At t = 0.25 an offset of 4 and a blur of 12
    // become 3 and 9.
    for (qsizetype i = common; i < a.size(); ++i)
        out.append(a[i].scaled(1 - t));
    for (qsizetype i = common; i < b.size(); ++i)
        out.append(b[i].scaled(t));
    return out;
}

PbxShadowSet PbxShadowSet::lerp(const PbxShadowSet &a, const PbxShadowSet &b, qreal t)
{
    return PbxShadowSet{lerpList(a.low, b.low, t), lerpList(a.medium, b.medium, t), lerpList(a.high, b.high, t)};
}

} // namespace vq
