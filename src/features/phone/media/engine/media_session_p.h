#pragma once
// Inside a media session: what its files share. The session (media_session.cpp: state, failure, end,
// hold, mute, tones, the peer's certificate, statistics) builds on the pipeline (media_pipeline.cpp:
// the graph, its elements and pads, the send valve, the playout delay), the streaming callbacks that
// GStreamer runs on its own threads (media_streaming.cpp), the video line and camera (media_video.cpp)
// and the offer/answer negotiation with its waiters (media_negotiation.cpp). The hand-over between
// the threads is in media_handover.h. Inside the media engine; not part of the interface.
//
// StreamingContext is the one thing the streaming callbacks and the UI thread both touch: each of its
// fields says how (atomic, or under which mutex). Everything else of the session is the UI thread's.

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "features/phone/media/engine/media_handover.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/telephone_event.h"
#include "features/phone/media/tone_hearing.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QLoggingCategory>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace vq::media::engine {

// Opus runs at 48 kHz on the wire whatever the sound's own rate; a packet that does not say how long
// it is is taken for 20 ms, the encoder's frame.
constexpr int kOpusClockRate = 48000;
constexpr quint32 kOpusPacketSamples = 960;
// Candidate gathering that has not ended by then (an unanswering STUN or TURN server) is cut short:
// the description goes out with the candidates found so far.
constexpr int kGatheringLimitMs = 5000;
// How long an offer or answer waits for the microphone's first sound before going out anyway.
constexpr int kMicrophoneLimitMs = 3000;
// The newest audio packet held back while sending is closed goes out first when it opens, if it is
// no older than this: one 20 ms frame and some slack (an older one belongs to a source that stalled).
constexpr std::chrono::milliseconds kHeldBackPacketAge{30};
// Connectivity checks leave every 5 ms (the least the ICE rules allow) instead of libnice's 20: the
// first one goes at once and the path is found some 40 ms sooner.
constexpr guint kIceCheckPacingMs = 5;
// The packets played before the jitter measured is taken for the network's: half a second.
constexpr std::uint64_t kPlayedBeforeAdapting = 25;
// Our own payload types when we offer.
constexpr int kOfferOpusPt = 111;
constexpr int kOfferTelephoneEventPt = 101; // 48 kHz, beside Opus
constexpr int kOfferTelephoneEvent8kPt = 126; // 8 kHz, for peers that only know that one
constexpr int kOfferVp8Pt = 96;
// The name of the camera element inside the pipeline: its errors are the camera's, not the call's.
constexpr const char *kCameraName = "vqcamera";

inline QString descriptionText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

inline std::chrono::microseconds elapsed(const QElapsedTimer &timer)
{
    return std::chrono::microseconds(timer.nsecsElapsed() / 1000);
}

// What the callbacks on GStreamer threads may touch: the hand-over, fixed options and a few values
// guarded here.
struct StreamingContext {
    std::shared_ptr<MediaHandover> handover;
    MediaOptions options;

    // Nothing received is used before the peer's certificate was checked.
    std::atomic<bool> verified{false};
    std::atomic<bool> packetArrived{false};
    std::atomic<bool> audioStarted{false};
    std::atomic<bool> microphoneOpened{false};
    // A new latency for the whole pipeline waits on the UI thread.
    std::atomic<bool> latencyUpdatePending{false};

    // The chosen speaker's element until the received audio is linked to it (then owned by the
    // pipeline); none plays into the system's default speaker.
    GstElement *speaker = nullptr;

    // Whether our audio may leave, and the newest packet held back while it may not (onHeldBackAudio).
    std::mutex sendMutex;
    bool sendOpen = false; // under sendMutex, as the rest
    GstBuffer *heldBack = nullptr;
    std::chrono::steady_clock::time_point heldBackAt;

    ~StreamingContext()
    {
        if (speaker)
            gst_object_unref(speaker);
        if (heldBack)
            gst_buffer_unref(heldBack);
    }

    std::mutex mutex;
    QList<sdp::Candidate> candidates;
    std::map<int, int> telephoneEventRates; // payload types the other side may send events with, and their clock rates
    std::set<guint> audioSources; // the SSRCs of the other side's audio streams
    ToneTracker tones;

