#include "features/chat/voice/voice_audio.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <gst/gst.h>

#include <algorithm>
#include <coroutine>
#include <mutex>

namespace vq {

using std::chrono::milliseconds;

namespace {

// How long a pipeline may take to start, to preroll or to write its file's end.
constexpr milliseconds settleTime{10000};
constexpr milliseconds positionInterval{200};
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

GstElement *parse(const QString &description)
{
    GError *error = nullptr;
    GstElement *element = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (element)
            gst_object_unref(element);
        throw VoiceAudioError("The audio pipeline could not be built: " + message.toStdString());
    }
    return element;
}

} // namespace

double voiceLevelOf(double peakDb) { return std::clamp((peakDb + 50.0) / 50.0, 0.0, 1.0); }

// One GStreamer pipeline: its bus messages come to the UI thread as signals. It stops its streaming
// threads before it goes, so nothing is posted to it afterwards.
class VoicePipeline : public QObject {
    Q_OBJECT
public:
    explicit VoicePipeline(GstElement *pipeline)
        : m_pipeline(pipeline)
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, &VoicePipeline::onMessage, this, nullptr);
        gst_object_unref(bus);
    }

    ~VoicePipeline() override
    {
        // Wakes every wait before the pipeline goes; the waits' frames end through their guards.
        m_gone = true;
        wake();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }

    GstElement *element() const { return m_pipeline; }
    bool ended() const { return m_ended; }

    // Moves the pipeline to the state and waits until it is there. Throws VoiceAudioError on an error
    // of the pipeline, or when it does not get there in time.
    Task<> reach(GstState state)
    {
        m_error.clear();
        m_ended = false;
        if (gst_element_set_state(m_pipeline, state) == GST_STATE_CHANGE_FAILURE)
            throw VoiceAudioError("The audio device did not start: " + failure().toStdString());
        co_await settle([this, state] { return current() == state; });
    }

    // Sends the end of the stream and waits until the sinks saw it (the file is complete).
    Task<> finish()
    {
        gst_element_send_event(m_pipeline, gst_event_new_eos());
        co_await settle([this] { return m_ended; });
    }

    // Stops at once; what was written stays as it is.
    void halt() { gst_element_set_state(m_pipeline, GST_STATE_NULL); }

    GstState current() const
    {
        GstState state = GST_STATE_NULL;
        gst_element_get_state(m_pipeline, &state, nullptr, 0);
        return state;
    }

Q_SIGNALS:
    void level(double peakDb);
    void endOfStream();

private:
    // Resumed by the next event of the pipeline.
    struct NextEvent {
        VoicePipeline *pipeline;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { pipeline->m_waiting = waiting; }
        void await_resume() const noexcept { }
    };

    void wake()
    {
        if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    template <typename Done> Task<> settle(Done done)
    {
        bool late = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, this, [this, &late] {
            late = true;
            wake();
        });
        deadline.start(settleTime);
        while (!done()) {
            if (m_gone)
                throw VoiceAudioError("The audio pipeline was stopped.");
            if (!m_error.isEmpty())
                throw VoiceAudioError(m_error.toStdString());
            if (late)
                throw VoiceAudioError("The audio device did not answer in time.");
            co_await NextEvent{this};
        }
    }

    QString failure() const { return m_error.isEmpty() ? QStringLiteral("unknown error") : m_error; }

    // On any thread: hands what matters to the UI thread.
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<VoicePipeline *>(data);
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
                    self->wake();
                },
                Qt::QueuedConnection);
            break;
        }
        case GST_MESSAGE_EOS:
            QMetaObject::invokeMethod(
                self,
                [self] {
                    self->m_ended = true;
                    Q_EMIT self->endOfStream();
                    self->wake();
                },
                Qt::QueuedConnection);
            break;
        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->m_pipeline))
                QMetaObject::invokeMethod(
                    self, [self] { self->wake(); }, Qt::QueuedConnection);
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
                self, [self, peak] { Q_EMIT self->level(peak); }, Qt::QueuedConnection);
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
    bool m_gone = false;
    std::coroutine_handle<> m_waiting;
};

// --- player ---

SystemVoicePlayer::SystemVoicePlayer(SystemVoiceAudioOptions options)
    : m_options(std::move(options))
{
    VQ_ASSERT_UI_THREAD();
    m_positions.setInterval(positionInterval);
    QObject::connect(&m_positions, &QTimer::timeout, this, &SystemVoicePlayer::polled);
}

