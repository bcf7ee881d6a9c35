#pragma once
// Listening to voicemail in the application: one message plays at a time; it pauses, resumes, seeks,
// skips and plays at 1.5 times the speed, and playing it marks it heard. The recording is fetched once
// per start and kept in memory while its message stays current; it is played from memory, so no copy
// of a message ever lands in a file. Any failure of fetching or playing ends in the failed phase, from
// which the next toggle tries again where it stopped.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/voicemail/voicemail_records.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace vq {

using std::chrono::milliseconds;

class RecordingPlayer;
class VoicemailController;

// 48 bar heights between 0 and 1 of a 16-bit PCM WAV recording, the loudest bar 1; empty for anything
// else (too short, not RIFF, no "fmt " before "data", other sample sizes).
QList<double> voicemailWaveform(const QByteArray &bytes);

// The audio port.
class VoicemailPlayer : public QObject {
    Q_OBJECT
public:
    // Plays the recording from a position; finishes once playback started, throws when it cannot.
    virtual Task<> play(QString id, QByteArray bytes, milliseconds from) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops and releases the recording.
    virtual void stop() = 0;
    virtual void seek(milliseconds position) = 0;
    virtual void setRate(double rate) = 0;

Q_SIGNALS:
    void positionChanged(milliseconds position);
    // The recording played to its end.
    void completed();
    // Playback broke off after it had started.
    void failed();
};

// Thrown by play when the recording cannot be played.
class VoicemailPlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's player (Qt Multimedia's, in the sound module: features/sound/sound.h), fed from memory;
// the module loads with the first recording played.
class SystemVoicemailPlayer final : public VoicemailPlayer {
    Q_OBJECT
public:
    SystemVoicemailPlayer();
    ~SystemVoicemailPlayer() override;

    Task<> play(QString id, QByteArray bytes, milliseconds from) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void seek(milliseconds position) override;
    void setRate(double rate) override;

private:
    // Opens the module's player the first time; throws VoicemailPlaybackError when the module is missing.
    RecordingPlayer &player();

    std::unique_ptr<RecordingPlayer> m_player;
    TaskGuard m_tasks;
};

enum class VoicemailPlayback { idle, loading, playing, paused, failed };

struct VoicemailPlayerState : CopyWith<VoicemailPlayerState> {
    std::optional<QString> messageId;
    VoicemailPlayback phase = VoicemailPlayback::idle;
    milliseconds position{0};
    double rate = 1.0;
    QList<double> waveform;

    bool playing(const QString &id) const { return messageId == id && phase == VoicemailPlayback::playing; }
    bool operator==(const VoicemailPlayerState &) const = default;
};

class VoicemailPlaybackController : public QObject {
    Q_OBJECT
public:
    VoicemailPlaybackController(VoicemailController &voicemail, std::shared_ptr<VoicemailPlayer> player);
    ~VoicemailPlaybackController() override;

    const VoicemailPlayerState &state() const { return m_state; }

    // The play/pause button of a message.
    Task<> toggle(VoicemailMessage message);
    void seek(const VoicemailMessage &message, milliseconds position);
    // A signed skip, held between 0 and the message's duration.
    void seekBy(const VoicemailMessage &message, milliseconds offset);
    void stop();
    // Stops only when that message is the current one (before it is deleted or marked not heard).
    void stopIf(const QString &id);
    void toggleRate();

Q_SIGNALS:
    void stateChanged();

private:
    Task<> start(VoicemailMessage message);
    void publish(VoicemailPlayerState next);

    VoicemailController &m_voicemail;
    const std::shared_ptr<VoicemailPlayer> m_player;
    VoicemailPlayerState m_state;
    // The current message's recording, once it arrived.
    std::optional<QByteArray> m_bytes;
    TaskGuard m_tasks;
};

extern const Provider<VoicemailPlayer> voicemailPlayerProvider;
extern const Provider<VoicemailPlaybackController> voicemailPlaybackProvider;

} // namespace vq
