#pragma once
// What the thread screen shows and does, for QML: the body (gone, loading, failed, or the thread), the
// header with the conversation's name, the root message, the count of replies, the replies with this
// thread's pending messages as timeline rows (no day rows on desktop), the typing line, and the actions
// of the root and the replies. It neither marks the conversation read nor changes the active one.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/conversation/conversation_screen_model.h"
#include "features/chat/conversation/message_action_runner.h"
#include "features/chat/conversation/thread_controller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class ChatController;
class ChatTypingController;
class CollaborationController;
class Texts;

class ThreadScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    // The id the screen was opened with (the root's, or one of its replies').
    Q_PROPERTY(QString rootId READ rootId WRITE setRootId NOTIFY changed)
    // The root's own id once known, else rootId: the key of the thread's composer.
    Q_PROPERTY(QString threadRootId READ threadRootId NOTIFY changed)
    // "gone", "loading", "failed" or "thread".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY changed)
    Q_PROPERTY(bool departed READ departed NOTIFY changed)
    // Known once the screen is complete and has its inputs.
    Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
    Q_PROPERTY(QString myActorId READ myActorId NOTIFY changed)
    // The root's row (as a message row reads it) with {authorName, authorNumber, time, dayTime, mine}.
    Q_PROPERTY(QVariantMap root READ root NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool noReplies READ noReplies NOTIFY changed)
    Q_PROPERTY(QString typingText READ typingText NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    // The composer stands: not gone, the conversation and the root known, the peer not departed.
    Q_PROPERTY(bool writable READ writable NOTIFY changed)
    Q_PROPERTY(vq::TimelineModel *timeline READ timeline CONSTANT)
public:
    struct Inputs {
        ChatController &chat;
        Watch<ThreadController> thread;
        // Gives a fresh controller of the thread (the failure view's retry).
        std::function<Watch<ThreadController>()> reload;
        CollaborationController &collaboration;
        ChatTypingController &typing;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
        std::function<ComposerController &(const QString &key)> composer;
    };
    static Inputs inputsOf(Scope &scope, const QString &conversationId, const QString &rootId);

    // The key actionsFor and runAction take for the root message.
    static inline const QString rootKey = QStringLiteral("root");

    explicit ThreadScreenModel(QObject *parent = nullptr);
    ~ThreadScreenModel() override;
    void setInputs(Inputs inputs);

    QString conversationId() const { return m_id; }
    void setConversationId(const QString &id);
    QString rootId() const { return m_rootId; }
    void setRootId(const QString &id);
    QString threadRootId() const;
    QString body() const;
    QString failureText() const;
    bool known() const { return conversation().has_value(); }
    QString conversationName() const;
    bool departed() const;
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }
    QString myActorId() const { return myActor().value_or(QString()); }
    QVariantMap root() const { return m_root; }
    QString countText() const;
    bool noReplies() const { return m_rows.isEmpty(); }
    QString typingText() const;
    bool loadingOlder() const { return m_in && state().loadingOlder; }
    bool writable() const;
    TimelineModel *timeline() { return &m_timeline; }

    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleReaction(const QString &messageId, int kind);
    Q_INVOKABLE void retrySend(const QString &clientMessageId);
    Q_INVOKABLE QVariantMap actionsFor(const QString &rowKey, bool anchored) const;
    Q_INVOKABLE void runAction(const QString &rowKey, int choice);
    // The desktop header's close button and the phone's back without a page below: the conversation.
    Q_INVOKABLE void toConversation();
    Q_INVOKABLE void backToConversations();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void navigate(const QString &location);
    void message(const QString &text);
    void forwardMessage(const QVariant &message);

private:
    const AppLocalizations &l10n() const;
    const ThreadState &state() const { return m_in->thread->state(); }
    std::optional<Conversation> conversation() const;
    std::optional<QString> myActor() const;
    bool gone() const;
    // A change of the thread or the chat: the rows are built again on the next turn of the event loop,
    // once for every change until then.
    void schedule();
    void rebuild();
    std::optional<Bubble> bubbleByKey(const QString &rowKey) const;
    MessageActionHost actionHost() const;
    Task<> runActionNow(Bubble bubble, int choice);
    Task<> toggleReactionNow(Message message, ReactionKind kind);

    std::optional<Inputs> m_in;
    QString m_id;
    QString m_rootId;
    TimelineModel m_timeline;
    TimelineMaps m_maps;
    QList<TimelineRow> m_rows;
    bool m_scheduled = false;
    std::optional<Bubble> m_rootBubble;
    QVariantMap m_root;
    TaskGuard m_tasks;
};

} // namespace vq
