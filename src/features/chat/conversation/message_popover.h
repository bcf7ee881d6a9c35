#pragma once
// Where the phone's message popover stands: a column (the reaction card, the copy of the pressed bubble,
// the action card and the note) placed so that the bubble copy covers the pressed bubble, moved inwards
// near the screen's edges and kept above the keyboard. A pure function, so that its cases stand as a
// table; QML reads it through MessagePopoverLayout.

#include <QObject>
#include <QRectF>
#include <QSizeF>

namespace vq {

struct PopoverPlacementInput {
    QSizeF screen;
    // Where the pressed bubble is, in the window.
    QRectF anchor;
    // The bubble is the user's own: the column ends at the bubble's end edge.
    bool alignToEnd = false;
    // A reaction card above the bubble.
    bool header = false;
    qreal topInset = 0;
    // The larger of the bottom safe inset and the keyboard.
    qreal bottomInset = 0;
    // The column's own size.
    QSizeF column;
};

// 64 with a reaction card (its 56 and the gap of 8 below it), else 0.
qreal popoverLift(bool header);

// The column's rectangle: its size kept within the screen (16 from the sides, 8 from the insets) and its
// position clamped likewise.
QRectF popoverPlacement(const PopoverPlacementInput &input);

class MessagePopoverLayout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QRectF place(QSizeF screen, QRectF anchor, bool alignToEnd, bool header, qreal topInset,
                             qreal bottomInset, QSizeF column) const;
    Q_INVOKABLE qreal lift(bool header) const { return popoverLift(header); }
};

} // namespace vq
