#include "desktop/window/scene_graph_renewal.h"

#include <QMetaObject>
#include <QSGRendererInterface>
#include <private/qrhi_p.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vq {

SceneGraphRenewal::SceneGraphRenewal(QQuickWindow &window, Clock &clock, std::chrono::milliseconds minimumGap,
                                     std::chrono::milliseconds interval)
    : QObject(&window)
    , m_window(&window)
    , m_clock(&clock)
    , m_minimumGap(minimumGap)
    , m_interval(interval)
{
    // A child of the window: the window stops its render thread before its children go, so the render
    // thread never calls into a renewal that is gone.
    connect(
        &window, &QQuickWindow::beforeSynchronizing, this, [this] { beforeSynchronizing(); }, Qt::DirectConnection);
    scheduleTick();
}

SceneGraphRenewal::~SceneGraphRenewal()
{
    if (m_clock)
        m_clock->cancel(m_tick);
}

void SceneGraphRenewal::sceneChanged() { ask(); }

void SceneGraphRenewal::ask()
{
    if (!m_clock)
        return;
    const QDateTime now = m_clock->now();
    if (m_lastAsked.isValid() && m_lastAsked.msecsTo(now) < m_minimumGap.count())
        return;
    m_lastAsked = now;
    releaseFreedMemory();
    m_pending = true;
}

void SceneGraphRenewal::releaseFreedMemory()
{
#if defined(__GLIBC__)
    // The C library keeps the pages freed inside its per-thread heaps (the render thread's among them,
    // where buffers of every size come and go, the last renewal's included): hand them back.
    malloc_trim(0);
#endif
}

void SceneGraphRenewal::scheduleTick()
{
    if (!m_clock)
        return;
    m_tick = m_clock->schedule(m_interval, [this] {
        ask();
        scheduleTick();
    });
}

void SceneGraphRenewal::beforeSynchronizing()
{
    if (!m_pending.exchange(false) || !m_window)
        return;
    // The window's own teardown of its renderer: the root node and the renderer go, the items keep
    // their nodes, and the synchronisation that follows makes a new renderer over them.
    if (QMetaObject::invokeMethod(m_window.data(), "cleanupSceneGraph", Qt::DirectConnection))
        ++m_renewals;
    // Qt 6.4's graphics layer keeps its pool of resource-update batches with every upload slot they
    // ever held, each keeping its own copy of the largest data uploaded through it (the renderer
    // uploads every batch's vertices and indices through them); only a release of the cached
    // resources lets those copies go. It also forgets the compiled shader stages of the OpenGL
    // backend; the pipelines made from them stay.
    QSGRendererInterface *graphics = m_window->rendererInterface();
    void *rhi = graphics ? graphics->getResource(m_window.data(), QSGRendererInterface::RhiResource) : nullptr;
    if (rhi)
        static_cast<QRhi *>(rhi)->releaseCachedResources();
}

} // namespace vq
