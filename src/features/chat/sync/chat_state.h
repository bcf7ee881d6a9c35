#pragma once
// What the chat sync publishes: the conversation list with the unconfirmed outbox and the state of the
// live link (ChatState), the in-process chat bus that announces each stored change to the open views,
// the back-off rule of the sync loop and the wait of a conversation whose message the PBX refused.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/data/outbox_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace vq {

// The live link as the user sees it.
enum class ChatLink { connecting, live, offline };

struct ChatState : CopyWith<ChatState> {
    // Newest updatedAt first.
    QList<Conversation> conversations;
    // Saved and not yet confirmed, in the order written.
    QList<OutboxEntry> outbox;
    // The list was filled: from the server, from a non-empty cache, or by any single conversation update.
    bool loaded = false;
    // Reading the list failed while nothing was loaded.
    bool failed = false;
    ChatLink link = ChatLink::connecting;
    std::optional<QString> nextCursor;
    bool loadingMore = false;

    // Unread messages of the conversations that notify of every message.
    qint64 unread() const;
    std::optional<Conversation> byId(const QString &id) const;

    friend bool operator==(const ChatState &a, const ChatState &b)
    {
        return a.conversations == b.conversations && a.outbox == b.outbox && a.loaded == b.loaded
            && a.failed == b.failed && a.link == b.link && a.nextCursor == b.nextCursor
            && a.loadingMore == b.loadingMore;
    }
};

// What changed in ChatState's conversation list (or in what a row of it shows, such as a failed send)
// since the last publication, for views that update row by row: these conversations were changed, added
// or removed; or the whole list was replaced (read again, restored or emptied).
struct ChatListChange {
    QSet<QString> ids;
    bool whole = false;
    bool isEmpty() const { return ids.isEmpty() && !whole; }
};

// A message was stored: created, confirmed, updated or deleted.
struct MessageChanged {
    QString conversationId;
    Message message;
};
// A conversation left the list (left, or removed by the server).
struct ConversationGone {
    QString conversationId;
};
using ChatDelta = std::variant<MessageChanged, ConversationGone>;

// One broadcast of chat changes for the whole process, delivered synchronously.
class ChatBus : public QObject {
    Q_OBJECT
public:
    void emitDelta(const ChatDelta &delta) { Q_EMIT delta_(delta); }
Q_SIGNALS:
    // Named with the underscore so that connecting reads as bus.delta_ and not as a member value.
    void delta_(const vq::ChatDelta &delta);
};

extern const Provider<ChatBus> chatBusProvider;

// The wait before reconnecting after n attempts since the last sign of life.
using ChatBackoff = std::function<std::chrono::milliseconds(int attempts)>;

// f × 800 ms plus a uniformly random 0 .. f × 400 − 1 ms, with f = min(2^min(n, 5), 30); draws from the
// given generator (a seeded one in tests).
ChatBackoff jitteredBackoff(std::function<quint32()> random);

// The loop's back-off over the process's random generator; tests replace it with a seeded one.
extern const Provider<ChatBackoff> chatBackoffProvider;

// The outbox posts a message that had no answer again after this long, and one refused with 5xx or
// 429 no sooner than this.
inline constexpr std::chrono::milliseconds outboxRetryDelay{5000};
// The longest wait a refusal's Retry-After can impose on a conversation: a message should not sit
// for an hour because one answer said so.
inline constexpr std::chrono::milliseconds outboxLongestWait{std::chrono::minutes(5)};

// How long a conversation waits after one of its messages was refused with 5xx or 429, whatever asks
// for a drain meanwhile. A message that stays pending waits the retry delay, or the answer's
// Retry-After (up to the longest wait) when that is longer. One that failed for good waits nothing
// of its own, but the later messages of its conversation still wait the Retry-After (up to the
// longest wait), so that a rate-limited PBX is not asked again at once. None: no wait.
std::optional<std::chrono::milliseconds> outboxRefusalWait(const std::optional<QByteArray> &retryAfter,
                                                           bool failedForGood, const QDateTime &now);

} // namespace vq
