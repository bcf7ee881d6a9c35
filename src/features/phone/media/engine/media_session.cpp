#include "features/phone/media/engine/media_session.h"

#include "core/ui_thread.h"
#include "features/phone/media/dtls_fingerprint.h"
#include "features/phone/media/engine/audio_devices.h"
#include "features/phone/media/engine/media_stack.h"
#include "features/phone/media/engine/pending_reply.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/engine/stats_reading.h"
#include "features/phone/media/ice_urls.h"
#include "features/phone/media/playout_delay.h"
#include "features/phone/media/telephone_event.h"
#include "features/phone/media/tone_hearing.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(lcMedia, "vq.media", QtInfoMsg)

namespace vq::media::engine {

namespace {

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
constexpr int kOfferTelephoneEventPt = 101;    // 48 kHz, beside Opus
constexpr int kOfferTelephoneEvent8kPt = 126; // 8 kHz, for peers that only know that one
constexpr int kOfferVp8Pt = 96;
// The name of the camera element inside the pipeline: its errors are the camera's, not the call's.
constexpr const char *kCameraName = "vqcamera";

QString descriptionText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// libnice asks the router for a mapped port over UPnP in every gathering and waits up to 200 ms for
// an answer that rarely comes; the PBX's STUN and TURN servers give the candidates beyond the local
// ones instead, as in browsers. Tests that stay on loopback add 127.0.0.1, which libnice leaves out.
void configureIceAgent(GstWebRTCICE *ice, const MediaOptions &options)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-pacing-timer"))
            g_object_set(agent, "stun-pacing-timer", guint(kIceCheckPacingMs), nullptr);
        if (agent)
            g_object_unref(agent);
    }
    if (options.loopbackOnlyForTests) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    }
}

std::chrono::microseconds elapsed(const QElapsedTimer &timer)
{
    return std::chrono::microseconds(timer.nsecsElapsed() / 1000);
}

} // namespace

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

namespace {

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

ContextPtr *newContextRef(const ContextPtr &context) { return new ContextPtr(context); }
void deleteContextRef(gpointer data, GClosure *) { delete static_cast<ContextPtr *>(data); }
void deleteContextRefNotify(gpointer data) { delete static_cast<ContextPtr *>(data); }
StreamingContext &contextOf(gpointer data) { return **static_cast<ContextPtr *>(data); }

// Something changed how long the pipeline holds media back (a jitter buffer's delay, a new playback
// branch): the sinks and the clock-synchronised elements learn the new total on the UI thread.
void updateLatency(StreamingContext &context)
{
    if (!context.latencyUpdatePending.exchange(true))
        context.handover->post([](MediaSession &session) { MediaSessionAccess::updateLatency(session); });
}

// Telephone-events (RFC 4733) are read straight from the received RTP and kept away from the audio
// decoder.
GstPadProbeReturn onReceivedRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    StreamingContext &context = contextOf(data);
    if (!context.verified.load())
        return GST_PAD_PROBE_DROP;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const auto unmap = qScopeGuard([&] { gst_buffer_unmap(buffer, &map); });
    const std::optional<RtpHeader> header = rtpHeader(map.data, map.size);
    if (!header)
        return GST_PAD_PROBE_OK;
    std::unique_lock lock(context.mutex);
    const auto rate = context.telephoneEventRates.find(header->payloadType);
    if (rate == context.telephoneEventRates.end()) {
        lock.unlock();
        if (context.playout) {
            const std::lock_guard hearing(context.hearingMutex);
            context.heardTimestamp = header->timestamp;
            context.heardSamples = 0;
        }
        if (!context.audioStarted.exchange(true))
            context.handover->post([at = std::chrono::steady_clock::now()](MediaSession &session) {
                MediaSessionAccess::audioStarted(session, at);
            });
        return GST_PAD_PROBE_OK;
    }
    const std::optional<TelephoneEvent> event = telephoneEvent(map.data, *header);
    if (!event)
        return GST_PAD_PROBE_DROP;
    const ToneTracker::Step step = context.tones.take(*header, *event);
    const int clockRate = rate->second;
    lock.unlock();
    if (context.playout) {
        const std::lock_guard hearing(context.hearingMutex);
        context.playout->event(header->timestamp, *event);
    }
    const QString tone = toneOfEvent(event->event);
    if (tone.isEmpty())
        return GST_PAD_PROBE_DROP;
    if (step.began)
        context.handover->post([tone](MediaSession &session) { Q_EMIT session.dtmfReceived(tone); });
    if (step.ended) {
        const ReceivedTone ended{tone, header->timestamp, event->duration, clockRate};
        context.handover->post([ended](MediaSession &session) { Q_EMIT session.dtmfEnded(ended); });
    }
    return GST_PAD_PROBE_DROP;
}

// Decoded audio of the other side, heard: it runs on the thread that handed on its packet, right
// after the packet went by onReceivedRtp().
void onHeardAudio(GstElement *, GstBuffer *buffer, GstPad *, gpointer data)
{
    StreamingContext &context = contextOf(data);
    GstMapInfo map;
    if (!context.playout || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const auto unmap = qScopeGuard([&] { gst_buffer_unmap(buffer, &map); });
    const std::size_t count = map.size / sizeof(float);
    const std::lock_guard hearing(context.hearingMutex);
    context.playout->audio(context.heardTimestamp + quint32(context.heardSamples),
                           reinterpret_cast<const float *>(map.data), count);
    context.heardSamples += count;
}

// Every audio packet on its way out passes the tone sender, which may send a telephone-event in its
// place (the end of a tone several times over; the mux behind numbers them all anew).
GstPadProbeReturn onSentAudio(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    StreamingContext &context = contextOf(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    std::optional<RtpHeader> header;
    std::optional<quint32> samples;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        header = rtpHeader(map.data, map.size);
        if (header)
            samples = opusPacketSamples(map.data + header->payloadOffset, header->payloadSize);
        gst_buffer_unmap(buffer, &map);
    }
    if (!header)
        return GST_PAD_PROBE_OK;
    std::optional<ToneSender::Replacement> tone;
    {
        const std::lock_guard lock(context.toneMutex);
        tone = context.toneSender.take(header->timestamp, samples.value_or(kOpusPacketSamples), kOpusClockRate);
    }
    if (!tone)
        return GST_PAD_PROBE_OK;
    const QByteArray packet =
        rtpPacket({tone->payloadType, tone->marker, header->sequence, tone->timestamp, header->ssrc, tone->event});
    GstBuffer *replacement = gst_buffer_new_memdup(packet.constData(), gsize(packet.size()));
    gst_buffer_copy_into(replacement, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0,
                         gsize(-1));
    if (tone->copies > 1) {
        if (GstPad *peer = gst_pad_get_peer(pad)) {
            for (int i = 1; i < tone->copies; ++i)
                (void)gst_pad_chain(peer, gst_buffer_copy(replacement));
            gst_object_unref(peer);
        }
    }
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
}

// The first packet the transport hands on: a jitter buffer is made when a stream's first RTP packet
// arrives, and its input sees that packet before it is held back.
GstPadProbeReturn onFirstPacket(GstPad *, GstPadProbeInfo *, gpointer data)
{
    StreamingContext &context = contextOf(data);
    if (!context.packetArrived.exchange(true)) {
        context.handover->post([at = std::chrono::steady_clock::now()](MediaSession &session) {
            MediaSessionAccess::firstPacket(session, at);
        });
    }
    return GST_PAD_PROBE_REMOVE;
}

// Every audio packet reaches the send valve through here. While sending is closed it goes no further,
// and the newest one is kept: when sending opens (setSending), that packet leaves at once instead of
// the path waiting for the encoder's next frame, up to 20 ms later.
GstPadProbeReturn onHeldBackAudio(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    StreamingContext &context = contextOf(data);
    const std::lock_guard lock(context.sendMutex);
    if (context.sendOpen)
        return GST_PAD_PROBE_OK;
    if (context.heldBack)
        gst_buffer_unref(context.heldBack);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    context.heldBack = buffer ? gst_buffer_ref(buffer) : nullptr;
    context.heldBackAt = std::chrono::steady_clock::now();
    return GST_PAD_PROBE_DROP;
}

// The first sound of the microphone: some sources open their device on their own thread once the
// pipeline plays, so only sound (or that device's error) says whether it opened.
GstPadProbeReturn onMicrophoneSound(GstPad *, GstPadProbeInfo *, gpointer data)
{
    StreamingContext &context = contextOf(data);
    if (!context.microphoneOpened.exchange(true))
        context.handover->post([](MediaSession &session) { MediaSessionAccess::microphoneOpened(session); });
    return GST_PAD_PROBE_REMOVE;
}

void onNewJitterBuffer(GstElement *, GstElement *jitterBuffer, guint, guint, gpointer data)
{
    GstPad *pad = gst_element_get_static_pad(jitterBuffer, "sink");
    if (!pad)
        return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFirstPacket, newContextRef(*static_cast<ContextPtr *>(data)),
                      deleteContextRefNotify);
    gst_object_unref(pad);
}