    // Tones on their way out: they take the place of audio packets on the encoder's thread.
    std::mutex toneMutex;
    ToneSender toneSender; // under toneMutex

    // The other side's sound as a listener hears it (MediaOptions::hearTones), fed on the receiving
    // thread: the packet whose decoded audio comes next, and how much of it came already.
    std::mutex hearingMutex;
    std::unique_ptr<TonePlayout> playout; // under hearingMutex, as the rest
    std::unique_ptr<ToneDetector> detector;
    quint32 heardTimestamp = 0;
    quint64 heardSamples = 0;

    // Video frames: the latest of each side, and whether a notice of it waits on the UI thread.
    std::atomic<quint64> framesDecoded{0};
    std::atomic<bool> remoteFramePending{false};
    std::atomic<bool> localFramePending{false};
    QImage remoteFrame; // under mutex
    QImage localFrame; // under mutex
};
using ContextPtr = std::shared_ptr<StreamingContext>;

inline ContextPtr *newContextRef(const ContextPtr &context) { return new ContextPtr(context); }
inline void deleteContextRef(gpointer data, GClosure *) { delete static_cast<ContextPtr *>(data); }
inline void deleteContextRefNotify(gpointer data) { delete static_cast<ContextPtr *>(data); }
inline StreamingContext &contextOf(gpointer data) { return **static_cast<ContextPtr *>(data); }

struct PromiseContext {
    std::shared_ptr<MediaHandover> handover;
    quint64 id;
};

struct MediaSession::Pipeline {
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    GstElement *microphone = nullptr; // the volume element that mutes what we send
    GstElement *sending = nullptr; // the valve that stops what we send while the direction forbids it
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    // Video, once there is a video line: the branch that encodes what the camera gives, the valve
    // ahead of its encoder, the line's transceiver, and the camera while it is open.
    GstElement *videoBranch = nullptr;
    GstElement *videoGate = nullptr;
    GstWebRTCRTPTransceiver *videoTransceiver = nullptr;
    GstElement *camera = nullptr;
    ContextPtr context;

    ~Pipeline()
    {
        if (pipeline) {
            GstBus *bus = gst_element_get_bus(pipeline);
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
        if (transceiver)
            gst_object_unref(transceiver);
        if (videoTransceiver)
            gst_object_unref(videoTransceiver);
        for (GstElement *element : {webrtc, microphone, sending, videoBranch, videoGate, camera}) {
            if (element)
                gst_object_unref(element);
        }
        if (pipeline)
            gst_object_unref(pipeline);
    }
};

// The streaming callbacks the pipeline and the video line connect (media_streaming.cpp). They run on
// GStreamer's threads: they read and write only the StreamingContext they are given and hand the rest
// over to the UI thread.
GstPadProbeReturn onSentAudio(GstPad *pad, GstPadProbeInfo *info, gpointer data);
GstPadProbeReturn onHeldBackAudio(GstPad *, GstPadProbeInfo *info, gpointer data);
GstPadProbeReturn onMicrophoneSound(GstPad *, GstPadProbeInfo *, gpointer data);
void onNewJitterBuffer(GstElement *, GstElement *jitterBuffer, guint, guint, gpointer data);
void onRtpBinChild(GstBin *, GstElement *element, gpointer);
void onTransportChild(GstBin *, GstElement *element, gpointer);
void onLocalFrame(GstElement *, GstBuffer *buffer, GstPad *pad, gpointer data);
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data);
void onIceCandidate(GstElement *, guint mlineIndex, gchar *candidate, gpointer data);
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);

// A state property of the transport changed (on the thread that changed it): its new value goes to
// the session on the UI thread.
template <typename Handler> void onStateNotify(GstElement *webrtc, const char *property, gpointer data, Handler handler)
{
    int state = 0;
    g_object_get(webrtc, property, &state, nullptr);
    contextOf(data).handover->post([state, handler](MediaSession &session) { handler(session, state); });
}

} // namespace vq::media::engine
