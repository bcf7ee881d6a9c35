/*
 * Keeps the voicemail list, the mailbox filter and the hidden messages in one VoicemailState,
 * which every change replaces through publish(), so views hear one signal and read state().
 * Requests are coroutines: each takes an api and a session ticket before it waits, and results are
 * applied to m_state as it is after the wait. Heard marks show before the PBX answers and are
 * rolled back on refusal, while a deletion waits in m_deletions for its timer before anything is
 * sent. restart() clears all of this when the session changes.
 */
#include "features/voicemail/voicemail_controller.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"

namespace vq {

const Provider<VoicemailController> voicemailProvider{
    "voicemailProvider", [](Scope &scope) {
        return std::make_shared<VoicemailController>(scope.read(collabSessionProvider), scope.share(clockProvider));
    }};

const Provider<Observable<int>> voicemailUnreadProvider{
    "voicemailUnreadProvider", [](Scope &scope) {
        auto &controller = scope.read(voicemailProvider);
        auto unread = std::make_shared<Observable<int>>(controller.state().unread());
        // The observable is the connection's context, and the lambda holds it by raw pointer: a
        // shared pointer kept in its own connection would keep it alive.
        QObject::connect(&controller, &VoicemailController::stateChanged, unread.get(),
                         [unread = unread.get(), &controller] { unread->set(controller.state().unread()); });
        return unread;
    }};

const Provider<VoicemailFocus> voicemailFocusProvider{"voicemailFocusProvider",
                                                      [](Scope &) { return std::make_shared<VoicemailFocus>(); }};

QList<VoicemailMessage> VoicemailState::visible() const
{
    QList<VoicemailMessage> out;
    if (!list)
        return out;
    for (const VoicemailMessage &message : list->items) {
        if (hidden.contains(message.id) || (mailboxId && message.mailboxId != *mailboxId))
            continue;
        out.append(message);
    }
    return out;
}

int VoicemailState::unreadIn(const std::optional<QString> &box) const
{
    int count = 0;
    if (!list)
        return count;
    for (const VoicemailMessage &message : list->items) {
        if (!message.heard && !hidden.contains(message.id) && (!box || message.mailboxId == *box))
            ++count;
    }
    return count;
}

VoicemailController::VoicemailController(CollabSession &session, std::shared_ptr<Clock> clock)
    : m_session(session)
    , m_clock(std::move(clock))
{
    VQ_ASSERT_UI_THREAD();
    connect(&m_session, &CollabSession::changed, this, &VoicemailController::restart);
}

VoicemailController::~VoicemailController()
{
    // The timer callbacks hold a raw this, so none may outlive the controller; the deletions they
    // stood for are not sent.
    for (const Clock::TimerId timer : std::as_const(m_deletions))
        m_clock->cancel(timer);
}

void VoicemailController::restart()
{
    // commitDelete() uses the client of the moment it runs, so a timer left over would send an old
    // session's deletion through the new client.
    for (const Clock::TimerId timer : std::as_const(m_deletions))
        m_clock->cancel(timer);
    m_deletions.clear();
    m_sessionWork.supersede();
    // The mailbox choice and the hidden ids go too. Nothing is loaded here, so a caller has to
    // call load() again.
    publish(VoicemailState{});
}

void VoicemailController::publish(VoicemailState next)
{
    VQ_ASSERT_UI_THREAD();
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

std::optional<VoicemailApi> VoicemailController::api() const
{
    if (!m_session.client())
        return std::nullopt;
    return VoicemailApi(*m_session.client());
}

Task<> VoicemailController::load()
{
    const auto api = this->api();
    if (!api)
        co_return;
    const RequestTicket session = m_sessionWork.current();
    publish(m_state.copyWith([](VoicemailState &s) { s.loading = true; }));
    std::optional<VoicemailList> list;
    std::optional<VoicemailProblem> problem;
    try {
        list = co_await session(api->list());
    } catch (const ApiException &e) {
        if (e.statusCode() == 0)
            problem = VoicemailProblem::offline;
        else if (e.statusCode() == 403)
            problem = VoicemailProblem::noAccess;
        else
            problem = VoicemailProblem::failed;
    }
    if (problem) {
        publish(m_state.copyWith([&](VoicemailState &s) {
            s.loading = false;
            s.problem = problem;
        }));
        co_return;
    }
    publish(m_state.copyWith([&](VoicemailState &s) {
        // Runs before the list is moved below. A selection missing from the new list could leave
        // the view empty: with mailbox 200 chosen and only 101 returned, the choice falls back to
        // all. The hidden ids stay, so a message awaiting deletion does not reappear though the
        // PBX still lists it.
        if (s.mailboxId) {
            const bool known = std::any_of(list->mailboxes.cbegin(), list->mailboxes.cend(),
                                           [&](const VoicemailMailbox &box) { return box.id == *s.mailboxId; });
            if (!known)
                s.mailboxId.reset();
        }
        s.list = std::move(list);
        s.loading = false;
        s.problem.reset();
    }));
}

void VoicemailController::selectMailbox(const std::optional<QString> &id)
{
    publish(m_state.copyWith([&](VoicemailState &s) { s.mailboxId = id; }));
}

void VoicemailController::replaceMessage(const VoicemailMessage &message)
{
    if (!m_state.list)
        return;
    publish(m_state.copyWith([&](VoicemailState &s) {
        for (VoicemailMessage &item : s.list->items) {
            if (item.id == message.id)
                item = message;
        }
    }));
}

// The message comes by value because a coroutine's reference parameter could dangle after the
// wait; the copy is also what a refusal restores.
Task<> VoicemailController::setHeard(VoicemailMessage message, bool heard)
{
    const auto api = this->api();
    if (!api || heard == message.heard)
        co_return;
    const RequestTicket session = m_sessionWork.current();
    replaceMessage(message.withHeard(heard));
    std::optional<VoicemailMessage> answer;
    try {
        answer = co_await session(api->setHeard(message.id, heard));
    } catch (const ApiException &) {
    }
    if (answer) {
        replaceMessage(*answer);
        publish(m_state.copyWith([](VoicemailState &s) { s.actionFailed = false; }));
    } else {
        replaceMessage(message);
        publish(m_state.copyWith([](VoicemailState &s) { s.actionFailed = true; }));
    }
}

void VoicemailController::remove(const VoicemailMessage &message)
{
    // Copied first: message may refer into the list that publish() replaces.
    const QString id = message.id;
    // A repeated call restarts the wait, so one id has one timer: removed at 0 s and again at 4 s,
    // it is sent at 10 s.
    if (const auto pending = m_deletions.find(id); pending != m_deletions.end()) {
        m_clock->cancel(*pending);
        m_deletions.erase(pending);
    }
    publish(m_state.copyWith([&](VoicemailState &s) { s.hidden.insert(id); }));
    m_deletions.insert(id, m_clock->schedule(undoDelay, [this, id] {
        // The entry goes before the request starts, so an id in m_deletions is one still unsent.
        m_deletions.remove(id);
        runDetached(commitDelete(id), "Deleting a voicemail message");
    }));
}

// Until the request succeeds the item stays in the list and is only hidden, so an undo shows it at
// its old place.
void VoicemailController::undoDelete(const QString &id)
{
    if (const auto pending = m_deletions.find(id); pending != m_deletions.end()) {
        m_clock->cancel(*pending);
        m_deletions.erase(pending);
    }
    publish(m_state.copyWith([&](VoicemailState &s) { s.hidden.remove(id); }));
}

Task<> VoicemailController::commitDelete(QString id)
{
    const auto api = this->api();
    if (!api)
        co_return;
    const RequestTicket session = m_sessionWork.current();
    // -1 marks a request that threw nothing; 0 would not do, as load() reads that status as
    // offline.
    int status = -1;
    try {
        co_await session(api->remove(id));
    } catch (const ApiException &e) {
        status = e.statusCode();
    }
    publish(m_state.copyWith([&](VoicemailState &s) {
        if (status == -1) {
            s.hidden.remove(id);
            if (s.list)
                s.list->items.removeIf([&](const VoicemailMessage &m) { return m.id == id; });
            s.actionFailed = false;
        } else if (status == 404) {
            // Already gone: it stays hidden, and that is no failure.
            s.actionFailed = false;
        } else {
            s.hidden.remove(id);
            s.actionFailed = true;
        }
    }));
}

// Publishes nothing, so a failed fetch shows up neither in problem nor in actionFailed.
Task<std::optional<QByteArray>> VoicemailController::audio(VoicemailMessage message)
{
    const auto api = this->api();
    if (!api)
        co_return std::nullopt;
    const RequestTicket session = m_sessionWork.current();
    Task<QByteArray> fetch = api->audio(message.id);
    QByteArray bytes = co_await session(std::move(fetch));
    co_return bytes;
}

} // namespace vq
