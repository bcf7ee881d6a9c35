/*
 * Works out the popover column's rectangle from plain geometry, limiting its size first because
 * both position clamps depend on the result.
 */
#include "features/chat/conversation/message_popover.h"

#include <algorithm>

namespace vq {

qreal popoverLift(bool header) { return header ? 64 : 0; }

QRectF popoverPlacement(const PopoverPlacementInput &in)
{
    const qreal width = std::clamp(in.column.width(), 0.0, std::max(0.0, in.screen.width() - 32));
    const qreal height =
        std::clamp(in.column.height(), 0.0, std::max(0.0, in.screen.height() - (in.topInset + in.bottomInset) - 16));
    const qreal left = in.alignToEnd ? in.anchor.right() - width : in.anchor.left();
    // With a screen 400 wide and a column of 300, x may run from 16 to 84, so a wanted 90 becomes
    // 84. The inner max keeps the upper bound from dropping below the lower, which std::clamp
    // requires.
    const qreal x = std::clamp(left, 16.0, std::max(16.0, in.screen.width() - 16 - width));
    const qreal top = in.anchor.top() - popoverLift(in.header);
    const qreal lowest = in.topInset + 8;
    const qreal y = std::clamp(top, lowest, std::max(lowest, in.screen.height() - in.bottomInset - 8 - height));
    return QRectF(x, y, width, height);
}

QRectF MessagePopoverLayout::place(QSizeF screen, QRectF anchor, bool alignToEnd, bool header, qreal topInset,
                                   qreal bottomInset, QSizeF column) const
{
    return popoverPlacement({screen, anchor, alignToEnd, header, topInset, bottomInset, column});
}

} // namespace vq
