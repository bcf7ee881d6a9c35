/*
 * Holds the state of a chat search and fetches its hits and the messages around a chosen one.
 * Typing restarts a timer whose callback starts the search, while filter changes start it
 * directly; both end in run, which also fetches further pages. The state is replaced through
 * setState, which signals only real changes. Surrounding messages take a separate path: window
 * answers at once from m_windows, readWindow fills the entry later, and windowChanged tells
 * readers to look again.
 */
#include "features/chat/find/chat_search_controller.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"

#include <algorithm>

namespace vq {

namespace {

// Joins both ids, for example "c1/m7", so the cache keeps messages of different conversations
// apart.
QString windowKey(const SearchHit &hit) { return hit.conversation.id + QLatin1Char('/') + hit.messageId; }

Timestamp timestampOf(const QDateTime &moment)
{
    // Milliseconds are scaled to microseconds: 1500 ms becomes 1500000.
    return Timestamp(std::chrono::microseconds(moment.toMSecsSinceEpoch() * 1000));
}

} // namespace

ChatSearchController::ChatSearchController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    // A query typed before the chat link was up runs once it is, rather than waiting for more typing.
    if (m_deps.api) {
        connect(m_deps.api, &ObservableBase::changed, this, [this] {
            // Example: "ab" is typed while the link is down. The timer fires, run returns early
            // and the status stays idle, so the search starts here once a client appears. A
            // pending timer will search by itself, and a status other than idle means a search has
            // already run.
            if (m_deps.api->value() && !m_timer && m_state.status == SearchStatus::idle
                && m_state.query.trimmed().size() >= minimumLength)
                search();
        });
    }
}

// The timer's callback captures this, so it must not fire after destruction.
ChatSearchController::~ChatSearchController() { cancelTimer(); }

