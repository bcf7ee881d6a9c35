#include "app/kit/live_region.h"

#include <QAccessible>

namespace vq {

LiveRegion::LiveRegion(QObject *parent)
    : QObject(parent)
{
}

void LiveRegion::setTarget(QObject *target)
{
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void LiveRegion::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool first = m_text.isNull();
    m_text = text;
    Q_EMIT textChanged();
    // The first text is what the element starts with, not a change.
    if (first || !m_target)
        return;
    QAccessibleEvent event(m_target.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT announced(m_text);
}

} // namespace vq
