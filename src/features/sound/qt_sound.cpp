// The sound module (sound.h) over Qt Multimedia: QSoundEffect for short sounds on a chosen output (not on
// Windows: gst_sound_effect.cpp), QMediaPlayer fed from a buffer for recordings. Loaded with the first
// sound.
#include "features/sound/sound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace vq {

namespace {

#ifndef Q_OS_WIN
// The Windows edition plays its short sounds through GStreamer (gst_sound_effect.cpp).
SoundEffectStatus::Load loadOf(QSoundEffect::Status status)
{
    // There is no default case: Error, and any value outside the cases, reaches the shared return
    // below and counts as a file that cannot play.
    switch (status) {
    case QSoundEffect::Null:
        return SoundEffectStatus::Load::none;
    case QSoundEffect::Loading:
        return SoundEffectStatus::Load::loading;
    case QSoundEffect::Ready:
        return SoundEffectStatus::Load::ready;
    case QSoundEffect::Error:
        break;
    }
    return SoundEffectStatus::Load::error;
}

class QtSoundEffect final : public SoundEffect {
public:
    explicit QtSoundEffect(SoundEffectEvents events)
        : m_events(std::move(events))
    {
        QObject::connect(&m_effect, &QSoundEffect::playingChanged, &m_effect, [this] { changed(); });
        QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] { changed(); });
    }
    // Its owner hears nothing of the effect's end.
    ~QtSoundEffect() override { m_events = {}; }

    void setFile(const QString &path) override
    {
        const QUrl source = QUrl::fromLocalFile(path);
        if (m_effect.source() != source)
            m_effect.setSource(source);
    }
    // The two constants differ (forever is -1, QSoundEffect::Infinite is -2), so the value is
    // translated here and back in status(); any other count passes as it is.
    void setLoops(int loops) override { m_effect.setLoopCount(loops == forever ? QSoundEffect::Infinite : loops); }
    void setVolume(float volume) override { m_effect.setVolume(volume); }
    void setOutput(const QByteArray &id) override
    {
        // Ids are compared byte for byte with the outputs present at this call. An output plugged
        // in later is taken up only by another call.
        if (!id.isEmpty()) {
            for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
                if (device.id() == id) {
                    m_effect.setAudioDevice(device);
                    return;
                }
            }
        }
        m_effect.setAudioDevice(QMediaDevices::defaultAudioOutput());
    }
    void play() override { m_effect.play(); }
    void stop() override { m_effect.stop(); }

    SoundEffectStatus status() const override
    {
        SoundEffectStatus out;
        out.file = m_effect.source().toLocalFile();
        out.load = loadOf(m_effect.status());
        out.playing = m_effect.isPlaying();
        out.loops = m_effect.loopCount() == QSoundEffect::Infinite ? forever : m_effect.loopCount();
        out.loopsRemaining = m_effect.loopsRemaining();
        out.volume = m_effect.volume();
        return out;
    }

private:
    void changed()
    {
        if (m_events.onChanged)
            m_events.onChanged();
    }

    SoundEffectEvents m_events;
    QSoundEffect m_effect;
};
#endif

// Handles one start at a time: play() stores the callback in m_started, the platform player's
// signals drive advance(), and exactly one of advance(), stop() or fail() takes the callback out
// and answers it. An empty m_started thus means that no start is waiting.
class QtRecordingPlayer final : public RecordingPlayer {
public:
    explicit QtRecordingPlayer(RecordingPlayerEvents events)
        : m_events(std::move(events))
    {
    }
    ~QtRecordingPlayer() override
    {
        // Cleared first, so the signals that stop() causes reach no owner; the waiting callback is
        // kept apart in m_started.
        m_events = {};
        // A start still waiting is answered: the player goes first.
        stop();
    }

    void play(const QByteArray &bytes, qint64 fromMs, std::function<void(bool)> started) override
    {
        stop();
        QMediaPlayer &platform = player();
        // Set before the source is handed over, because the player may signal during
        // setSourceDevice() and advance() reads these three fields.
        m_started = std::move(started);
        m_from = fromMs;
        m_playAsked = false;
        m_buffer = std::make_unique<QBuffer>();
        // QBuffer refuses new data while it is open, so the bytes go in first. The buffer holds
        // its own QByteArray, so the caller's may go.
        m_buffer->setData(bytes);
        m_buffer->open(QIODevice::ReadOnly);
        // The URL only names the kind of data the device holds.
        platform.setSourceDevice(m_buffer.get(), QUrl(QStringLiteral("voicemail.wav")));
        // Covers a status already reached while the source was being set; if loading still runs,
        // this returns and a later signal goes on.
        advance();
    }

