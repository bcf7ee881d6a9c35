/*
 * Runs voice messages as two state machines on the UI thread, one recording and one playing, each
 * publishing a whole state value and signalling when it differs. Recording goes from the
 * recorder's start through clock ticks and level signals to a stop that condenses the levels into
 * a waveform. Playback goes from a message to its local file, by way of a download if needed, and
 * then to the player. Either can be overtaken while it waits, so request tickets decide which run
 * may still go on. The providers at the end connect both to the call flag, and the recorder to its
 * length limit.
 */
#include "features/chat/voice/voice_controllers.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/voice/voice_audio.h"
#include "features/files/file_gateway.h"
#include "features/files/transfers.h"

#include <algorithm>
#include <cmath>

namespace vq {

using std::chrono::milliseconds;

namespace {

constexpr int waveformValues = 48;
constexpr qint64 defaultLimitMs = 300000;

} // namespace

// Only the length and waveform go into the note; the path and byte count describe the local file
// and stay behind.
VoiceNote RecordedVoice::note() const
{
    VoiceNote voice;
    voice.durationMs = durationMs;
    voice.waveform = waveform;
    return voice;
}

QList<int> voiceWaveformOf(const QList<double> &levels)
{
    const qsizetype n = levels.size();
    if (n == 0)
        return {0};
    // Fewer than 48 levels give one value each, without padding: 3 levels give 3 values.
    const qsizetype buckets = std::min<qsizetype>(n, waveformValues);
    QList<int> out;
    out.reserve(buckets);
    for (qsizetype i = 0; i < buckets; ++i) {
        // Integer bounds spread the remainder over the runs: 100 levels in 48 buckets give 0..2
        // first, 22..25 for i = 11 and 97..100 last, so no level is left out or counted twice.
        const qsizetype from = i * n / buckets;
        // The run must hold at least one level, because max_element of an empty range returns its
        // end, which cannot be read.
        const qsizetype to = std::max(from + 1, (i + 1) * n / buckets);
        const double loudest = *std::max_element(levels.begin() + from, levels.begin() + to);
        // A loudest level of 0.437 becomes 44; levels outside 0..1 are clamped first.
        out.append(int(std::lround(std::clamp(loudest, 0.0, 1.0) * 100)));
    }
    return out;
}

// --- recording ---

VoiceRecordingController::VoiceRecordingController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    // Without a call flag, calls neither block nor end a recording.
    if (m_deps.callScreen) {
        connect(m_deps.callScreen, &ObservableBase::changed, this, [this] {
            if (m_deps.callScreen->value())
                runDetached(cancel(), "voice recording cancel for a call");
        });
    }
}

// The pending tick captures this, so it has to be cancelled before the controller goes away.
VoiceRecordingController::~VoiceRecordingController() { stopWatching(); }