// A new stream's packets are held back until further ones confirm it (RTP source probation). Under
// SRTP nothing unauthenticated gets that far, so the first packet goes on at once: 20 ms sooner.
void onRtpBinChild(GstBin *, GstElement *element, gpointer)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "probation"))
        g_object_set(element, "probation", guint(0), nullptr);
}

// The transport puts a clock-synchronised element in front of each stream it sends, which holds every
// packet until its capture time plus the whole pipeline's latency. That latency is the receiving
// side's (the jitter buffer's playout delay, then the speaker's), so each packet we send would wait
// for as long as the other side's sound is held back here: some 30 ms at the start of a call, and up
// to the largest playout delay on a jittery network. Our sources are live (the microphone, the
// camera, the test tone) and pace the stream themselves, so packets leave as soon as they are
// encoded, as a telephone sends them; the other side's jitter buffer evens them out.
void onTransportChild(GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "clocksync") == 0)
        g_object_set(element, "sync", FALSE, nullptr);
}

// Nothing of the other side's video is used before its certificate was checked.
GstPadProbeReturn onReceivedVideo(GstPad *, GstPadProbeInfo *, gpointer data)
{
    return contextOf(data).verified.load() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// One RGBA frame as a picture of its own.
QImage imageOf(GstBuffer *buffer, GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    int width = 0;
    int height = 0;
    if (caps) {
        const GstStructure *structure = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
        gst_caps_unref(caps);
    }
    GstMapInfo map;
    if (width <= 0 || height <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QImage image;
    if (map.size >= gsize(width) * gsize(height) * 4)
        image = QImage(map.data, width, height, width * 4, QImage::Format_RGBA8888).copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

// A decoded frame reaches the end of its branch: it becomes the latest picture, and the UI thread
// hears of it unless a notice is still waiting there.
void onFrame(GstPad *pad, GstBuffer *buffer, StreamingContext &context, bool remote)
{
    QImage image = imageOf(buffer, pad);
    {
        std::lock_guard lock(context.mutex);
        (remote ? context.remoteFrame : context.localFrame) = std::move(image);
    }
    if (remote) {
        context.framesDecoded.fetch_add(1);
        if (!context.remoteFramePending.exchange(true))
            context.handover->post([](MediaSession &session) { MediaSessionAccess::remoteFrame(session); });
    } else if (!context.localFramePending.exchange(true)) {
        context.handover->post([](MediaSession &session) { MediaSessionAccess::localFrame(session); });
    }
}

void onRemoteFrame(GstElement *, GstBuffer *buffer, GstPad *pad, gpointer data)
{
    onFrame(pad, buffer, contextOf(data), true);
}

void onLocalFrame(GstElement *, GstBuffer *buffer, GstPad *pad, gpointer data)
{
    onFrame(pad, buffer, contextOf(data), false);
}

bool isCameraElement(GstObject *object)
{
    for (GstObject *o = object; o; o = GST_OBJECT_PARENT(o)) {
        if (g_strcmp0(GST_OBJECT_NAME(o), kCameraName) == 0)
            return true;
    }
    return false;
}

// A stream from the other side: Opus goes to the speaker, VP8 to the remote picture, anything else
// is swallowed.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    StreamingContext &context = contextOf(data);

    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *structure = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const char *encoding = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
    const bool opus = g_ascii_strcasecmp(encoding ?: "", "OPUS") == 0;
    const bool vp8 = g_ascii_strcasecmp(encoding ?: "", "VP8") == 0;
    guint ssrc = 0;
    if (opus && structure && gst_structure_get_uint(structure, "ssrc", &ssrc)) {
        const std::lock_guard lock(context.mutex);
        context.audioSources.insert(ssrc);
    }
    if (caps)
        gst_caps_unref(caps);
    // A listener's branch reads the packets as they are played (below); every other one as they leave
    // the transport.
    const bool listening = opus && context.options.hearTones;
    if (!listening) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, vp8 ? onReceivedVideo : onReceivedRtp,
                          newContextRef(*static_cast<ContextPtr *>(data)), deleteContextRefNotify);
    }

    QByteArray description = "fakesink sync=false async=false";
    GstElement *speaker = nullptr;
    if (vp8) {
        // A slow machine decodes fewer pictures than arrive. Whole pictures wait for the decoder, at
        // most fifteen (half a second) and the oldest go first: otherwise they pile up unbounded, the
        // picture falls ever further behind and goes on for as long after the other side stopped.
        description = "rtpvp8depay ! queue leaky=downstream max-size-buffers=15 max-size-bytes=0 max-size-time=0 ! "
                      "vp8dec ! videoconvert ! video/x-raw,format=RGBA ! fakesink name=remotevideo sync=false "
                      "async=false signal-handoffs=true";
    } else if (opus) {
        {
            const std::lock_guard lock(context.mutex);
            speaker = std::exchange(context.speaker, nullptr);
        }
        const QByteArray sink =
            context.options.audio == AudioEndpoints::Test ? "fakesink sync=true async=false" : "autoaudiosink";
        description = "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! volume mute="
            + QByteArray(context.options.silent ? "true" : "false");
        if (listening) {
            // No queue: each packet's sound comes out on the thread that handed the packet on, so
            // that it is laid out at that packet's timestamp. The packets go on when a speaker would
            // play them (the jitter buffer's delay after they arrived), so what is heard is heard then.
            if (speaker)
                gst_object_unref(std::exchange(speaker, nullptr));
            description = "clocksync name=playing sync=true ! rtpopusdepay ! opusdec ! audioconvert ! "
                          "audio/x-raw,format=F32LE,channels=1,rate="
                + QByteArray::number(kOpusClockRate)
                + " ! fakesink name=ear sync=false async=false signal-handoffs=true";
        } else if (!speaker) {
            description += " ! " + sink;
        }
    }
    GError *error = nullptr;
    GstElement *branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!branch) {
        const QString detail = QString::fromUtf8(error ? error->message : "no playback branch");
        g_clear_error(&error);
        if (speaker)
            gst_object_unref(speaker);
        context.handover->post(
            [detail](MediaSession &session) { MediaSessionAccess::fail(session, MediaError::Pipeline, detail); });
        return;
    }
    if (GstElement *playing = gst_bin_get_by_name(GST_BIN(branch), "playing")) {
        GstPad *played = gst_element_get_static_pad(playing, "src");
        gst_pad_add_probe(played, GST_PAD_PROBE_TYPE_BUFFER, onReceivedRtp,
                          newContextRef(*static_cast<ContextPtr *>(data)), deleteContextRefNotify);
        gst_object_unref(played);
        gst_object_unref(playing);
    }
    if (GstElement *ear = gst_bin_get_by_name(GST_BIN(branch), "ear")) {
        g_signal_connect_data(ear, "handoff", G_CALLBACK(onHeardAudio), newContextRef(*static_cast<ContextPtr *>(data)),
                              deleteContextRef, GConnectFlags(0));
        gst_object_unref(ear);
    }
    if (vp8) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(branch), "remotevideo");
        g_signal_connect_data(sink, "handoff", G_CALLBACK(onRemoteFrame),
                              newContextRef(*static_cast<ContextPtr *>(data)), deleteContextRef, GConnectFlags(0));
        gst_object_unref(sink);
        context.handover->post([](MediaSession &session) { MediaSessionAccess::remoteVideoStarted(session); });
    }
    GstObject *parent = gst_element_get_parent(webrtc);
    gst_bin_add(GST_BIN(parent), branch);
    if (speaker) {
        gst_bin_add(GST_BIN(parent), speaker);
        gst_element_link(branch, speaker);
        gst_element_sync_state_with_parent(speaker);
        gst_object_unref(speaker);
    }
    gst_object_unref(parent);
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    if (linked != GST_PAD_LINK_OK) {
        context.handover->post([](MediaSession &session) {
            MediaSessionAccess::fail(session, MediaError::Pipeline, QStringLiteral("Received audio could not be played"));
        });
        return;
    }
    updateLatency(context);
}

