/*
 * Holds the light and dark colour sets and the one in use. One token list is expanded for both
 * sets and for the names, so the same index means the same token in each. PbxColors starts with
 * the light set and signals when a different one is put in; lerp gives the steps between two sets.
 */
#include "app/theme/pbx_colors.h"

#include <cmath>

namespace vq {

const PbxColorSet &PbxColorSet::light()
{
    static const PbxColorSet set{{
#define VQ_LIGHT(name, light, dark) QRgb(light),
        VQ_PBX_COLOR_TOKENS(VQ_LIGHT)
#undef VQ_LIGHT
    }};
    return set;
}

const PbxColorSet &PbxColorSet::dark()
{
    static const PbxColorSet set{{
#define VQ_DARK(name, light, dark) QRgb(dark),
        VQ_PBX_COLOR_TOKENS(VQ_DARK)
#undef VQ_DARK
    }};
    return set;
}

const std::array<const char *, PbxColorSet::count> &PbxColorSet::names()
{
    static const std::array<const char *, count> names{
#define VQ_NAME(name, light, dark) #name,
        VQ_PBX_COLOR_TOKENS(VQ_NAME)
#undef VQ_NAME
    };
    return names;
}

PbxColorSet PbxColorSet::lerp(const PbxColorSet &a, const PbxColorSet &b, double t)
{
    // Each channel, alpha included, is mixed on its own and rounded: from 255 to 0 at t 0.5 is
    // 127.5, which gives 128.
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    PbxColorSet out;
    for (size_t i = 0; i < size_t(count); ++i) {
        const QRgb x = a.values[i];
        const QRgb y = b.values[i];
        out.values[i] = qRgba(mix(qRed(x), qRed(y)), mix(qGreen(x), qGreen(y)), mix(qBlue(x), qBlue(y)), mix(qAlpha(x), qAlpha(y)));
    }
    return out;
}

PbxColors::PbxColors(QObject *parent)
    : QObject(parent)
    , m_set(PbxColorSet::light())
{
}

void PbxColors::setSet(const PbxColorSet &set)
{
    // An equal set ends here without a signal, so listeners are not made to update for nothing.
    if (set == m_set)
        return;
    m_set = set;
    Q_EMIT changed();
}

// The name must match exactly, case included; an unknown token gives an invalid QColor.
QColor PbxColors::byName(const QString &token) const
{
    const auto &names = PbxColorSet::names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (token == QLatin1String(names[i]))
            return m_set.color(int(i));
    }
    return QColor();
}

} // namespace vq
