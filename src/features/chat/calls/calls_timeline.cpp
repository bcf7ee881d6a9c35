/*
 * Keeps lists of calls in step with the PBX and with the inputs they depend on. The providers at
 * the end connect the sources to inputsChanged, which rebuilds a controller only when its inputs
 * differ. A rebuild takes a new ticket, publishes an empty list, starts the triggers and queues
 * restore, which shows the cached calls and then refreshes; fetch replaces the list and writes the
 * cache. Asynchronous steps run under the ticket of their build, and m_loading keeps refreshes
 * from overlapping.
 */
#include "features/chat/calls/calls_timeline.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/contacts/directory.h"
#include "features/phone/phone_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace vq {

namespace {

// The counterpart of callsFromJson: a conversation's cache holds this array inside an object, the
// recent calls' cache is the array alone.
QJsonArray callsJson(const QList<HistoryCall> &calls)
{
    QJsonArray out;
    for (const HistoryCall &call : calls)
        out << call.toJson();
    return out;
}

// Throws JsonFormatError on a call that does not read.
QList<HistoryCall> callsFromJson(const QJsonArray &array)
{
    QList<HistoryCall> out;
    // One bad element gives up the whole list; the restore methods catch that and go on to the
    // refresh.
    for (const QJsonValue &value : array)
        out << HistoryCall::fromJson(value.toObject());
    return out;
}

// The calls that match and are not before contentFrom, each id once (a later occurrence takes the
// earlier one's place), newest first.
QList<HistoryCall> matchingCalls(const QList<HistoryCall> &items, const QStringList &counterparts,
                                 const std::optional<Timestamp> &contentFrom)
{
    QList<HistoryCall> out;
    // Maps a call id to its index in out. If the list shifts between two page requests, the last
    // call of page 1 can come again on page 2; it then overwrites its first copy instead of
    // showing twice.
    QHash<QString, qsizetype> at;
    for (const HistoryCall &call : items) {
        if (!isCallWith(call, counterparts) || (contentFrom && call.startedAt < *contentFrom))
            continue;
        const auto it = at.constFind(call.id);
        if (it != at.constEnd()) {
            out[*it] = call;
        } else {
            at.insert(call.id, out.size());
            out << call;
        }
    }
    // reachBack takes the last element for the oldest call, so it depends on this order.
    return sortedCalls(out, [](const HistoryCall &a, const HistoryCall &b) { return a.startedAt > b.startedAt; });
}

// None until the collaboration status names an actor. Compared with ActorKind::person that gives
// false, so recent calls are not read before then.
std::optional<ActorKind> actorKind(const CollaborationController &collaboration)
{
    const std::optional<CollaborationStatus> &status = collaboration.state().status;
    if (!status || !status->actor)
        return std::nullopt;
    return status->actor->kind;
}

} // namespace

QString conversationCallsKey(const QString &conversationId) { return QStringLiteral("chat.calls.") + conversationId; }

QList<HistoryCall> ConversationCalls::from(Timestamp start) const
{
    QList<HistoryCall> out;
    for (const HistoryCall &call : calls) {
        if (call.startedAt >= start)
            out << call;
    }
    return out;
}

// --- Triggers ---

CallRefreshTriggers::CallRefreshTriggers(const CallsDependencies &deps, std::function<void()> refresh)
    : m_foreground(deps.foreground)
    , m_phoneBusy(deps.phoneBusy)
    , m_clock(deps.clock)
    , m_refresh(std::move(refresh))
{
}

// The timers and listeners capture this, so none may outlive the object.
CallRefreshTriggers::~CallRefreshTriggers() { stop(); }

void CallRefreshTriggers::start()
{
    // Makes a second start harmless: without it listeners and timers would double.
    stop();
    m_running = true;
    if (m_phoneBusy) {
        // stop() leaves m_wasBusy as it was, so the comparison needs a fresh starting value. A
        // phone already in a call at this point still counts as leaving it later.
        m_wasBusy = m_phoneBusy->value();
        m_listeners << connect(m_phoneBusy, &ObservableBase::changed, this, [this] {
            const bool busy = m_phoneBusy->value();
            // Only the change from busy to free counts: true then false schedules refreshes at
            // 2000 and 8000 ms, false then true schedules none.
            if (m_wasBusy && !busy) {
                later(afterCallFirst);
                later(afterCallSecond);
            }
            m_wasBusy = busy;
        });
    }
    if (m_foreground) {
        m_wasForeground = m_foreground->value();
        m_listeners << connect(m_foreground, &ObservableBase::changed, this, [this] {
            const bool foreground = m_foreground->value();
            if (!m_wasForeground && foreground)
                m_refresh();
            m_wasForeground = foreground;
        });
    }
    // This only arms the timer, so the first periodic refresh comes 30 s from now; the one at
    // build time comes from restore.
    tick();
}

