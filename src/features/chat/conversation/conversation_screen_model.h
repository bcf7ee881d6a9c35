#pragma once
// What the conversation screen shows and does, for QML: the body (gone, loading, failed, the timeline,
// or the empty start), the header of the conversation, the timeline as a list model of its rows
// (timeline_rows.h), the typing line, the floating button, and the steps the screen takes after a frame:
// read marks, the scroll to a jump's target. While it exists it holds the active conversation.

#include "core/platform_capabilities.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/conversation/message_action_runner.h"
#include "features/chat/conversation/timeline_rows.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/chat/timeline/timeline.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class CallsSeenController;
class ChatController;
class ChatPresenceController;
class ChatTypingController;
class Clock;
class CollaborationController;
class PhoneController;
class Texts;

// Where the desktop's conversation header comes from: a QML file taking the conversationId property.
// Empty: the screen's own header, as on phones.
extern const Provider<Observable<QString>> conversationDesktopHeaderProvider;

class ConversationScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    // The router's visible location: a thread open beside the conversation marks its root.
    Q_PROPERTY(QString visibleLocation READ visibleLocation WRITE setVisibleLocation NOTIFY changed)
    // "gone", "loading", "failed", "rows" or "empty".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed)
    // The conversation is in the chat state (else the header is a plain bar).
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(bool departed READ departed NOTIFY changed)
    // The call button: shown for a direct conversation with a reachable peer, enabled while the phone can dial.
    Q_PROPERTY(bool showsCall READ showsCall NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    Q_PROPERTY(QString callTooltip READ callTooltip NOTIFY changed)
    // The phone can place a call now (the call rows' actions).
    Q_PROPERTY(bool canDial READ canDial NOTIFY changed)
    Q_PROPERTY(QString typingText READ typingText NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    Q_PROPERTY(bool hasNewer READ hasNewer NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(bool atBottom READ atBottom WRITE setAtBottom NOTIFY changed)
    // "latest" ("Go to the latest"), "new" ("New messages") or empty.
    Q_PROPERTY(QString floating READ floating NOTIFY changed)
    Q_PROPERTY(QString myActorId READ myActorId NOTIFY changed)
    Q_PROPERTY(vq::TimelineModel *timeline READ timeline CONSTANT)
    // The QML file of the desktop's header, shown in place of this screen's own while the conversation
    // is known; empty: the screen's own header.
    Q_PROPERTY(QString desktopHeader READ desktopHeader NOTIFY changed)
public:
    struct Inputs {
        ChatController &chat;
        Watch<ConversationController> conversation;
        // Gives a fresh controller of the conversation (after a failed load).
        std::function<Watch<ConversationController>()> reload;
        CollaborationController &collaboration;
        Watch<ChatPresenceController> people;
        ChatTypingController &typing;
        ChatJump &jump;
        ActiveConversation &active;
        PhoneController &phone;
        Observable<bool> &foreground;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
        // The calls with the peer (a direct conversation), and where this device records them seen.
        Watch<ConversationCallsController> calls{};
        CallsSeenController *seen = nullptr;
        // The composers, where an edit starts.
        std::function<ComposerController &(const QString &key)> composer{};
        // The desktop's header of the conversation (a QML file), or none.
        Observable<QString> *desktopHeader = nullptr;
    };
    static Inputs inputsOf(Scope &scope, const QString &conversationId);
    // The messages a conversation shown at its newest rows keeps: two pages.
    static constexpr int keptRows = 2 * ConversationController::pageSize;

    explicit ConversationScreenModel(QObject *parent = nullptr);
    ~ConversationScreenModel() override;
    void setInputs(Inputs inputs);

    QString conversationId() const { return m_id; }
    void setConversationId(const QString &id);
    QString visibleLocation() const { return m_location; }
    void setVisibleLocation(const QString &location);
    QString body() const;
    QString failureText() const;
    QString emptyBody() const;
    bool known() const { return conversation().has_value(); }
    QString title() const;
    QString subtitle() const;
    bool group() const;
    QString presence() const;
    bool departed() const;
    bool showsCall() const;
    bool canCall() const;
    bool canDial() const;
    QString callTooltip() const;
    QString typingText() const;
    QString desktopHeader() const;
    bool loadingOlder() const;
    bool hasNewer() const;
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }
    bool atBottom() const { return m_atBottom; }
    void setAtBottom(bool atBottom);
    QString floating() const;
    QString myActorId() const { return myActor().value_or(QString()); }
    TimelineModel *timeline() { return &m_timeline; }

    Q_INVOKABLE void loadOlder();
    // The user moved the list: after a jump, the view follows the scroll position again.
    Q_INVOKABLE void userScrolled();
    Q_INVOKABLE void goToLatest();
    // The "New messages" button: back to the newest row.
    Q_INVOKABLE void goToBottom();
    // The retry of the failure view: a fresh controller loads again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void retrySend(const QString &clientMessageId);
    Q_INVOKABLE void toggleReaction(const QString &messageId, int kind);
    Q_INVOKABLE void openThread(const QString &messageId);
    // What a long press (anchored: from a laid-out bubble) or a right click on a bubble row offers: see
    // messageActionsOffer; empty for a row that is no bubble.
    Q_INVOKABLE QVariantMap actionsFor(const QString &rowKey, bool anchored) const;
    // Runs the choice the actions came back with (an action value, or reactionChoiceBase + a kind).
    Q_INVOKABLE void runAction(const QString &rowKey, int choice);
    Q_INVOKABLE void call();
    // A call row's action: calls the number of the row's latest call.
    Q_INVOKABLE void callBack(const QString &rowKey);
    // What a call row opens: {call, earlier} for the call detail (on desktop the calls before it; on
    // phones all the others, which the detail screen narrows itself); undefined for an unknown row.
    Q_INVOKABLE QVariant callDetail(const QString &rowKey) const;
    Q_INVOKABLE void openDetails();
    Q_INVOKABLE void backToConversations();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void navigate(const QString &location);
    void pushLocation(const QString &location);
    // After a frame: the row at this index goes to the bottom edge of the view (a jump's target).
    void scrollToRow(int index);
    // After a frame: the newest row goes to the bottom edge.
    void scrollToBottom();
    void message(const QString &text);
    // The forward screen for this message (an opaque vq::Message).
    void forwardMessage(const QVariant &message);

private:
    MessageActionHost actionHost() const;
    const Bubble *bubbleByKey(const QString &rowKey) const;
    Task<> runActionNow(Bubble bubble, int choice);
    Task<> toggleReactionNow(Message message, ReactionKind kind);
    const AppLocalizations &l10n() const;
    std::optional<Conversation> conversation() const;
    std::optional<QString> myActor() const;
    std::optional<Person> peer() const;
    const ConversationState &state() const { return m_in->conversation->state(); }
    void follow();
    // Lets the oldest messages go while the newest rows are shown; true when it did.
    bool keepBoundedWindow();
    // A change of the chat, the conversation or its calls: the rows are built again on the next turn of
    // the event loop, once for every change until then.
    void schedule();
    void rebuild();
    void afterBuild();
    void takeJump();
    void markRead();
    void markCallsSeen();
    // The calls of the window the timeline shows; asks for older pages when they do not reach back.
    QList<HistoryCall> callsInWindow();
    std::optional<CallGroup> callGroup(const QString &rowKey) const;
    std::optional<Message> messageById(const QString &id) const;
    QString timeText(Timestamp moment) const;
    void connectController();

    std::optional<Inputs> m_in;
    QString m_id;
    QString m_location;
    TimelineModel m_timeline;
    TimelineMaps m_maps;
    QList<TimelineRow> m_rows;
    bool m_scheduled = false;
    bool m_atBottom = true;
    // The view is being taken to its newest rows (until the next turn of the event loop).
    bool m_reachingBottom = false;
    std::optional<QString> m_anchorKey;
    std::optional<qint64> m_lastMarked;
    std::optional<Timestamp> m_lastCallsSeen;
    std::optional<qint64> m_handledJump;
    // After a jump the view stays on its target until the user moves it or goes to the bottom.
    bool m_holdTarget = false;
    TaskGuard m_tasks;
};

} // namespace vq
