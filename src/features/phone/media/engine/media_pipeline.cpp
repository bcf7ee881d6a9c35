// The media session's pipeline: its construction (the microphone or test source, the encoder, the
// tone path and the send valve ahead of webrtcbin; the probes and signal handlers on its pads and
// elements; the ICE servers and agent), the send valve opened and closed on the UI thread, and the
// playout delay read from and given to the jitter buffers.
//
// Rules of this file: it runs on the UI thread. The pipeline is built once per session, with the
// first offer or answer, and every callback connected here holds a reference of the StreamingContext,
// never of the session. Nothing we send leaves before the other side's certificate was checked; the
// transport stays sendrecv and the direction we announce is applied at the valve. setSending is the
// one place the UI thread pushes into the pipeline (the packet held back while sending was closed),
// under the lock the streaming thread takes ahead of the valve.

#include "features/phone/media/engine/media_session.h"

#include "features/phone/media/engine/audio_devices.h"
#include "features/phone/media/engine/media_session_p.h"
#include "features/phone/media/engine/media_stack.h"
#include "features/phone/media/ice_urls.h"
#include "features/phone/media/playout_delay.h"

#include <QScopeGuard>

namespace vq::media::engine {

namespace {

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

} // namespace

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
    const QByteArray rtpCaps =
        "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=" + QByteArray::number(opusPt);
    // Tones take the place of audio packets right behind the payloader (onSentAudio), so they share the
    // audio's sender and timeline while keeping their own payload type; the mux numbers the packets
    // anew, as the end of a tone goes out more than once. The closed valve lets the stream's format and
    // segment through, so that the transport has settled them before the first packet goes: otherwise
    // they travel with it, and it leaves several milliseconds later.
    const QByteArray description =
        "webrtcbin name=webrtc bundle-policy=max-bundle latency=" + QByteArray::number(qint64(m_playoutDelay.count()))
        + " " + source + " ! audioconvert ! audioresample ! volume name=microphone ! opusenc ! rtpopuspay name=pay pt="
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
        g_signal_connect_data(instance, signal, callback, newContextRef(built->context), deleteContextRef,
                              GConnectFlags(0));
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
                onStateNotify(element, "ice-gathering-state", data, MediaSessionAccess::gathering);
            }));
    connect(webrtc, "notify::ice-connection-state", G_CALLBACK(+[](GstElement *element, GParamSpec *, gpointer data) {
                onStateNotify(element, "ice-connection-state", data, MediaSessionAccess::iceConnection);
            }));
    connect(webrtc, "notify::connection-state", G_CALLBACK(+[](GstElement *element, GParamSpec *, gpointer data) {
                onStateNotify(element, "connection-state", data, MediaSessionAccess::connection);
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

} // namespace vq::media::engine
