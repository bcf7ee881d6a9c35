#pragma once
// The numbers of the kit's controls: sizes and places that QML draws with. Pure functions, so that
// each rule is tested on its own with a table of cases.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vq::kit {

// The insets of the window that the system overlaps.
struct Insets {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
};

// Where the anchored menu stands: its box, the height it may grow to, and whether it floats (no usable
// anchor) instead of hanging at its anchor.
struct MenuPlacement {
    QRectF rect;
    qreal maxHeight = 0;
    bool floating = false;
};

// 300 when any option shows a second line, else 220.
qreal menuPreferredWidth(bool anyDetail);

// Lays out the anchored menu in an overlay of the given size. anchor: the opening control's box in the
// overlay, none when it has no laid-out box. contentHeight: the height the rows want.
MenuPlacement placeMenu(QSizeF overlay, Insets padding, std::optional<QRectF> anchor, qreal preferredWidth,
                        qreal contentHeight);

// How a segmented control shares its width among its segments.
struct SegmentShares {
    QList<qreal> widths; // of each segment, summing to the usable width
    QList<qreal> scales; // of each label: 1, or below 1 when the label is shrunk to fit
    bool equal = false; // all segments have one width (labels end with an ellipsis)
    bool tight = false; // even the natural widths do not fit: labels shrink instead of being cut
};

// The width a segment needs: its label's width rounded up, two paddings and margins, and the unread dot.
qreal segmentNaturalWidth(qreal labelWidth, bool hasCount);
// labelWidths: each label measured on one line; available: the width the control is given.
SegmentShares shareSegments(const QList<qreal> &labelWidths, const QList<bool> &hasCount, qreal available);
// The width of text on one line in font (scaled by textScale), as the segmented control measures it.
qreal labelWidth(const QFont &font, const QString &text, qreal textScale = 1.0);

// The text of a count badge: the number below 100, else "99+".
QString badgeText(int count);

// The initial an avatar shows for a name: the first character of the first word that holds a letter,
// upper-cased as a whole code point; empty when no word holds a letter.
QString initialsOf(const QString &name);

// An avatar of edge size: the initial's font size and letter spacing, the corner radius, and the size of
// the presence mark with the margin of its background ring.
qreal avatarFontSize(qreal size);
qreal avatarLetterSpacing(qreal size);
qreal avatarRadius(qreal size, bool square);
qreal presenceMarkSize(qreal avatarSize);
qreal presenceMarkMargin(qreal markSize);

// A desktop panel asked for desired inside a window: each side limited to the window less 48, never
// below 0.
QSizeF panelSize(QSizeF desired, QSizeF window);

// What a desktop text prompt selects when it opens: [start, end) of text. A name with an extension has
// the part before its last dot selected; otherwise the whole text.
struct TextRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};
TextRange promptSelection(const QString &text);

// The minimum height of a phone option row: 64 with a leading mark, else 56 when any option of the list
// has a detail, else 52.
qreal phoneOptionRowHeight(bool hasLeading, bool anyDetail);

} // namespace vq::kit
