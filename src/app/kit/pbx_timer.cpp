/*
 * Runs a QML timer on an injected clock by keeping at most one scheduled callback at a time.
 * Property changes go through arm() and disarm(), and m_timer is nonzero exactly while a callback
 * is pending. Nothing is scheduled until the component is complete, running is set and a clock is
 * known, so the order in which QML assigns the properties does not matter.
 */
#include "app/kit/pbx_timer.h"

#include "app/kit/pbx_kit.h"

#include <QQmlEngine>

namespace vq {

PbxTimer::PbxTimer(QObject *parent)
    : QObject(parent)
{
}

PbxTimer::~PbxTimer() { disarm(); }

void PbxTimer::setClock(Clock *clock)
{
    // The pending id belongs to the old clock, so it must be cancelled before m_clock changes.
    disarm();
    m_clock = clock;
    arm();
}

void PbxTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    Q_EMIT intervalChanged();
    // A running timer starts the new interval in full: 3000 ms into 4000, a change to 5000 fires
    // 5000 ms from now.
    if (m_running)
        restart();
}

void PbxTimer::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running)
        arm();
    else
        disarm();
    Q_EMIT runningChanged();
}

void PbxTimer::setRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    Q_EMIT repeatChanged();
}

void PbxTimer::restart()
{
    disarm();
    if (!m_running) {
        m_running = true;
        Q_EMIT runningChanged();
    }
    arm();
}

void PbxTimer::componentComplete()
{
    m_complete = true;
    if (!m_clock) {
        // The engine's kit singleton carries the application's clock.
        if (QQmlEngine *engine = qmlEngine(this)) {
            // The lookup is by text, so module, version and element name must match the
            // registration of PbxKit; otherwise no kit is found and the timer stays unarmed.
            const int id = qmlTypeId("Velloquin", 1, 0, "PbxKit");
            if (auto *kit = engine->singletonInstance<PbxKit *>(id))
                m_clock = kit->clock();
        }
    }
    arm();
}

void PbxTimer::arm()
{
    if (!m_running || !m_complete || !m_clock || m_timer != 0)
        return;
    m_timer = m_clock->schedule(std::chrono::milliseconds(m_interval), [this] { fire(); });
}

void PbxTimer::disarm()
{
    // m_clock turns null when the clock is destroyed first, and then there is nothing left to
    // cancel.
    if (m_timer != 0 && m_clock)
        m_clock->cancel(m_timer);
    m_timer = 0;
}

void PbxTimer::fire()
{
    // Cleared first because arm() does nothing while an id is set.
    m_timer = 0;
    if (!m_repeat) {
        m_running = false;
        Q_EMIT runningChanged();
    }
    // Rearming before triggered() lets a handler that calls stop() cancel the next round as well.
    arm();
    Q_EMIT triggered();
}

} // namespace vq
