#pragma once
// The chat search of one search screen: the typed query (searched 300 ms after the last key, from 2
// characters on), the scope, person, conversation and period filters (each change searches again at
// once), the hits page by page, newest first, and the hit chosen in the wide layout with the messages
// around it. Every search, and every clearing of a too-short query, starts a new generation: only the
// answer of the latest one is applied, so a late answer to an older query is dropped. Searching runs
// only on the PBX; nothing is searched in the local cache.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/find/chat_find.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace vq {

enum class SearchStatus { idle, loading, offline, failed, done };

struct ChatSearchState : CopyWith<ChatSearchState> {
    QString query;
    SearchScope scope = SearchScope::all;
    std::optional<ActorRef> person;
    std::optional<ConversationRef> conversation;
    SearchPeriod period = SearchPeriod::any;
    SearchStatus status = SearchStatus::idle;
    QList<SearchHit> hits;
    std::optional<QString> nextCursor;
    bool loadingMore = false;
    // Index into hits of the hit shown beside the list.
    std::optional<qsizetype> selected;

    bool hasFilters() const { return person || conversation || period != SearchPeriod::any; }
    friend bool operator==(const ChatSearchState &, const ChatSearchState &) = default;
};

// The messages around one hit.
struct HitWindow {
    bool loading = true;
    bool failed = false;
    // Oldest first.
    QList<Message> messages;
};

class ChatSearchController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Observable<std::shared_ptr<ChatApi>> *api = nullptr;
        std::shared_ptr<Clock> clock;
    };

    static constexpr std::chrono::milliseconds debounce{300};
    static constexpr int minimumLength = 2;
    static constexpr int windowSize = 10;

    explicit ChatSearchController(Dependencies dependencies);
    ~ChatSearchController() override;

    const ChatSearchState &state() const { return m_state; }

    // Every change of the search field.
    void typed(const QString &text);
    void setScope(SearchScope scope);
    void setPerson(std::optional<ActorRef> person);
    void setConversation(std::optional<ConversationRef> conversation);
    void setPeriod(SearchPeriod period);
    // Person, conversation and period; the scope stays.
    void clearFilters();
    // A first page again (the retry of the offline and failed states).
    void search();
    // The next page, when there is one and none is loading.
    void loadMore();
    void select(std::optional<qsizetype> index);
    // The messages around the hit, read once per hit.
    const HitWindow *window(const SearchHit &hit);

Q_SIGNALS:
    void stateChanged();
    void windowChanged();

private:
    void setState(ChatSearchState state);
    void cancelTimer();
    Task<> run(bool further);
    Task<> readWindow(std::shared_ptr<ChatApi> api, SearchHit hit);

    Dependencies m_deps;
    ChatSearchState m_state;
    std::optional<Clock::TimerId> m_timer;
    QHash<QString, HitWindow> m_windows;
    TaskGuard m_tasks;
    LatestRequest m_searches{m_tasks};
};

} // namespace vq
