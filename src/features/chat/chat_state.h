#pragma once
// What the chat sync publishes: the conversation list with the unconfirmed outbox and the state of the
// live link (ChatState), the in-process chat bus that announces each stored change to the open views,
// and the back-off rule of the sync loop.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/data/outbox_records.h"

#include <QList>
#include <QObject>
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

} // namespace vq
