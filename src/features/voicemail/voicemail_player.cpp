/*
 * Plays one voicemail recording at a time and turns WAV bytes into waveform bars. The controller
 * fetches the bytes through VoicemailController, hands them to the VoicemailPlayer port and
 * publishes each change as a whole new state; the port's signals flow back into that same state.
 * SystemVoicemailPlayer implements the port on top of a RecordingPlayer. The current message id
 * and m_bytes hold it together: a start compares the id again after each wait, and position
 * reports count while bytes are held.
 */
#include "features/voicemail/voicemail_player.h"

#include "core/answer.h"
#include "core/detached_task.h"
#include "core/module_loader.h"
#include "core/ui_thread.h"
#include "features/sound/sound.h"
#include "features/voicemail/voicemail_controller.h"

#include <QtEndian>

namespace vq {

namespace {

// Neither reader checks bounds: the caller must make sure that all the bytes read lie inside the
// array.
quint32 u32(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 u16(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

RecordingPlayerOpen openRecordingPlayer()
{
#ifdef Q_OS_WIN
    return &vqOpenRecordingPlayer;
#else
    return reinterpret_cast<RecordingPlayerOpen>(moduleEntry(QString::fromLatin1(soundModule), recordingPlayerEntry));
#endif
}

} // namespace

QList<double> voicemailWaveform(const QByteArray &bytes)
{
    constexpr int bars = 48;
    const qsizetype length = bytes.size();
    if (length < 44 || !bytes.startsWith("RIFF"))
        return {};
    std::optional<quint16> bitsPerSample;
    std::optional<std::pair<qsizetype, qsizetype>> data; // body start, declared size
    // Walks the RIFF chunks after the 12-byte file header. Each chunk has a 4-byte id and a 4-byte
    // size before its body, so eight bytes must remain for another step.
    for (qsizetype offset = 12; offset + 8 <= length;) {
        const QByteArray id = bytes.mid(offset, 4);
        const quint32 size = u32(bytes, offset + 4);
        // The sample size sits 14 bytes into the "fmt " body, which is offset + 22 counted from
        // the chunk's start; its two bytes must fit before offset + 24.
        if (id == "fmt " && offset + 24 <= length) {
            bitsPerSample = u16(bytes, offset + 22);
        } else if (id == "data") {
            data = std::pair<qsizetype, qsizetype>(offset + 8, qsizetype(size));
            break;
        }
        // Chunks are padded to an even length and the padding is not part of the size: a chunk of
        // 5 bytes moves the offset by 8 + 5 + 1 = 14.
        offset += 8 + qsizetype(size) + (size % 2);
    }
    // An empty bitsPerSample also differs from 16, so a "data" chunk met before any "fmt " ends
    // here.
    if (!data || bitsPerSample != 16)
        return {};
    const qsizetype start = data->first;
    // The declared size may exceed what arrived; the bars then cover the bytes that are there.
    const qsizetype byteLength = std::min(data->second, length - start);
    if (byteLength / 2 < bars)
        return {};
    // Counts samples, not bytes: 160000 bytes give 1666 samples for each of the 48 bars, and the
    // last 32 samples are left out. Channels are not separated.
    const qsizetype perBar = byteLength / (2 * bars);
    QList<double> out(bars, 0.0);
    double loudest = 0;
    for (int bar = 0; bar < bars; ++bar) {
        int peak = 0;
        for (qsizetype i = 0; i < perBar; ++i) {
            const auto sample = qint16(u16(bytes, start + 2 * (bar * perBar + i)));
            // Widened to int first, because the absolute value of -32768 does not fit into 16
            // bits.
            peak = std::max(peak, std::abs(int(sample)));
        }
        out[bar] = peak / 32768.0;
        loudest = std::max(loudest, out[bar]);
    }
    // Pure silence stays at zero instead of being divided by zero.
    if (loudest > 0) {
        for (double &value : out)
            value /= loudest;
    }
    return out;
}

const Provider<VoicemailPlayer> voicemailPlayerProvider{
    "voicemailPlayerProvider",
    [](Scope &) -> std::shared_ptr<VoicemailPlayer> { return std::make_shared<SystemVoicemailPlayer>(); }};

// The controller keeps a plain reference to the VoicemailController, which must outlive it, but
// shares ownership of the player.
const Provider<VoicemailPlaybackController> voicemailPlaybackProvider{
    "voicemailPlaybackProvider", [](Scope &scope) {
        return std::make_shared<VoicemailPlaybackController>(scope.read(voicemailProvider),
                                                             scope.share(voicemailPlayerProvider));
    }};

SystemVoicemailPlayer::SystemVoicemailPlayer() { VQ_ASSERT_UI_THREAD(); }

SystemVoicemailPlayer::~SystemVoicemailPlayer()
{
    // A start still waiting is answered as the module's player goes: its frame ends through the guard.
    m_tasks.end();
    m_player.reset();
}

RecordingPlayer &SystemVoicemailPlayer::player()
{
    if (!m_player) {
        RecordingPlayerEvents events;
        events.onPosition = [this](qint64 position) { Q_EMIT positionChanged(milliseconds(position)); };
        events.onEnd = [this] { Q_EMIT completed(); };
        events.onBreak = [this] { Q_EMIT failed(); };
        // When opening throws, m_player stays empty, so the next play tries to open it again.
        // Callers see one error type whether the module or the recording is at fault.
        try {
            m_player.reset(openRecordingPlayer()(std::move(events)));
        } catch (const ModuleError &error) {
            qWarning("%s", error.what());
            throw VoicemailPlaybackError("The recording could not be played: no player.");
        }
    }
    return *m_player;
}

Task<> SystemVoicemailPlayer::play(QString id, QByteArray bytes, milliseconds from)
{
    Q_UNUSED(id)
    RecordingPlayer &platform = player();
    // Turns the platform's callback into something to await: the callback fills the answer, and
    // the coroutine goes on with true once playback started or false when it could not.
    Answer<bool> started;
    platform.play(bytes, from.count(), started.callback());
    const bool playing = co_await m_tasks(started.wait());
    if (!playing)
        throw VoicemailPlaybackError("The recording could not be played.");
}

void SystemVoicemailPlayer::pause()
{
    // Without an earlier play there is nothing to pause, and the call does not open the platform's
    // player. The other controls below follow the same rule.
    if (m_player)
        m_player->pause();
}

void SystemVoicemailPlayer::resume()
{
    if (m_player)
        m_player->resume();
}

void SystemVoicemailPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

void SystemVoicemailPlayer::seek(milliseconds position)
{
    if (m_player)
        m_player->seek(position.count());
}

void SystemVoicemailPlayer::setRate(double rate)
{
    if (m_player)
        m_player->setRate(rate);
}

VoicemailPlaybackController::VoicemailPlaybackController(VoicemailController &voicemail,
                                                         std::shared_ptr<VoicemailPlayer> player)
    : m_voicemail(voicemail)
    , m_player(std::move(player))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_player.get(), &VoicemailPlayer::positionChanged, this, [this](milliseconds position) {
        // start clears m_bytes before it fetches, so a late report from the previous recording
        // cannot overwrite the position at which the next one is to begin.
        if (m_bytes && m_state.messageId)
            publish(m_state.copyWith([&](VoicemailPlayerState &s) { s.position = position; }));
    });
    // The end of a recording becomes a pause at zero. The bytes are kept, so the next toggle
    // resumes without fetching again.
    connect(m_player.get(), &VoicemailPlayer::completed, this, [this] {
        if (m_bytes && m_state.messageId)
            publish(m_state.copyWith([](VoicemailPlayerState &s) {
                s.phase = VoicemailPlayback::paused;
                s.position = milliseconds(0);
            }));
    });
    // The position is left as it was, so that start can pick it up on the next toggle.
    connect(m_player.get(), &VoicemailPlayer::failed, this, [this] {
        if (m_state.messageId)
            publish(m_state.copyWith([](VoicemailPlayerState &s) { s.phase = VoicemailPlayback::failed; }));
    });
}

VoicemailPlaybackController::~VoicemailPlaybackController()
{
    // The port outlives the controller in the scope; what plays stops with the controller.
    m_player->stop();
}

void VoicemailPlaybackController::publish(VoicemailPlayerState next)
{
    VQ_ASSERT_UI_THREAD();
    // m_state is assigned nowhere else, and an equal state is dropped here, so stateChanged means
    // a real difference.
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

Task<> VoicemailPlaybackController::toggle(VoicemailMessage message)
{
    if (m_state.messageId == message.id) {
        switch (m_state.phase) {
        case VoicemailPlayback::playing:
            m_player->pause();
            publish(m_state.copyWith([](VoicemailPlayerState &s) { s.phase = VoicemailPlayback::paused; }));
            co_return;
        case VoicemailPlayback::paused:
            if (m_bytes) {
                m_player->resume();
                publish(m_state.copyWith([](VoicemailPlayerState &s) { s.phase = VoicemailPlayback::playing; }));
                co_return;
            }
            break;
        // A second press while the recording is being fetched neither cancels it nor fetches it
        // twice.
        case VoicemailPlayback::loading:
            co_return;
        case VoicemailPlayback::idle:
        case VoicemailPlayback::failed:
            break;
        }
    }
    co_await m_tasks(start(std::move(message)));
}

Task<> VoicemailPlaybackController::start(VoicemailMessage message)
{
    const QString id = message.id;
    milliseconds from(0);
    // Goes on where the same message stopped, unless that was its end. Whole seconds are compared:
    // with a duration of 12, 11900 ms counts as 11 and is kept, while 12000 ms starts again from
    // zero.
    if (m_state.messageId == id
        && std::chrono::duration_cast<std::chrono::seconds>(m_state.position).count() < message.durationSeconds)
        from = m_state.position;
    m_bytes.reset();
    VoicemailPlayerState loading;
    loading.messageId = id;
    loading.phase = VoicemailPlayback::loading;
    loading.position = from;
    loading.rate = m_state.rate;
    publish(loading);
    bool failed = false;
    try {
        Task<std::optional<QByteArray>> fetch = m_voicemail.audio(message);
        const std::optional<QByteArray> bytes = co_await m_tasks(std::move(fetch));
        // During the wait, stop or a start for another message may have changed the current id.
        // This start then gives way without touching the newer state.
        if (!bytes || m_state.messageId != id)
            co_return;
        // Set before play, because the position handler ignores reports while no bytes are held.
        m_bytes = *bytes;
        Task<> play = m_player->play(id, *bytes, from);
        co_await m_tasks(std::move(play));
        if (m_state.messageId != id)
            co_return;
        // Also applies a rate chosen during loading, which toggleRate stores in the state without
        // sending it to the player.
        if (m_state.rate != 1.0)
            m_player->setRate(m_state.rate);
        publish(m_state.copyWith([&](VoicemailPlayerState &s) {
            s.phase = VoicemailPlayback::playing;
            s.waveform = voicemailWaveform(*bytes);
        }));
        // Runs detached after the playing state is published, so playback does not wait for the
        // PBX to answer.
        runDetached(m_voicemail.setHeard(message, true), "Marking a voicemail message heard");
    } catch (const std::exception &) {
        // Fetching refused, no answer, or bytes the platform cannot play: all end here.
        failed = true;
    }
    // A failure that arrives after another message became current must not mark that one as
    // failed.
    if (failed && m_state.messageId == id)
        publish(m_state.copyWith([](VoicemailPlayerState &s) { s.phase = VoicemailPlayback::failed; }));
}

void VoicemailPlaybackController::seek(const VoicemailMessage &message, milliseconds position)
{
    if (m_state.messageId != message.id)
        return;
    publish(m_state.copyWith([&](VoicemailPlayerState &s) { s.position = position; }));
    // Without bytes the position changes in the state alone; a later start for the same message
    // reads it from there.
    if (m_bytes)
        m_player->seek(position);
}

void VoicemailPlaybackController::seekBy(const VoicemailMessage &message, milliseconds offset)
{
    const milliseconds duration = std::chrono::seconds(message.durationSeconds);
    // At 50 s of a 60 s message, a skip of 30 s lands on 60 s; at 4 s, a skip of -10 s lands on 0.
    // The position belongs to the current message, and seek refuses any other.
    seek(message, std::clamp(m_state.position + offset, milliseconds(0), duration));
}

void VoicemailPlaybackController::stop()
{
    m_player->stop();
    m_bytes.reset();
    // Everything but the rate returns to its default. Clearing the id also makes a start that is
    // still waiting give way.
    VoicemailPlayerState idle;
    idle.rate = m_state.rate;
    publish(idle);
}

void VoicemailPlaybackController::stopIf(const QString &id)
{
    if (m_state.messageId == id)
        stop();
}

void VoicemailPlaybackController::toggleRate()
{
    const double rate = m_state.rate != 1.0 ? 1.0 : 1.5;
    publish(m_state.copyWith([&](VoicemailPlayerState &s) { s.rate = rate; }));
    if (m_state.phase == VoicemailPlayback::playing)
        m_player->setRate(rate);
}

} // namespace vq
