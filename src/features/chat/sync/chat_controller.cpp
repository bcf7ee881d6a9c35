// The chat controller's lifecycle: builds over the run conditions, resuming and pausing with the
// foreground, and the state it publishes. Its seams have files of their own: reading the list
// (chat_list.cpp: the restore from the local store and the list's pages), the stream
// (chat_stream.cpp: catch-up by sequence, the event stream with its apply queue, the back-off),
// applying single changes (chat_apply.cpp), the outbox (chat_outbox.cpp) and the operations on
// conversations and messages (chat_operations.cpp).

#include "features/chat/sync/chat_controller.h"

#include "core/app_foreground.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/chat/sync/chat_typing.h"
#include "features/contacts/colleague_presence.h"
#include "features/files/transfers.h"

namespace vq {

OutboxNotSavedException::OutboxNotSavedException(const QString &cause)
    : std::runtime_error(("OutboxNotSavedException: " + cause).toStdString())
{
}

ChatNotConnected::ChatNotConnected()
    : std::runtime_error("The chat is not connected to the PBX.")
{
}

ChatController::ChatController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    // A changed session rebuilds even if the conditions hold before and after, as the state
    // belongs to the former session. The two sources below rebuild only when the conditions'
    // outcome changes.
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, &ChatController::rebuild);
    if (m_deps.collaboration)
        connect(m_deps.collaboration, &CollaborationController::stateChanged, this, &ChatController::rebuildIfChanged);
    if (m_deps.link)
        connect(m_deps.link, &ObservableBase::changed, this, &ChatController::rebuildIfChanged);
    // Needs m_deps complete. The sync itself is only queued, so the creator can connect to the
    // signals before it begins.
    rebuild();
}

ChatController::~ChatController()
{
    // Every waiting frame ends here, while the members it may read still exist.
    m_tasks.end();
    // Cancels the timers as well: the clock is shared and may outlive the controller.
    teardown();
}

// -- state ------------------------------------------------------------------------------------------

void ChatController::mutate(const std::function<void(ChatState &)> &change)
{
    // The change sees the list in order; a list it replaces is keyed again.
    settle();
    // The list counts as replaced when its data pointer or size differs, so a change of the link
    // or the outbox alone spares the reindex. Single conversations are changed through upsert(),
    // which looks after the keys itself.
    const Conversation *conversations = m_state.conversations.constData();
    const qsizetype count = m_state.conversations.size();
    // This copy shares its data with the state, so a write to the outbox must detach, and
    // isSharedWith() then shows that it was touched without comparing entries.
    const QList<OutboxEntry> outbox = m_state.outbox;
    change(m_state);
    if (m_state.conversations.constData() != conversations || m_state.conversations.size() != count)
        reindex();
    if (!m_state.outbox.isSharedWith(outbox)) {
        // A changed outbox changes the rows of its conversations (a failed send).
        for (const QList<OutboxEntry> *entries : {&outbox, &std::as_const(m_state.outbox)}) {
            // Both lists are walked, because a dropped entry stands only in the old one and an
            // added entry only in the new one.
            for (const OutboxEntry &e : *entries)
                m_listChange.ids.insert(e.conversationId);
        }
    }
    m_dirty = true;
    if (m_holdPublish == 0)
        publishNow();
}

void ChatController::publishNow()
{
    // Moves the changed conversations to their places before any listener reads the list.
    settle();
    if (!m_dirty)
        return;
    // The flag and the list change are cleared before the signals, so that a slot that changes the
    // state again gets a publication of its own.
    m_dirty = false;
    if (!m_listChange.isEmpty()) {
        const ChatListChange change = std::exchange(m_listChange, {});
        Q_EMIT listChanged(change);
    }
    Q_EMIT stateChanged();
}

// The caller shares ownership, so the client lives through a request even if the link drops it
// meanwhile.
std::shared_ptr<ChatApi> ChatController::api() const { return m_deps.api ? m_deps.api->value() : nullptr; }

void ChatController::requireApi() const
{
    if (!api())
        throw ChatNotConnected();
}

std::optional<QString> ChatController::ownActorId() const
{
    if (!m_deps.collaboration)
        return std::nullopt;
    const auto &status = m_deps.collaboration->state().status;
    if (status && status->actor)
        return status->actor->id;
    return std::nullopt;
}

void ChatController::setLink(ChatLink link)
{
    if (!alive())
        return;
    // Going offline counts as a failure only while no list was ever loaded; a loaded list stays on
    // show with its flag as it was. The other link states keep the flag too.
    const bool failed = link == ChatLink::offline ? (m_state.failed || !m_state.loaded) : m_state.failed;
    // Nothing is published when neither value changes.
    if (link == m_state.link && failed == m_state.failed)
        return;
    mutate([&](ChatState &s) {
        s.link = link;
        s.failed = failed;
    });
}

// -- builds -----------------------------------------------------------------------------------------

bool ChatController::runConditions() const
{
    if (!m_deps.session || !m_deps.session->client())
        return false;
    if (!m_deps.collaboration || !m_deps.link)
        return false;
    const auto &status = m_deps.collaboration->state().status;
    if (!status || !status->chatEnabled || !status->actor)
        return false;
    return std::holds_alternative<LinkReady>(m_deps.link->value());
}

void ChatController::rebuildIfChanged()
{
    // Compared with the outcome the current build was made for, so that a signal that does not
    // alter it leaves the running loop alone.
    if (runConditions() != m_active)
        rebuild();
}

