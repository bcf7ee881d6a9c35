// The voice pipelines module (voice_pipelines.h) over GStreamer: a playbin into the speaker through an
// echo probe, and the microphone through echo cancellation, noise suppression and a level meter into an
// AAC file. Loaded with the first recording or playback.
#include "features/chat/voice/pipelines/voice_pipelines.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vq {

namespace {

using std::chrono::milliseconds;

// How long a pipeline may take to start, to preroll or to write its file's end.
constexpr milliseconds settleTime{10000};
const char *const silentProbeName = "vq-voice-probe-idle";
const char *const playerProbeName = "vq-voice-probe-player";

void ensureGstreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

QString platformSource()
{
#ifdef Q_OS_WIN
    return QStringLiteral("wasapisrc low-latency=true");
#else
    return QStringLiteral("pulsesrc");
#endif
}

QString platformSink()
{
#ifdef Q_OS_WIN
    return QStringLiteral("wasapisink");
#else
    return QStringLiteral("pulsesink");
#endif
}

// The pipeline the description makes, or none with what went wrong.
GstElement *parse(const QString &description, QString &failure)
{
    GError *error = nullptr;
    GstElement *element = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        failure = QStringLiteral("The audio pipeline could not be built: ") + QString::fromUtf8(error->message);
        g_error_free(error);
        if (element)
            gst_object_unref(element);
        return nullptr;
    }
    return element;
}

// One GStreamer pipeline: its bus messages come to the UI thread, where they settle what is waited for.
// It stops its streaming threads before it goes, so nothing is posted to it afterwards.
class Pipeline final : public QObject {
public:
    explicit Pipeline(GstElement *pipeline)
        : m_pipeline(pipeline)
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, &Pipeline::onMessage, this, nullptr);
        gst_object_unref(bus);
    }

    ~Pipeline() override
    {
        m_onLevel = {};
        m_onEnd = {};
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        // What still waits is answered last: its answer may reach back into the pipeline's owner.
        std::list<std::shared_ptr<Wait>> waits = std::exchange(m_waits, {});
        for (const std::shared_ptr<Wait> &wait : waits)
            wait->answer(QStringLiteral("The audio pipeline was stopped."));
    }

    GstElement *element() const { return m_pipeline; }
    void onLevel(std::function<void(double)> report) { m_onLevel = std::move(report); }
    void onEnd(std::function<void()> report) { m_onEnd = std::move(report); }

    // Moves the pipeline to the state: done once it is there, or with the pipeline's error, or when it
    // does not get there in time.
    void reach(GstState state, VoiceDone done)
    {
        m_error.clear();
        m_ended = false;
        if (gst_element_set_state(m_pipeline, state) == GST_STATE_CHANGE_FAILURE) {
            done(QStringLiteral("The audio device did not start: ") + failure());
            return;
        }
        wait([this, state] { return current() == state; }, std::move(done));
    }

    // Sends the end of the stream: done once the sinks saw it (the file is complete).
    void finish(VoiceDone done)
    {
        gst_element_send_event(m_pipeline, gst_event_new_eos());
        wait([this] { return m_ended; }, std::move(done));
    }

    // Stops at once; what was written stays as it is.
    void halt() { gst_element_set_state(m_pipeline, GST_STATE_NULL); }

    // Answers what waits with the reason, on the next turn (the asker may be about to ask again).
    void abandon(const QString &why)
    {
        for (const std::shared_ptr<Wait> &wait : std::exchange(m_waits, {}))
            QTimer::singleShot(0, [answer = std::move(wait->answer), why] { answer(why); });
    }

    GstState current() const
    {
        GstState state = GST_STATE_NULL;
        gst_element_get_state(m_pipeline, &state, nullptr, 0);
        return state;
    }