SystemVoicePlayer::~SystemVoicePlayer() { m_tasks.end(); }

QString SystemVoicePlayer::echoProbe()
{
    if (m_playing)
        return QString::fromLatin1(playerProbeName);
    if (!m_silentProbe) {
        ensureGstreamer();
        // Silence at the rate of the recording, paced like a real output.
        m_silentProbe = std::make_unique<VoicePipeline>(parse(
            QStringLiteral("audiotestsrc wave=silence is-live=true ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                           "! webrtcechoprobe name=%1 ! fakesink sync=true")
                .arg(QString::fromLatin1(silentProbeName))));
        gst_element_set_state(m_silentProbe->element(), GST_STATE_PLAYING);
    }
    return QString::fromLatin1(silentProbeName);
}

Task<> SystemVoicePlayer::play(QString path, milliseconds position)
{
    ensureGstreamer();
    if (!QFileInfo(path).isFile())
        throw VoiceAudioError("No audio file at " + path.toStdString());
    if (!m_pipeline) {
        GstElement *playbin = gst_element_factory_make("playbin", "voice-player");
        if (!playbin)
            throw VoiceAudioError("The audio player is not installed.");
        const QString sink = m_options.sink.isEmpty() ? platformSink() : m_options.sink;
        GError *error = nullptr;
        GstElement *output =
            gst_parse_bin_from_description(QStringLiteral("audioconvert ! audioresample ! webrtcechoprobe name=%1 ! %2")
                                               .arg(QString::fromLatin1(playerProbeName), sink)
                                               .toUtf8()
                                               .constData(),
                                           TRUE, &error);
        if (error) {
            g_error_free(error);
            if (output)
                gst_object_unref(output);
            gst_object_unref(playbin);
            throw VoiceAudioError("The audio output could not be built.");
        }
        g_object_set(playbin, "audio-sink", output, nullptr);
        // Voice messages have no picture.
        GstElement *novideo = gst_element_factory_make("fakesink", nullptr);
        g_object_set(playbin, "video-sink", novideo, nullptr);
        m_pipeline = std::make_unique<VoicePipeline>(playbin);
        QObject::connect(m_pipeline.get(), &VoicePipeline::endOfStream, this, &SystemVoicePlayer::finished);
    }
    m_pipeline->halt();
    m_playing = false;
    g_object_set(m_pipeline->element(), "uri", QUrl::fromLocalFile(path).toEncoded().constData(), nullptr);
    co_await m_tasks(m_pipeline->reach(GST_STATE_PAUSED));
    if (position > milliseconds::zero())
        gst_element_seek_simple(m_pipeline->element(), GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                std::chrono::nanoseconds(position).count());
    co_await m_tasks(m_pipeline->reach(GST_STATE_PLAYING));
    m_playing = true;
    m_positions.start();
    Q_EMIT phaseChanged(VoicePlayerPhase::playing);
}

Task<> SystemVoicePlayer::pause()
{
    if (!m_pipeline)
        co_return;
    co_await m_tasks(m_pipeline->reach(GST_STATE_PAUSED));
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::paused);
}

Task<> SystemVoicePlayer::resume()
{
    if (!m_pipeline)
        co_return;
    co_await m_tasks(m_pipeline->reach(GST_STATE_PLAYING));
    m_positions.start();
    Q_EMIT phaseChanged(VoicePlayerPhase::playing);
}

Task<> SystemVoicePlayer::stop()
{
    if (!m_pipeline)
        co_return;
    m_pipeline->halt();
    m_playing = false;
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::stopped);
}

Task<> SystemVoicePlayer::seek(milliseconds position)
{
    if (!m_pipeline)
        co_return;
    gst_element_seek_simple(m_pipeline->element(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            std::chrono::nanoseconds(position).count());
    Q_EMIT positionChanged(position);
}

void SystemVoicePlayer::finished()
{
    m_pipeline->halt();
    m_playing = false;
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::completed);
}

void SystemVoicePlayer::polled()
{
    gint64 at = 0;
    if (m_pipeline && gst_element_query_position(m_pipeline->element(), GST_FORMAT_TIME, &at))
        Q_EMIT positionChanged(std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(at)));
}

