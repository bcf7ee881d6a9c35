#pragma once
// What the voicemail screen shows and does, for QML: the mailbox chips with their unheard counts, the
// banners (content boundary, offline, failure, unreadable mailboxes, a refused change), the list with
// one opened message and its player panel, and the actions of a message (call back, write to the chat
// person, mark not heard, delete with Undo). It loads when opened, every 30 seconds on the injected
// clock while shown, and when a message is asked into focus. Leaving it does not stop playback.

#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"
#include "features/voicemail/voicemail_controller.h"
#include "features/voicemail/voicemail_player.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;
class AuthController;
class ChatActions;
class CollaborationController;
class PhoneController;
class Texts;

class VoicemailScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "loading", "failure" (no list yet) or "list".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    // {icon, title, body, retry}: the failure block of the problem, or empty.
    Q_PROPERTY(QVariantMap failureBlock READ failureBlock NOTIFY changed)
    // [{value, label, count, countLabel}] when the list has more than one mailbox.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString selectedMailbox READ selectedMailbox NOTIFY changed)
    // {warning, title, body}, or empty.
    Q_PROPERTY(QVariantMap contentBanner READ contentBanner NOTIFY changed)
    Q_PROPERTY(QString offlineBanner READ offlineBanner NOTIFY changed)
    // The texts of the unreadable mailboxes, and of a refused change.
    Q_PROPERTY(QStringList notices READ notices NOTIFY changed)
    // "noMailbox", "messages" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(int headerCount READ headerCount NOTIFY changed)
    // [{id, caller, when, second, unheard, open, label}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString opened READ opened WRITE setOpened NOTIFY changed)
    // The opened message's panel: {playing, loading, playTip, canPlay, canSeek, position, duration,
    // positionText, durationText, rateText, failed, canCallBack, canWrite, canMarkUnheard, canDelete}.
    Q_PROPERTY(QVariantMap panel READ panel NOTIFY changed)
public:
    struct Inputs {
        VoicemailController &voicemail;
        VoicemailPlaybackController &playback;
        VoicemailFocus &focus;
        PhoneController &phone;
        AuthController &auth;
        CollaborationController &collaboration;
        // Asked for only while chat is usable.
        std::function<ChatActions &()> chat;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        bool desktop = true;
        // Reads again every 30 seconds while shown.
        bool poll = true;
    };
    static Inputs inputsOf(Scope &scope);
    static constexpr std::chrono::milliseconds reloadInterval{30000};

    explicit VoicemailScreenModel(QObject *parent = nullptr);
    ~VoicemailScreenModel() override;
    void setInputs(Inputs inputs);

    QString shows() const;
    QVariantMap failureBlock() const;
    QVariantList chips() const;
    QString selectedMailbox() const;
    QVariantMap contentBanner() const;
    QString offlineBanner() const;
    QStringList notices() const;
    QString content() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    QString headerTitle() const;
    int headerCount() const;
    QVariantList rows() const;
    QString opened() const { return m_opened; }
    void setOpened(const QString &id);
    QVariantMap panel() const;

    Q_INVOKABLE void reload();
    // "": all mailboxes.
    Q_INVOKABLE void selectMailbox(const QString &id);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seek(double milliseconds);
    Q_INVOKABLE void toggleRate();
    Q_INVOKABLE void callBack();
    Q_INVOKABLE void write();
    Q_INVOKABLE void markUnheard();
    // Deletes the opened message with Undo and closes it.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void undo(const QString &id);

    // The opened message while it is visible.
    std::optional<VoicemailMessage> openedMessage() const;
    bool offline() const;
    // Stops the message if it plays, hides it and offers Undo (deleted()); what is opened stays.
    void removeMessage(const VoicemailMessage &message);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A short message for the snack bar.
    void message(const QString &text);
    // The deletion notice with its Undo, which calls undo(id).
    void deleted(const QString &text, const QString &id);
    void openConversation(const QString &path);

private:
    const AppLocalizations &l10n() const;
    std::optional<Person> chatPerson(const VoicemailMessage &message) const;
    QString ownNumber() const;
    void schedule();
    Task<> load();
    Task<> markUnheardNow(VoicemailMessage message);
    Task<> openDirect(QString personId);

    std::optional<Inputs> m_in;
    QString m_opened;
    std::optional<quint64> m_timer;
    TaskGuard m_tasks;
};

} // namespace vq