private:
    struct Wait {
        std::function<bool()> reached;
        VoiceDone answer;
        bool late = false;
    };

    void wait(std::function<bool()> reached, VoiceDone done)
    {
        if (reached()) {
            done({});
            return;
        }
        auto wait = std::make_shared<Wait>(Wait{std::move(reached), std::move(done)});
        m_waits.push_back(wait);
        QTimer::singleShot(settleTime, this, [this, late = std::weak_ptr<Wait>(wait)] {
            if (const std::shared_ptr<Wait> wait = late.lock()) {
                wait->late = true;
                settle();
            }
        });
    }

    // Answers the first wait that is settled. Its answer may end the pipeline, so that is the last thing
    // done here; any other settled wait is answered on the next turn.
    void settle()
    {
        for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
            const Wait &wait = **it;
            std::optional<QString> outcome;
            if (wait.reached())
                outcome = QString();
            else if (!m_error.isEmpty())
                outcome = m_error;
            else if (wait.late)
                outcome = QStringLiteral("The audio device did not answer in time.");
            if (!outcome)
                continue;
            VoiceDone answer = std::move((*it)->answer);
            m_waits.erase(it);
            if (!m_waits.empty())
                QMetaObject::invokeMethod(
                    this, [this] { settle(); }, Qt::QueuedConnection);
            answer(*outcome);
            return;
        }
    }

    QString failure() const { return m_error.isEmpty() ? QStringLiteral("unknown error") : m_error; }

    // On any thread: hands what matters to the UI thread.
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Pipeline *>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "audio error");
            if (error)
                g_error_free(error);
            QMetaObject::invokeMethod(
                self,
                [self, text] {
                    self->m_error = text;
                    self->settle();
                },
                Qt::QueuedConnection);
            break;
        }
        case GST_MESSAGE_EOS:
            QMetaObject::invokeMethod(
                self,
                [self] {
                    self->m_ended = true;
                    // The owner hears of the end after what waited for it: the end may halt the pipeline.
                    self->settle();
                },
                Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self->m_onEnd)
                        self->m_onEnd();
                },
                Qt::QueuedConnection);
            break;
        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->m_pipeline))
                QMetaObject::invokeMethod(
                    self, [self] { self->settle(); }, Qt::QueuedConnection);
            break;
        case GST_MESSAGE_ELEMENT: {
            const GstStructure *s = gst_message_get_structure(message);
            if (!s || !gst_structure_has_name(s, "level"))
                break;
            // One peak per channel (a GValueArray, as the level element writes it), in dBFS.
            const GValue *peaks = gst_structure_get_value(s, "peak");
            static const GType arrayType = g_type_from_name("GValueArray");
            if (!peaks || G_VALUE_TYPE(peaks) != arrayType)
                break;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            auto *array = static_cast<GValueArray *>(g_value_get_boxed(peaks));
            if (!array || array->n_values == 0)
                break;
            double peak = g_value_get_double(g_value_array_get_nth(array, 0));
            for (guint i = 1; i < array->n_values; ++i)
                peak = std::max(peak, g_value_get_double(g_value_array_get_nth(array, i)));
            G_GNUC_END_IGNORE_DEPRECATIONS
            QMetaObject::invokeMethod(
                self,
                [self, peak] {
                    if (self->m_onLevel)
                        self->m_onLevel(peak);
                },
                Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    GstElement *m_pipeline;
    QString m_error;
    bool m_ended = false;
    std::list<std::shared_ptr<Wait>> m_waits;
    std::function<void(double)> m_onLevel;
    std::function<void()> m_onEnd;
};

class GstVoiceOutput final : public VoiceOutput {
public:
    GstVoiceOutput(QString sink, VoiceOutputEvents events)
        : m_sink(sink.isEmpty() ? platformSink() : std::move(sink))
        , m_events(std::move(events))
    {
    }
    ~GstVoiceOutput() override
    {
        m_events = {};
        // The pipeline answers what still waits; then nothing of this output may be reached.
        *m_alive = false;
        m_pipeline.reset();
        m_silentProbe.reset();
    }

    void play(const QString &path, qint64 positionMs, VoiceDone done) override
    {
        ensureGstreamer();
        if (!QFileInfo(path).isFile()) {
            done(QStringLiteral("No audio file at ") + path);
            return;
        }
        if (!m_pipeline) {
            QString failure;
            if (!build(failure)) {
                done(failure);
                return;
            }
        }
        // A newer play supersedes what the output was asked before.
        m_pipeline->abandon(superseded());
        m_pipeline->halt();
        m_playing = false;
        g_object_set(m_pipeline->element(), "uri", QUrl::fromLocalFile(path).toEncoded().constData(), nullptr);
        // Each step goes on only while this output lives: a pipeline that goes answers "stopped".
        m_pipeline->reach(GST_STATE_PAUSED,
                          [this, alive = m_alive, positionMs, done = std::move(done)](const QString &error) {
                              if (!error.isEmpty() || !*alive) {
                                  done(error);
                                  return;
                              }
                              if (positionMs > 0)
                                  seek(positionMs);
                              m_pipeline->reach(GST_STATE_PLAYING, [this, alive, done](const QString &error) {
                                  if (error.isEmpty() && *alive)
                                      m_playing = true;
                                  done(error);
                              });
                          });
    }

    void pause(VoiceDone done) override
    {
        if (!m_pipeline) {
            done({});
            return;
        }
        m_pipeline->reach(GST_STATE_PAUSED, std::move(done));
    }

    void resume(VoiceDone done) override
    {
        if (!m_pipeline) {
            done({});
            return;
        }
        m_pipeline->reach(GST_STATE_PLAYING, std::move(done));
    }

    void stop() override
    {
        if (m_pipeline) {
            m_pipeline->abandon(superseded());
            m_pipeline->halt();
        }
        m_playing = false;
    }

    void seek(qint64 positionMs) override
    {
        if (!m_pipeline)
            return;
        gst_element_seek_simple(m_pipeline->element(), GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                std::chrono::nanoseconds(milliseconds(positionMs)).count());
    }

    qint64 position() const override
    {
        gint64 at = 0;
        if (!m_pipeline || !gst_element_query_position(m_pipeline->element(), GST_FORMAT_TIME, &at))
            return -1;
        return std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(at)).count();
    }

    QString echoProbe() override
    {
        if (m_playing)
            return QString::fromLatin1(playerProbeName);
        if (!m_silentProbe) {
            ensureGstreamer();
            // Silence at the rate of the recording, paced like a real output.
            QString failure;
            GstElement *probe =
                parse(QStringLiteral(
                          "audiotestsrc wave=silence is-live=true ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                          "! webrtcechoprobe name=%1 ! fakesink sync=true")
                          .arg(QString::fromLatin1(silentProbeName)),
                      failure);
            // Without one the recording fails to start and says so.
            if (!probe)
                return QString::fromLatin1(silentProbeName);
            m_silentProbe = std::make_unique<Pipeline>(probe);
            gst_element_set_state(m_silentProbe->element(), GST_STATE_PLAYING);
        }
        return QString::fromLatin1(silentProbeName);
    }

    bool built() const override { return m_pipeline != nullptr; }

private:
    static QString superseded() { return QStringLiteral("The playback was superseded."); }

    bool build(QString &failure)
    {
        GstElement *playbin = gst_element_factory_make("playbin", "voice-player");
        if (!playbin) {
            failure = QStringLiteral("The audio player is not installed.");
            return false;
        }
        GError *error = nullptr;
        GstElement *output =
            gst_parse_bin_from_description(QStringLiteral("audioconvert ! audioresample ! webrtcechoprobe name=%1 ! %2")
                                               .arg(QString::fromLatin1(playerProbeName), m_sink)
                                               .toUtf8()
                                               .constData(),
                                           TRUE, &error);
        if (error) {
            g_error_free(error);
            if (output)
                gst_object_unref(output);
            gst_object_unref(playbin);
            failure = QStringLiteral("The audio output could not be built.");
            return false;
        }
        g_object_set(playbin, "audio-sink", output, nullptr);
        // Voice messages have no picture.
        GstElement *novideo = gst_element_factory_make("fakesink", nullptr);
        g_object_set(playbin, "video-sink", novideo, nullptr);
        m_pipeline = std::make_unique<Pipeline>(playbin);
        m_pipeline->onEnd([this] {
            m_pipeline->halt();
            m_playing = false;
            if (m_events.onEnd)
                m_events.onEnd();
        });
        return true;
    }

    QString m_sink;
    VoiceOutputEvents m_events;
    std::unique_ptr<Pipeline> m_pipeline;
    std::unique_ptr<Pipeline> m_silentProbe;
    bool m_playing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class GstVoiceInput final : public VoiceInput {
public:
    GstVoiceInput(QString source, QString path, QString echoProbe, VoiceInputEvents events)
        : m_source(source.isEmpty() ? platformSource() : std::move(source))
        , m_path(std::move(path))
        , m_echoProbe(std::move(echoProbe))
        , m_events(std::move(events))
    {
    }
    ~GstVoiceInput() override
    {
        m_events = {};
        m_pipeline.reset();
    }

    void start(VoiceDone done) override
    {
        ensureGstreamer();
        QString location = m_path;
        location.replace(u'\\', u'/').replace(u'"', QString());
        // Echo cancellation and noise suppression at 48 kHz; the level after them, every 100 ms; AAC-LC
        // at 64 kbit/s, 44.1 kHz mono in an MPEG-4 file.
        const QString description =
            QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                           "! webrtcdsp probe=%2 echo-cancel=true noise-suppression=true gain-control=false "
                           "! level interval=100000000 post-messages=true "
                           "! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=1 "
                           "! voaacenc bitrate=64000 ! audio/mpeg,mpegversion=4 ! mp4mux ! filesink name=file")
                .arg(m_source, m_echoProbe);
        QString failure;
        GstElement *element = parse(description, failure);
        if (!element) {
            done(failure);
            return;
        }
        m_pipeline = std::make_unique<Pipeline>(element);
        GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline->element()), "file");
        g_object_set(file, "location", QFile::encodeName(location).constData(), nullptr);
        gst_object_unref(file);
        m_pipeline->onLevel([this](double peakDb) {
            if (m_events.onLevel)
                m_events.onLevel(peakDb);
        });
        m_pipeline->reach(GST_STATE_PLAYING, std::move(done));
    }

    void finish(VoiceDone done) override
    {
        m_events.onLevel = {};
        if (!m_pipeline) {
            done(QStringLiteral("Nothing was recorded."));
            return;
        }
        m_pipeline->finish(std::move(done));
    }

private:
    QString m_source;
    QString m_path;
    QString m_echoProbe;
    VoiceInputEvents m_events;
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace

} // namespace vq

vq::VoiceOutput *vqOpenVoiceOutput(QString sink, vq::VoiceOutputEvents events)
{
    return new vq::GstVoiceOutput(std::move(sink), std::move(events));
}

vq::VoiceInput *vqOpenVoiceInput(QString source, QString path, QString echoProbe, vq::VoiceInputEvents events)
{
    return new vq::GstVoiceInput(std::move(source), std::move(path), std::move(echoProbe), std::move(events));
}
