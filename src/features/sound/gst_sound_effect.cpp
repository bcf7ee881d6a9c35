// The short sounds of the Windows edition (the ringtone, the test sound) through GStreamer's WASAPI sink,
// the media framework the calls already play through, on the output the sound settings chose. Qt
// Multimedia's Windows backend played nothing that anyone could hear under Wine (no stream ever reached
// the sound server, while the call's WASAPI stream did), so nothing could show that the shipped edition
// rings; this way the ring takes the path the call's sound takes. The file is a 16-bit PCM WAV (the ring
// file the desktop writes); its samples are read once and fed to the pipeline as often as it loops.
#include "features/sound/sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace vq {

namespace {

// The samples and their layout, read from a PCM WAV file; none when the file is not one.
struct Pcm {
    QByteArray samples;
    int channels = 0;
    int rate = 0;
};

std::optional<Pcm> readWav(const QString &path)
{
    QFile file(path);
    // The ring file is 96 KB; a file far larger is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    int bits = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(bytes.size() - body))
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char *fmt = bytes.constData() + body;
            if (qFromLittleEndian<quint16>(fmt) != 1)
                return std::nullopt;
            pcm.channels = qFromLittleEndian<quint16>(fmt + 2);
            pcm.rate = int(qFromLittleEndian<quint32>(fmt + 4));
            bits = qFromLittleEndian<quint16>(fmt + 14);
        } else if (id == "data") {
            pcm.samples = bytes.mid(body, qsizetype(size));
        }
        at = body + qsizetype(size) + (size & 1);
    }
    if (bits != 16 || pcm.channels < 1 || pcm.channels > 8 || pcm.rate < 8000 || pcm.rate > 192000
        || pcm.samples.isEmpty())
        return std::nullopt;
    return pcm;
}

// What the pipeline's streaming threads share with the effect: the samples and how many times they are
// still to be fed (SoundEffect::forever: without end).
struct Feed {
    QByteArray samples;
    // Bytes per second, for the buffers' times; the next buffer's time (streaming thread only).
    quint64 bytesPerSecond = 0;
    GstClockTime next = 0;
    std::atomic<int> remaining{0};
};

class GstSoundEffect final : public SoundEffect {
public:
    explicit GstSoundEffect(SoundEffectEvents events)
        : m_events(std::move(events))
    {
        static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
        m_available = initialised;
    }
    ~GstSoundEffect() override
    {
        m_events = {};
        release();
    }

    void setFile(const QString &path) override
    {
        if (path == m_file && m_load != SoundEffectStatus::Load::none)
            return;
        stop();
        m_file = path;
        const std::optional<Pcm> pcm = m_available ? readWav(path) : std::nullopt;
        m_load = pcm ? SoundEffectStatus::Load::ready : SoundEffectStatus::Load::error;
        m_pcm = pcm.value_or(Pcm{});
        changed();
    }
    void setLoops(int loops) override { m_loops = loops; }
    void setVolume(float volume) override
    {
        m_volume = volume;
        if (m_pipeline) {
            if (GstElement *level = gst_bin_get_by_name(GST_BIN(m_pipeline), "level")) {
                g_object_set(level, "volume", double(volume), nullptr);
                gst_object_unref(level);
            }
        }
    }
    void setOutput(const QByteArray &id) override
    {
        // The sound settings name a WASAPI output as the media engine lists it: "wasapisink:<endpoint id>".
        static const QByteArray prefix = QByteArrayLiteral("wasapisink:");
        m_device = id.startsWith(prefix) ? id.mid(prefix.size()) : QByteArray();
    }