void CallRefreshTriggers::tick()
{
    if (!m_clock)
        return;
    m_tick = m_clock->schedule(interval, [this] {
        // The timer fires once, so its used id is cleared and the next tick armed before
        // refreshing. In this order a stop() reached from m_refresh finds the new timer and
        // cancels it.
        m_tick.reset();
        tick();
        // In the background the ticks go on without reading. Without a foreground observable each
        // tick refreshes.
        if (!m_foreground || m_foreground->value())
            m_refresh();
    });
}

void CallRefreshTriggers::later(std::chrono::milliseconds delay)
{
    if (!m_clock)
        return;
    // The callback needs the id that schedule returns only after the callback is made, so both
    // share a slot that is filled afterwards.
    auto id = std::make_shared<Clock::TimerId>();
    *id = m_clock->schedule(delay, [this, id] {
        // A fired timer leaves the list, so stop() cancels only those still pending.
        m_afterCall.removeOne(*id);
        m_refresh();
    });
    m_afterCall << *id;
}

void CallRefreshTriggers::stop()
{
    for (const QMetaObject::Connection &c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
    // Without a clock, tick and later schedule nothing, so there is nothing to cancel.
    if (m_clock) {
        if (m_tick)
            m_clock->cancel(*m_tick);
        for (const Clock::TimerId id : std::as_const(m_afterCall))
            m_clock->cancel(id);
    }
    m_tick.reset();
    m_afterCall.clear();
    m_running = false;
}

// --- One conversation ---

ConversationCallsController::ConversationCallsController(QString conversationId, CallsDependencies deps,
                                                         std::function<Inputs()> inputs)
    : m_id(std::move(conversationId))
    , m_deps(std::move(deps))
    , m_inputs(std::move(inputs))
    , m_triggers(m_deps, [this] { runDetached(refresh(), "Reading a conversation's calls"); })
{
    VQ_ASSERT_UI_THREAD();
    // All members exist by now, which rebuild needs: the triggers' callback uses m_builds,
    // declared after m_triggers.
    m_current = m_inputs();
    rebuild();
}

// Stops the triggers while all members still exist; m_builds and m_tasks, which their callback
// reaches, are destroyed before m_triggers.
ConversationCallsController::~ConversationCallsController() { m_triggers.stop(); }

QString ConversationCallsController::cacheKey() const { return conversationCallsKey(m_id); }

void ConversationCallsController::inputsChanged()
{
    Inputs next = m_inputs();
    // The connected signals also fire for changes that do not touch this conversation. Rebuilding
    // on those would throw away the calls, the pages reached and a running refresh.
    if (next == m_current)
        return;
    m_current = std::move(next);
    rebuild();
}

void ConversationCallsController::publish(ConversationCalls next)
{
    // A periodic refresh that brings the same calls ends here, without a signal to the views.
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void ConversationCallsController::rebuild()
{
    // Taken first, so that work started for the earlier inputs no longer holds the current ticket.
    const RequestTicket build = m_builds.next();
    m_triggers.stop();
    m_pages = 1;
    m_loading = false;
    // Publishes the new numbers with no calls before anything is read, so the former numbers'
    // calls never stand under them.
    publish(ConversationCalls{m_current.counterparts, {}, false, m_current.contentFrom});
    // With no numbers the controller rests with its triggers stopped until the inputs change.
    if (m_current.counterparts.isEmpty())
        return;
    m_triggers.start();
    // Queued, so restore starts from the event loop, after the constructor and the provider are
    // done. Two rebuilds in one turn queue two calls, and the first finds its ticket outdated and
    // does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(restore(build), "Restoring a conversation's calls");
        },
        Qt::QueuedConnection);
}

Task<> ConversationCallsController::restore(RequestTicket build)
{
    if (m_deps.store) {
        try {
            const std::optional<QString> text = co_await build(m_deps.store->read(cacheKey()));
            const QJsonObject json = text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
            // The entry counts only for the same numbers: one written for "101,102" is ignored
            // once the peer has just "101". The list must also still be empty, since a trigger may
            // have refreshed it during the read and older cached calls must not replace that.
            if (json.value("counterparts").toString() == m_state.counterparts.join(u',') && m_state.calls.isEmpty()) {
                ConversationCalls next = m_state;
                // Filtered again, because contentFrom may have changed since the entry was written
                // and is not stored with it.
                next.calls =
                    matchingCalls(callsFromJson(json.value("calls").toArray()), next.counterparts, next.contentFrom);
                next.complete = json.value("complete").toBool(false);
                publish(std::move(next));
            }
        } catch (const std::exception &) {
            // An unreadable entry: the refresh below reads the calls anew.
        }
    }
    // Runs after a cache hit too; the cached calls only fill the time until the answer.
    co_await build(refresh());
}

