#pragma once
// The sounds the application plays through Qt Multimedia: a short sound from a file on a chosen output
// (the desktop's ringtone and test sound), and a recording played from memory (voicemail). Qt Multimedia,
// and the media framework it loads, are the module "sound" (this folder, libvq_sound.so), loaded with the
// first sound, so that the program's start maps none of them (core/module_loader.h). The module and the
// areas that play sounds agree only on this header: plain virtual classes, callbacks and Qt's value
// types, no object code of either side. Everything runs on the UI thread.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace vq {

// What a sound effect shows of itself: what its owner waits on, and what its tests read.
struct SoundEffectStatus {
    // No file yet, reading its file, ready to play, or the file could not be read.
    enum class Load { none, loading, ready, error };

    QString file;
    Load load = Load::none;
    bool playing = false;
    // SoundEffect::forever, or how many times the file plays.
    int loops = 1;
    int loopsRemaining = 0;
    float volume = 1;
};

struct SoundEffectEvents {
    // Whether it plays, or how its file loads, changed.
    std::function<void()> onChanged;
};

// A short sound from a WAV file.
class SoundEffect {
public:
    static constexpr int forever = -1;

    virtual ~SoundEffect() = default;
    // Read anew only when it is another file than before.
    virtual void setFile(const QString &path) = 0;
    virtual void setLoops(int loops) = 0;
    virtual void setVolume(float volume) = 0;
    // The output the system names so (a PulseAudio sink's name, a WASAPI endpoint's id); the system's
    // output when empty or when no output has that name now.
    virtual void setOutput(const QByteArray &id) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual SoundEffectStatus status() const = 0;
};

// What a recording player reports.
struct RecordingPlayerEvents {
    std::function<void(qint64 positionMs)> onPosition;
    // The recording played to its end.
    std::function<void()> onEnd;
    // Playback broke off after it had started.
    std::function<void()> onBreak;
};

// Plays one recording at a time from memory: no copy of it lands in a file.
class RecordingPlayer {
public:
    virtual ~RecordingPlayer() = default;
    // Plays the recording (a WAV file's bytes) from the position. `started` is answered exactly once:
    // true once it plays; false when it cannot be played, when a newer play or a stop comes first, or
    // when the player goes first (then from its destructor).
    virtual void play(const QByteArray &bytes, qint64 fromMs, std::function<void(bool)> started) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops and releases the recording.
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setRate(double rate) = 0;
};

inline constexpr char soundModule[] = "sound";
// extern "C" SoundEffect *vqOpenSoundEffect(SoundEffectEvents events): the caller owns the effect.
inline constexpr char soundEffectEntry[] = "vqOpenSoundEffect";
using SoundEffectOpen = SoundEffect *(*)(SoundEffectEvents events);
// extern "C" RecordingPlayer *vqOpenRecordingPlayer(RecordingPlayerEvents events): the caller owns it.
inline constexpr char recordingPlayerEntry[] = "vqOpenRecordingPlayer";
using RecordingPlayerOpen = RecordingPlayer *(*)(RecordingPlayerEvents events);

} // namespace vq

extern "C" Q_DECL_EXPORT vq::SoundEffect *vqOpenSoundEffect(vq::SoundEffectEvents events);
extern "C" Q_DECL_EXPORT vq::RecordingPlayer *vqOpenRecordingPlayer(vq::RecordingPlayerEvents events);
