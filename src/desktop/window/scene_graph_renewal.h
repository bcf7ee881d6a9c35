#pragma once
// Gives back the memory the window's scene graph renderer keeps in reserve. The renderer of Qt 6.4
// pools the batches it draws with their vertex and index buffers, and a pooled batch's buffers only
// grow: reused for any other content, each ends at the size of the largest batch ever drawn (the text of
// a long message is one), while the pool holds as many batches as the busiest frame had. Over a day of
// chat that is tens of megabytes for a window that draws a few (with a software renderer in the
// process's own memory). Replacing the renderer lets every pooled buffer go; the next frame builds a new
// one over the same nodes (the items keep theirs), at about the cost of a full rebuild of the batches.
// Later Qt versions pool the buffers by size themselves. What the renderer and the rest of the program
// freed stays with the C library's heaps, which return only their top to the system, so each renewal
// first gives the free pages back (glibc); without that the process keeps growing by fragments while the
// memory in use stays flat.
//
// The graphics layer under the renderer (QRhi) pools its resource-update batches the same way, each
// slot keeping a copy of the largest upload it carried; a renewal releases its cached resources too.
//
// A renewal is asked for when the user moves to another page or conversation (the scene changes then
// anyway) and at a steady interval for a page left open, and is made at the next frame, never more
// often than the minimum gap.

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <atomic>
#include <chrono>

namespace vq {

class SceneGraphRenewal final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultMinimumGap{60};
    static constexpr std::chrono::minutes defaultInterval{5};

    SceneGraphRenewal(QQuickWindow &window, Clock &clock, std::chrono::milliseconds minimumGap = defaultMinimumGap,
                      std::chrono::milliseconds interval = defaultInterval);
    ~SceneGraphRenewal() override;

    // The scene changed (another page, another conversation): renew at the next frame, unless the last
    // renewal is more recent than the minimum gap.
    void sceneChanged();
    // Renewals made so far.
    int renewals() const { return m_renewals.load(); }

private:
    void ask();
    void releaseFreedMemory();
    void scheduleTick();
    // On the render thread while the scene is synchronised (the UI thread waits then).
    void beforeSynchronizing();

    QPointer<QQuickWindow> m_window;
    // The clock may go before the window (and so before this).
    QPointer<Clock> m_clock;
    std::chrono::milliseconds m_minimumGap;
    std::chrono::milliseconds m_interval;
    QDateTime m_lastAsked;
    Clock::TimerId m_tick = 0;
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_renewals{0};
};

} // namespace vq
