// The chat controller's stream: each pass of the sync loop catches up with the PBX by sequence number,
// then follows the event stream until it ends, and waits out the back-off before the next pass. Stream
// frames queue as text and are applied one group at a time (chat_apply.cpp), a group's writes as one
// transaction.

#include "features/chat/sync/chat_controller.h"

#include "core/detached_task.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/data/raw_json.h"
#include "features/chat/data/stream_event_reader.h"
#include "features/chat/sync/chat_typing.h"

#include <QJsonDocument>

namespace vq {

namespace {

const QString collaborationDisabled = QStringLiteral("COLLABORATION_DISABLED");
const QString collaborationNoActor = QStringLiteral("COLLABORATION_NO_ACTOR");

// The event of a stream frame's text, none when it does not decode (the frame is dropped). A burst is
// mostly plain new messages, which the fast reader takes; every other frame is read by the records' own
// readers. messageJson: the server's text of the event's message, cut out of the frame's own text.
std::optional<ChatEvent> decodeFrame(QByteArray text, QByteArray &messageJson)
{
    std::optional<ChatEvent> event = readPlainMessageEvent(text);
    if (!event) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (!document.isObject())
            return std::nullopt;
        try {
            event = ChatEvent::fromJson(document.object());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    if (event->message) {
        const QByteArrayView member = rawMember(text, "message");
        if (!member.isEmpty()) {
            // Cut in place: the text is no longer needed, and cutting its front only moves its start.
            const qsizetype start = member.data() - text.constData();
            text.truncate(start + member.size());
            text.remove(0, start);
            messageJson = std::move(text);
        }
    }
    return event;
}

} // namespace

// -- the loop ---------------------------------------------------------------------------------------

Task<> ChatController::loop(RequestTicket loopTicket)
{
    while (loopTicket.isCurrent()) {
        std::optional<ApiException> apiFailure;
        bool otherFailure = false;
        try {
            co_await catchUp(loopTicket);
            if (!loopTicket.isCurrent())
                co_return;
            co_await listen(loopTicket);
            if (!loopTicket.isCurrent())
                co_return;
            if (m_deps.collaboration)
                runDetached(m_deps.collaboration->refresh(), "Refreshing the collaboration status");
        } catch (const ApiException &e) {
            apiFailure = e;
        } catch (const std::exception &) {
            otherFailure = true;
        }
        if (!loopTicket.isCurrent())
            co_return;
        if (apiFailure) {
            if (apiFailure->statusCode() == 401)
                co_return;
            if (isTransportRefusal(*apiFailure)) {
                m_running = false;
                m_deps.link->reportRefused(*apiFailure);
                co_return;
            }
            if (apiFailure->code() == collaborationDisabled || apiFailure->code() == collaborationNoActor) {
                // The status is read again: when it now switches chat off the controller rebuilds and this
                // loop ends. When it still allows chat, the loop tries again after the next back-off
                // rather than waiting for a return to the foreground that a desktop window never makes.
                setLink(ChatLink::connecting);
                if (m_deps.collaboration)
                    co_await loopTicket(m_deps.collaboration->refresh());
                if (!loopTicket.isCurrent())
                    co_return;
            } else {
                setLink(ChatLink::offline);
            }
        } else if (otherFailure) {
            setLink(ChatLink::offline);
        }
        co_await waitBackoff(loopTicket);
        if (!loopTicket.isCurrent())
            co_return;
        ++m_attempts;
    }
}

Task<> ChatController::waitBackoff(RequestTicket loopTicket)
{
    const std::chrono::milliseconds delay = m_deps.backoff(m_attempts);
    m_backoffEnd.arm();
    m_backoffTimer = m_deps.clock->schedule(delay, [this] {
        m_backoffTimer.reset();
        m_backoffEnd.wake();
    });
    co_await m_backoffEnd.wait();
    if (!loopTicket.isCurrent())
        co_return;
    if (m_backoffTimer)
        m_deps.clock->cancel(*m_backoffTimer);
    m_backoffTimer.reset();
}

Task<> ChatController::rememberNow(qint64 seq)
{
    m_lastSeq = seq;
    try {
        co_await m_tasks(m_deps.store->write(lastSeqKey, QString::number(seq)));
    } catch (const std::exception &) {
        // The next start catches up from an older position; nothing is lost.
    }
}

Task<> ChatController::catchUp(RequestTicket loopTicket)
{
    const TaskGuard::Alive objectAlive = m_tasks.alive();
    std::shared_ptr<ChatApi> chat = api();
    if (!chat)
        co_return;
    if (!m_lastSeq) {
        // A first start (or after a reset): find the head without applying the history.
        qint64 after = 0;
        qint64 head = 0;
        for (;;) {
            const ChatSyncPage page = co_await loopTicket(chat->sync(after, headPageSize));
            if (page.resetRequired) {
                co_await loopTicket(m_deps.store->clearChatCache());
                m_stored.clear();
                head = page.lastSeq;
                break;
            }
            if (after >= page.lastSeq) {
                head = after;
                break;
            }
            after = page.lastSeq;
        }
        co_await loopTicket(refreshConversations());
        co_await loopTicket(rememberNow(head));
        co_return;
    }
    qint64 after = *m_lastSeq;
    for (;;) {
        const ChatSyncPage page = co_await loopTicket(chat->sync(after, catchUpPageSize));
        if (page.resetRequired) {
            co_await loopTicket(m_deps.store->clearChatCache());
            m_stored.clear();
            co_await loopTicket(rememberNow(page.lastSeq));
            if (alive())
                mutate([](ChatState &s) { s.conversations.clear(); });
            break;
        }
        Batch batch;
        qint64 last = after;
        ++m_holdPublish;
        try {
            for (const ChatEvent &event : page.items) {
                if (!loopTicket.isCurrent())
                    throw TaskCanceled{};
                co_await loopTicket(applyEvent(event, false, batch));
                last = event.seq;
            }
        } catch (...) {
            if (objectAlive) {
                --m_holdPublish;
                publishNow();
            }
            throw;
        }
        --m_holdPublish;
        const qint64 reached = std::max(page.lastSeq, last);
        batch.writes.keys.append({lastSeqKey, QString::number(reached)});
        co_await loopTicket(flush(batch, loopTicket));
        m_lastSeq = reached;
        after = reached;
        if (page.items.size() < catchUpPageSize)
            break;
    }
    co_await loopTicket(refreshConversations());
}

Task<> ChatController::listen(RequestTicket loopTicket)
{
    std::shared_ptr<ChatEventSource> source = m_deps.events ? m_deps.events->value() : nullptr;
    if (!source)
        co_return;
    m_streamError = nullptr;
    m_streamEnd.arm();
    ChatEventListener listener;
    listener.onFrame = [this, loopTicket](const SseFrame &frame) {
        if (loopTicket.isCurrent())
            onFrame(frame, loopTicket);
    };
    listener.onError = [this, loopTicket](std::exception_ptr error) {
        if (!loopTicket.isCurrent())
            return;
        m_streamError = error;
        m_streamEnd.wake();
    };
    listener.onEnd = [this, loopTicket] {
        if (loopTicket.isCurrent())
            m_streamEnd.wake();
    };
    m_streamPaused = false;
    m_subscription = source->listen(m_lastSeq, std::move(listener));
    co_await m_streamEnd.wait();
    if (!loopTicket.isCurrent())
        co_return;
    m_subscription.reset();
    if (m_streamError)
        std::rethrow_exception(std::exchange(m_streamError, nullptr));
}

void ChatController::closeStream()
{
    // Reset before waking: the woken loop may open the next stream at once.
    std::unique_ptr<ChatEventSubscription> subscription = std::move(m_subscription);
    if (subscription)
        subscription->cancel();
    m_streamEnd.wake();
}

void ChatController::onFrame(const SseFrame &frame, const RequestTicket &loopTicket)
{
    if (std::holds_alternative<SseOpened>(frame)) {
        setLink(ChatLink::live);
        startDrain();
        return;
    }
    if (std::holds_alternative<SsePing>(frame)) {
        m_attempts = 0;
        return;
    }
    const SseData &data = std::get<SseData>(frame);
    if (data.event == "typing") {
        if (m_deps.typing)
            m_deps.typing->receivedFrame(QString::fromUtf8(data.data));
        return;
    }
    if (data.event == "presence") {
        // A frame the presence could not apply is reported and the stream goes on: the presence's
        // next read repairs its table, and the frame would come no differently after a reconnect.
        if (m_deps.presenceFrame) {
            try {
                m_deps.presenceFrame(QString::fromUtf8(data.data));
            } catch (const std::exception &failure) {
                qWarning("Applying a presence frame failed: %s", failure.what());
            }
        }
        return;
    }
    m_attempts = 0;
    // Tickets that are all still current are the same as new ones would be.
    const FrameTickets *last = m_queuedTickets.get();
    if (!last || !last->build.isCurrent() || !last->epoch.isCurrent() || !last->loop.isCurrent()
        || !m_build->isCurrent() || !loopTicket.isCurrent())
        m_queuedTickets = std::make_shared<const FrameTickets>(FrameTickets{*m_build, m_epochs.current(), loopTicket});
    // The frame's own text waits in the queue, shared, not copied.
    m_applyQueue.push_back(QueuedFrame{data.data, m_queuedTickets});
    if (m_applyQueue.size() >= pauseStreamAtFrames && m_subscription && !m_streamPaused) {
        m_streamPaused = true;
        m_subscription->setPaused(true);
    }
    if (!m_applying)
        runDetached(runApplyQueue(), "Applying chat changes");
}

Task<> ChatController::runApplyQueue()
{
    const TaskGuard::Alive objectAlive = m_tasks.alive();
    m_applying = true;
    const RequestTicket build = *m_build;
    // The group keeps its room from one part of the queue to the next.
    std::vector<QueuedFrame> group;
    while (!m_applyQueue.empty()) {
        const auto end = m_applyQueue.begin() + std::ptrdiff_t(std::min(m_applyQueue.size(), maxGroupFrames));
        group.assign(std::make_move_iterator(m_applyQueue.begin()), std::make_move_iterator(end));
        m_applyQueue.erase(m_applyQueue.begin(), end);
        // The stream fills the queue again while this group is applied.
        resumeStreamIfRoom();
        try {
            co_await build(applyGroup(group));
        } catch (const TaskCanceled &) {
            if (objectAlive && build.isCurrent())
                m_applying = false;
            throw;
        }
        group.clear();
    }
    m_applying = false;
}

void ChatController::resumeStreamIfRoom()
{
    if (!m_streamPaused || m_applyQueue.size() > maxGroupFrames)
        return;
    m_streamPaused = false;
    if (m_subscription)
        m_subscription->setPaused(false);
}

Task<> ChatController::applyGroup(std::vector<QueuedFrame> &group)
{
    const TaskGuard::Alive objectAlive = m_tasks.alive();
    const RequestTicket build = group.front().tickets->build;
    const RequestTicket epoch = group.front().tickets->epoch;
    const RequestTicket frameLoop = group.front().tickets->loop;
    const std::optional<qint64> seqBefore = m_lastSeq;
    Batch batch;
    batch.writes.messages.reserve(qsizetype(group.size()));
    batch.announcements.reserve(qsizetype(group.size()));
    bool failed = false;
    ++m_holdPublish;
    try {
        for (QueuedFrame &frame : group) {
            if (!frame.tickets->epoch.isCurrent())
                continue;
            if (!alive() || !frame.tickets->build.isCurrent())
                break;
            QByteArray messageJson;
            std::optional<ChatEvent> event = decodeFrame(std::move(frame.text), messageJson);
            if (!event || (m_lastSeq && event->seq <= *m_lastSeq))
                continue;
            const qint64 seq = event->seq;
            if (!applyAtOnce(*event, true, batch, messageJson))
                co_await build(applyEvent(std::move(*event), true, batch, std::move(messageJson)));
            else if (!build.isCurrent())
                throw TaskCanceled{};
            m_lastSeq = seq;
        }
        if (m_lastSeq != seqBefore && m_lastSeq)
            batch.writes.keys.append({lastSeqKey, QString::number(*m_lastSeq)});
        co_await build(flush(batch, build));
    } catch (const std::exception &) {
        failed = true;
    } catch (...) {
        if (objectAlive) {
            --m_holdPublish;
            publishNow();
        }
        throw;
    }
    --m_holdPublish;
    publishNow();
    if (!failed)
        co_return;
    // What was not stored is fetched again by the next catch-up: the sequence goes back, the rest of
    // the queue is skipped and the stream closes, so the loop backs off and catches up.
    m_lastSeq = seqBefore;
    if (epoch.isCurrent())
        m_epochs.supersede();
    if (frameLoop.isCurrent() && alive())
        closeStream();
}

} // namespace vq
