#pragma once
// Both directions of "is typing". Outgoing: while the user writes, the PBX hears of it at most once
// every 4 s per conversation or thread. Incoming: per conversation, who else is typing and where, each
// entry expiring after the time its signal names, and gone at once when that person's message arrives.
// Every timer runs on the injected clock; a new session starts from nothing.

#include "core/clock.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class ChatApi;

struct TypingEntry {
    ActorRef actor;
    // None: the conversation itself.
    std::optional<QString> threadRootId;
    friend bool operator==(const TypingEntry &, const TypingEntry &) = default;
};

// Conversation id to its typers in order of arrival; a conversation without typers has no key.
using TypingState = QHash<QString, QList<TypingEntry>>;

// Who types in the conversation itself (no thread root), in one thread, or anywhere in it (anyThread);
// each person once, where they first appear.
QList<ActorRef> typersOf(const TypingState &state, const QString &conversationId,
                         const std::optional<QString> &threadRootId = std::nullopt, bool anyThread = false);

class ChatTypingController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<Clock> clock;
        // The chat API while the collaboration link is ready, else none.
        std::function<std::shared_ptr<ChatApi>()> api;
        // The user's own actor id, when the collaboration status names one.
        std::function<std::optional<QString>()> ownActorId;
    };

    static constexpr std::chrono::milliseconds announceInterval{4000};

    explicit ChatTypingController(Dependencies dependencies);
    ~ChatTypingController() override;

    const TypingState &state() const { return m_state; }

    // The user typed here; tells the PBX unless it was told within the last 4 s.
    void announce(const QString &conversationId, const std::optional<QString> &threadRootId = std::nullopt);
    // The data of a "typing" frame of the event stream; a frame that does not read is dropped.
    void receivedFrame(const QString &data);
    void received(const TypingSignal &signal);
    // A message of that person arrived in that conversation: they stopped, in every thread.
    void stopped(const QString &conversationId, const QString &actorId);
    // A new session: every timer and typer goes.
    void reset();

Q_SIGNALS:
    void stateChanged();

private:
    void removeEntries(const QString &conversationId, const std::function<bool(const TypingEntry &)> &match);
    void cancelAll();
    Task<> post(std::shared_ptr<ChatApi> api, QString conversationId, std::optional<QString> threadRootId);

    Dependencies m_deps;
    TypingState m_state;
    QHash<QString, Clock::TimerId> m_throttles;
    QHash<QString, Clock::TimerId> m_expiries;
    TaskGuard m_tasks;
};

extern const Provider<ChatTypingController> chatTypingProvider;

} // namespace vq