void VoiceRecordingController::set(VoiceRecordingState state)
{
    VQ_ASSERT_UI_THREAD();
    // An equal state emits nothing, so listeners wake for real changes only.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

Task<VoiceStartResult> VoiceRecordingController::start(QString composerKey)
{
    const bool inCall = m_deps.callScreen && m_deps.callScreen->value();
    if (inCall)
        co_return VoiceStartResult::inCall;
    // This also covers a stopped recording nobody finished: its file is deleted before the new one
    // begins.
    if (m_state.phase != VoiceRecordingPhase::idle)
        co_await m_tasks(cancel());
    // The ticket is taken after the cancel above, which supersedes all earlier starts and would
    // have made this one stale too.
    const RequestTicket request = m_starts.next();
    // Published before the recorder is waited for, so a cancel arriving meanwhile finds a phase
    // other than idle and does not return early.
    VoiceRecordingState starting;
    starting.phase = VoiceRecordingPhase::starting;
    starting.composerKey = composerKey;
    set(std::move(starting));
    if (!m_deps.recorder->hasPermission()) {
        set({});
        co_return VoiceStartResult::denied;
    }
    bool failed = false;
    try {
        m_path = m_deps.recorder->newPath();
        m_allLevels.clear();
        Task<> recording = m_deps.recorder->start(*m_path);
        co_await m_tasks(std::move(recording));
    } catch (const std::exception &) {
        // Only noted here, because a catch block cannot contain co_await and the clean-up has to
        // wait for a delete.
        failed = true;
    }
    // Cancelled, or another start began, while the recorder started: that one owns the state.
    if (!request.isCurrent())
        co_return VoiceStartResult::failed;
    if (failed) {
        co_await m_tasks(discard());
        co_return VoiceStartResult::failed;
    }
    // The flag read at the top may be out of date after the wait, so it is read again before the
    // state says recording.
    const bool callCame = m_deps.callScreen && m_deps.callScreen->value();
    if (callCame) {
        co_await m_tasks(cancel());
        co_return VoiceStartResult::inCall;
    }
    // Connected only once the recorder runs and this start is still the current one, so an
    // abandoned start adds no levels to the waveform.
    m_levelWatch = connect(m_deps.recorder, &VoiceRecorder::level, this, &VoiceRecordingController::levelIn);
    VoiceRecordingState recording;
    recording.phase = VoiceRecordingPhase::recording;
    recording.composerKey = composerKey;
    set(std::move(recording));
    scheduleTick();
    co_return VoiceStartResult::started;
}

void VoiceRecordingController::scheduleTick()
{
    m_ticker = m_deps.clock->schedule(tick, [this] {
        // This timer has fired, so its id is dropped first; ticked may then store the id of the
        // next one.
        m_ticker.reset();
        ticked();
    });
}

// Time is the sum of ticks, checked after each addition: with a limit of 1000 ms the tenth tick
// stops the recording and schedules no other. The limit is asked for on each tick, so a changed
// limit applies to a running recording.
void VoiceRecordingController::ticked()
{
    if (m_state.phase != VoiceRecordingPhase::recording)
        return;
    set(m_state.copyWith([](VoiceRecordingState &s) {
        s.elapsed += tick;
        s.limitReached = false;
    }));
    if (m_state.elapsed.count() >= m_deps.limitMs()) {
        // The controller is passed as a parameter because a coroutine keeps its parameters in its
        // own frame, while captures would die with this temporary lambda.
        runDetached([](VoiceRecordingController *self) -> Task<> { co_await self->m_tasks(self->stop(true)); }(this),
                    "voice recording stop at the limit");
        return;
    }
    scheduleTick();
}

void VoiceRecordingController::levelIn(double value)
{
    // Two lists grow here: this one keeps every level for the final waveform, the one in the state
    // only the newest for the live bars.
    m_allLevels.append(value);
    if (m_state.phase != VoiceRecordingPhase::recording)
        return;
    set(m_state.copyWith([&](VoiceRecordingState &s) {
        s.levels.append(value);
        if (s.levels.size() > shownLevels)
            s.levels.remove(0, s.levels.size() - shownLevels);
    }));
}

// May run several times for one recording, as stop, cancel and discard overlap: an empty timer id
// is skipped and disconnecting a dead connection does nothing.
void VoiceRecordingController::stopWatching()
{
    if (m_ticker)
        m_deps.clock->cancel(*m_ticker);
    m_ticker.reset();
    disconnect(m_levelWatch);
}

// When nothing is recording, this gives the result already in the state, which is how finish
// receives a recording that the limit stopped earlier.
Task<std::optional<RecordedVoice>> VoiceRecordingController::stop(bool limitReached)
{
    // A stop already under way (the limit's, while the user finishes) keeps the recording.
    if (m_state.phase != VoiceRecordingPhase::recording || m_stopping)
        co_return std::optional<RecordedVoice>(m_state.result);
    m_stopping = true;
    const std::optional<QString> key = m_state.composerKey;
    const milliseconds elapsed = m_state.elapsed;
    // Ticks and levels end before the recorder is asked to finish, so the time it needs to close
    // the file is not counted and no further limit stop is triggered.
    stopWatching();
    std::optional<QString> path;
    try {
        Task<std::optional<QString>> stopping = m_deps.recorder->stop();
        path = co_await m_tasks(std::move(stopping));
        // If the recorder names no file, the path it was given at the start is used.
        if (!path)
            path = m_path;
    } catch (const std::exception &) {
        path.reset();
    }
    // Cleared before either way out, since finish resets the state only when no stop is pending.
    m_stopping = false;
    // Elapsed moves in steps of 100 ms, so 400 is dropped and 500 kept. No path means the recorder
    // failed to stop; discard still finds the file through m_path.
    if (!path || elapsed < shortest) {
        co_await m_tasks(discard());
        co_return std::nullopt;
    }
    RecordedVoice voice;
    voice.path = *path;
    // The last tick can overshoot: a limit of 1250 ms is noticed at 1300 and reported as 1250.
    voice.durationMs = std::min<qint64>(elapsed.count(), m_deps.limitMs());
    voice.waveform = voiceWaveformOf(m_allLevels);
    // The recorder answers -1 for a missing file, which is stored as 0 bytes.
    voice.bytes = std::max<qint64>(m_deps.recorder->lengthOf(*path), 0);
    VoiceRecordingState stopped = m_state;
    stopped.phase = VoiceRecordingPhase::stopped;
    stopped.composerKey = key;
    stopped.elapsed = elapsed;
    stopped.result = voice;
    stopped.limitReached = limitReached;
    set(std::move(stopped));
    co_return voice;
}

Task<> VoiceRecordingController::discard()
{
    stopWatching();
    // A finished recording is found through its result, a running or failed one through m_path.
    // The local copy is needed because m_path is emptied before the delete.
    std::optional<QString> file = m_state.result ? std::optional(m_state.result->path) : m_path;
    m_path.reset();
    m_allLevels.clear();
    if (file)
        co_await m_tasks(m_deps.recorder->deleteFile(*file));
    set({});
}

Task<std::optional<RecordedVoice>> VoiceRecordingController::finish()
{
    const std::optional<RecordedVoice> result = co_await m_tasks(stop(false));
    // With m_stopping set, another stop is still waiting for the recorder and needs the path and
    // levels; it publishes the recording itself once done.
    if (!m_stopping) {
        // The path is forgotten without deleting the file, which now belongs to the caller; a
        // later cancel has nothing to remove.
        m_path.reset();
        m_allLevels.clear();
        set({});
    }
    co_return result;
}

Task<> VoiceRecordingController::cancel()
{
    if (m_state.phase == VoiceRecordingPhase::idle)
        co_return;
    // Comes before any wait, so that a start still waiting for the recorder finds its ticket stale
    // and leaves the state alone.
    m_starts.supersede();
    stopWatching();
    // In the phase stopped the recorder has already ended, and only the file is left to delete.
    if (m_state.phase == VoiceRecordingPhase::recording || m_state.phase == VoiceRecordingPhase::starting) {
        try {
            co_await m_tasks(m_deps.recorder->cancel());
        } catch (const std::exception &) {
            // The recording is discarded all the same.
        }
    }
    // Runs even if the recorder's cancel threw. Deleting a file it already removed is no error by
    // the recorder's contract.
    co_await m_tasks(discard());
}

// --- playback ---

VoicePlaybackController::VoicePlaybackController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.transfers)
        connect(m_deps.transfers, &TransferController::changed, this, &VoicePlaybackController::transfersChanged);
    connect(m_deps.player, &VoicePlayer::positionChanged, this, [this](milliseconds at) {
        // Positions arriving while loading or paused are dropped, so they cannot overwrite the
        // start position of a message being opened.
        if (m_state.phase == VoicePlaybackPhase::playing)
            set(m_state.copyWith([&](VoicePlaybackState &s) { s.position = at; }));
    });
    connect(m_deps.player, &VoicePlayer::phaseChanged, this, [this](VoicePlayerPhase phase) {
        // Only the natural end is taken from the player; pausing, resuming and stopping set the
        // state from the methods that request them.
        if (phase == VoicePlayerPhase::completed && m_state.phase == VoicePlaybackPhase::playing)
            set({});
    });
    if (m_deps.callScreen) {
        connect(m_deps.callScreen, &ObservableBase::changed, this, [this] {
            if (m_deps.callScreen->value())
                stop();
        });
    }
}

