#pragma once
// What the conversation list shows, for QML: which state stands in place of the list (the collaboration
// notice, no person assigned, the link unavailable), the content (placeholder rows, the failure, the
// empty state, the rows, or the no-match text of the filter), the unread mentions on the Mentions switch,
// and one row per conversation with its preview line, time, counts and the marks of its state. The list
// keeps the order of ChatState until the user has recent calls; then the newest call or message of each
// conversation orders it, and a call newer than the last message gives the row's time and preview and,
// when it was missed, its mark.
//
// The rows are an item model (list) that changes row by row: what changed since the last turn of the
// event loop (the conversations the chat controller names, who types, the missed calls, the selection)
// is brought up to date together on the next turn, so a burst of messages costs the rows it touches,
// not the length of the list. Changes that touch every row (the language, the filter, the calls, the
// people's presence) rebuild the rows' maps and still move only the rows whose place changed.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "features/chat/calls/missed_calls.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/list/conversation_rows.h"
#include "features/chat/sync/chat_typing.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class ActiveConversation;
class AppLocalizations;
class ChatController;
class ChatNotificationsController;
class ChatPresenceController;
class ChatTypingController;
class Clock;
class CollaborationController;
class CollaborationLinkController;
class MentionsController;
class RecentCallsController;
class Team;
class Texts;

class ChatListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "notice", "noPerson", "linkUnavailable" or "list".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    // For linkUnavailable: "certificateChanged" or "noCertificate".
    Q_PROPERTY(QString linkFailure READ linkFailure NOTIFY changed)
    // For list: "skeleton", "failed", "empty", "rows" or "noMatch".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY changed)
    // The rows, role "row": {id, name, number, group, presence, time, preview, tone ("failed", "typing",
    // "missed", "strong", "muted"), emphasised, call ("missed", "incoming", "outgoing" or empty), count,
    // muted, sendFailed, selected, accessibleName}.
    // (An item model, given to QML as an object: the view takes it as a model all the same.)
    Q_PROPERTY(QObject *list READ listObject CONSTANT)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(bool mentions READ mentions WRITE setMentions NOTIFY changed)
    // The filter field: phones only, with the mentions switch off and some conversation to filter.
    Q_PROPERTY(bool showsFilter READ showsFilter NOTIFY changed)
    // The unread mentions as the PBX counts them, and their spoken plural.
    Q_PROPERTY(int mentionsCount READ mentionsCount NOTIFY changed)
    Q_PROPERTY(QString mentionsSpoken READ mentionsSpoken NOTIFY changed)
public:
    struct Inputs {
        CollaborationController &collaboration;
        CollaborationLinkController &link;
        ChatController &chat;
        Watch<ChatPresenceController> people;
        ChatTypingController &typing;
        ActiveConversation &active;
        Texts &texts;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
        // Each may be absent (no count on the switch, no calls in the list).
        MentionsController *mentions = nullptr;
        RecentCallsController *recent = nullptr;
        Team *team = nullptr;
        Observable<MissedCallCounts> *missed = nullptr;
        // Activated once the list is first shown.
        ChatNotificationsController *notifications = nullptr;
        // Holds what the scope lends while the model lives.
        std::shared_ptr<void> leases;
    };
    static Inputs inputsOf(Scope &scope);

    explicit ChatListModel(QObject *parent = nullptr);
    ~ChatListModel() override;
    void setInputs(Inputs inputs);

    QString shows() const;
    QString linkFailure() const;
    QString content() const;
    QString failureText() const;
    QString noMatchText() const;
    QAbstractItemModel *list() const;
    QObject *listObject() const;
    // The rows' maps in order, brought up to date first (for tests).
    QVariantList rows();
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }
    bool mentions() const { return m_mentions; }
    void setMentions(bool on);
    bool showsFilter() const;
    int mentionsCount() const;
    QString mentionsSpoken() const;

    Q_INVOKABLE void search(const QString &typed);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // Goes to the conversation (navigate carries the location).
    Q_INVOKABLE void open(const QString &conversationId);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void navigate(const QString &location);

private:
    const AppLocalizations &l10n() const;
    bool anyMatches() const;
    // The rows of these conversations on the next turn, or every row.
    void touch(const QSet<QString> &ids);
    void touchEvery();
    void schedule();
    // Brings the rows up to date with what was touched.
    void settle();
    std::optional<ConversationRows::Entry> entryOf(const Conversation &conversation) const;
    Timestamp activity(const Conversation &conversation) const;
    QVariantMap row(const Conversation &conversation) const;
    // The map of a shown conversation's row, made when a view reads it.
    QVariantMap rowOf(const QString &conversationId) const;
    // The user's colleagues (empty while unknown).
    QList<TeamMember> colleagues() const;
    std::optional<ActorKind> myKind() const;
    std::optional<HistoryCall> newerCall(const Conversation &conversation) const;

    std::optional<Inputs> m_in;
    QString m_query;
    bool m_mentions = false;
    ConversationRows *m_rows = nullptr;
    // What the next settle() brings up to date: these rows, or the whole list (every row's map when
    // m_touchedEvery, else only the conversations that differ from the ones shown).
    QSet<QString> m_touched;
    bool m_touchedList = false;
    bool m_touchedEvery = false;
    bool m_scheduled = false;
    // The conversations as the rows show them, and what else the rows were made from, to tell what changed.
    QHash<QString, Conversation> m_shown;
    TypingState m_typing;
    MissedCallCounts m_missed;
    QString m_active;
    // The zone the rows' times are shown in.
    QTimeZone m_zone;
};

} // namespace vq
