#pragma once
// Missed calls as unread marks: a missed call from the peer of a direct conversation counts on that
// conversation, and in the chat badge, until the user has dealt with it (read a message after it, seen
// the conversation's calls on this device, or the server's read time passed it). The counts come from
// the recent calls; two small stores of moments feed them: when this device last saw each
// conversation's calls (kept in the local store) and the time of each conversation's read point
// (looked up once per sign-in in the cached messages).

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/calls/chat_unread.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

namespace vq {

class CollabSession;
class CollabStore;
struct ChatState;
struct CollaborationState;

using MomentsById = QHash<QString, Timestamp>;
// Conversation id to its number of unread missed calls; only counts above 0.
using MissedCallCounts = QHash<QString, int>;

inline const QString callsSeenKey = QStringLiteral("chat.calls.seen");

// For each conversation, the start of the newest call the user has seen in it on this device. Emptied
// on each new session and restored from the store; moments only move forward.
class CallsSeenController : public QObject {
    Q_OBJECT
public:
    CallsSeenController(CollabSession *session, std::shared_ptr<CollabStore> store);

    const MomentsById &state() const { return m_state; }
    // Moves the conversation's moment forward and stores the map; an equal or earlier moment changes
    // nothing. Never fails.
    Task<> seen(QString conversationId, Timestamp moment);

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    Task<> restore(RequestTicket build);
    // Writes the whole map; a failed write is ignored.
    Task<> save();

    CollabSession *m_session;
    std::shared_ptr<CollabStore> m_store;
    MomentsById m_state;
    // The stored map has been read (and merged) for this session.
    bool m_restored = false;
    // A seen came before that; the restore writes the merged map.
    bool m_unsaved = false;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

// "c7:42": the conversation id and its read sequence.
QString readKey(const Conversation &conversation);

// The creation moment of the newest cached message at or below each conversation's read point, by read
// key; each key is looked up once per session.
class ReadTimes : public QObject {
    Q_OBJECT
public:
    ReadTimes(CollabSession *session, std::shared_ptr<CollabStore> store);

    const MomentsById &state() const { return m_state; }
    // Looks up the read points of the conversations with unread messages not looked up yet.
    void need(const QList<Conversation> &conversations);

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    Task<> lookUp(RequestTicket build, QString key, QString conversationId, qint64 lastReadSeq);

    CollabSession *m_session;
    std::shared_ptr<CollabStore> m_store;
    MomentsById m_state;
    QSet<QString> m_asked;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

// What the marks are computed from.
struct MissedCallInputs {
    const CollaborationState *collaboration = nullptr;
    QList<Conversation> conversations;
    const RecentCalls *recent = nullptr;
    QList<TeamMember> colleagues;
    MomentsById seen;
    MomentsById readTimes;
    Timestamp now;
};

// The direct conversations whose peer can have calls with the user (chat on, a person signed in).
QList<Conversation> missedCallCandidates(const CollaborationState &collaboration,
                                         const QList<Conversation> &conversations);
MissedCallCounts missedCallsUnread(const MissedCallInputs &in);
// The badge's counts: the unread messages, and the missed calls of the conversations that notify on
// every message.
ChatUnread chatUnread(const ChatState &chat, const MissedCallCounts &missed);

// Kept for the process.
extern const Provider<CallsSeenController> callsSeenProvider;
extern const Provider<ReadTimes> readTimesProvider;
// Disposed when unused; keeps the recent calls (and their refreshes) alive while it lives.
extern const Provider<Observable<MissedCallCounts>> missedCallsUnreadProvider;

} // namespace vq