void onIceCandidate(GstElement *, guint mlineIndex, gchar *candidate, gpointer data)
{
    StreamingContext &context = contextOf(data);
    std::lock_guard lock(context.mutex);
    context.candidates.append({int(mlineIndex), QString::fromUtf8(candidate)});
}

template <typename Handler>
void onStateNotify(GstElement *webrtc, const char *property, gpointer data, Handler handler)
{
    int state = 0;
    g_object_get(webrtc, property, &state, nullptr);
    contextOf(data).handover->post([state, handler](MediaSession &session) { handler(session, state); });
}

// A microphone or speaker element (the automatic choice or the device under it): its errors mean the
// sound device could not be opened or used.
bool isSoundDeviceElement(GstObject *source)
{
    GstElementFactory *factory = GST_IS_ELEMENT(source) ? gst_element_get_factory(GST_ELEMENT(source)) : nullptr;
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && g_strstr_len(klass, -1, "Audio")
        && (g_strstr_len(klass, -1, "Source") || g_strstr_len(klass, -1, "Sink"));
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        updateLatency(contextOf(data));
        return GST_BUS_DROP;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString detail = QString::fromUtf8(error ? error->message : "media error");
        g_clear_error(&error);
        // Errors of the secure transport and of ICE are told apart by the element that raised them.
        if (isCameraElement(GST_MESSAGE_SRC(message))) {
            contextOf(data).handover->post(
                [detail](MediaSession &session) { MediaSessionAccess::cameraFailed(session, detail); });
            return GST_BUS_DROP;
        }
        const char *source = GST_MESSAGE_SRC(message) ? G_OBJECT_TYPE_NAME(GST_MESSAGE_SRC(message)) : "";
        const MediaError kind = g_strstr_len(source, -1, "Dtls") ? MediaError::DtlsFailed
            : g_strstr_len(source, -1, "Nice")                   ? MediaError::IceFailed
            : isSoundDeviceElement(GST_MESSAGE_SRC(message))     ? MediaError::AudioDevice
                                                                 : MediaError::Pipeline;
        contextOf(data).handover->post(
            [kind, detail](MediaSession &session) { MediaSessionAccess::fail(session, kind, detail); });
    }
    return GST_BUS_DROP;
}

struct PromiseContext {
    std::shared_ptr<MediaHandover> handover;
    quint64 id;
};

} // namespace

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

MediaSession::MediaSession(IceServers iceServers, MediaOptions options, QObject *parent)
    : QObject(parent)
    , m_iceServers(std::move(iceServers))
    , m_options(options)
    , m_muted(options.silent)
    , m_handover(std::make_shared<MediaHandover>(this))
{
}

MediaSession::~MediaSession() { close(); }

void MediaSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void MediaSession::fail(MediaError error, const QString &detail)
{
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    qCWarning(lcMedia) << "media session failed:" << detail;
    m_failure = {error, detail};
    m_failedWith = error;
    stopMedia();
    setState(State::Failed);
    Q_EMIT failed(error, detail);
}

// Releases the media stack and the network. Waiting operations end with MediaError::Closed, each
// on its own turn of the event loop so that nobody resumes inside this call.
void MediaSession::stopMedia()
{
    m_handover->detach();
    m_pendingTones.clear();
    for (auto &[id, waiter] : m_replies) {
        if (waiter) {
            QMetaObject::invokeMethod(
                waiter.data(),
                [w = waiter] { static_cast<PendingReply *>(w.data())->settle(false, QStringLiteral("closed")); },
                Qt::QueuedConnection);
        }
    }
    m_replies.clear();
    m_pipeline.reset();
}

void MediaSession::throwIfEnded() const
{
    if (m_state == State::Failed)
        throw MediaException(m_failure.first, m_failure.second);
    if (m_state == State::Closed)
        throw MediaException(MediaError::Closed, QStringLiteral("The media session has ended"));
}

void MediaSession::throwIfGone(const QPointer<MediaSession> &self)
{
    if (self && self->m_state == State::Failed)
        throw MediaException(self->m_failure.first, self->m_failure.second);
    if (!self || !self->m_pipeline || self->m_state == State::Closed)
        throw MediaException(MediaError::Closed, QStringLiteral("The media session has ended"));
}

