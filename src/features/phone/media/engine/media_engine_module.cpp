// The media engine module's entry (media_engine.h): the process's engine, whose sessions are this
// folder's MediaSession with each signal handed to the phone's side as the event it stands for.
#include "features/phone/media/engine/audio_devices.h"
#include "features/phone/media/engine/media_session.h"
#include "features/phone/media/engine/media_stack.h"
#include "features/phone/media/media_engine.h"

namespace vq::media::engine {

namespace {

// Connects one signal to one handler. The session is both sender and context, so the connection
// ends with the session and the handler runs on the session's thread. A handler the caller left
// unset is not connected, as there would be nothing to call.
template <typename Signal, typename Event> void forwardSignal(MediaSession *session, Signal signal, Event event)
{
    if (event)
        QObject::connect(session, signal, session, std::move(event));
}

class GstMediaEngine final : public MediaEngine {
public:
    std::unique_ptr<EngineSession> openSession(IceServers iceServers, MediaOptions options,
                                               MediaSessionEvents events) override
    {
        auto session = std::make_unique<MediaSession>(std::move(iceServers), std::move(options));
        // Taken while the concrete type is at hand: the signals connected below are
        // MediaSession's, while the caller gets only an EngineSession.
        MediaSession *s = session.get();
        // Handlers are moved out of events, which this call owns. All are connected before the
        // session is returned, so the caller cannot set it going with some still missing.
        forwardSignal(s, &MediaSession::stateChanged, std::move(events.stateChanged));
        forwardSignal(s, &MediaSession::connected, std::move(events.connected));
        forwardSignal(s, &MediaSession::firstPacketArrived, std::move(events.firstPacketArrived));
        forwardSignal(s, &MediaSession::audioStarted, std::move(events.audioStarted));
        forwardSignal(s, &MediaSession::dtmfReceived, std::move(events.dtmfReceived));
        forwardSignal(s, &MediaSession::dtmfEnded, std::move(events.dtmfEnded));
        forwardSignal(s, &MediaSession::toneHeard, std::move(events.toneHeard));
        forwardSignal(s, &MediaSession::remoteVideoStarted, std::move(events.remoteVideoStarted));
        forwardSignal(s, &MediaSession::remoteFrameReady, std::move(events.remoteFrameReady));
        forwardSignal(s, &MediaSession::localFrameReady, std::move(events.localFrameReady));
        forwardSignal(s, &MediaSession::cameraFailed, std::move(events.cameraFailed));
        forwardSignal(s, &MediaSession::failed, std::move(events.failed));
        return session;
    }

    QString ensureStack() override { return ensureMediaStack(); }
    void warmUp(AudioEndpoints audio) override { warmUpMediaStack(audio); }
    QList<AudioDevice> audioDevices() override { return listAudioDevices(); }
};

} // namespace

} // namespace vq::media::engine

// C linkage keeps the exported name free of C++ mangling, so it can be found as plain
// vqMediaEngine.
extern "C" vq::media::MediaEngine *vqMediaEngine()
{
    // Built on the first call and shared by all later ones; the caller gets a pointer it does not
    // own and must not delete.
    static vq::media::engine::GstMediaEngine engine;
    return &engine;
}
