/*
 * Both fakes note a call before it can fail, so a test can tell an attempt from a success. The
 * recorder's state is one optional path: start sets it, stop hands it over and cancel deletes its
 * file. The player keeps no playing state; position and completion are signalled when the test
 * calls reach or complete.
 */
#pragma once
// A recorder and a player that need no sound: the recorder writes a small file of its own at start
// and sends the levels a test gives it; the player records what it was asked and throws when told to.

#include "features/chat/voice/voice_audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vq::test {

class FakeVoiceRecorder final : public VoiceRecorder {
public:
    explicit FakeVoiceRecorder(QString folder)
        : m_folder(std::move(folder))
    {
    }

    bool permission = true;
    bool failStart = false;
    // Bytes the recording's file holds once started.
    QByteArray content = QByteArray(1000, 'a');
    int starts = 0;
    int stops = 0;
    int cancels = 0;

    void send(double value) { Q_EMIT level(value); }
    bool recording() const { return m_recording.has_value(); }

    bool hasPermission() override { return permission; }
    // Only picks a name, voice-1.m4a first; the counter grows with each call, so one recorder
    // doesn't repeat a path.
    QString newPath() override { return m_folder + QStringLiteral("/voice-%1.m4a").arg(++m_made); }
    Task<> start(QString path) override
    {
        ++starts;
        // A failed start leaves an empty file and no running recording, so cancel won't remove it;
        // that takes deleteFile with the path.
        if (failStart) {
            QFile(path).open(QIODevice::WriteOnly);
            throw VoiceAudioError("no microphone");
        }
        // The file is a local and closes as the coroutine returns, so the content is written out
        // once start has finished.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        m_recording = path;
        co_return;
    }
    Task<std::optional<QString>> stop() override
    {
        ++stops;
        // Taking the path ends the recording, so a second stop returns nothing; the file stays.
        co_return std::exchange(m_recording, std::nullopt);
    }
    Task<> cancel() override
    {
        ++cancels;
        // Without a running recording only the count changes.
        if (const auto path = std::exchange(m_recording, std::nullopt))
            QFile::remove(*path);
        co_return;
    }
    Task<> deleteFile(QString path) override
    {
        QFile::remove(path);
        co_return;
    }
    qint64 lengthOf(const QString &path) const override
    {
        const QFileInfo info(path);
        // -1 means no such file, which differs from the 0 of an empty one left by a failed start.
        return info.isFile() ? info.size() : -1;
    }

private:
    QString m_folder;
    int m_made = 0;
    std::optional<QString> m_recording;
};

class FakeVoicePlayer final : public VoicePlayer {
public:
    struct Played {
        QString path;
        std::chrono::milliseconds position;
    };
    QList<Played> played;
    QStringList calls;
    bool failPlay = false;

    Task<> play(QString path, std::chrono::milliseconds position) override
    {
        // Noted before the throw: a failed play is in calls but not in played.
        calls << QStringLiteral("play");
        if (failPlay)
            throw VoiceAudioError("cannot play");
        played.append({path, position});
        co_return;
    }
    Task<> pause() override
    {
        calls << QStringLiteral("pause");
        co_return;
    }
    Task<> resume() override
    {
        calls << QStringLiteral("resume");
        co_return;
    }
    Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    Task<> seek(std::chrono::milliseconds position) override
    {
        // The position is part of the entry, in milliseconds: 1.5 seconds reads "seek 1500".
        calls << QStringLiteral("seek %1").arg(position.count());
        co_return;
    }
    void reach(std::chrono::milliseconds at) { Q_EMIT positionChanged(at); }
    void complete() { Q_EMIT phaseChanged(VoicePlayerPhase::completed); }
};

} // namespace vq::test