void MediaSession::ensurePipeline(int opusPt, int telephoneEventPt, int telephoneEventRate)
{
    if (m_pipeline)
        return;
    if (const QString missing = ensureMediaStack(); !missing.isEmpty())
        throw MediaException(MediaError::Pipeline, missing);

    // The chosen microphone joins the pipeline in place of the stand-in named "source".
    GstElement *microphoneDevice = nullptr;
    GstElement *speakerDevice = nullptr;
    if (m_options.audio == AudioEndpoints::System) {
        microphoneDevice = makeAudioDeviceElement(m_options.microphone, AudioDeviceKind::input);
        speakerDevice = makeAudioDeviceElement(m_options.speaker, AudioDeviceKind::output);
        if (microphoneDevice)
            gst_object_ref_sink(microphoneDevice);
        if (speakerDevice)
            gst_object_ref_sink(speakerDevice);
    }
    const auto releaseDevices = qScopeGuard([&] {
        if (microphoneDevice)
            gst_object_unref(microphoneDevice);
        if (speakerDevice)
            gst_object_unref(speakerDevice);
    });
    QByteArray source = "autoaudiosrc";
    if (m_options.audio == AudioEndpoints::Test)
        source = "audiotestsrc is-live=true wave=sine volume=0.2 freq=" + QByteArray::number(m_options.testToneHz);
    else if (microphoneDevice)
        source = "identity name=source";
    const QByteArray rtpCaps = "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload="
        + QByteArray::number(opusPt);
    // Tones take the place of audio packets right behind the payloader (onSentAudio), so they share the
    // audio's sender and timeline while keeping their own payload type; the mux numbers the packets
    // anew, as the end of a tone goes out more than once. The closed valve lets the stream's format and
    // segment through, so that the transport has settled them before the first packet goes: otherwise
    // they travel with it, and it leaves several milliseconds later.
    const QByteArray description = "webrtcbin name=webrtc bundle-policy=max-bundle latency="
        + QByteArray::number(qint64(m_playoutDelay.count())) + " " + source
        + " ! audioconvert ! audioresample ! volume name=microphone ! opusenc ! rtpopuspay name=pay pt="
        + QByteArray::number(opusPt)
        + " ! rtpmux name=mux ! valve name=sending drop=true drop-mode=forward-sticky-events ! queue ! capsfilter "
          "caps=\""
        + rtpCaps + "\" ! webrtc.sink_0";

    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline || error) {
        const QString detail = QString::fromUtf8(error ? error->message : "the media pipeline could not be built");
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        throw MediaException(MediaError::Pipeline, detail);
    }

    auto built = std::make_unique<Pipeline>();
    built->pipeline = pipeline;
    built->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    built->microphone = gst_bin_get_by_name(GST_BIN(pipeline), "microphone");
    built->sending = gst_bin_get_by_name(GST_BIN(pipeline), "sending");
    built->context = std::make_shared<StreamingContext>();
    built->context->handover = m_handover;
    built->context->options = m_options;
    built->context->speaker = std::exchange(speakerDevice, nullptr);
    if (microphoneDevice) {
        GstElement *stand = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        // The bin takes a reference of its own; the guard drops this one.
        gst_bin_add(GST_BIN(pipeline), microphoneDevice);
        const bool linked = gst_element_link(microphoneDevice, stand);
        gst_object_unref(stand);
        if (!linked)
            throw MediaException(MediaError::Pipeline, QStringLiteral("The chosen microphone could not be used"));
    }
    if (telephoneEventPt > 0)
        built->context->telephoneEventRates[telephoneEventPt] = telephoneEventRate;
    if (m_options.hearTones) {
        StreamingContext *context = built->context.get();
        context->detector = std::make_unique<ToneDetector>(kOpusClockRate);
        context->playout =
            std::make_unique<TonePlayout>(kOpusClockRate, [context](const float *samples, std::size_t count) {
                const QString began = context->detector->take(samples, count);
                for (QChar tone : began) {
                    context->handover->post([tone = QString(tone)](MediaSession &session) {
                        MediaSessionAccess::toneHeard(session, tone);
                    });
                }
            });
    }
    if (GstPad *pad = gst_element_get_static_pad(built->microphone, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onMicrophoneSound, newContextRef(built->context),
                          deleteContextRefNotify);
        gst_object_unref(pad);
    }
    if (GstPad *pad = gst_element_get_static_pad(built->sending, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onHeldBackAudio, newContextRef(built->context),
                          deleteContextRefNotify);
        gst_object_unref(pad);
    }
    if (GstElement *payloader = gst_bin_get_by_name(GST_BIN(pipeline), "pay")) {
        GstPad *pad = gst_element_get_static_pad(payloader, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onSentAudio, newContextRef(built->context),
                          deleteContextRefNotify);
        gst_object_unref(pad);
        gst_object_unref(payloader);
    }

    GstElement *webrtc = built->webrtc;
    const IceUrls urls = iceUrls(m_iceServers);
    for (const QString &rejected : urls.rejected)
        qCWarning(lcMedia) << "ignoring ICE server" << rejected;
    if (!urls.stun.isEmpty())
        g_object_set(webrtc, "stun-server", urls.stun.toUtf8().constData(), nullptr);
    for (const QString &turn : urls.turns) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            qCWarning(lcMedia) << "a TURN server was not accepted";
    }
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        configureIceAgent(ice, m_options);
        gst_object_unref(ice);
    }

    auto connect = [&](gpointer instance, const char *signal, GCallback callback) {
        g_signal_connect_data(instance, signal, callback, newContextRef(built->context), deleteContextRef, GConnectFlags(0));
    };
    connect(webrtc, "pad-added", G_CALLBACK(onPadAdded));
    // The transport's RTP session manager; when a later version names it otherwise, only the first
    // packet's time is not known.
    if (GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin")) {
        connect(rtpbin, "new-jitterbuffer", G_CALLBACK(onNewJitterBuffer));
        g_signal_connect(rtpbin, "element-added", G_CALLBACK(onRtpBinChild), nullptr);
        gst_object_unref(rtpbin);
    }
    g_signal_connect(webrtc, "element-added", G_CALLBACK(onTransportChild), nullptr);
    connect(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate));
    connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(+[](GstElement *element, GParamSpec *, gpointer data) {
                onStateNotify(element, "ice-gathering-state", data,
                              MediaSessionAccess::gathering);
            }));
    connect(webrtc, "notify::ice-connection-state", G_CALLBACK(+[](GstElement *element, GParamSpec *, gpointer data) {
                onStateNotify(element, "ice-connection-state", data,
                              MediaSessionAccess::iceConnection);
            }));
    connect(webrtc, "notify::connection-state", G_CALLBACK(+[](GstElement *element, GParamSpec *, gpointer data) {
                onStateNotify(element, "connection-state", data,
                              MediaSessionAccess::connection);
            }));
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, newContextRef(built->context), deleteContextRefNotify);
    gst_object_unref(bus);

    GstPad *sinkPad = gst_element_get_static_pad(webrtc, "sink_0");
    if (sinkPad) {
        g_object_get(sinkPad, "transceiver", &built->transceiver, nullptr);
        gst_object_unref(sinkPad);
    }
    if (!built->transceiver)
        throw MediaException(MediaError::Pipeline, QStringLiteral("No audio transceiver"));

    QByteArray preferences = rtpCaps + ",encoding-params=(string)2";
    if (telephoneEventPt > 0) {
        preferences += ";application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,payload="
            + QByteArray::number(telephoneEventPt) + ",clock-rate=" + QByteArray::number(telephoneEventRate);
    }
    GstCaps *codecs = gst_caps_from_string(preferences.constData());
    g_object_set(built->transceiver, "codec-preferences", codecs, nullptr);
    gst_caps_unref(codecs);

    g_object_set(built->microphone, "mute", gboolean(m_muted), nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Known to the call after the offer or answer step has failed.
        m_failedWith = MediaError::AudioDevice;
        throw MediaException(MediaError::AudioDevice, QStringLiteral("The audio devices could not be opened"));
    }
    m_pipeline = std::move(built);
}

MediaDirection MediaSession::offerDirection() const
{
    if (m_held)
        return m_remoteHeld ? MediaDirection::Inactive : MediaDirection::SendOnly;
    return MediaDirection::SendRecv;
}

// The transport is always negotiated as sendrecv (it cannot change a direction once set); what we
// announce is applied here, by letting our packets through or not. Nothing leaves before the other
// side's certificate was checked. When sending opens, the newest packet held back meanwhile
// (onHeldBackAudio) leaves first: it is pushed here while the streaming thread waits for the lock
// ahead of the valve, so that the packets keep their order.
void MediaSession::setSending(bool allowed)
{
    m_sendAllowed = allowed;
    if (!m_pipeline)
        return;
    const bool open = allowed && !m_verifiedCertificate.isEmpty();
    StreamingContext &context = *m_pipeline->context;
    const std::lock_guard lock(context.sendMutex);
    const bool opening = open && !context.sendOpen;
    context.sendOpen = open;
    g_object_set(m_pipeline->sending, "drop", gboolean(!open), nullptr);
    GstBuffer *held = std::exchange(context.heldBack, nullptr);
    if (held && opening && std::chrono::steady_clock::now() - context.heldBackAt <= kHeldBackPacketAge) {
        GstPad *out = gst_element_get_static_pad(m_pipeline->sending, "src");
        (void)gst_pad_push(out, held);
        gst_object_unref(out);
    } else if (held) {
        gst_buffer_unref(held);
    }
}