void ChatController::teardown()
{
    // Only the watches of this build; those made in the constructor stay, since they start the
    // next one.
    for (const QMetaObject::Connection &watch : std::as_const(m_buildWatches))
        disconnect(watch);
    m_buildWatches.clear();
    pause();
    if (m_drainTimer)
        m_deps.clock->cancel(*m_drainTimer);
    m_drainTimer.reset();
    m_outboxHolds.clear();
    m_active = false;
}

void ChatController::rebuild()
{
    VQ_ASSERT_UI_THREAD();
    teardown();
    // Taking the next ticket makes the former build's tickets out of date, so its late answers are
    // dropped.
    const RequestTicket build = m_builds.next();
    m_build = build;
    // Cleared before the publication below, which settles first: these ids belong to the list that
    // is being thrown away.
    m_unplaced.clear();
    m_epochs.supersede();
    m_applyQueue.clear();
    m_queuedTickets.reset();
    m_applying = false;
    m_streamPaused = false;
    m_draining = false;
    m_drainAgain = false;
    m_lastSeq.reset();
    m_restored = false;
    m_attempts = 0;
    m_running = false;
    m_active = runConditions();
    // The former build's conversations and outbox leave the state even when no new build can run.
    // A state that is already empty is not published again.
    if (!(m_state == ChatState{})) {
        m_state = ChatState{};
        reindex();
        m_dirty = true;
        publishNow();
    }
    if (!m_active)
        return;
    if (m_deps.foreground)
        m_buildWatches << connect(m_deps.foreground, &ObservableBase::changed, this,
                                  &ChatController::foregroundChanged);
    if (m_deps.session)
        m_buildWatches << connect(m_deps.session, &CollabSession::networkChanged, this,
                                  &ChatController::networkChanged);
    if (m_deps.transfers)
        m_buildWatches << connect(m_deps.transfers, &TransferController::changed, this,
                                  &ChatController::transfersChanged);
    // Runs in a later turn of the event loop. If three rebuilds happen in one turn, three calls
    // are queued, but the first two find their ticket out of date and do nothing. With this as the
    // context, the call is dropped if the controller is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build.isCurrent())
                runDetached(start(build), "Starting the chat sync");
        },
        Qt::QueuedConnection);
}

Task<> ChatController::start(RequestTicket build)
{
    // The stored list and outbox come first; the network is used only after that.
    co_await restore(build);
    if (!build.isCurrent() || !m_active)
        co_return;
    // Without a foreground source the app counts as being in the foreground.
    if (!m_deps.foreground || m_deps.foreground->value())
        resume();
    // Not tied to the foreground: waiting messages are sent even while the sync loop is paused.
    startDrain();
}

void ChatController::resume()
{
    // Makes a repeated call harmless: only one loop runs at a time.
    if (m_running || !alive())
        return;
    m_running = true;
    const RequestTicket loopTicket = m_loops.next();
    m_attempts = 0;
    runDetached(loop(loopTicket), "The chat sync loop");
}

void ChatController::pause()
{
    m_running = false;
    // Superseded before the stream is closed and the wait woken, so that whatever resumes finds
    // its loop ended.
    m_loops.supersede();
    closeStream();
    // The swap releases memory that an emptied queue may still hold, which clear() need not do.
    // Frames that still wait are left in place.
    if (m_applyQueue.empty())
        std::deque<QueuedFrame>().swap(m_applyQueue);
    if (m_backoffTimer)
        m_deps.clock->cancel(*m_backoffTimer);
    m_backoffTimer.reset();
    // With its timer cancelled, nothing else would end a back-off wait.
    m_backoffEnd.wake();
}

void ChatController::foregroundChanged()
{
    // m_deps.foreground needs no check: this slot is connected only when it is set.
    if (m_deps.foreground->value())
        resume();
    else
        pause();
}

void ChatController::networkChanged()
{
    // Ends a back-off wait at once; the loop then tries again.
    if (m_backoffTimer) {
        m_deps.clock->cancel(*m_backoffTimer);
        m_backoffTimer.reset();
        m_backoffEnd.wake();
    }
}

void ChatController::transfersChanged()
{
    // The signal comes for any transfer, but only an entry that has not failed can be waiting for
    // its upload. Failed ones do not start a drain.
    const bool pending =
        std::any_of(m_state.outbox.begin(), m_state.outbox.end(), [](const OutboxEntry &e) { return !e.failed; });
    if (pending)
        startDrain();
}

// -- the provider -----------------------------------------------------------------------------------

const Provider<ChatController> chatControllerProvider{
    "chatControllerProvider", [](Scope &scope) {
        ChatController::Dependencies deps;
        deps.session = &scope.read(collabSessionProvider);
        deps.collaboration = &scope.read(collaborationProvider);
        deps.link = &scope.read(collaborationLinkProvider);
        deps.api = &scope.read(chatApiProvider);
        deps.events = &scope.read(chatEventSourceProvider);
        deps.store = scope.share(collabStoreProvider);
        deps.foreground = &scope.read(appForegroundProvider);
        deps.clock = scope.share(clockProvider);
        deps.backoff = scope.read(chatBackoffProvider);
        deps.bus = &scope.read(chatBusProvider);
        deps.listener = [listener = &scope.read(chatMessageListenerProvider)] { return listener; };
        deps.typing = &scope.read(chatTypingProvider);
        deps.transfers = &scope.read(transferControllerProvider);
        // Reaches the colleague presence only while it exists.
        deps.presenceFrame = [frames = scope.share(colleaguePresenceFramesProvider)](const QString &data) {
            frames->deliver(data);
        };
        // The constructor already evaluates the run conditions, so every dependency has to be
        // filled in before this.
        return std::make_shared<ChatController>(std::move(deps));
    }};

} // namespace vq