Task<> ConversationCallsController::refresh()
{
    // A trigger that meets a running refresh is dropped, not queued.
    if (m_state.counterparts.isEmpty() || m_loading || !m_deps.session || !m_deps.session->client())
        co_return;
    // Uses the current ticket instead of a new one: a refresh belongs to the running build and
    // must not outdate it.
    const RequestTicket build = m_builds.current();
    m_loading = true;
    try {
        co_await fetch(build);
    } catch (const TaskCanceled &) {
        // m_loading is left alone here. When a rebuild caused the cancellation, it has already
        // cleared the flag, and a refresh of the newer build may have set it again.
        throw;
    } catch (const std::exception &) {
        // The state stays; the next trigger tries again.
    }
    m_loading = false;
}

Task<> ConversationCallsController::fetch(RequestTicket build)
{
    // Copied before the first await, so that the requests, the filter and the cache entry all use
    // the same numbers and start.
    const QStringList counterparts = m_state.counterparts;
    const std::optional<Timestamp> contentFrom = m_state.contentFrom;
    const HistoryApi api(*m_deps.session->client());
    QList<HistoryCall> items;
    qint64 total = 0;
    bool complete = false;
    // Reads from page 1 each time, not just the newest page number, since new calls push older
    // ones further back. m_pages cannot grow meanwhile, as reachBack returns while m_loading is
    // set.
    for (int page = 1; page <= m_pages; ++page) {
        const HistoryPage answer = co_await build(api.withCounterparts(counterparts, contentFrom, page));
        if (page == 1)
            total = answer.total;
        items += answer.items;
        if (answer.items.size() < HistoryApi::pageSize) {
            complete = true;
            break;
        }
    }
    // Covers a list that ends exactly on a page border: with a total of two full pages no short
    // page appears, but the count equals the total. It counts the items as received, before
    // matchingCalls drops any.
    if (!complete)
        complete = items.size() >= total;
    ConversationCalls next = m_state;
    next.calls = matchingCalls(items, counterparts, contentFrom);
    next.complete = complete;
    // Built before publish, because next is moved away there.
    const QJsonObject cache{{"counterparts", counterparts.join(u',')},
                            {"complete", complete},
                            {"calls", callsJson(next.calls)}};
    // Published before the write, so views do not wait for storage and a failed write does not
    // take the calls back.
    publish(std::move(next));
    if (m_deps.store)
        co_await build(
            m_deps.store->write(cacheKey(), QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact))));
}

Task<> ConversationCallsController::reachBack(Timestamp start)
{
    // Asks for more only if the oldest call read is later than start. With the oldest at 10:00 and
    // start at 09:00, m_pages goes from 1 to 2 and both pages are read; if that still falls short,
    // the caller has to ask again. An empty list has no oldest call to measure from.
    if (m_state.counterparts.isEmpty() || m_state.complete || m_loading || m_pages >= maxPages
        || m_state.calls.isEmpty() || m_state.calls.constLast().startedAt <= start)
        co_return;
    ++m_pages;
    co_await m_tasks(refresh());
}

// --- Recent calls ---

RecentCallsController::RecentCallsController(CallsDependencies deps, std::function<Inputs()> inputs)
    : m_deps(std::move(deps))
    , m_inputs(std::move(inputs))
    , m_triggers(m_deps, [this] { runDetached(refresh(), "Reading the recent calls"); })
{
    VQ_ASSERT_UI_THREAD();
    m_current = m_inputs();
    rebuild();
}

RecentCallsController::~RecentCallsController() { m_triggers.stop(); }

void RecentCallsController::inputsChanged()
{
    Inputs next = m_inputs();
    if (next == m_current)
        return;
    m_current = std::move(next);
    rebuild();
}

void RecentCallsController::publish(RecentCalls next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

void RecentCallsController::rebuild()
{
    const RequestTicket build = m_builds.next();
    m_triggers.stop();
    m_loading = false;
    // Clears the list before the person check, so calls read for an earlier actor do not remain
    // when the new one is not a person.
    publish(RecentCalls{{}, m_current.contentFrom});
    if (!m_current.person)
        return;
    m_triggers.start();
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(restore(build), "Restoring the recent calls");
        },
        Qt::QueuedConnection);
}