void MediaSessionAccess::updateLatency(MediaSession &session)
{
    if (!session.m_pipeline)
        return;
    session.m_pipeline->context->latencyUpdatePending.store(false);
    gst_bin_recalculate_latency(GST_BIN(session.m_pipeline->pipeline));
}

namespace {

// What one jitter buffer of the other side's audio measured; none for another element or a video
// stream's buffer.
std::optional<PlayoutStats> audioPlayoutOf(GstElement *element, const std::set<guint> &audioSources)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "rtpjitterbuffer") != 0)
        return std::nullopt;
    bool audio = false;
    if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
        if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
            // Its stream is known by its source.
            const GstStructure *structure = gst_caps_is_empty(caps) ? nullptr : gst_caps_get_structure(caps, 0);
            guint ssrc = 0;
            audio = structure && gst_structure_get_uint(structure, "ssrc", &ssrc) && audioSources.count(ssrc);
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    if (!audio)
        return std::nullopt;
    GstStructure *stats = nullptr;
    g_object_get(element, "stats", &stats, nullptr);
    if (!stats)
        return std::nullopt;
    guint64 pushed = 0, lost = 0, late = 0, jitter = 0;
    gst_structure_get_uint64(stats, "num-pushed", &pushed);
    gst_structure_get_uint64(stats, "num-lost", &lost);
    gst_structure_get_uint64(stats, "num-late", &late);
    gst_structure_get_uint64(stats, "avg-jitter", &jitter);
    gst_structure_free(stats);
    PlayoutStats result;
    result.jitter = std::chrono::microseconds(jitter / 1000);
    result.played = pushed;
    result.lost = lost;
    result.late = late;
    return result;
}

} // namespace

PlayoutStats MediaSession::playoutStats() const
{
    PlayoutStats total;
    total.delay = m_playoutDelay;
    if (!m_pipeline)
        return total;
    std::set<guint> audioSources;
    {
        const std::lock_guard lock(m_pipeline->context->mutex);
        audioSources = m_pipeline->context->audioSources;
    }
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(m_pipeline->webrtc));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(elements, &item)) {
        case GST_ITERATOR_OK:
            if (const auto stream = audioPlayoutOf(GST_ELEMENT(g_value_get_object(&item)), audioSources)) {
                total.jitter = std::max(total.jitter, stream->jitter);
                total.played += stream->played;
                total.lost += stream->lost;
                total.late += stream->late;
            }
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(elements);
            total = PlayoutStats{m_playoutDelay};
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return total;
}

PlayoutStats MediaSession::adaptPlayoutDelay()
{
    PlayoutStats stats = playoutStats();
    // Nothing measured before the other side's sound has flowed for a while (the measure settles over
    // some packets), nor while it is held.
    if (!m_pipeline || stats.played < kPlayedBeforeAdapting || stats.played == m_playedAtLastAdapt)
        return stats;
    m_playedAtLastAdapt = stats.played;
    const std::chrono::milliseconds next = nextPlayoutDelay(m_playoutDelay, stats.jitter);
    if (next != m_playoutDelay) {
        qCDebug(lcMedia) << "playout delay" << m_playoutDelay.count() << "->" << next.count() << "ms, jitter"
                         << stats.jitter.count() << "us";
        m_playoutDelay = next;
        // The transport hands it to every jitter buffer, and each tells the pipeline its latency changed.
        g_object_set(m_pipeline->webrtc, "latency", guint(next.count()), nullptr);
    }
    stats.delay = m_playoutDelay;
    return stats;
}

void MediaSessionAccess::remoteFrame(MediaSession &session)
{
    if (session.m_pipeline)
        session.m_pipeline->context->remoteFramePending.store(false);
    Q_EMIT session.remoteFrameReady();
}

void MediaSessionAccess::localFrame(MediaSession &session)
{
    if (session.m_pipeline)
        session.m_pipeline->context->localFramePending.store(false);
    Q_EMIT session.localFrameReady();
}

// The video line: a second transceiver beside the audio one, fed by the branch that scales the
// camera's pictures to 640 x 480 at 30 frames a second, lets them through the gate and encodes them
// as VP8. The branch also hands small copies of the camera's pictures to the self view. Until a
// camera is linked to its input nothing flows; the transport still negotiates the line from its
// codec preferences.
void MediaSession::ensureVideoLine(int vp8PayloadType)
{
    if (!m_pipeline || m_pipeline->videoTransceiver)
        return;
    const QByteArray pt = QByteArray::number(vp8PayloadType > 0 ? vp8PayloadType : kOfferVp8Pt);
    const QByteArray rtpCaps = "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=" + pt;
    const QByteArray description =
        "tee name=camerainput allow-not-linked=true ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! "
        "videoscale ! videorate ! video/x-raw,width=640,height=480,framerate=30/1 ! valve name=videogate drop=true ! "
        "vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 target-bitrate=1000000 error-resilient=partitions ! "
        "rtpvp8pay pt="
        + pt + " ! queue ! capsfilter caps=\"" + rtpCaps
        + "\" camerainput. ! queue leaky=downstream max-size-buffers=1 ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width=320,height=240 ! fakesink name=localvideo sync=false async=false "
          "signal-handoffs=true";
    GError *error = nullptr;
    GstElement *branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!branch) {
        qCWarning(lcMedia) << "no video line:" << (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    gst_bin_add(GST_BIN(m_pipeline->pipeline), branch);
    // The audio line holds sink_0.
    GstPad *sinkPad = gst_element_request_pad_simple(m_pipeline->webrtc, "sink_1");
    GstPad *branchOut = gst_element_get_static_pad(branch, "src");
    const bool linked = sinkPad && branchOut && gst_pad_link(branchOut, sinkPad) == GST_PAD_LINK_OK;
    if (branchOut)
        gst_object_unref(branchOut);
    if (linked)
        g_object_get(sinkPad, "transceiver", &m_pipeline->videoTransceiver, nullptr);
    if (sinkPad)
        gst_object_unref(sinkPad);
    if (!m_pipeline->videoTransceiver) {
        qCWarning(lcMedia) << "the video line could not join the transport";
        gst_bin_remove(GST_BIN(m_pipeline->pipeline), branch);
        return;
    }
    GstCaps *codecs = gst_caps_from_string(rtpCaps.constData());
    g_object_set(m_pipeline->videoTransceiver, "codec-preferences", codecs, nullptr);
    gst_caps_unref(codecs);

    m_pipeline->videoBranch = GST_ELEMENT(gst_object_ref(branch));
    m_pipeline->videoGate = gst_bin_get_by_name(GST_BIN(branch), "videogate");
    GstElement *preview = gst_bin_get_by_name(GST_BIN(branch), "localvideo");
    g_signal_connect_data(preview, "handoff", G_CALLBACK(onLocalFrame), newContextRef(m_pipeline->context),
                          deleteContextRef, GConnectFlags(0));
    gst_object_unref(preview);
    gst_element_sync_state_with_parent(branch);
}

bool MediaSession::hasVideoLine() const { return m_pipeline && m_pipeline->videoTransceiver; }

namespace {

// The first camera the system lists, as an element; null when there is none.
GstElement *systemCamera()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    GstElement *camera = devices ? gst_device_create_element(GST_DEVICE(devices->data), nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return camera;
}

} // namespace

bool MediaSession::openCamera()
{
    if (!m_pipeline || m_state == State::Closed || m_state == State::Failed)
        return false;
    if (m_pipeline->camera)
        return true;
    GstElement *camera = nullptr;
    if (m_options.camera == CameraSource::Test) {
        camera =
            gst_parse_bin_from_description("videotestsrc is-live=true pattern=smpte horizontal-speed=4", TRUE, nullptr);
    } else if (m_options.camera == CameraSource::System) {
        camera = systemCamera();
    }
    if (!camera)
        return false;
    ensureVideoLine(kOfferVp8Pt);
    if (!hasVideoLine()) {
        gst_object_unref(gst_object_ref_sink(camera));
        return false;
    }
    gst_object_set_name(GST_OBJECT(camera), kCameraName);
    gst_bin_add(GST_BIN(m_pipeline->pipeline), camera);
    if (!gst_element_link(camera, m_pipeline->videoBranch) || !gst_element_sync_state_with_parent(camera)) {
        gst_element_set_state(camera, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline->pipeline), camera);
        return false;
    }
    m_pipeline->camera = GST_ELEMENT(gst_object_ref(camera));
    updateVideoGate();
    return true;
}

