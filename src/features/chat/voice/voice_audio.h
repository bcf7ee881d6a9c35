#pragma once
// The audio of voice messages: a recorder that writes the microphone into a small AAC file and reports
// input levels, and a player of such files. Both are ports, so the voice controllers run on fakes in
// tests; the system implementations run GStreamer pipelines, which are a module of their own
// (pipelines/voice_pipelines.h) loaded with the first recording or playback. The player's output carries
// the echo probe the recorder's echo cancellation listens to, so a recording made while a message plays
// does not pick the message up again.

#include "core/scope/scope.h"
#include "core/task.h"
#include "core/task_guard.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq {

class VoiceAudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    virtual bool hasPermission() = 0;
    // "<temp>/voice-<uuid>.m4a".
    virtual QString newPath() = 0;
    // Completes once the recording runs; throws VoiceAudioError when it cannot start.
    virtual Task<> start(QString path) = 0;
    // Ends the recording and gives the finished file's path (none when nothing was recording).
    virtual Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual Task<> cancel() = 0;
    // A missing file or one the file system refuses to delete is no error.
    virtual Task<> deleteFile(QString path) = 0;
    // -1 when there is no file.
    virtual qint64 lengthOf(const QString &path) const = 0;

Q_SIGNALS:
    // 0..1, about every 100 ms while recording.
    void level(double value);
};

enum class VoicePlayerPhase { playing, paused, completed, stopped };

class VoicePlayer : public QObject {
    Q_OBJECT
public:
    // Completes once playing; throws VoiceAudioError when the file cannot be played.
    virtual Task<> play(QString path, std::chrono::milliseconds position) = 0;
    virtual Task<> pause() = 0;
    virtual Task<> resume() = 0;
    // Nothing when nothing was ever played.
    virtual Task<> stop() = 0;
    virtual Task<> seek(std::chrono::milliseconds position) = 0;

Q_SIGNALS:
    void phaseChanged(vq::VoicePlayerPhase phase);
    void positionChanged(std::chrono::milliseconds position);
};

// The input level shown for a peak of peakDb dBFS: -50 dBFS and quieter give 0, full scale (and
// clipping above it) gives 1.
double voiceLevelOf(double peakDb);

struct SystemVoiceAudioOptions {
    // A GStreamer source description; empty: the platform's microphone.
    QString source;
    // A GStreamer sink description; empty: the platform's speaker.
    QString sink;
    // Where recordings go; empty: the system's temporary folder.
    QString folder;
};

class VoiceInput;
class VoiceOutput;

// A play superseded by a newer play or a stop, and a pause or resume by a play or a stop, ends with
// TaskCanceled, as any superseded request does.
class SystemVoicePlayer final : public VoicePlayer {
    Q_OBJECT
public:
    explicit SystemVoicePlayer(SystemVoiceAudioOptions options = {});
    ~SystemVoicePlayer() override;

    Task<> play(QString path, std::chrono::milliseconds position) override;
    Task<> pause() override;
    Task<> resume() override;
    Task<> stop() override;
    Task<> seek(std::chrono::milliseconds position) override;

    // The name of an echo probe that exists now: the player's own while it plays, else a silent one
    // kept running for recordings made while nothing plays. Throws VoiceAudioError without the module.
    QString echoProbe();
    // Whether the player's pipeline was ever made.
    bool created() const;

private:
    // The module's output, opened the first time; throws VoiceAudioError when the module is missing.
    VoiceOutput &output();
    void finished();
    void polled();

    SystemVoiceAudioOptions m_options;
    std::unique_ptr<VoiceOutput> m_output;
    // Counts the plays and stops: what a newer one superseded ends canceled.
    quint64 m_plays = 0;
    QTimer m_positions;
    TaskGuard m_tasks;
};

class SystemVoiceRecorder final : public VoiceRecorder {
    Q_OBJECT
public:
    // echoProbe: names an echo probe that exists while the recording starts.
    SystemVoiceRecorder(SystemVoiceAudioOptions options, std::function<QString()> echoProbe);
    ~SystemVoiceRecorder() override;

    bool hasPermission() override { return true; }
    QString newPath() override;
    Task<> start(QString path) override;
    Task<std::optional<QString>> stop() override;
    Task<> cancel() override;
    Task<> deleteFile(QString path) override;
    qint64 lengthOf(const QString &path) const override;

private:
    SystemVoiceAudioOptions m_options;
    std::function<QString()> m_echoProbe;
    // The recording running, in the module.
    std::unique_ptr<VoiceInput> m_input;
    QString m_path;
    TaskGuard m_tasks;
};

// Deletes the recordings ("voice-*.m4a") left in the folder (the system's temporary folder when empty):
// at sign-out nothing of the session's recordings stays behind.
void removeLeftoverVoiceRecordings(const QString &folder = {});

// The system implementations, kept for the process.
extern const Provider<VoicePlayer> voicePlayerProvider;
extern const Provider<VoiceRecorder> voiceRecorderProvider;

} // namespace vq
