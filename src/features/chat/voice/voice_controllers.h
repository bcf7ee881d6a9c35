#pragma once
// The two voice-message controllers of the process. VoiceRecordingController records one voice
// message at a time for one composer: the elapsed time counted in 100 ms ticks of the injected clock,
// the newest input levels for the live bars, a stop at the length limit, recordings under half a
// second dropped, and a finished recording reduced to at most 48 waveform values. VoicePlaybackController
// plays one voice message at a time from the download folder, downloading it first when it is not
// there whole. Neither works while the phone shows a call: a call that comes up deletes a recording in
// progress and stops playback.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vq {

class FileGateway;
class TransferController;
class VoicePlayer;
class VoiceRecorder;

enum class VoiceRecordingPhase { idle, starting, recording, stopped };
enum class VoiceStartResult { started, denied, inCall, failed };

// A finished recording, ready to be sent.
struct RecordedVoice {
    QString path;
    qint64 durationMs = 0;
    // 0..100, at most 48 values.
    QList<int> waveform;
    qint64 bytes = 0;

    VoiceNote note() const;
    friend bool operator==(const RecordedVoice &, const RecordedVoice &) = default;
};

struct VoiceRecordingState : CopyWith<VoiceRecordingState> {
    VoiceRecordingPhase phase = VoiceRecordingPhase::idle;
    std::optional<QString> composerKey;
    std::chrono::milliseconds elapsed{0};
    // The newest levels (0..1), at most 40, oldest first.
    QList<double> levels;
    // Set in the phase stopped.
    std::optional<RecordedVoice> result;
    // The recording stopped because it reached the length limit.
    bool limitReached = false;

    bool activeFor(const QString &key) const { return phase != VoiceRecordingPhase::idle && composerKey == key; }
    friend bool operator==(const VoiceRecordingState &, const VoiceRecordingState &) = default;
};

// At most 48 values 0..100: the levels split into equal runs, each giving its loudest level. No levels
// give the single value 0.
QList<int> voiceWaveformOf(const QList<double> &levels);

class VoiceRecordingController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        VoiceRecorder *recorder = nullptr;
        std::shared_ptr<Clock> clock;
        Observable<bool> *callScreen = nullptr;
        // The length limit in milliseconds.
        std::function<qint64()> limitMs;
    };

    static constexpr std::chrono::milliseconds tick{100};
    static constexpr std::chrono::milliseconds shortest{500};
    static constexpr int shownLevels = 40;

    explicit VoiceRecordingController(Dependencies dependencies);
    ~VoiceRecordingController() override;

    const VoiceRecordingState &state() const { return m_state; }

    // Starts recording for the composer; an earlier recording of any composer is discarded first.
    Task<VoiceStartResult> start(QString composerKey);
    // The finished recording, or none (too short, failed, nothing recorded); the state is idle after.
    Task<std::optional<RecordedVoice>> finish();
    // Ends and deletes the recording; the state is idle after.
    Task<> cancel();

Q_SIGNALS:
    void stateChanged();

private:
    void set(VoiceRecordingState state);
    void scheduleTick();
    void ticked();
    void levelIn(double value);
    void stopWatching();
    Task<std::optional<RecordedVoice>> stop(bool limitReached);
    Task<> discard();

    Dependencies m_deps;
    VoiceRecordingState m_state;
    std::optional<QString> m_path;
    // Every level of the recording: the source of its waveform.
    QList<double> m_allLevels;
    std::optional<Clock::TimerId> m_ticker;
    QMetaObject::Connection m_levelWatch;
    bool m_stopping = false;
    TaskGuard m_tasks;
    // A cancel or a newer start ends a start still waiting for the recorder.
    LatestRequest m_starts{m_tasks};
};

enum class VoicePlaybackPhase { idle, loading, playing, paused };
enum class VoicePlayResult { ok, inCall, failed };

struct VoicePlaybackState : CopyWith<VoicePlaybackState> {
    std::optional<QString> messageId;
    VoicePlaybackPhase phase = VoicePlaybackPhase::idle;
    std::chrono::milliseconds position{0};

    bool isCurrent(const QString &id) const { return messageId == id; }
    friend bool operator==(const VoicePlaybackState &, const VoicePlaybackState &) = default;
};

class VoicePlaybackController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        VoicePlayer *player = nullptr;
        // The transfer list, watched for the download of the message's audio.
        TransferController *transfers = nullptr;
        // Queues a download of the attachment (version 0, not opened).
        std::function<Task<>(NodeRef)> download;
        std::shared_ptr<FileGateway> files;
        Observable<bool> *callScreen = nullptr;
    };

    explicit VoicePlaybackController(Dependencies dependencies);
    ~VoicePlaybackController() override;

    const VoicePlaybackState &state() const { return m_state; }

    // Plays, pauses or resumes the message's audio.
    Task<VoicePlayResult> toggle(Message message);
    // Moves to the fraction (0..1) of the message's duration, starting it there when it is not current.
    Task<VoicePlayResult> seek(Message message, double fraction);
    void stop();

Q_SIGNALS:
    void stateChanged();

private:
    void set(VoicePlaybackState state);
    void fail();
    Task<VoicePlayResult> open(Message message, std::chrono::milliseconds position);
    // open, giving ok when a newer open or a stop ended it.
    Task<VoicePlayResult> openCurrent(Message message, std::chrono::milliseconds position);
    Task<VoicePlayResult> play(QString path);
    // The download target when it holds the whole file.
    Task<std::optional<QString>> cached(NodeRef attachment);
    void transfersChanged();
    Task<> playDownloaded(NodeRef attachment);
    bool downloading(const QString &nodeId) const;

    Dependencies m_deps;
    VoicePlaybackState m_state;
    std::chrono::milliseconds m_startAt{0};
    std::optional<NodeRef> m_awaited;
    TaskGuard m_tasks;
    // Opening another message ends the steps of the one before.
    LatestRequest m_opens{m_tasks};
};

// The length limit of a recording: the collaboration status's, else 5 minutes.
extern const Provider<Observable<qint64>> voiceRecordingLimitProvider;
extern const Provider<VoiceRecordingController> voiceRecordingProvider;
extern const Provider<VoicePlaybackController> voicePlaybackProvider;

} // namespace vq
