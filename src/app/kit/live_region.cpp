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
    if (m_started && text == m_text)
        return;
    const bool first = !m_started;
    m_started = true;
    m_text = text;
    Q_EMIT textChanged();
    // The first text is what the element starts with, not a change; an element that starts empty
    // announces the first text it gets. An empty text has nothing to say.
    if (first || m_text.isEmpty() || !m_target)
        return;
    QAccessibleEvent event(m_target.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT announced(m_text);
}

} // namespace vq