void MediaSession::closeCamera()
{
    if (!m_pipeline || !m_pipeline->camera)
        return;
    GstElement *camera = std::exchange(m_pipeline->camera, nullptr);
    gst_element_set_state(camera, GST_STATE_NULL);
    gst_element_unlink(camera, m_pipeline->videoBranch);
    gst_bin_remove(GST_BIN(m_pipeline->pipeline), camera);
    gst_object_unref(camera);
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        m_pipeline->context->localFrame = QImage();
    }
    updateVideoGate();
}

bool MediaSession::hasCamera() const { return m_pipeline && m_pipeline->camera; }

void MediaSession::onCameraFailed(const QString &detail)
{
    if (!hasCamera())
        return;
    qCWarning(lcMedia) << "the camera failed:" << detail;
    closeCamera();
    Q_EMIT cameraFailed(detail);
}

void MediaSession::setCameraEnabled(bool on)
{
    m_cameraEnabled = on;
    updateVideoGate();
}

void MediaSession::setVideoDirection(std::optional<MediaDirection> direction)
{
    m_videoDirection = direction;
    // Stopping takes effect at once; sending waits for the other side's agreement.
    if (!direction || !sdp::sends(*direction)) {
        m_videoSendAllowed = false;
        updateVideoGate();
    }
}

// Camera frames reach the encoder only while everything allows it.
void MediaSession::updateVideoGate()
{
    if (!m_pipeline || !m_pipeline->videoGate)
        return;
    const bool open = m_pipeline->camera && m_cameraEnabled && m_videoSendAllowed && !m_verifiedCertificate.isEmpty();
    g_object_set(m_pipeline->videoGate, "drop", gboolean(!open), nullptr);
}

// After a complete exchange: we send video when our side of it said so and the other side's line
// runs and receives.
void MediaSession::agreeVideo(const QString &remote, std::optional<MediaDirection> ours)
{
    const auto theirs = sdp::videoLine(remote);
    const bool theyReceive = theirs && theirs->port != 0 && sdp::receives(theirs->direction);
    m_videoSendAllowed = hasVideoLine() && ours && sdp::sends(*ours) && theyReceive;
    updateVideoGate();
}

quint64 MediaSession::framesDecoded() const { return m_pipeline ? m_pipeline->context->framesDecoded.load() : 0; }

QImage MediaSession::remoteFrame() const
{
    if (!m_pipeline)
        return {};
    std::lock_guard lock(m_pipeline->context->mutex);
    return m_pipeline->context->remoteFrame;
}

QImage MediaSession::localFrame() const
{
    if (!m_pipeline)
        return {};
    std::lock_guard lock(m_pipeline->context->mutex);
    return m_pipeline->context->localFrame;
}

Task<StructurePtr> MediaSession::promise(const char *signal, const QString &what,
                                                GstWebRTCSessionDescription *description)
{
    QPointer<MediaSession> self(this);
    PendingReply reply;
    const quint64 id = m_nextReplyId++;
    m_replies.emplace(id, &reply);
    const auto forget = qScopeGuard([&] {
        if (self)
            self->m_replies.erase(id);
    });

    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            const auto *context = static_cast<PromiseContext *>(data);
            const GstPromiseResult result = gst_promise_wait(promise);
            const GstStructure *structure = result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            QString error;
            if (result != GST_PROMISE_RESULT_REPLIED)
                error = QStringLiteral("no reply");
            GError *gerror = nullptr;
            if (structure && gst_structure_get(structure, "error", G_TYPE_ERROR, &gerror, nullptr) && gerror) {
                error = QString::fromUtf8(gerror->message);
                g_clear_error(&gerror);
            }
            StructurePtr copy = adoptStructure(structure ? gst_structure_copy(structure) : nullptr);
            context->handover->post([id = context->id, error, copy](MediaSession &session) {
                MediaSessionAccess::settle(session, id, error.isEmpty(), error, copy);
            });
        },
        new PromiseContext{m_handover, id}, [](gpointer data) { delete static_cast<PromiseContext *>(data); });
    // "create-offer"/"create-answer" take options, "get-stats" a pad, the setters a description; none
    // of the first two is used.
    if (description)
        g_signal_emit_by_name(m_pipeline->webrtc, signal, description, promise);
    else
        g_signal_emit_by_name(m_pipeline->webrtc, signal, nullptr, promise);
    gst_promise_unref(promise);

    qCDebug(lcMedia) << "waiting for" << signal;
    co_await qCoro(&reply, &PendingReply::settled);
    throwIfGone(self);
    qCDebug(lcMedia) << signal << "done" << reply.isOk() << reply.error();
    if (!reply.isOk())
        throw MediaException(MediaError::Negotiation, what + QStringLiteral(": ") + reply.error());
    co_return adoptStructure(reply.reply() ? gst_structure_copy(reply.reply()) : nullptr);
}

void MediaSession::settleReply(quint64 id, bool ok, const QString &error, StructurePtr reply)
{
    const auto found = m_replies.find(id);
    if (found == m_replies.end() || !found->second)
        return;
    static_cast<PendingReply *>(found->second.data())->settle(ok, error, std::move(reply));
}

Task<> MediaSession::applyDescription(const char *signal, int type, const QString &text, const QString &what)
{
    GstSDPMessage *message = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (gst_sdp_message_new_from_text(utf8.constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        throw MediaException(MediaError::Negotiation, what + QStringLiteral(": malformed SDP"));
    }
    GstWebRTCSessionDescription *description = gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    const auto release = qScopeGuard([&] { gst_webrtc_session_description_free(description); });
    co_await promise(signal, what, description);
}

void MediaSession::onGatheringState(int state)
{
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        settleWaiters("gathering");
}

void MediaSession::settleWaiters(const char *moment)
{
    for (auto &[id, waiter] : m_replies) {
        if (waiter && waiter->property(moment).toBool())
            static_cast<PendingReply *>(waiter.data())->settle(true);
    }
}

// Waits until settleWaiters(moment) or the limit, whichever comes first (true when the moment came).
// The session's failure or end ends the wait with its error.
Task<bool> MediaSession::waitForMoment(const char *moment, int limitMs)
{
    QPointer<MediaSession> self(this);
    PendingReply waiter;
    waiter.setProperty(moment, true);
    const quint64 id = m_nextReplyId++;
    m_replies.emplace(id, &waiter);
    const auto forget = qScopeGuard([&] {
        if (self)
            self->m_replies.erase(id);
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &waiter, [&waiter] { waiter.settle(true); });
    limit.start(limitMs);
    qCDebug(lcMedia) << "waiting for" << moment;
    co_await qCoro(&waiter, &PendingReply::settled);
    throwIfGone(self);
    co_return limit.isActive();
}

Task<QString> MediaSession::completeLocalDescription()
{
    int gathering = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_pipeline->webrtc, "ice-gathering-state", &gathering, nullptr);
    if (gathering != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        co_await waitForMoment("gathering", kGatheringLimitMs);

    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_pipeline->webrtc, "local-description", &local, nullptr);
    const QString text = descriptionText(local);
    if (local)
        gst_webrtc_session_description_free(local);
    QList<sdp::Candidate> candidates;
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        candidates = m_pipeline->context->candidates;
    }
    co_return sdp::completed(text, candidates);
}

