/*
 * Plays and records voice messages by turning the callback interfaces of the pipelines module into
 * coroutines. Each playback or recording request passes an Answer's callback to the pipeline,
 * awaits it through m_tasks, and throws a non-empty answer as VoiceAudioError. The player counts
 * its plays, so that a request overtaken by a newer play or a stop ends as canceled. The recorder
 * asks the player for an echo probe's name before opening its input, because the probe has to
 * exist while the recording starts.
 */
#include "features/chat/voice/voice_audio.h"

#include "core/answer.h"
#include "core/module_loader.h"
#include "core/ui_thread.h"
#include "features/chat/voice/pipelines/voice_pipelines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace vq {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds positionInterval{200};

// Outside Windows the entry is looked up by name and cast, so the compiler can't check it: the
// alias and the exported function must keep the same signature.
VoiceOutputOpen openOutput()
{
#ifdef Q_OS_WIN
    return &vqOpenVoiceOutput;
#else
    return reinterpret_cast<VoiceOutputOpen>(moduleEntry(QString::fromLatin1(voicePipelinesModule), voiceOutputEntry));
#endif
}

VoiceInputOpen openInput()
{
#ifdef Q_OS_WIN
    return &vqOpenVoiceInput;
#else
    return reinterpret_cast<VoiceInputOpen>(moduleEntry(QString::fromLatin1(voicePipelinesModule), voiceInputEntry));
#endif
}

} // namespace

// Maps -50..0 dBFS linearly onto 0..1 and clamps the rest: -25 gives 0.5, -60 gives -0.2 and so 0,
// +3 gives 1.06 and so 1.
double voiceLevelOf(double peakDb) { return std::clamp((peakDb + 50.0) / 50.0, 0.0, 1.0); }

// --- player ---

SystemVoicePlayer::SystemVoicePlayer(SystemVoiceAudioOptions options)
    : m_options(std::move(options))
{
    VQ_ASSERT_UI_THREAD();
    m_positions.setInterval(positionInterval);
    QObject::connect(&m_positions, &QTimer::timeout, this, &SystemVoicePlayer::polled);
}

SystemVoicePlayer::~SystemVoicePlayer()
{
    // What still waits on the output is answered as it goes: the frames end through the guard.
    m_tasks.end();
    m_output.reset();
}

// Opens the output on first use. If the module fails to load, m_output stays empty and the next
// call tries again.
VoiceOutput &SystemVoicePlayer::output()
{
    if (!m_output) {
        VoiceOutputEvents events;
        events.onEnd = [this] { finished(); };
        try {
            m_output.reset(openOutput()(m_options.sink, std::move(events)));
        } catch (const ModuleError &error) {
            throw VoiceAudioError(error.what());
        }
    }
    return *m_output;
}

// An output opened just for its echo probe has no player pipeline yet, so it doesn't count as
// created and pause, resume, stop and seek do nothing.
bool SystemVoicePlayer::created() const { return m_output && m_output->built(); }

QString SystemVoicePlayer::echoProbe() { return output().echoProbe(); }

Task<> SystemVoicePlayer::play(QString path, milliseconds position)
{
    VoiceOutput &out = output();
    // Counted before the output is asked, as that abandons the earlier play. If that one holds 1
    // and this one makes it 2, the earlier frame wakes to 1 != 2 and ends as canceled.
    const quint64 play = ++m_plays;
    Answer<QString> playing;
    out.play(path, position.count(), playing.callback());
    const QString error = co_await m_tasks(playing.wait());
    // Checked before the error: a superseded play is answered with an error text, which must not
    // surface as an audio failure.
    if (play != m_plays)
        throw TaskCanceled{};
    if (!error.isEmpty())
        throw VoiceAudioError(error.toStdString());
    m_positions.start();
    Q_EMIT phaseChanged(VoicePlayerPhase::playing);
}

Task<> SystemVoicePlayer::pause()
{
    if (!created())
        co_return;
    // Read without counting up: pausing supersedes nothing, but a play or stop made during the
    // wait cancels it.
    const quint64 play = m_plays;
    Answer<QString> paused;
    m_output->pause(paused.callback());
    const QString error = co_await m_tasks(paused.wait());
    if (play != m_plays)
        throw TaskCanceled{};
    if (!error.isEmpty())
        throw VoiceAudioError(error.toStdString());
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::paused);
}