VoicePlaybackController::~VoicePlaybackController() = default;

void VoicePlaybackController::set(VoicePlaybackState state)
{
    VQ_ASSERT_UI_THREAD();
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// A failure leaves the same idle state as a stop; callers learn of it from the returned result.
void VoicePlaybackController::fail() { set({}); }

Task<VoicePlayResult> VoicePlaybackController::toggle(Message message)
{
    if (m_deps.callScreen && m_deps.callScreen->value())
        co_return VoicePlayResult::inCall;
    if (message.attachments.isEmpty())
        co_return VoicePlayResult::failed;
    if (m_state.isCurrent(message.id)) {
        switch (m_state.phase) {
        case VoicePlaybackPhase::playing:
            // The state changes only after the player has paused, so a pause that throws leaves it
            // at playing.
            co_await m_tasks(m_deps.player->pause());
            set(m_state.copyWith([](VoicePlaybackState &s) { s.phase = VoicePlaybackPhase::paused; }));
            co_return VoicePlayResult::ok;
        case VoicePlaybackPhase::paused:
            co_await m_tasks(m_deps.player->resume());
            set(m_state.copyWith([](VoicePlaybackState &s) { s.phase = VoicePlaybackPhase::playing; }));
            co_return VoicePlayResult::ok;
        case VoicePlaybackPhase::loading:
            // A second tap while loading is accepted and changes nothing; the load goes on.
            co_return VoicePlayResult::ok;
        case VoicePlaybackPhase::idle:
            break;
        }
    }
    co_return co_await m_tasks(openCurrent(std::move(message), milliseconds::zero()));
}

Task<VoicePlayResult> VoicePlaybackController::seek(Message message, double fraction)
{
    // A message without voice data counts as 0 ms long, so any fraction leads to its beginning.
    const qint64 total = message.voice ? message.voice->durationMs : 0;
    // For 8000 ms, 0.25 gives 2000, and 1.3 is clamped to the end, 8000.
    const milliseconds target{qint64(std::llround(double(total) * std::clamp(fraction, 0.0, 1.0)))};
    // A message still loading has nothing in the player to move, so it is opened again at the
    // target, replacing the earlier load.
    if (m_state.isCurrent(message.id)
        && (m_state.phase == VoicePlaybackPhase::playing || m_state.phase == VoicePlaybackPhase::paused)) {
        co_await m_tasks(m_deps.player->seek(target));
        set(m_state.copyWith([&](VoicePlaybackState &s) { s.position = target; }));
        co_return VoicePlayResult::ok;
    }
    if (m_deps.callScreen && m_deps.callScreen->value())
        co_return VoicePlayResult::inCall;
    if (message.attachments.isEmpty())
        co_return VoicePlayResult::failed;
    co_return co_await m_tasks(openCurrent(std::move(message), target));
}

Task<VoicePlayResult> VoicePlaybackController::openCurrent(Message message, milliseconds position)
{
    // Taken before the wait because the controller may be gone afterwards. It tells the two
    // cancellations apart: a superseded open ends as ok, while one ended with the controller is
    // passed on.
    const TaskGuard::Alive alive = m_tasks.alive();
    try {
        co_return co_await open(std::move(message), position);
    } catch (const TaskCanceled &) {
        // Another message was opened meanwhile (or the playback stopped): nothing to report.
        if (!alive)
            throw;
    }
    co_return VoicePlayResult::ok;
}

void VoicePlaybackController::stop()
{
    // Done even when nothing is current. A download already queued goes on, but its completion no
    // longer starts playback.
    m_awaited.reset();
    m_opens.supersede();
    if (!m_state.messageId)
        return;
    set({});
    runDetached(m_deps.player->stop(), "voice player stop");
}

Task<VoicePlayResult> VoicePlaybackController::open(Message message, milliseconds position)
{
    stop();
    // Must follow stop, which supersedes every earlier open and would end this one as well.
    const RequestTicket request = m_opens.next();
    // Needs at least one attachment; toggle and seek turn away messages without any.
    const NodeRef attachment = message.attachments.first();
    // Kept in a member because playback may start much later, from the transfer list's signal,
    // which knows no position.
    m_startAt = position;
    VoicePlaybackState loading;
    loading.messageId = message.id;
    loading.phase = VoicePlaybackPhase::loading;
    loading.position = position;
    set(std::move(loading));

    std::optional<QString> path;
    try {
        path = co_await request(cached(attachment));
    } catch (const std::exception &) {
        fail();
        co_return VoicePlayResult::failed;
    }
    if (path)
        co_return co_await request(play(*path));

    // Set before the download is requested, as the transfer list can report the end while the
    // request is still being waited for.
    m_awaited = attachment;
    try {
        Task<> download = m_deps.download(attachment);
        co_await request(std::move(download));
    } catch (const std::exception &) {
        m_awaited.reset();
        fail();
        co_return VoicePlayResult::failed;
    }
    // Done or failed meanwhile: the transfer list already took it on.
    if (!m_awaited || m_awaited->id != attachment.id)
        co_return VoicePlayResult::ok;
    // A file at the target that is not the whole audio (cut off, or empty) starts no download: it
    // would never end loading, so it ends as a failed playback.
    if (!downloading(attachment.id)) {
        m_awaited.reset();
        fail();
        co_return VoicePlayResult::failed;
    }
    // Here ok means only that the download is under way; the state stays loading until
    // transfersChanged plays the file or gives up.
    co_return VoicePlayResult::ok;
}

Task<VoicePlayResult> VoicePlaybackController::play(QString path)
{
    // Checked again because a call may have come up during the file lookup or the download.
    if (m_deps.callScreen && m_deps.callScreen->value()) {
        set({});
        co_return VoicePlayResult::inCall;
    }
    try {
        Task<> playing = m_deps.player->play(path, m_startAt);
        co_await m_tasks(std::move(playing));
    } catch (const std::exception &) {
        fail();
        co_return VoicePlayResult::failed;
    }
    set(m_state.copyWith([&](VoicePlaybackState &s) {
        s.phase = VoicePlaybackPhase::playing;
        s.position = m_startAt;
    }));
    co_return VoicePlayResult::ok;
}

// The file's length must equal the attachment's size; a size below 1 never matches, so an empty
// file is not taken for audio.
Task<std::optional<QString>> VoicePlaybackController::cached(NodeRef attachment)
{
    const QString target = co_await m_tasks(m_deps.files->downloadTarget(attachment.id, 0, attachment.name));
    // Only the whole file counts: a cut-off one would play cut off for good.
    if (m_deps.files->lengthOf(target) != attachment.sizeBytes || attachment.sizeBytes < 1)
        co_return std::nullopt;
    co_return target;
}

bool VoicePlaybackController::downloading(const QString &nodeId) const
{
    return std::any_of(
        m_deps.transfers->transfers().begin(), m_deps.transfers->transfers().end(), [&](const Transfer &t) {
            // Depends on the order of the enum: statuses declared before failed count as under
            // way, so reordering them changes the answer.
            return t.kind == TransferKind::download && t.nodeId == nodeId && t.status < TransferJobStatus::failed;
        });
}

void VoicePlaybackController::transfersChanged()
{
    if (!m_awaited)
        return;
    for (const Transfer &t : m_deps.transfers->transfers()) {
        if (t.kind != TransferKind::download || t.nodeId != m_awaited->id)
            continue;
        if (t.status == TransferJobStatus::done) {
            // Copied first, because the reset on the next line empties m_awaited. That reset keeps
            // later list changes from starting the same playback again.
            const NodeRef attachment = *m_awaited;
            m_awaited.reset();
            runDetached(playDownloaded(attachment), "voice message playback");
            // The loop must end here: its next round would read m_awaited, which is now empty.
            return;
        }
        if (t.status == TransferJobStatus::failed) {
            m_awaited.reset();
            fail();
            return;
        }
    }
}

Task<> VoicePlaybackController::playDownloaded(NodeRef attachment)
{
    // Joins the open that asked for the download instead of taking a new ticket, so a stop or a
    // newer open ends this step too.
    const RequestTicket request = m_opens.current();
    std::optional<QString> path;
    try {
        path = co_await request(cached(attachment));
    } catch (const std::exception &) {
        path.reset();
    }
    // A download reported done still counts as failed when the file is not whole.
    if (!path) {
        fail();
        co_return;
    }
    const VoicePlayResult played = co_await request(play(*path));
    // Nobody waits for this result; play has already put the outcome into the state.
    Q_UNUSED(played);
}

// --- providers ---

const Provider<Observable<qint64>> voiceRecordingLimitProvider{
    "voiceRecordingLimitProvider", [](Scope &scope) {
        auto limit = std::make_shared<Observable<qint64>>(defaultLimitMs);
        auto *collaboration = &scope.read(collaborationProvider);
        // The connection below stores this lambda for as long as the limit lives, so a shared
        // pointer here would keep the limit alive forever.
        auto update = [collaboration, weak = std::weak_ptr(limit)] {
            if (auto held = weak.lock()) {
                const auto &status = collaboration->state().status;
                held->set(status ? status->limits.maxVoiceMs : defaultLimitMs);
            }
        };
        // Run once by hand, since the signal reports only later changes and the status may already
        // be there.
        update();
        QObject::connect(collaboration, &CollaborationController::stateChanged, limit.get(), update);
        return limit;
    }};

const Provider<VoiceRecordingController> voiceRecordingProvider{
    "voiceRecordingProvider", [](Scope &scope) {
        VoiceRecordingController::Dependencies deps;
        deps.recorder = &scope.read(voiceRecorderProvider);
        deps.clock = scope.share(clockProvider);
        deps.callScreen = &scope.read(callScreenShownProvider);
        auto *limit = &scope.read(voiceRecordingLimitProvider);
        // Reads the value at each call, so the controller follows a limit that changes after it
        // was made.
        deps.limitMs = [limit] { return limit->value(); };
        return std::make_shared<VoiceRecordingController>(std::move(deps));
    }};

const Provider<VoicePlaybackController> voicePlaybackProvider{
    "voicePlaybackProvider", [](Scope &scope) {
        VoicePlaybackController::Dependencies deps;
        deps.player = &scope.read(voicePlayerProvider);
        auto *transfers = &scope.read(transferControllerProvider);
        deps.transfers = transfers;
        deps.download = [transfers](NodeRef ref) { return transfers->download(std::move(ref), 0, false); };
        deps.files = scope.share(fileGatewayProvider);
        deps.callScreen = &scope.read(callScreenShownProvider);
        return std::make_shared<VoicePlaybackController>(std::move(deps));
    }};

} // namespace vq