void MediaSession::onMicrophoneOpened() { settleWaiters("microphone"); }

// An offer or answer goes out only once the microphone gave sound: a device that cannot be opened
// ends the call before the other side hears of it. A source that stays silent past the limit is let
// through (the call goes on without sound rather than not at all).
Task<> MediaSession::waitForMicrophone()
{
    if (m_pipeline->context->microphoneOpened.load())
        co_return;
    if (!co_await waitForMoment("microphone", kMicrophoneLimitMs))
        qCWarning(lcMedia) << "the microphone gave no sound yet; going on without waiting";
}

QScopeGuard<std::function<void()>> MediaSession::busyStep()
{
    m_busy = true;
    return QScopeGuard<std::function<void()>>([self = QPointer<MediaSession>(this)] {
        if (self)
            self->m_busy = false;
    });
}

Task<QString> MediaSession::createOffer()
{
    throwIfEnded();
    if (m_busy || m_localOfferPending || m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Another offer or answer is under way"));
    const auto done = busyStep();

    m_times = {};
    QElapsedTimer timer;
    timer.start();
    ensurePipeline(kOfferOpusPt, kOfferTelephoneEventPt, 48000);
    m_times.pipeline = elapsed(timer);
    timer.restart();
    {
        std::lock_guard lock(m_pipeline->context->mutex);
        m_pipeline->context->telephoneEventRates[kOfferTelephoneEvent8kPt] = 8000;
    }
    const MediaDirection direction = offerDirection();

    const StructurePtr reply = co_await promise("create-offer", QStringLiteral("Creating the offer failed"), nullptr);
    GstWebRTCSessionDescription *offer = nullptr;
    if (!reply || !gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr) || !offer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Creating the offer failed"));
    // The transport lists only the audio codec; the telephone-events are ours to add.
    const QString offerText = sdp::withTelephoneEvents(
        descriptionText(offer), {{kOfferTelephoneEventPt, 48000}, {kOfferTelephoneEvent8kPt, 8000}});
    gst_webrtc_session_description_free(offer);

    co_await applyDescription("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offerText,
                              QStringLiteral("Applying our offer failed"));
    m_offerApplied = offerText;
    m_times.create = elapsed(timer);
    timer.restart();
    const QString complete = co_await completeLocalDescription();
    co_await waitForMicrophone();
    m_times.gathering = elapsed(timer);
    m_localOfferPending = true;
    m_offeredDirection = direction;
    m_localDirection = direction;
    if (!sdp::sends(direction))
        setSending(false);
    QString text = sdp::withDirection(complete, direction);
    if (hasVideoLine()) {
        text = sdp::withVideo(text, m_videoDirection);
        m_offeredVideoDirection = m_videoDirection;
    }
    co_return text;
}

Task<> MediaSession::setRemoteAnswer(QString answer)
{
    throwIfEnded();
    if (m_busy || !m_localOfferPending)
        throw MediaException(MediaError::Negotiation, QStringLiteral("There is no offer to answer"));
    const std::optional<sdp::AudioLine> line = sdp::audioLine(answer);
    if (!line || line->opusPayloadType < 0)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The answer accepts no Opus audio"));
    acceptRemoteFingerprints(answer);
    const auto done = busyStep();

    QString applied = sdp::withDirection(answer, MediaDirection::SendRecv);
    if (hasVideoLine())
        applied = sdp::withVideoRunning(applied);
    co_await applyDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, applied,
                              QStringLiteral("Applying the answer failed"));
    m_remoteDescription = answer;
    agreeVideo(answer, m_offeredVideoDirection);
    m_agreed.local = m_offerApplied;
    m_agreed.remote = applied;
    m_agreed.ourRole = sdp::setupOf(applied) == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    m_localOfferPending = false;
    m_localDirection = sdp::agreed(m_offeredDirection, line->direction);
    m_agreedDirection = m_localDirection;
    setSending(sdp::sends(m_localDirection));
    const auto event = line->preferredTelephoneEvent();
    m_sendTelephoneEventPt = event ? event->payloadType : 0;
    m_sendTelephoneEventRate = event ? event->clockRate : 8000;
    if (m_state == State::New)
        setState(State::Connecting);
    handOverTones();
}

Task<> MediaSession::setRemoteOffer(QString remoteOffer)
{
    throwIfEnded();
    if (m_busy || m_localOfferPending || m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Another offer or answer is under way"));
    const std::optional<sdp::AudioLine> line = sdp::audioLine(remoteOffer);
    if (!line)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The offer has no audio"));
    if (line->opusPayloadType < 0)
        throw MediaException(MediaError::Negotiation, QStringLiteral("The offer has no Opus audio"));
    acceptRemoteFingerprints(remoteOffer);
    const auto done = busyStep();

    const std::optional<sdp::TelephoneEvent> event = line->preferredTelephoneEvent();
    m_times = {};
    QElapsedTimer timer;
    timer.start();
    ensurePipeline(line->opusPayloadType, event ? event->payloadType : -1, event ? event->clockRate : 8000);
    m_times.pipeline = elapsed(timer);
    timer.restart();
    // A video line the other side brings joins the transport before its offer is applied, so that the
    // offer finds it; it starts inactive until this side turns its camera on. An ended line ends ours.
    const std::optional<sdp::VideoLine> video = sdp::videoLine(remoteOffer);
    if (video && video->port != 0) {
        const bool newLine = !hasVideoLine();
        ensureVideoLine(video->vp8PayloadType);
        if (newLine || !m_videoDirection)
            m_videoDirection = MediaDirection::Inactive;
    } else if (hasVideoLine()) {
        setVideoDirection(std::nullopt);
    }
    QString applied = sdp::withDirection(remoteOffer, MediaDirection::SendRecv);
    m_videoUnknownToPeer = hasVideoLine() && !video;
    if (m_videoUnknownToPeer)
        applied = sdp::withVideoLineOf(applied, m_agreed.local);
    else if (hasVideoLine())
        applied = sdp::withVideoRunning(applied);
    co_await applyDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, applied,
                              QStringLiteral("Applying the offer failed"));
    m_remoteDescription = remoteOffer;
    m_times.create = elapsed(timer);
    m_remoteOffer = *line;
    m_offerApplied = applied;
}

Task<QString> MediaSession::createAnswer()
{
    throwIfEnded();
    if (m_busy || !m_remoteOffer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("There is no offer to answer"));
    const auto done = busyStep();
    const sdp::AudioLine line = *m_remoteOffer;
    const std::optional<sdp::TelephoneEvent> event = line.preferredTelephoneEvent();
    const MediaDirection direction =
        sdp::agreed(m_held ? MediaDirection::SendOnly : MediaDirection::SendRecv, line.direction);

    QElapsedTimer timer;
    timer.start();
    const StructurePtr reply = co_await promise("create-answer", QStringLiteral("Creating the answer failed"), nullptr);
    GstWebRTCSessionDescription *answer = nullptr;
    if (!reply || !gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr) || !answer)
        throw MediaException(MediaError::Negotiation, QStringLiteral("Creating the answer failed"));
    QString answerText = descriptionText(answer);
    gst_webrtc_session_description_free(answer);
    // The transport leaves telephone-event out of its answers; without it the other side sends no
    // key presses.
    if (event)
        answerText = sdp::withTelephoneEvents(answerText, {*event});

    co_await applyDescription("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, answerText,
                              QStringLiteral("Applying our answer failed"));
    m_remoteOffer.reset();
    m_agreed.local = answerText;
    m_agreed.remote = m_offerApplied;
    m_agreed.ourRole = sdp::setupOf(answerText) == QLatin1String("passive") ? QStringLiteral("passive") : QStringLiteral("active");
    m_remoteHeld = !sdp::receives(line.direction);
    m_localDirection = direction;
    m_agreedDirection = direction;
    setSending(sdp::sends(direction));
    m_sendTelephoneEventPt = event ? event->payloadType : 0;
    m_sendTelephoneEventRate = event ? event->clockRate : 8000;
    if (m_state == State::New)
        setState(State::Connecting);
    m_times.create += elapsed(timer);
    timer.restart();
    const QString complete = co_await completeLocalDescription();
    co_await waitForMicrophone();
    m_times.gathering = elapsed(timer);
    handOverTones();
    QString text = sdp::withDirection(complete, direction);
    if (hasVideoLine()) {
        std::optional<MediaDirection> video = m_videoDirection;
        if (!sdp::offersVideo(m_remoteDescription))
            video.reset();
        text = m_videoUnknownToPeer ? sdp::withoutVideo(text) : sdp::withVideo(text, video);
        agreeVideo(m_remoteDescription, video);
    }
    co_return text;
}

