#pragma once
// The voicemail page of the calls area: the messages of the chosen mailbox beside a pane for the
// selected one (waveform, playback, call back, message, not heard, delete with Undo), driven by mouse
// or keys. The list, the mailbox choice, the hidden messages and the player live in the voicemail
// controllers; this model keeps only the selection, which the page forgets when it is left. The
// voicemail screen's model reads the list once when the page opens (the page does not poll).

#include "features/voicemail/voicemail_screen.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vq {

class Clock;
class Texts;
class VoicemailController;
class VoicemailPlaybackController;
struct VoicemailMessage;

class DesktopVoicemailViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The voicemail screen's model: loading, banners, mailbox segments, empty and failure blocks.
    Q_PROPERTY(vq::VoicemailScreenModel *screen READ screen CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY changed)
    // [{id, caller, avatarName, meta, second, unheard, selected, label}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The selected message's pane, or {} when none is visible: {caller, avatarName, number, levels,
    // progress, positionText, durationText, current, playing, playTip, canPlay, rateText, failed,
    // canCallBack, canWrite, canMarkUnheard, canDelete, facts: [{label, value}], sharedNote}.
    Q_PROPERTY(QVariantMap pane READ pane NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
public:
    static constexpr std::chrono::seconds skip{10};

    explicit DesktopVoicemailViewModel(QObject *parent = nullptr);

    VoicemailScreenModel *screen() const { return m_screen; }
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    QVariantList rows() const;
    QVariantMap pane() const;
    bool offline() const;

    // 360 from 720 of body width, else 45 % of it.
    Q_INVOKABLE double paneWidth(double bodyWidth) const;
    // A key of the page (Space, U, Delete, Backspace, Left, Right), acting on the state as it is now;
    // true when the key belongs to the page.
    Q_INVOKABLE bool key(int key);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void markUnheard();
    // The pane's Delete: the selection stays, the message stops being visible until Undo.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void undo(const QString &id);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A short message for the snack bar.
    void message(const QString &text);
    // The deletion notice with its Undo, which calls undo(id).
    void deleted(const QString &text, const QString &id);

private:
    // The selected message while it is visible (the screen's opened one, which follows the selection).
    std::optional<VoicemailMessage> current() const;

    VoicemailScreenModel *m_screen;
    VoicemailController *m_voicemail = nullptr;
    VoicemailPlaybackController *m_playback = nullptr;
    Texts *m_texts = nullptr;
    std::shared_ptr<Clock> m_clock;
    QString m_selectedId;
};

// The waveform of a voicemail message: rounded bars, played ones in the played colour.
class DesktopWaveform : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor playedColor READ playedColor WRITE setPlayedColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor unplayedColor READ unplayedColor WRITE setUnplayedColor NOTIFY colorsChanged)
public:
    explicit DesktopWaveform(QQuickItem *parent = nullptr);

    QList<double> levels() const { return m_levels; }
    void setLevels(const QList<double> &levels);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor playedColor() const { return m_played; }
    void setPlayedColor(const QColor &color);
    QColor unplayedColor() const { return m_unplayed; }
    void setUnplayedColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void levelsChanged();
    void progressChanged();
    void colorsChanged();

private:
    QList<double> m_levels;
    double m_progress = 0;
    QColor m_played;
    QColor m_unplayed;
};

} // namespace vq