void ChatSearchController::setState(ChatSearchState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ChatSearchController::cancelTimer()
{
    if (m_timer && m_deps.clock)
        m_deps.clock->cancel(*m_timer);
    m_timer.reset();
}

void ChatSearchController::typed(const QString &text)
{
    // Each key drops the previous timer, so only a pause of the full debounce time leads to a
    // search.
    cancelTimer();
    setState(m_state.copyWith([&](ChatSearchState &s) { s.query = text; }));
    if (text.trimmed().size() >= minimumLength) {
        m_timer = m_deps.clock->schedule(debounce, [this] {
            // Marks the timer as spent; the link handler in the constructor reads a set m_timer as
            // a search still to come.
            m_timer.reset();
            search();
        });
        return;
    }
    // Answers still on their way belong to an older query.
    m_searches.supersede();
    // loadingMore is cleared here because the superseded request will no longer do it.
    setState(m_state.copyWith([](ChatSearchState &s) {
        s.status = SearchStatus::idle;
        s.hits.clear();
        s.nextCursor.reset();
        s.loadingMore = false;
        s.selected.reset();
    }));
}

void ChatSearchController::setScope(SearchScope scope)
{
    // The filter is stored even when the query is too short to search; run then returns early, and
    // the next valid query uses it.
    setState(m_state.copyWith([&](ChatSearchState &s) { s.scope = scope; }));
    search();
}

void ChatSearchController::setPerson(std::optional<ActorRef> person)
{
    setState(m_state.copyWith([&](ChatSearchState &s) { s.person = std::move(person); }));
    search();
}

void ChatSearchController::setConversation(std::optional<ConversationRef> conversation)
{
    setState(m_state.copyWith([&](ChatSearchState &s) { s.conversation = std::move(conversation); }));
    search();
}

void ChatSearchController::setPeriod(SearchPeriod period)
{
    setState(m_state.copyWith([&](ChatSearchState &s) { s.period = period; }));
    search();
}

void ChatSearchController::clearFilters()
{
    // All three are reset in one step, which gives one signal and one search.
    setState(m_state.copyWith([](ChatSearchState &s) {
        s.person.reset();
        s.conversation.reset();
        s.period = SearchPeriod::any;
    }));
    search();
}

void ChatSearchController::search() { runDetached(run(false), "Searching the chat"); }

void ChatSearchController::loadMore()
{
    if (!m_state.nextCursor || m_state.loadingMore || m_state.status != SearchStatus::done)
        return;
    runDetached(run(true), "Reading more search results");
}

void ChatSearchController::select(std::optional<qsizetype> index)
{
    // An index outside the hits becomes no selection: with 3 hits, 3 is already too high.
    if (index && (*index < 0 || *index >= m_state.hits.size()))
        index.reset();
    setState(m_state.copyWith([&](ChatSearchState &s) { s.selected = index; }));
}

Task<> ChatSearchController::run(bool further)
{
    const std::shared_ptr<ChatApi> api = m_deps.api ? m_deps.api->value() : nullptr;
    const QString query = m_state.query.trimmed();
    // Returns before a ticket is taken, so a call that cannot search neither disturbs a running
    // request nor changes the state.
    if (!api || query.size() < minimumLength)
        co_return;
    const RequestTicket request = m_searches.next();
    setState(m_state.copyWith([&](ChatSearchState &s) {
        // A further page keeps the status at done and the selection in place, since appending does
        // not shift existing indexes. A first page drops the selection, because its index would
        // point into other hits.
        if (further) {
            s.loadingMore = true;
        } else {
            s.status = SearchStatus::loading;
            s.selected.reset();
        }
    }));
    SearchQuery search;
    search.text = query;
    search.scope = m_state.scope;
    if (m_state.person)
        search.actorId = m_state.person->id;
    if (m_state.conversation)
        search.conversationId = m_state.conversation->id;
    if (const std::optional<QDateTime> from = periodStart(m_state.period, m_deps.clock->now()))
        search.from = timestampOf(*from);
    if (further)
        search.cursor = m_state.nextCursor;
    try {
        const SearchPage page = co_await request(api->search(search));
        setState(m_state.copyWith([&](ChatSearchState &s) {
            if (further)
                s.hits.append(page.items);
            else
                s.hits = page.items;
            // The last page brings no cursor, and that is what makes loadMore stop.
            s.nextCursor = page.nextCursor;
            s.status = SearchStatus::done;
            s.loadingMore = false;
        }));
    } catch (const ApiException &error) {
        // Status code 0 is shown as offline, any other code, such as 500, as failed.
        setState(m_state.copyWith([&](ChatSearchState &s) {
            s.loadingMore = false;
            // A failed further page keeps the hits.
            if (!further)
                s.status = error.statusCode() == 0 ? SearchStatus::offline : SearchStatus::failed;
        }));
    }
}

const HitWindow *ChatSearchController::window(const SearchHit &hit)
{
    const QString key = windowKey(hit);
    const auto it = m_windows.constFind(key);
    // An entry exists from the moment its read starts, so looking again while it loads does not
    // send a second request.
    if (it != m_windows.constEnd())
        return &*it;
    const std::shared_ptr<ChatApi> api = m_deps.api ? m_deps.api->value() : nullptr;
    if (!api) {
        // Without a client the window is empty (and is read on a later look).
        static const HitWindow empty{false, false, {}};
        return &empty;
    }
    // Inserted before the read starts, with loading set by default, so readWindow's result
    // replaces this entry and not the other way round.
    m_windows.insert(key, HitWindow{});
    runDetached(readWindow(api, hit), "Reading the messages around a search result");
    // Looked up again because readWindow writes to the same hash. The pointer leads into the hash
    // and holds only until it changes, so callers use it at once.
    return &m_windows[key];
}

// Both parameters are taken by value, because the coroutine goes on after window has returned.
Task<> ChatSearchController::readWindow(std::shared_ptr<ChatApi> api, SearchHit hit)
{
    const QString key = windowKey(hit);
    HitWindow window{false, false, {}};
    try {
        const MessagePage page =
            co_await m_tasks(api->messages(hit.conversation.id, windowSize, std::nullopt, hit.seq));
        // Reversed, since the page arrives newest first and the window is kept oldest first.
        window.messages = QList<Message>(page.items.crbegin(), page.items.crend());
    } catch (const ApiException &) {
        window.failed = true;
    }
    m_windows.insert(key, window);
    Q_EMIT windowChanged();
}

} // namespace vq
