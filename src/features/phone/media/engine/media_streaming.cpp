// The media session's streaming callbacks: what GStreamer calls on its own threads while media flows.
// The received RTP (telephone-events read and kept from the decoder, the first packet and sound), the
// audio on its way out (tones in place of audio packets, packets held back while sending is closed),
// the microphone's first sound, the jitter buffers and the transport's own elements as they appear,
// the other side's streams linked as they come, the video frames, candidates and the bus's errors.
//
// Rules of this file: every function here runs on a media stack thread, never on the UI thread. It
// reads and writes only its StreamingContext (atomics, or fields under the mutex that guards them),
// never the session; what the session must learn goes through the context's hand-over
// (media_handover.h) and is applied on the UI thread. Nothing received is used before the peer's
// certificate was checked (StreamingContext::verified).

#include "features/phone/media/engine/media_session.h"

#include "features/phone/media/engine/media_session_p.h"

#include <QScopeGuard>

namespace vq::media::engine {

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
            MediaSessionAccess::fail(session, MediaError::Pipeline,
                                     QStringLiteral("Received audio could not be played"));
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

// A microphone or speaker element (the automatic choice or the device under it): its errors mean the
// sound device could not be opened or used.
bool isSoundDeviceElement(GstObject *source)
{
    GstElementFactory *factory = GST_IS_ELEMENT(source) ? gst_element_get_factory(GST_ELEMENT(source)) : nullptr;
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && g_strstr_len(klass, -1, "Audio")
        && (g_strstr_len(klass, -1, "Source") || g_strstr_len(klass, -1, "Sink"));
}

// What the session learns from one message of the pipeline's bus.
void readBusMessage(GstMessage *message, StreamingContext &context)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        updateLatency(context);
        return;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString detail = QString::fromUtf8(error ? error->message : "media error");
    g_clear_error(&error);
    // Errors of the secure transport and of ICE are told apart by the element that raised them.
    if (isCameraElement(GST_MESSAGE_SRC(message))) {
        context.handover->post([detail](MediaSession &session) { MediaSessionAccess::cameraFailed(session, detail); });
        return;
    }
    const char *source = GST_MESSAGE_SRC(message) ? G_OBJECT_TYPE_NAME(GST_MESSAGE_SRC(message)) : "";
    const MediaError kind = g_strstr_len(source, -1, "Dtls") ? MediaError::DtlsFailed
        : g_strstr_len(source, -1, "Nice")                   ? MediaError::IceFailed
        : isSoundDeviceElement(GST_MESSAGE_SRC(message))     ? MediaError::AudioDevice
                                                             : MediaError::Pipeline;
    context.handover->post([kind, detail](MediaSession &session) { MediaSessionAccess::fail(session, kind, detail); });
}

// Every message of the pipeline's bus ends here. A handler that drops a message owns it: each one
// holds a reference to the element that posted it, so a message kept would keep that element, the
// pipeline around it and the transport's ICE agent (its thread and sockets) after the call.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    readBusMessage(message, contextOf(data));
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace vq::media::engine
