// The one call history both layouts read; see the header for what and why.
#include "features/history/call_history.h"

#include "core/api_exception.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/auth/authenticated_client.h"

#include <vector>

namespace vq {

int CallHistoryState::missed() const
{
    if (!calls)
        return 0;
    int count = 0;
    for (const HistoryCall &call : *calls)
        count += call.missed() ? 1 : 0;
    return count;
}

CallHistoryState CallHistoryState::copyWith(const Change &change) const
{
    CallHistoryState next = *this;
    if (change.calls)
        next.calls = *change.calls;
    if (change.total)
        next.total = *change.total;
    if (change.pages)
        next.pages = *change.pages;
    if (change.available)
        next.available = *change.available;
    if (change.failed)
        next.failed = *change.failed;
    if (change.offline)
        next.offline = *change.offline;
    return next;
}

CallHistoryController::CallHistoryController(AuthenticatedClient &session, std::shared_ptr<Clock> clock,
                                             QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_clock(std::move(clock))
{
    VQ_ASSERT_UI_THREAD();
    schedulePoll();
    // A session that arrives later (restored after the first view appeared) or changes is read at once;
    // the new load supersedes any of the old session.
    connect(&m_session, &AuthenticatedClient::changed, this, [this] { reload(); });
    // The first read starts right after the provider is made, not inside its making.
    QMetaObject::invokeMethod(
        this, [this] { reload(); }, Qt::QueuedConnection);
}

CallHistoryController::~CallHistoryController()
{
    if (m_timer)
        m_clock->cancel(*m_timer);
}

void CallHistoryController::schedulePoll()
{
    m_timer = m_clock->schedule(pollInterval, [this] {
        m_timer.reset();
        schedulePoll();
        reload();
    });
}

void CallHistoryController::reload(std::optional<int> pages) { runDetached(load(pages), "Reading the call history"); }

Task<> CallHistoryController::load(std::optional<int> pages)
{
    VQ_ASSERT_UI_THREAD();
    if (!m_session.client())
        co_return;
    // A poll that starts while "Show more" waits reads as many pages as that load, so that the newer
    // load does not drop the page asked for.
    const int count = pages.value_or(m_pendingPages.value_or(m_state.pages));
    // A newer load makes this one's answer stale: its ticket ends and its awaits throw TaskCanceled.
    const RequestTicket ticket = m_loads.next();
    m_pendingPages = count;
    const HistoryApi api(*m_session.client());
    std::vector<Task<HistoryPage>> requests;
    for (int page = 1; page <= count; ++page)
        requests.push_back(api.page(page));
    QList<HistoryCall> calls;
    std::optional<HistoryPage> first;
    std::optional<ApiException> failure;
    bool stale = false;
    // Every request is awaited to its end, so none is left running when one fails or the answer is
    // stale; the object is not touched again once it is.
    for (Task<HistoryPage> &request : requests) {
        std::optional<HistoryPage> page;
        try {
            page = co_await ticket(std::move(request));
        } catch (const ApiException &e) {
            if (!failure)
                failure = e;
        } catch (const TaskCanceled &) {
            stale = true;
        }
        if (page) {
            calls.append(page->items);
            if (!first)
                first = std::move(page);
        }
    }
    if (stale)
        co_return;
    m_pendingPages.reset();
    if (failure) {
        publish(m_state.copyWith({.failed = true, .offline = failure->statusCode() == 0}), false);
        co_return;
    }
    publish(m_state.copyWith({.calls = std::optional<QList<HistoryCall>>(std::move(calls)),
                              .total = first->total,
                              .pages = count,
                              .available = first->sourceAvailable,
                              .failed = false,
                              .offline = false}),
            true);
}

void CallHistoryController::publish(CallHistoryState next, bool callsReplaced)
{
    const int missedBefore = m_state.missed();
    const bool changed = callsReplaced || !(next == m_state);
    m_state = std::move(next);
    if (!changed)
        return;
    Q_EMIT stateChanged();
    if (callsReplaced)
        Q_EMIT callsChanged();
    if (m_state.missed() != missedBefore)
        Q_EMIT missedChanged();
}

const Provider<CallHistoryController> callHistoryProvider{"callHistoryProvider",
                                                          [](Scope &scope) {
                                                              return std::make_shared<CallHistoryController>(
                                                                  scope.read(authenticatedClientProvider),
                                                                  scope.share(clockProvider));
                                                          },
                                                          Lifetime::DisposeWhenUnused};

} // namespace vq