    void pause() override
    {
        if (m_player)
            m_player->pause();
    }
    void resume() override
    {
        if (m_player)
            m_player->play();
    }
    void stop() override
    {
        // Taken out before the player is stopped: the signals this raises then find no waiting
        // start, and advance() returns at once.
        std::function<void(bool)> started = std::exchange(m_started, {});
        if (m_player) {
            m_player->stop();
            // The player holds only a pointer to the buffer, so it lets go before the buffer is
            // destroyed.
            m_player->setSourceDevice(nullptr);
        }
        m_buffer.reset();
        if (started)
            started(false);
    }
    void seek(qint64 positionMs) override
    {
        if (m_player)
            m_player->setPosition(positionMs);
    }
    void setRate(double rate) override
    {
        // Reaches only a player that exists: before the first play and after a failed start there
        // is none, and the call changes nothing.
        if (m_player)
            m_player->setPlaybackRate(rate);
    }

private:
    QMediaPlayer &player()
    {
        // Built on first use, and again after fail() has given the old one up. The connections are
        // kept so that fail() can cut them.
        if (!m_player) {
            m_output = std::make_unique<QAudioOutput>();
            m_player = std::make_unique<QMediaPlayer>();
            m_player->setAudioOutput(m_output.get());
            QMediaPlayer *platform = m_player.get();
            m_connections = {
                QObject::connect(platform, &QMediaPlayer::positionChanged, platform,
                                 [this](qint64 position) {
                                     if (m_events.onPosition)
                                         m_events.onPosition(position);
                                 }),
                QObject::connect(platform, &QMediaPlayer::mediaStatusChanged, platform,
                                 [this](QMediaPlayer::MediaStatus status) {
                                     // Comes first, since this same status may answer the start
                                     // and clear m_started; an end reported while a start still
                                     // waits is not passed on.
                                     advance();
                                     if (status == QMediaPlayer::EndOfMedia && !m_started && m_events.onEnd)
                                         m_events.onEnd();
                                 }),
                QObject::connect(platform, &QMediaPlayer::playbackStateChanged, platform, [this] { advance(); }),
                QObject::connect(platform, &QMediaPlayer::errorOccurred, platform,
                                 [this] {
                                     if (m_started) {
                                         advance();
                                         return;
                                     }
                                     // A break after the start.
                                     if (m_buffer && m_player->playbackState() != QMediaPlayer::StoppedState
                                         && m_events.onBreak)
                                         m_events.onBreak();
                                 }),
            };
        }
        return *m_player;
    }

    // Moves the waiting start on as the platform player reports: loaded, it is asked to play; playing,
    // it goes to the position and the start is answered.
    void advance()
    {
        if (!m_started || !m_player)
            return;
        QMediaPlayer &platform = *m_player;
        if (platform.error() != QMediaPlayer::NoError || platform.mediaStatus() == QMediaPlayer::InvalidMedia) {
            fail();
            return;
        }
        if (platform.mediaStatus() == QMediaPlayer::NoMedia || platform.mediaStatus() == QMediaPlayer::LoadingMedia)
            return;
        if (platform.playbackState() != QMediaPlayer::PlayingState) {
            // play() may signal a state change before it returns and so re-enter advance(); the
            // flag is set first, so the player is asked once per start.
            if (!std::exchange(m_playAsked, true))
                platform.play();
            return;
        }
        // Example: a start from 30000 waits through LoadingMedia, gets play() once loaded, and on
        // PlayingState seeks to 30000 ms, then answers true. From 0 there is no seek.
        if (m_from > 0)
            platform.setPosition(m_from);
        // Emptied before the call, so a callback that starts another recording does not have its
        // new m_started wiped.
        std::exchange(m_started, {})(true);
    }

    void fail()
    {
        std::function<void(bool)> started = std::exchange(m_started, {});
        m_player->stop();
        m_player->setSourceDevice(nullptr);
        m_buffer.reset();
        // A platform player that failed keeps its error: the next recording gets a fresh one. This runs
        // inside the old one's signal, so it goes on a later turn.
        for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
            QObject::disconnect(connection);
        m_player.release()->deleteLater();
        m_output.release()->deleteLater();
        started(false);
    }

    RecordingPlayerEvents m_events;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QBuffer> m_buffer;
    std::vector<QMetaObject::Connection> m_connections;
    // The start waiting for the platform player, its position, and whether it asked it to play.
    std::function<void(bool)> m_started;
    qint64 m_from = 0;
    bool m_playAsked = false;
};

} // namespace

} // namespace vq

#ifndef Q_OS_WIN
// Name and signature must match soundEffectEntry and SoundEffectOpen in sound.h; C linkage comes
// from the declaration there, which keeps the exported name unmangled.
vq::SoundEffect *vqOpenSoundEffect(vq::SoundEffectEvents events) { return new vq::QtSoundEffect(std::move(events)); }
#endif

// Must stay in step with recordingPlayerEntry and RecordingPlayerOpen. The platform player is not
// built here but by the first play().
vq::RecordingPlayer *vqOpenRecordingPlayer(vq::RecordingPlayerEvents events)
{
    return new vq::QtRecordingPlayer(std::move(events));
}