// --- recorder ---

SystemVoiceRecorder::SystemVoiceRecorder(SystemVoiceAudioOptions options, std::function<QString()> echoProbe)
    : m_options(std::move(options))
    , m_echoProbe(std::move(echoProbe))
{
    VQ_ASSERT_UI_THREAD();
}

SystemVoiceRecorder::~SystemVoiceRecorder() { m_tasks.end(); }

QString SystemVoiceRecorder::newPath()
{
    const QString folder = m_options.folder.isEmpty() ? QDir::tempPath() : m_options.folder;
    return folder + QStringLiteral("/voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".m4a");
}

Task<> SystemVoiceRecorder::start(QString path)
{
    ensureGstreamer();
    m_pipeline.reset();
    const QString source = m_options.source.isEmpty() ? platformSource() : m_options.source;
    const QString probe = m_echoProbe();
    QString location = path;
    location.replace(u'\\', u'/').replace(u'"', QString());
    // Echo cancellation and noise suppression at 48 kHz; the level after them, every 100 ms; AAC-LC
    // at 64 kbit/s, 44.1 kHz mono in an MPEG-4 file.
    const QString description =
        QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                       "! webrtcdsp probe=%2 echo-cancel=true noise-suppression=true gain-control=false "
                       "! level interval=100000000 post-messages=true "
                       "! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=1 "
                       "! voaacenc bitrate=64000 ! audio/mpeg,mpegversion=4 ! mp4mux ! filesink name=file")
            .arg(source, probe);
    auto pipeline = std::make_unique<VoicePipeline>(parse(description));
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline->element()), "file");
    g_object_set(file, "location", QFile::encodeName(location).constData(), nullptr);
    gst_object_unref(file);
    QObject::connect(pipeline.get(), &VoicePipeline::level, this,
                     [this](double peakDb) { Q_EMIT level(voiceLevelOf(peakDb)); });
    m_path = path;
    m_pipeline = std::move(pipeline);
    try {
        co_await m_tasks(m_pipeline->reach(GST_STATE_PLAYING));
    } catch (const VoiceAudioError &) {
        m_pipeline.reset();
        throw;
    }
}

Task<std::optional<QString>> SystemVoiceRecorder::stop()
{
    if (!m_pipeline)
        co_return std::nullopt;
    QObject::disconnect(m_pipeline.get(), &VoicePipeline::level, this, nullptr);
    std::exception_ptr failed;
    try {
        co_await m_tasks(m_pipeline->finish());
    } catch (const VoiceAudioError &) {
        failed = std::current_exception();
    }
    m_pipeline.reset();
    if (failed)
        std::rethrow_exception(failed);
    // A copy: the recorder keeps its path for cancel() and deleteFile().
    co_return std::optional<QString>(m_path);
}

Task<> SystemVoiceRecorder::cancel()
{
    if (!m_pipeline)
        co_return;
    m_pipeline.reset();
    QFile::remove(m_path);
}

Task<> SystemVoiceRecorder::deleteFile(QString path)
{
    QFile::remove(path);
    co_return;
}

qint64 SystemVoiceRecorder::lengthOf(const QString &path) const
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

void removeLeftoverVoiceRecordings(const QString &folder)
{
    const QDir dir(folder.isEmpty() ? QDir::tempPath() : folder);
    for (const QString &name : dir.entryList({QStringLiteral("voice-*.m4a")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

const Provider<VoicePlayer> voicePlayerProvider{
    "voicePlayerProvider", [](Scope &) { return std::make_shared<SystemVoicePlayer>(); }, Lifetime::Keep};

const Provider<VoiceRecorder> voiceRecorderProvider{
    "voiceRecorderProvider",
    [](Scope &scope) {
        auto *player = dynamic_cast<SystemVoicePlayer *>(&scope.read(voicePlayerProvider));
        std::function<QString()> probe = [player] { return player->echoProbe(); };
        if (!player) {
            // A player of the tests' own: a silent probe of the recorder's own.
            auto own = std::make_shared<SystemVoicePlayer>();
            probe = [own] { return own->echoProbe(); };
        }
        return std::make_shared<SystemVoiceRecorder>(SystemVoiceAudioOptions{}, std::move(probe));
    },
    Lifetime::Keep};

} // namespace vq

#include "voice_audio.moc"