Task<> RecentCallsController::restore(RequestTicket build)
{
    if (m_deps.store) {
        try {
            const std::optional<QString> text = co_await build(m_deps.store->read(recentCallsKey));
            // Calls that a trigger read during the await are newer than the entry, so they stay.
            if (text && m_state.calls.isEmpty()) {
                const QJsonDocument json = QJsonDocument::fromJson(text->toUtf8());
                // The stored list is unfiltered and carries no start of its own; the current one
                // goes beside it for the readers to apply.
                publish(RecentCalls{callsFromJson(json.array()), m_state.contentFrom});
            }
        } catch (const std::exception &) {
            // An unreadable entry: the refresh below reads the calls anew.
        }
    }
    co_await build(refresh());
}

Task<> RecentCallsController::refresh()
{
    // Checks the inputs rather than the state, because RecentCalls does not record whether calls
    // are read at all.
    if (!m_current.person || m_loading || !m_deps.session || !m_deps.session->client())
        co_return;
    const RequestTicket build = m_builds.current();
    m_loading = true;
    try {
        co_await fetch(build);
    } catch (const TaskCanceled &) {
        // Leaves m_loading to the rebuild, for the same reason as in the conversation controller.
        throw;
    } catch (const std::exception &) {
        // The state stays; the next trigger tries again.
    }
    m_loading = false;
}

Task<> RecentCallsController::fetch(RequestTicket build)
{
    const HistoryApi api(*m_deps.session->client());
    const HistoryPage page = co_await build(api.page(1));
    // The items are copied into the state because the cache entry below is made from them as well.
    publish(RecentCalls{page.items, m_state.contentFrom});
    if (m_deps.store)
        co_await build(m_deps.store->write(
            recentCallsKey, QString::fromUtf8(QJsonDocument(callsJson(page.items)).toJson(QJsonDocument::Compact))));
}

// --- Providers ---

