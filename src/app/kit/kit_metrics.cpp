/*
 * Turns plain numbers, strings and fonts into the sizes, places and short texts of menus,
 * segmented controls, avatars, badges, panels and prompts. No state is kept between calls, so a
 * result depends only on the arguments and, for text widths, on the font metrics. Some results
 * feed others: labelWidth measures what shareSegments divides up with segmentNaturalWidth, and
 * presenceMarkMargin takes the size that presenceMarkSize gives.
 */
#include "app/kit/kit_metrics.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vq::kit {

qreal menuPreferredWidth(bool anyDetail) { return anyDetail ? 300 : 220; }

MenuPlacement placeMenu(QSizeF overlay, Insets padding, std::optional<QRectF> anchor, qreal preferredWidth,
                        qreal contentHeight)
{
    const qreal W = overlay.width();
    const qreal H = overlay.height();
    MenuPlacement placement;
    // A whole page or pane passed as the anchor, or none at all: the menu floats in the middle.
    placement.floating = !anchor || anchor->height() > 120;
    if (placement.floating) {
        const qreal width = std::min(W - 16, qreal(360));
        placement.maxHeight = std::max(qreal(0), H - padding.top - padding.bottom - 16);
        const qreal height = std::min(contentHeight, placement.maxHeight);
        // A third of the free height goes above the menu, but it starts at least 8 below the top
        // inset: with H 800, no insets and a height of 200, y is 200.
        placement.rect = QRectF((W - width) / 2, std::max(padding.top + 8, (H - height) / 3), width, height);
        return placement;
    }
    const QRectF a = *anchor;
    const qreal width = std::min(W - 16, std::max(a.width(), preferredWidth));
    // Both rooms leave a gap of 4 to the anchor and 8 to the inset edge. Either can be negative
    // when the anchor lies near or past that edge.
    const qreal roomBelow = H - padding.bottom - 8 - (a.bottom() + 4);
    const qreal roomAbove = a.top() - 4 - padding.top - 8;
    placement.maxHeight = std::max(qreal(0), std::max(roomBelow, roomAbove));
    const qreal height = std::min(contentHeight, placement.maxHeight);
    qreal x = a.center().x() > W / 2 ? a.right() - width : a.left();
    // The inner max keeps the upper bound from falling below 8 through rounding, as std::clamp is
    // undefined when its bounds are crossed.
    x = std::clamp(x, qreal(8), std::max(qreal(8), W - 8 - width));
    // Below wins when the menu fits there or on a tie. With H 600, no insets and an anchor from
    // 500 to 540, there is room for 48 below and 488 above, so a menu 200 high opens above at y
    // 296.
    const bool below = height <= roomBelow || roomBelow >= roomAbove;
    const qreal y = below ? a.bottom() + 4 : a.top() - 4 - height;
    placement.rect = QRectF(x, y, width, height);
    return placement;
}

qreal segmentNaturalWidth(qreal labelWidth, bool hasCount) { return std::ceil(labelWidth) + 15 + (hasCount ? 12 : 0); }

SegmentShares shareSegments(const QList<qreal> &labelWidths, const QList<bool> &hasCount, qreal available)
{
    SegmentShares shares;
    const qsizetype n = labelWidths.size();
    if (n == 0)
        return shares;
    const qreal usable = std::max(qreal(0), available - 3);
    QList<qreal> natural;
    qreal sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // A missing entry in hasCount counts as no dot, so that list may be the shorter one.
        natural.append(segmentNaturalWidth(labelWidths[i], i < hasCount.size() && hasCount[i]));
        sum += natural.last();
    }
    // One label wider than an equal share switches all segments to shares in proportion to their
    // natural widths.
    shares.equal = std::all_of(natural.begin(), natural.end(), [&](qreal w) { return w <= usable / n; });
    QList<qreal> flex;
    qreal flexSum = 0;
    for (qreal w : natural) {
        flex.append(shares.equal ? 1 : std::round(w));
        flexSum += flex.last();
    }
    shares.tight = !shares.equal && sum > usable;
    for (qsizetype i = 0; i < n; ++i) {
        const qreal width = flexSum > 0 ? usable * flex[i] / flexSum : 0;
        shares.widths.append(width);
        // Room for the label inside the segment: its paddings, margins and dot taken away.
        const qreal room = width - (natural[i] - std::ceil(labelWidths[i]));
        // Labels of 100 and 40 without dots need 115 and 55. With 85 usable they get 57.5 and
        // 27.5, which leaves 42.5 and 12.5 for text: scales 0.425 and 0.3125. An empty label keeps
        // 1, which avoids a division by zero.
        shares.scales.append(shares.tight && labelWidths[i] > 0 ? std::clamp(room / labelWidths[i], qreal(0), qreal(1))
                                                                : 1);
    }
    return shares;
}

qreal labelWidth(const QFont &font, const QString &text, qreal textScale)
{
    QFont scaled = font;
    // A QFont sized in points reports a pixel size of -1, so the scale is applied to whichever
    // unit the font was set in.
    if (scaled.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(std::round(scaled.pixelSize() * textScale))));
    else
        scaled.setPointSizeF(scaled.pointSizeF() * textScale);
    return QFontMetricsF(scaled).horizontalAdvance(text);
}

QString badgeText(int count) { return count < 100 ? QString::number(count) : QStringLiteral("99+"); }

QString initialsOf(const QString &name)
{
    // Whole code points, so that a letter outside the basic plane is not split into surrogates.
    const QList<uint> points = name.trimmed().toUcs4();
    qsizetype i = 0;
    while (i < points.size()) {
        while (i < points.size() && QChar::isSpace(char32_t(points[i])))
            ++i;
        const qsizetype start = i;
        bool hasLetter = false;
        while (i < points.size() && !QChar::isSpace(char32_t(points[i]))) {
            hasLetter = hasLetter || QChar::isLetter(char32_t(points[i]));
            ++i;
        }
        if (hasLetter) {
            // The word's first character is taken even if it is no letter: "12 3rd" gives "3".
            const char32_t upper = QChar::toUpper(char32_t(points[start]));
            return QString::fromUcs4(&upper, 1);
        }
    }
    return {};
}

qreal avatarFontSize(qreal size) { return size > 48 ? 0.34 * size : size / 4 + 4; }

qreal avatarLetterSpacing(qreal size) { return size >= 72 ? -0.5 : 0; }

qreal avatarRadius(qreal size, bool square)
{
    if (!square)
        return size / 2;
    return (size >= 72 ? 0.24 : 0.28) * size;
}

qreal presenceMarkSize(qreal avatarSize) { return std::round(std::clamp(0.3 * avatarSize, 11.0, 14.0)); }

qreal presenceMarkMargin(qreal markSize) { return markSize >= 14 ? 2.5 : 2; }

QSizeF panelSize(QSizeF desired, QSizeF window)
{
    return QSizeF(std::max(qreal(0), std::min(desired.width(), window.width() - 48)),
                  std::max(qreal(0), std::min(desired.height(), window.height() - 48)));
}

TextRange promptSelection(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension, so ".env" is selected whole, while "a.tar.gz" selects
    // "a.tar".
    if (dot > 0)
        return {0, int(dot)};
    return {0, int(text.size())};
}

qreal phoneOptionRowHeight(bool hasLeading, bool anyDetail)
{
    if (hasLeading)
        return 64;
    return anyDetail ? 56 : 52;
}

} // namespace vq::kit
