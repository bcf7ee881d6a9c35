#pragma once
// The desktop edition rings by itself: one synthesised ring signal (3 seconds: 0.4 s of 440 + 480 Hz,
// 0.2 s pause, 0.4 s tone, 2 s silence), looped while a call rings and played once as the test sound
// of the settings, both on the speaker chosen for calls (the system's when none is chosen or the chosen
// one is gone). The signal lives as the WAV file "velloquin-ring.wav" in the system's temporary folder,
// rewritten whenever it is not exactly the signal (cut short, replaced). That folder may be shared with
// other users: the file is made only where the name is free, for this user alone, and one already there
// is used or rewritten only when it is this user's own plain file. When something else holds the name
// (another user's file, a link), the ring file goes to the application's cache folder instead, so no
// one can make the ringtone play their sound or write through a link of theirs. The sound plays through
// the sound module (features/sound/sound.h), loaded with the first ring or test sound.

#include "core/scope/scope.h"

#include <QByteArray>
#include <QString>

#include "core/task.h"

#include <functional>
#include <memory>

namespace vq {

class SoundEffect;

// The ring signal as a 16 kHz mono 16-bit PCM WAV file, 96,044 bytes.
QByteArray ringtoneWav();

// The ring file's path: "velloquin-ring.wav" in the system's temporary folder.
QString ringFilePath();
// Where the ring file goes when the temporary folder's name is held by something not this user's own:
// "velloquin-ring.wav" in the application's cache folder.
QString ringFileFallbackPath();
// Makes the file at path hold exactly ringtoneWav(): a missing one is made (readable and writable by this
// user only), one of this user's that differs is made anew. Throws std::runtime_error when it cannot
// be, and when the name is held by anything but a plain file of this user's that others cannot change
// (another user's file, a link, a folder), which is then left as it is.
void ensureRingFile(const QString &path);
// The first of path and fallback that ensureRingFile readies; throws when neither can be.
QString readyRingFile(const QString &path, const QString &fallback);

class DesktopRingtone {
public:
    virtual ~DesktopRingtone() = default;
    // Starts the looping ringtone; nothing while it already rings.
    virtual void start() = 0;
    // Safe when nothing rings.
    virtual void stop() = 0;
};

class DesktopTestSound {
public:
    virtual ~DesktopTestSound() = default;
    // Plays the ring signal once. A second play while the first is still starting does nothing. Throws
    // when the file cannot be written.
    virtual void play() = 0;
};

// The chosen speaker's id (as the media engine names it: a PulseAudio sink's name, a WASAPI endpoint's
// id); empty for the system's.
using SpeakerChoice = std::function<QString()>;

class GeneratedRingtone final : public DesktopRingtone {
public:
    explicit GeneratedRingtone(QString path = ringFilePath(), SpeakerChoice speaker = {},
                               QString fallback = ringFileFallbackPath());
    ~GeneratedRingtone() override;
    void start() override;
    void stop() override;

    bool isPlaying() const { return m_playing; }
    // The player, once the first start made it.
    SoundEffect *player() const { return m_player.get(); }

private:
    QString m_path;
    SpeakerChoice m_speaker;
    QString m_fallback;
    std::unique_ptr<SoundEffect> m_player;
    bool m_playing = false;
};

class GeneratedTestSound final : public DesktopTestSound {
public:
    explicit GeneratedTestSound(QString path = ringFilePath(), SpeakerChoice speaker = {},
                                QString fallback = ringFileFallbackPath());
    ~GeneratedTestSound() override;
    void play() override;

    SoundEffect *player() const { return m_player.get(); }

private:
    QString m_path;
    SpeakerChoice m_speaker;
    QString m_fallback;
    std::unique_ptr<SoundEffect> m_player;
    // Asked to play, not yet playing (nor failed).
    bool m_starting = false;
};

extern const Provider<DesktopRingtone> desktopRingtoneProvider;
extern const Provider<DesktopTestSound> desktopTestSoundProvider;

} // namespace vq