    void play() override
    {
        release();
        if (m_load != SoundEffectStatus::Load::ready)
            return;
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(
            "appsrc name=source format=time ! audioconvert ! audioresample ! volume name=level ! wasapisink name=sink",
            &error);
        if (error) {
            qWarning("The sound could not be played: %s", error->message);
            g_error_free(error);
            if (pipeline)
                gst_object_unref(pipeline);
            return;
        }
        m_pipeline = pipeline;
        const quint64 generation = ++m_generation;
        m_feed = std::make_shared<Feed>();
        m_feed->samples = m_pcm.samples;
        m_feed->bytesPerSecond = quint64(m_pcm.rate) * quint64(m_pcm.channels) * 2;
        m_feed->remaining = m_loops == forever ? forever : std::max(1, m_loops);

        GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        GstCaps *caps =
            gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
                                "channels", G_TYPE_INT, m_pcm.channels, "rate", G_TYPE_INT, m_pcm.rate, nullptr);
        g_object_set(source, "caps", caps, nullptr);
        gst_caps_unref(caps);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = &GstSoundEffect::needData;
        gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, new std::shared_ptr<Feed>(m_feed),
                                  [](gpointer feed) { delete static_cast<std::shared_ptr<Feed> *>(feed); });
        gst_object_unref(source);
        if (!m_device.isEmpty()) {
            GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
            g_object_set(sink, "device", m_device.constData(), nullptr);
            gst_object_unref(sink);
        }
        setVolume(m_volume);

        // The end and errors come on the pipeline's threads; the effect hears of them on its own.
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        auto *watch = new BusWatch{QPointer<QObject>(&m_context), this, generation};
        gst_bus_set_sync_handler(bus, &GstSoundEffect::onBusMessage, watch,
                                 [](gpointer watch) { delete static_cast<BusWatch *>(watch); });
        gst_object_unref(bus);

        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            qWarning("The sound could not be played: its output did not start");
            release();
            return;
        }
        m_playing = true;
        changed();
    }

    void stop() override
    {
        const bool was = m_playing;
        release();
        if (was)
            changed();
    }

    SoundEffectStatus status() const override
    {
        SoundEffectStatus out;
        out.file = m_file;
        out.load = m_load;
        out.playing = m_playing;
        out.loops = m_loops;
        out.loopsRemaining = m_feed && m_playing ? std::max(0, m_feed->remaining.load()) : 0;
        out.volume = m_volume;
        return out;
    }

private:
    struct BusWatch {
        QPointer<QObject> context;
        GstSoundEffect *effect;
        quint64 generation;
    };

    static void needData(GstAppSrc *source, guint, gpointer data)
    {
        const std::shared_ptr<Feed> &feed = *static_cast<std::shared_ptr<Feed> *>(data);
        int remaining = feed->remaining.load();
        if (remaining == 0) {
            gst_app_src_end_of_stream(source);
            return;
        }
        if (remaining != forever)
            feed->remaining.store(remaining - 1);
        const gsize size = gsize(feed->samples.size());
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_fill(buffer, 0, feed->samples.constData(), size);
        const GstClockTime duration = gst_util_uint64_scale(size, GST_SECOND, feed->bytesPerSecond);
        GST_BUFFER_PTS(buffer) = feed->next;
        GST_BUFFER_DURATION(buffer) = duration;
        feed->next += duration;
        gst_app_src_push_buffer(source, buffer);
    }

    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const auto *watch = static_cast<BusWatch *>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
            if (type == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                qWarning("The sound stopped: %s", error ? error->message : "an error of its output");
                if (error)
                    g_error_free(error);
            }
            QPointer<QObject> context = watch->context;
            GstSoundEffect *effect = watch->effect;
            const quint64 generation = watch->generation;
            if (context) {
                QMetaObject::invokeMethod(
                    context.data(),
                    [effect, generation] {
                        if (effect->m_generation == generation)
                            effect->stop();
                    },
                    Qt::QueuedConnection);
            }
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void release()
    {
        if (GstElement *pipeline = std::exchange(m_pipeline, nullptr)) {
            ++m_generation;
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        m_playing = false;
    }

    void changed()
    {
        if (m_events.onChanged)
            m_events.onChanged();
    }

    SoundEffectEvents m_events;
    // Lives on the UI thread: what the pipeline's threads post to.
    QObject m_context;
    bool m_available = false;
    QString m_file;
    SoundEffectStatus::Load m_load = SoundEffectStatus::Load::none;
    Pcm m_pcm;
    int m_loops = 1;
    float m_volume = 1;
    QByteArray m_device;
    GstElement *m_pipeline = nullptr;
    std::shared_ptr<Feed> m_feed;
    quint64 m_generation = 0;
    bool m_playing = false;
};

} // namespace

} // namespace vq

vq::SoundEffect *vqOpenSoundEffect(vq::SoundEffectEvents events) { return new vq::GstSoundEffect(std::move(events)); }
