#pragma once
// The media session's one hand-over from the media stack's threads to the UI thread. GStreamer calls
// the session's streaming callbacks (media_streaming.cpp) and its promise replies on threads of its
// own; they touch only the StreamingContext (its atomics and the mutexes named there) and post what
// they learned here. Inside the media engine; not part of the interface.
//
// The threading rule: whatever runs on the session itself from a media stack thread is posted through
// MediaHandover::post and runs queued on the session's (UI) thread, never on the caller's, and not at
// all once the session is closed or gone (stopMedia detaches the hand-over first). MediaSessionAccess
// is the whole of what such a posted function may do to the session. The only way the other way round
// is the held-back audio packet that MediaSession::setSending pushes under the send lock
// (media_pipeline.cpp).

#include "core/ui_thread.h"
#include "features/phone/media/engine/media_session.h"
#include "features/phone/media/engine/pending_reply.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace vq::media::engine {

// The one place where the media stack's threads hand over to the UI thread. Callbacks on GStreamer
// threads post a function; it runs queued on the session's thread, and not at all once the session
// is closed or gone.
class MediaHandover {
public:
    explicit MediaHandover(MediaSession *session)
        : m_session(session)
    {
    }

    void post(std::function<void(MediaSession &)> fn)
    {
        std::lock_guard lock(m_mutex);
        if (!m_session)
            return;
        QMetaObject::invokeMethod(
            m_session,
            [session = m_session, fn = std::move(fn)] {
                VQ_ASSERT_UI_THREAD();
                if (session->state() != MediaSession::State::Closed)
                    fn(*session);
            },
            Qt::QueuedConnection);
    }

    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_session = nullptr;
    }

private:
    std::mutex m_mutex;
    MediaSession *m_session;
};

// What the hand-over runs on the session from the media stack's threads.
struct MediaSessionAccess {
    static void fail(MediaSession &session, MediaError error, const QString &detail) { session.fail(error, detail); }
    static void gathering(MediaSession &session, int state) { session.onGatheringState(state); }
    static void iceConnection(MediaSession &session, int state) { session.onIceConnectionState(state); }
    static void connection(MediaSession &session, int state) { session.onConnectionState(state); }
    static void toneHeard(MediaSession &session, const QString &tone) { Q_EMIT session.toneHeard(tone); }
    static void firstPacket(MediaSession &session, std::chrono::steady_clock::time_point at)
    {
        session.m_arrivals.firstPacket = at;
        Q_EMIT session.firstPacketArrived();
    }
    static void audioStarted(MediaSession &session, std::chrono::steady_clock::time_point at)
    {
        session.m_arrivals.firstAudio = at;
        Q_EMIT session.audioStarted();
    }
    static void microphoneOpened(MediaSession &session) { session.onMicrophoneOpened(); }
    static void updateLatency(MediaSession &session);
    static void cameraFailed(MediaSession &session, const QString &detail) { session.onCameraFailed(detail); }
    static void remoteVideoStarted(MediaSession &session) { Q_EMIT session.remoteVideoStarted(); }
    static void remoteFrame(MediaSession &session);
    static void localFrame(MediaSession &session);
    static void settle(MediaSession &session, quint64 id, bool ok, const QString &error, StructurePtr reply)
    {
        session.settleReply(id, ok, error, std::move(reply));
    }
};

} // namespace vq::media::engine