namespace {

// Whether the phone has a call, followed from the phone controller.
std::shared_ptr<Observable<bool>> phoneBusy(PhoneController &phone, QObject *owner)
{
    // Starts from the phone's present state, so a controller built during a call sees that call
    // end.
    auto busy = std::make_shared<Observable<bool>>(phone.state().hasCallStatus());
    // The callback holds busy as a bare pointer and is disconnected when owner is destroyed, so
    // owner must go before busy.
    QObject::connect(&phone, &PhoneController::stateChanged, owner,
                     [busy = busy.get(), phone = &phone] { busy->set(phone->state().hasCallStatus()); });
    return busy;
}

// Leaves phoneBusy null; withPhoneBusy fills it in.
CallsDependencies callsDependencies(Scope &scope)
{
    CallsDependencies deps;
    deps.session = &scope.read(collabSessionProvider);
    deps.store = scope.share(collabStoreProvider);
    deps.foreground = &scope.read(appForegroundProvider);
    deps.clock = scope.share(clockProvider);
    return deps;
}

// A controller made by make with a busy flag of its own, kept beside it.
template <typename T, typename Make> std::shared_ptr<T> withPhoneBusy(Scope &scope, Make make)
{
    PhoneController &phone = scope.read(phoneControllerProvider);
    auto holder = std::make_shared<QObject>();
    std::shared_ptr<Observable<bool>> busy = phoneBusy(phone, holder.get());
    CallsDependencies deps = callsDependencies(scope);
    deps.phoneBusy = busy.get();
    T *controller = make(std::move(deps));
    // The order matters: the controller goes first, as its triggers listen to busy through a bare
    // pointer, then the holder, which ends the phone's connection into busy, and busy last.
    return std::shared_ptr<T>(controller, [busy, holder](T *c) mutable {
        delete c;
        holder.reset();
        busy.reset();
    });
}

std::optional<Conversation> conversationById(const ChatState &state, const QString &id)
{
    for (const Conversation &c : state.conversations) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

} // namespace

const Provider<Observable<std::optional<Timestamp>>> callContentFromProvider{
    "callContentFromProvider", [](Scope &scope) {
        AuthController *auth = &scope.read(authControllerProvider);
        const auto compute = [auth]() -> std::optional<Timestamp> {
            // A start exists only when signed in with a known device whose access is limited and
            // which carries a start; if one of these is missing, nothing is cut off.
            const auto *in = std::get_if<AuthSignedIn>(&auth->state());
            if (!in || !in->identity.device || in->identity.device->contentAccess != ContentAccess::limited
                || !in->identity.device->contentFrom)
                return std::nullopt;
            return Timestamp(std::chrono::milliseconds(in->identity.device->contentFrom->toMSecsSinceEpoch()));
        };
        auto value = std::make_shared<Observable<std::optional<Timestamp>>>(compute());
        // The observable is its own connection context, so the bare pointer in the callback is not
        // used after it is gone.
        QObject::connect(auth, &AuthController::stateChanged, value.get(),
                         [value = value.get(), compute] { value->set(compute()); });
        return value;
    }};

const ProviderFamily<Observable<QString>, QString> colleagueNumbersProvider{
    "colleagueNumbersProvider", [](Scope &scope, const QString &label) {
        Watch<Team> team = scope.watch(teamProvider);
        Team *list = team.get();
        const auto compute = [list, label] {
            // Until the team list has a value, the numbers are worked out from the label with no
            // colleagues.
            return colleagueNumbers(label, list->state().value.value_or(QList<TeamMember>{})).join(u',');
        };
        auto *value = new Observable<QString>(compute());
        QObject::connect(list, &DirectoryList::changed, value, [value, compute] { value->set(compute()); });
        // The deleter holds the watch for as long as the observable lives. The observable goes
        // first, since its callback reads the list.
        return std::shared_ptr<Observable<QString>>(value, [team](Observable<QString> *v) mutable {
            delete v;
            team = {};
        });
    }};

const ProviderFamily<ConversationCallsController, QString> conversationCallsProvider{
    "conversationCallsProvider", [](Scope &scope, const QString &conversationId) {
        ChatController *chat = &scope.read(chatControllerProvider);
        CollaborationController *collaboration = &scope.read(collaborationProvider);
        Observable<std::optional<Timestamp>> *contentFrom = &scope.read(callContentFromProvider);
        Watch<Team> team = scope.watch(teamProvider);
        Team *colleagues = team.get();
        // Copies the pointers and the id, because the controller keeps this function and calls it
        // again on every inputsChanged, after the provider has returned.
        const auto inputs = [=]() {
            const QStringList counterparts =
                callCounterparts(conversationById(chat->state(), conversationId), actorKind(*collaboration));
            ConversationCallsController::Inputs in;
            in.contentFrom = contentFrom->value();
            // The first counterpart is the label from which the peer's numbers are looked up; with
            // none, the list stays empty and the controller idle.
            if (!counterparts.isEmpty())
                in.counterparts = colleagueNumbers(counterparts.constFirst(),
                                                   colleagues->state().value.value_or(QList<TeamMember>{}));
            return in;
        };
        std::shared_ptr<ConversationCallsController> controller =
            withPhoneBusy<ConversationCallsController>(scope, [&](CallsDependencies deps) {
                return new ConversationCallsController(conversationId, std::move(deps), inputs);
            });
        ConversationCallsController *c = controller.get();
        const auto changed = [c] { c->inputsChanged(); };
        // Each source that inputs reads is connected, with the controller as context, so the
        // connections end with it.
        QObject::connect(chat, &ChatController::stateChanged, c, changed);
        QObject::connect(collaboration, &CollaborationController::stateChanged, c, changed);
        QObject::connect(contentFrom, &ObservableBase::changed, c, changed);
        QObject::connect(colleagues, &DirectoryList::changed, c, changed);
        // This second pointer owns nothing directly: its deleter releases the real controller,
        // whose inputs read the team list, and only then the watch on that list.
        return std::shared_ptr<ConversationCallsController>(c,
                                                            [controller, team](ConversationCallsController *) mutable {
                                                                controller.reset();
                                                                team = {};
                                                            });
    }};

const Provider<RecentCallsController> recentCallsProvider{
    "recentCallsProvider",
    [](Scope &scope) {
        CollaborationController *collaboration = &scope.read(collaborationProvider);
        Observable<std::optional<Timestamp>> *contentFrom = &scope.read(callContentFromProvider);
        const auto inputs = [=]() {
            return RecentCallsController::Inputs{actorKind(*collaboration) == ActorKind::person, contentFrom->value()};
        };
        std::shared_ptr<RecentCallsController> controller = withPhoneBusy<RecentCallsController>(
            scope, [&](CallsDependencies deps) { return new RecentCallsController(std::move(deps), inputs); });
        RecentCallsController *c = controller.get();
        const auto changed = [c] { c->inputsChanged(); };
        QObject::connect(collaboration, &CollaborationController::stateChanged, c, changed);
        QObject::connect(contentFrom, &ObservableBase::changed, c, changed);
        // No watch is held here, so the pointer from withPhoneBusy is enough without a second
        // deleter.
        return controller;
    },
    Lifetime::DisposeWhenUnused};

} // namespace vq
