#pragma once
// The calls the chat reads from the PBX's call list: one controller per direct conversation with the
// calls with its peer's numbers (paging further back as the view shows older messages), and one with
// the user's newest calls (the conversation list orders and previews by it, the missed-call marks count
// from it). Both refresh when built, every 30 s in the foreground, 2 and 8 s after the phone leaves a
// call (the PBX writes the call a moment later) and on each return to the foreground, and both cache
// what they read in the local store so that the calls show at once after a restart.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/calls/chat_calls.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace vq {

class CollabSession;
class CollabStore;

struct ConversationCalls {
    // The peer's numbers the calls match; empty: the conversation has no calls.
    QStringList counterparts;
    // Each id once, newest first.
    QList<HistoryCall> calls;
    // The pages read reach the end of the PBX's list.
    bool complete = false;
    // The earliest moment this device may show (limited content access); no call before it shows.
    std::optional<Timestamp> contentFrom;

    bool enabled() const { return !counterparts.isEmpty(); }
    // The calls at or after start, newest first.
    QList<HistoryCall> from(Timestamp start) const;
    bool operator==(const ConversationCalls &) const = default;
};

struct RecentCalls {
    // As the PBX's first page gives them, unfiltered.
    QList<HistoryCall> calls;
    // The readers apply it themselves.
    std::optional<Timestamp> contentFrom;
    bool operator==(const RecentCalls &) const = default;
};

// What both controllers run on.
struct CallsDependencies {
    // The session's REST client (none: nothing is read).
    CollabSession *session = nullptr;
    std::shared_ptr<CollabStore> store;
    Observable<bool> *foreground = nullptr;
    // The phone has a call (ringing, placed, being answered or in progress).
    Observable<bool> *phoneBusy = nullptr;
    std::shared_ptr<Clock> clock;
};

// The refresh triggers both controllers share: the 30 s tick (acting only in the foreground), the
// refreshes 2 and 8 s after the phone leaves a call, and the one on each return to the foreground.
class CallRefreshTriggers : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{30000};
    static constexpr std::chrono::milliseconds afterCallFirst{2000};
    static constexpr std::chrono::milliseconds afterCallSecond{8000};

    CallRefreshTriggers(const CallsDependencies &deps, std::function<void()> refresh);
    ~CallRefreshTriggers() override;

    void start();
    // Cancels every timer and listener.
    void stop();

private:
    void tick();
    void later(std::chrono::milliseconds delay);

    Observable<bool> *m_foreground;
    Observable<bool> *m_phoneBusy;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_refresh;
    bool m_running = false;
    bool m_wasBusy = false;
    bool m_wasForeground = false;
    std::optional<Clock::TimerId> m_tick;
    QList<Clock::TimerId> m_afterCall;
    QList<QMetaObject::Connection> m_listeners;
};

class ConversationCallsController : public QObject {
    Q_OBJECT
public:
    // What the controller is built from; a change rebuilds it.
    struct Inputs {
        // The peer's numbers (colleagueNumbers of the counterparts); empty for no calls.
        QStringList counterparts;
        std::optional<Timestamp> contentFrom;
        bool operator==(const Inputs &) const = default;
    };
    static constexpr int maxPages = 8;

    ConversationCallsController(QString conversationId, CallsDependencies deps, std::function<Inputs()> inputs);
    ~ConversationCallsController() override;

    const ConversationCalls &state() const { return m_state; }
    // A refresh runs (a trigger meanwhile is dropped).
    bool refreshing() const { return m_loading; }
    // Builds again when the inputs changed.
    void inputsChanged();
    // Reads the pages again; never fails.
    Task<> refresh();
    // One page more when the calls read do not reach back to start.
    Task<> reachBack(Timestamp start);

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    void publish(ConversationCalls next);
    Task<> restore(RequestTicket build);
    Task<> fetch(RequestTicket build);
    QString cacheKey() const;

    const QString m_id;
    CallsDependencies m_deps;
    std::function<Inputs()> m_inputs;
    Inputs m_current;
    ConversationCalls m_state;
    int m_pages = 1;
    bool m_loading = false;
    CallRefreshTriggers m_triggers;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

class RecentCallsController : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        // The signed-in actor is a person (only then are calls read).
        bool person = false;
        std::optional<Timestamp> contentFrom;
        bool operator==(const Inputs &) const = default;
    };

    RecentCallsController(CallsDependencies deps, std::function<Inputs()> inputs);
    ~RecentCallsController() override;

    const RecentCalls &state() const { return m_state; }
    bool refreshing() const { return m_loading; }
    void inputsChanged();
    // Reads the first page again; never fails.
    Task<> refresh();

Q_SIGNALS:
    void stateChanged();

private:
    void rebuild();
    void publish(RecentCalls next);
    Task<> restore(RequestTicket build);
    Task<> fetch(RequestTicket build);

    CallsDependencies m_deps;
    std::function<Inputs()> m_inputs;
    Inputs m_current;
    RecentCalls m_state;
    bool m_loading = false;
    CallRefreshTriggers m_triggers;
    TaskGuard m_tasks;
    LatestRequest m_builds{m_tasks};
};

inline const QString recentCallsKey = QStringLiteral("chat.calls.recent");
// "chat.calls." and the conversation id.
QString conversationCallsKey(const QString &conversationId);

// While signed in on a device with limited content access, the moment its content starts; else none.
extern const Provider<Observable<std::optional<Timestamp>>> callContentFromProvider;
// colleagueNumbers of the label and the current colleagues, joined with ","; disposed when unused.
extern const ProviderFamily<Observable<QString>, QString> colleagueNumbersProvider;
// By conversation id; disposed when unused.
extern const ProviderFamily<ConversationCallsController, QString> conversationCallsProvider;
// Disposed when unused.
extern const Provider<RecentCallsController> recentCallsProvider;

} // namespace vq
