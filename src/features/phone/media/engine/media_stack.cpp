#include "features/phone/media/engine/media_stack.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMediaStack, "vq.media.stack", QtInfoMsg)

namespace vq::media::engine {

namespace {

constexpr guint kIdleThreadMs = 1000;

// What every call's pipeline is built from.
const char *const kRequiredElements[] = {
    "webrtcbin",    "opusenc",       "opusdec", "rtpopuspay", "rtpopusdepay", "rtpdtmfsrc", "rtpdtmfmux", "capssetter",
    "audioconvert", "audioresample", "volume",  "queue",      "fakesink",     "capsfilter", "valve",
};

// What the transport makes inside webrtcbin for the first call: the ICE, DTLS, SRTP and RTP session
// plug-ins.
const char *const kTransportElements[] = {
    "nicesrc", "nicesink", "dtlsenc", "dtlssrtpdec", "dtlssrtpenc", "srtpdec", "srtpenc", "rtpbin",
};

// Making the first DTLS decoder of the process makes the certificate every connection shares: an RSA
// key, most of the warm-up (a second and more on a busy machine), and no offer can go out before it
// exists. It is made first, on a thread of its own, while the plug-ins load beside it.
constexpr const char *kCertificateElement = "dtlsdec";

void make(const char *name)
{
    if (GstElement *element = gst_element_factory_make(name, nullptr)) {
        gst_object_ref_sink(element);
        gst_object_unref(element);
    }
}

// The SRTP library of some systems (Debian's, built on NSS) loads its crypto module when the first
// SRTP session of the process is made and unloads it with the last one, so every call's first packet
// each way waited some 2.5 ms for the module to load again. One idle session, made here with a
// throwaway key and kept for the process's life, keeps the module loaded; with other crypto back-ends
// it costs nothing. Nothing is ever sent with that key: the session's output goes nowhere.
struct {
    GstElement *pipeline = nullptr;
    GstPad *feed = nullptr;
} srtpKeeper; // for the process's life, on purpose

void keepSrtpCryptoLoaded()
{
    GstElement *pipeline = gst_pipeline_new("srtpkeeper");
    GstElement *encoder = gst_element_factory_make("srtpenc", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!encoder || !sink) {
        for (GstElement *element : {pipeline, encoder, sink}) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        return;
    }
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), encoder, sink, nullptr);
    guint8 keyBytes[30]; // the AES-128 master key and its salt
    for (guint8 &byte : keyBytes)
        byte = guint8(g_random_int_range(0, 256));
    GstBuffer *key = gst_buffer_new_memdup(keyBytes, sizeof keyBytes);
    g_object_set(encoder, "key", key, nullptr);
    gst_buffer_unref(key);
    for (const char *property : {"rtp-cipher", "rtcp-cipher"})
        gst_util_set_object_arg(G_OBJECT(encoder), property, "aes-128-icm");
    for (const char *property : {"rtp-auth", "rtcp-auth"})
        gst_util_set_object_arg(G_OBJECT(encoder), property, "hmac-sha1-80");
    GstPad *input = gst_element_request_pad_simple(encoder, "rtp_sink_0");
    GstPad *feed = gst_pad_new("feed", GST_PAD_SRC);
    const bool linked = input && gst_element_link_pads(encoder, "rtp_src_0", sink, "sink")
        && gst_pad_link(feed, input) == GST_PAD_LINK_OK;
    if (linked && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        gst_pad_set_active(feed, TRUE);
        gst_pad_push_event(feed, gst_event_new_stream_start("srtpkeeper"));
        GstCaps *caps = gst_caps_from_string("application/x-rtp,media=audio,clock-rate=48000,payload=96");
        gst_pad_push_event(feed, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(feed, gst_event_new_segment(&segment));
        // One RTP header with a few bytes of payload: its session is made on the first packet.
        const guint8 packet[16] = {0x80, 96, 0, 1, 0, 0, 0, 0, 0x5e, 0xc4, 0xe7, 0x01};
        (void)gst_pad_push(feed, gst_buffer_new_memdup(packet, sizeof packet));
        srtpKeeper.pipeline = pipeline;
        srtpKeeper.feed = GST_PAD(gst_object_ref_sink(feed));
    } else {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(gst_object_ref_sink(feed));
        gst_object_unref(pipeline);
    }
    if (input)
        gst_object_unref(input);
}

// The system clock answers the timed waits of the transport's RTP sessions on a thread of its own,
// made by the first such wait and kept for the process's life: made here, with the rest of the first
// call's one-time work, it is not a call's to give back.
void startClockThread()
{
    GstClock *clock = gst_system_clock_obtain();
    GstClockID id = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock));
    gst_clock_id_wait_async(
        id, [](GstClock *, GstClockTime, GstClockID, gpointer) -> gboolean { return TRUE; }, nullptr, nullptr);
    gst_clock_id_unref(id);
    gst_object_unref(clock);
}

} // namespace

QString ensureMediaStack()
{
    static std::once_flag once;
    static QString missing;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // A call's streaming threads return to GLib's pool when its pipeline stops; idle there, they
        // end after a second instead of fifteen, so that a call gives back its threads soon after it
        // ended (a new call makes its own in microseconds).
        g_thread_pool_set_max_idle_time(kIdleThreadMs);
        QStringList absent;
        for (const char *name : kRequiredElements) {
            GstElementFactory *factory = gst_element_factory_find(name);
            if (!factory)
                absent.append(QString::fromLatin1(name));
            else
                gst_object_unref(factory);
        }
        if (!absent.isEmpty())
            missing = QStringLiteral("Missing media elements: ") + absent.join(QStringLiteral(", "));
    });
    return missing;
}

void warmUpMediaStack(AudioEndpoints audio)
{
    static std::once_flag once;
    std::call_once(once, [audio] {
        QThreadPool::globalInstance()->start([audio] {
            QElapsedTimer timer;
            timer.start();
            if (!ensureMediaStack().isEmpty())
                return;
            // A dial meanwhile waits at most for the one plug-in being loaded, and for the certificate
            // only when its offer needs it.
            std::thread certificate([] {
                QElapsedTimer made;
                made.start();
                make(kCertificateElement);
                qCDebug(lcMediaStack) << "DTLS certificate made in" << made.elapsed() << "ms";
            });
            // In the order a dial uses them: the pipeline with its sound source, then the transport.
            for (const char *name : kRequiredElements)
                make(name);
            if (audio == AudioEndpoints::System) {
                make("autoaudiosrc");
                make("autoaudiosink");
            } else {
                make("audiotestsrc");
            }
            for (const char *name : kTransportElements)
                make(name);
            keepSrtpCryptoLoaded();
            certificate.join();
            startClockThread();
            qCDebug(lcMediaStack) << "media stack warmed up in" << timer.elapsed() << "ms";
        });
    });
}

} // namespace vq::media::engine