Task<QString> MediaSession::createAnswer(QString remoteOffer)
{
    co_await setRemoteOffer(std::move(remoteOffer));
    co_return co_await createAnswer();
}

// The transport cannot roll an offer back. Instead the pending exchange is completed with the half
// that is missing, made from the descriptions agreed before: to the transport nothing changes, and
// the next offer may come from either side.
void MediaSession::abandonOffer()
{
    if (!m_pipeline || m_busy || (!m_localOfferPending && !m_remoteOffer))
        return;
    const bool ours = m_localOfferPending;
    m_localOfferPending = false;
    m_remoteOffer.reset();
    m_localDirection = m_agreedDirection;
    setSending(sdp::sends(m_agreedDirection));
    if (hasVideoLine())
        agreeVideo(m_agreed.remote, m_offeredVideoDirection);
    if (m_agreed.local.isEmpty() || m_agreed.remote.isEmpty())
        return;
    const QString theirRole = m_agreed.ourRole == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
    // An offer that added the video line needs that line in the made-up half too.
    const QString missingHalf = sdp::withVideoLineOf(
        ours ? sdp::withSetup(m_agreed.remote, theirRole) : sdp::withSetup(m_agreed.local, m_agreed.ourRole),
        m_offerApplied);
    GstSDPMessage *message = nullptr;
    const QByteArray utf8 = missingHalf.toUtf8();
    if (gst_sdp_message_new_from_text(utf8.constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        return;
    }
    GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer) {
            const GstStructure *reply = gst_promise_get_reply(promise);
            GError *error = nullptr;
            if (reply && gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr) && error) {
                qCWarning(lcMedia) << "the refused offer could not be set aside:" << error->message;
                g_clear_error(&error);
            }
        },
        nullptr, nullptr);
    g_signal_emit_by_name(m_pipeline->webrtc, ours ? "set-remote-description" : "set-local-description", answer, promise);
    // A refused offer of ours that added the video line leaves that line in the transport: the
    // descriptions it now holds are the ones later exchanges build on.
    if (ours && sdp::videoLine(m_offerApplied) && !sdp::videoLine(m_agreed.remote)) {
        m_agreed.local = m_offerApplied;
        m_agreed.remote = missingHalf;
    }
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);
}

void MediaSession::setHeld(bool held) { m_held = held; }

void MediaSession::setMuted(bool muted)
{
    m_muted = muted;
    if (m_pipeline)
        g_object_set(m_pipeline->microphone, "mute", gboolean(muted), nullptr);
}

bool MediaSession::sendDtmf(const QString &tones)
{
    if (tones.isEmpty() || m_state == State::Closed || m_state == State::Failed || m_sendTelephoneEventPt == 0)
        return false;
    for (QChar tone : tones) {
        if (eventOfTone(tone) < 0)
            return false;
    }
    m_pendingTones += tones.toUpper();
    handOverTones();
    return true;
}

// Tones wait here until media flows and the other side's telephone-event format is known; then they
// go to the sender that puts them in place of audio packets.
void MediaSession::handOverTones()
{
    if (m_pendingTones.isEmpty() || m_state != State::Connected || !m_pipeline)
        return;
    if (m_sendTelephoneEventPt <= 0) {
        m_pendingTones.clear();
        return;
    }
    StreamingContext &context = *m_pipeline->context;
    const std::lock_guard lock(context.toneMutex);
    context.toneSender.setFormat(m_sendTelephoneEventPt, m_sendTelephoneEventRate);
    context.toneSender.queue(std::exchange(m_pendingTones, QString()));
}

void MediaSession::onIceConnectionState(int state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        m_iceFailed = true;
        fail(MediaError::IceFailed, QStringLiteral("No network path to the other side was found"));
        break;
    default:
        break;
    }
}

void MediaSession::onConnectionState(int state)
{
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && m_verifiedCertificate.isEmpty())
        verifyPeer();
    else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED && !m_iceFailed)
        fail(MediaError::DtlsFailed, QStringLiteral("The secure media connection could not be set up"));
}

// The transport takes any certificate in the handshake; the one the other side showed must be the
// one its description names, or someone else sits on the media path.
void MediaSession::verifyPeer()
{
    if (!m_pipeline || (m_state != State::New && m_state != State::Connecting))
        return;
    GstWebRTCRTPSender *sender = nullptr;
    GstWebRTCDTLSTransport *transport = nullptr;
    gchar *pem = nullptr;
    g_object_get(m_pipeline->transceiver, "sender", &sender, nullptr);
    if (sender) {
        g_object_get(sender, "transport", &transport, nullptr);
        gst_object_unref(sender);
    }
    if (transport) {
        g_object_get(transport, "remote-certificate", &pem, nullptr);
        gst_object_unref(transport);
    }
    const QByteArray certificate(pem ? pem : "");
    g_free(pem);
    if (!certificateMatches(certificate, m_remoteFingerprints)) {
        fail(MediaError::DtlsFailed, QStringLiteral("The other side's certificate does not match its description"));
        return;
    }
    m_verifiedCertificate = certificate;
    m_pipeline->context->verified.store(true);
    setSending(m_sendAllowed);
    updateVideoGate();
    setState(State::Connected);
    Q_EMIT connected();
    handOverTones();
}

// Every description of the other side must name its certificate; once the handshake is done, later
// descriptions must keep naming the same one.
void MediaSession::acceptRemoteFingerprints(const QString &sdp)
{
    const QList<Fingerprint> fingerprints = fingerprintsOf(sdp);
    if (fingerprints.isEmpty())
        throw MediaException(MediaError::Negotiation, QStringLiteral("The description names no certificate fingerprint"));
    if (!m_verifiedCertificate.isEmpty() && !certificateMatches(m_verifiedCertificate, fingerprints))
        throw MediaException(MediaError::Negotiation, QStringLiteral("The description names another certificate"));
    m_remoteFingerprints = fingerprints;
}

Task<MediaStats> MediaSession::stats()
{
    if (!m_pipeline || m_state == State::Closed)
        co_return MediaStats{};
    try {
        const StructurePtr reply = co_await promise("get-stats", QStringLiteral("Reading statistics failed"), nullptr);
        MediaStats stats = readStats(reply.get());
        if (hasVideoLine())
            addFramesDecoded(stats, framesDecoded());
        co_return stats;
    } catch (const MediaException &) {
        co_return MediaStats{};
    }
}

bool MediaSession::remoteOffersVideo() const { return sdp::offersVideo(m_remoteDescription); }

void MediaSession::close()
{
    if (m_state == State::Closed)
        return;
    stopMedia();
    setState(State::Closed);
}

} // namespace vq::media::engine
