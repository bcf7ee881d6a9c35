#pragma once
// The voice views' models for QML: the bars of a waveform on the width it has, the recorder bar over the
// recording in progress (time, live levels, the send button's state and the hint under the row), and the
// player of one voice message in a bubble (its button, progress, time and spoken label, with toggling and
// seeking reported as snack texts). The models only read the controllers and call them.

#include "core/scope/observable.h"
#include "core/task_guard.h"
#include "features/chat/voice/voice_controllers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

namespace vq {

class AppLocalizations;
class Texts;
class TransferController;

// The bars of a waveform: each {height, played}, in drawing order.
class VoiceWaveformModel : public QObject {
    Q_OBJECT
    // Integers 0..100.
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY changed)
    Q_PROPERTY(double span READ span WRITE setSpan NOTIFY changed)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(QVariantList bars READ bars NOTIFY changed)
    Q_PROPERTY(int playedCount READ playedCount NOTIFY changed)
public:
    explicit VoiceWaveformModel(QObject *parent = nullptr);

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList &values);
    double span() const { return m_span; }
    void setSpan(double span);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QVariantList bars() const;
    int playedCount() const;

Q_SIGNALS:
    void changed();

private:
    QVariantList m_values;
    double m_span = 0;
    double m_progress = 0;
};

// The recording of the process as the recorder bar shows it.
class VoiceRecorderBarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "idle", "starting", "recording", "stopped".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString time READ time NOTIFY changed)
    // "Recording, 0:07".
    Q_PROPERTY(QString spokenTime READ spokenTime NOTIFY changed)
    // The newest levels as 0..100.
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)
    Q_PROPERTY(bool limitReached READ limitReached NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(int limitMinutes READ limitMinutes NOTIFY changed)
    Q_PROPERTY(QString limitHint READ limitHint NOTIFY changed)
    Q_PROPERTY(QString holdHint READ holdHint NOTIFY changed)
    Q_PROPERTY(QString finishHint READ finishHint NOTIFY changed)
public:
    explicit VoiceRecorderBarModel(QObject *parent = nullptr);
    ~VoiceRecorderBarModel() override;
    void setInputs(VoiceRecordingController &recording, Observable<qint64> &limit, Texts &texts);

    QString phase() const;
    bool recording() const;
    QString time() const;
    QString spokenTime() const;
    QVariantList levels() const;
    bool limitReached() const;
    bool sendEnabled() const;
    int limitMinutes() const;
    QString limitHint() const;
    QString holdHint() const;
    QString finishHint() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    const AppLocalizations &l10n() const;
    const VoiceRecordingState *state() const { return m_recording ? &m_recording->state() : nullptr; }

    VoiceRecordingController *m_recording = nullptr;
    Observable<qint64> *m_limit = nullptr;
    Texts *m_texts = nullptr;
};

// One voice message's player. The message is given by its id, its note and its audio file
// ({id, name, sizeBytes, mime}).
class VoiceMessageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY changed)
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
    Q_PROPERTY(QVariantList waveform READ waveform WRITE setWaveform NOTIFY changed)
    Q_PROPERTY(QVariantMap file READ file WRITE setFile NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString time READ time NOTIFY changed)
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
public:
    explicit VoiceMessageModel(QObject *parent = nullptr);
    ~VoiceMessageModel() override;
    void setInputs(VoicePlaybackController &playback, Texts &texts);

    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &id);
    double durationMs() const { return double(m_durationMs); }
    void setDurationMs(double ms);
    QVariantList waveform() const { return m_waveform; }
    void setWaveform(const QVariantList &values);
    QVariantMap file() const { return m_file; }
    void setFile(const QVariantMap &file);

    bool current() const;
    bool playing() const;
    bool loading() const;
    double progress() const;
    QString time() const;
    QString spokenLabel() const;
    QString buttonLabel() const;

    // The message as the playback controller takes it.
    Message message() const;

    Q_INVOKABLE void toggle();
    // fraction: of the waveform's width, clamped to 0..1.
    Q_INVOKABLE void seek(double fraction);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A snack text: playback failed, or a call is on.
    void message(const QString &text);

private:
    const AppLocalizations &l10n() const;
    std::chrono::milliseconds position() const;
    Task<> report(Task<VoicePlayResult> work);

    VoicePlaybackController *m_playback = nullptr;
    Texts *m_texts = nullptr;
    QString m_messageId;
    qint64 m_durationMs = 0;
    QVariantList m_waveform;
    QVariantMap m_file;
    TaskGuard m_tasks;
};

// The upload of one file of a message still in the outbox: whether it runs and its whole percent.
class PendingUploadModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString transferId READ transferId WRITE setTransferId NOTIFY changed)
    Q_PROPERTY(QString mime MEMBER m_mime NOTIFY changed)
    // The glyph of the file's type.
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    // "42%" while uploading; empty otherwise.
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
public:
    explicit PendingUploadModel(QObject *parent = nullptr);
    void setInputs(TransferController &transfers);

    QString transferId() const { return m_transferId; }
    void setTransferId(const QString &id);
    bool uploading() const;
    QString percent() const;
    QString icon() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    TransferController *m_transfers = nullptr;
    QString m_transferId;
    QString m_mime;
};

// What a playback result says to the user: nothing for ok.
QString voicePlayResultText(const AppLocalizations &l10n, VoicePlayResult result);

} // namespace vq