Task<> SystemVoicePlayer::resume()
{
    if (!created())
        co_return;
    const quint64 play = m_plays;
    Answer<QString> resumed;
    m_output->resume(resumed.callback());
    const QString error = co_await m_tasks(resumed.wait());
    if (play != m_plays)
        throw TaskCanceled{};
    if (!error.isEmpty())
        throw VoiceAudioError(error.toStdString());
    m_positions.start();
    Q_EMIT phaseChanged(VoicePlayerPhase::playing);
}

Task<> SystemVoicePlayer::stop()
{
    if (!created())
        co_return;
    // Makes any play, pause or resume still waiting end as canceled when its answer arrives.
    ++m_plays;
    m_output->stop();
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::stopped);
}

Task<> SystemVoicePlayer::seek(milliseconds position)
{
    if (!created())
        co_return;
    m_output->seek(position.count());
    // Reported at once, since no poll would report it while playback is paused.
    Q_EMIT positionChanged(position);
}

void SystemVoicePlayer::finished()
{
    m_positions.stop();
    Q_EMIT phaseChanged(VoicePlayerPhase::completed);
}

void SystemVoicePlayer::polled()
{
    const qint64 at = m_output ? m_output->position() : -1;
    // A negative position means unknown; it is dropped and the last reported one stands.
    if (at >= 0)
        Q_EMIT positionChanged(milliseconds(at));
}

// --- recorder ---

SystemVoiceRecorder::SystemVoiceRecorder(SystemVoiceAudioOptions options, std::function<QString()> echoProbe)
    : m_options(std::move(options))
    , m_echoProbe(std::move(echoProbe))
{
    VQ_ASSERT_UI_THREAD();
}

SystemVoiceRecorder::~SystemVoiceRecorder()
{
    m_tasks.end();
    m_input.reset();
}

QString SystemVoiceRecorder::newPath()
{
    const QString folder = m_options.folder.isEmpty() ? QDir::tempPath() : m_options.folder;
    // The prefix and suffix must match the pattern in removeLeftoverVoiceRecordings().
    return folder + QStringLiteral("/voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".m4a");
}

Task<> SystemVoiceRecorder::start(QString path)
{
    // A recording still starting ends here ("stopped").
    m_input.reset();
    VoiceInputOpen open = nullptr;
    try {
        open = openInput();
    } catch (const ModuleError &error) {
        throw VoiceAudioError(error.what());
    }
    // Asked anew for each recording, because the name depends on whether the player is playing at
    // that moment.
    const QString probe = m_echoProbe();
    VoiceInputEvents events;
    events.onLevel = [this](double peakDb) { Q_EMIT level(voiceLevelOf(peakDb)); };
    m_path = path;
    m_input.reset(open(m_options.source, path, probe, std::move(events)));
    VoiceInput *const input = m_input.get();
    Answer<QString> started;
    input->start(started.callback());
    const QString error = co_await m_tasks(started.wait());
    if (!error.isEmpty()) {
        // Another start() may have replaced the input during the wait; only this call's own input
        // is dropped.
        if (m_input.get() == input)
            m_input.reset();
        throw VoiceAudioError(error.toStdString());
    }
}

Task<std::optional<QString>> SystemVoiceRecorder::stop()
{
    if (!m_input)
        co_return std::nullopt;
    VoiceInput *const input = m_input.get();
    Answer<QString> finished;
    input->finish(finished.callback());
    const QString error = co_await m_tasks(finished.wait());
    // Kept until the answer, because dropping the input halts the pipeline before the file's end
    // is written.
    if (m_input.get() == input)
        m_input.reset();
    if (!error.isEmpty())
        throw VoiceAudioError(error.toStdString());
    // A copy: the recorder keeps its path for cancel() and deleteFile().
    co_return std::optional<QString>(m_path);
}

Task<> SystemVoiceRecorder::cancel()
{
    if (!m_input)
        co_return;
    // The input goes first, so that the pipeline has stopped writing when the file is removed.
    // After a completed stop() there is no input, and the finished file stays.
    m_input.reset();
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
    // -1 tells a missing file from an empty one, which gives 0.
    return info.isFile() ? info.size() : -1;
}

// The pattern also matches a recording in use, so this belongs before the first start().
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
        // Uses the shared player, so that echo cancellation listens to the output that really
        // plays. The cast gives null for another implementation, and the probe is then replaced
        // below before anything calls it.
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
