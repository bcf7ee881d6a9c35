// The outbox: a message is written to the local store before anything is sent, then delivered in the
// order written, one conversation never overtaking itself. A message that still waits (for an upload,
// an answer or its next attempt) holds back the later ones of its conversation; one that failed for
// good holds back nothing. The PBX keeps a message once per client message id, so posting an entry
// again after a lost answer or a killed process cannot make a second copy.
//
// A conversation the PBX refused with 5xx or 429 waits out its back-off (outboxRefusalWait: at least
// the retry delay, and the answer's Retry-After up to a limit) until the moment noted for it, whatever
// asks for a drain meanwhile (a new message, the stream opening, an upload, the user's retry); the
// other conversations go on. One retry timer serves every wait: it fires at the earliest moment any
// of them ends.

#include "features/chat/sync/chat_controller.h"

#include "core/api_exception.h"
#include "core/detached_task.h"
#include "features/files/transfers.h"

#include <QSet>
#include <QUuid>

namespace vq {

namespace {

bool uploadRunning(TransferJobStatus status)
{
    return status == TransferJobStatus::queued || status == TransferJobStatus::running
        || status == TransferJobStatus::waiting;
}

Timestamp timestampOf(const QDateTime &moment)
{
    return Timestamp(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

} // namespace

std::optional<std::chrono::milliseconds> outboxRefusalWait(const std::optional<QByteArray> &retryAfter,
                                                           bool failedForGood, const QDateTime &now)
{
    std::optional<std::chrono::milliseconds> asked;
    if (retryAfter)
        asked = retryAfterDelay(*retryAfter, now);
    if (asked)
        asked = std::min(*asked, outboxLongestWait);
    if (failedForGood) {
        if (asked && asked->count() > 0)
            return asked;
        return std::nullopt;
    }
    return std::max(outboxRetryDelay, asked.value_or(outboxRetryDelay));
}

std::optional<OutboxEntry> ChatController::entry(const QString &clientMessageId) const
{
    for (const OutboxEntry &e : m_state.outbox) {
        if (e.clientMessageId == clientMessageId)
            return e;
    }
    return std::nullopt;
}

Task<OutboxEntry> ChatController::send(QString conversationId, QList<OutboxAttachment> attachments,
                                       ChatSendOptions options)
{
    OutboxEntry e;
    e.clientMessageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.conversationId = std::move(conversationId);
    e.text = std::move(options.text);
    e.attachments = std::move(attachments);
    // The outbox is read back in the order of creation, to the millisecond: each entry gets a moment of
    // its own, so that two messages sent within one millisecond keep their order after a restart.
    e.createdAt = std::max(timestampOf(m_deps.clock->now()), m_lastCreated + std::chrono::milliseconds(1));
    m_lastCreated = e.createdAt;
    e.threadRootId = std::move(options.threadRootId);
    e.alsoInConversation = e.threadRootId && options.alsoInConversation;
    e.voice = std::move(options.voice);
    e.mentions = std::move(options.mentions);
    const std::optional<RequestTicket> build = m_build;
    try {
        co_await m_tasks(m_deps.store->saveOutbox(e));
    } catch (const std::exception &failure) {
        throw OutboxNotSavedException(QString::fromUtf8(failure.what()));
    }
    if (build && build->isCurrent() && alive()) {
        mutate([&e](ChatState &s) { s.outbox << e; });
        startDrain();
    }
    co_return e;
}

Task<> ChatController::retry(QString clientMessageId)
{
    const std::optional<OutboxEntry> found = entry(clientMessageId);
    if (!found)
        co_return;
    for (const OutboxAttachment &a : found->attachments) {
        if (!a.nodeId && a.transferId && m_deps.transfers)
            m_deps.transfers->retry(*a.transferId);
    }
    OutboxEntry::Changes changes;
    changes.failed = false;
    changes.attempts = 0;
    storeEntry(found->copyWith(changes));
    co_await m_tasks(drain());
}

Task<> ChatController::discard(QString clientMessageId)
{
    const std::optional<OutboxEntry> found = entry(clientMessageId);
    if (!found)
        co_return;
    for (const OutboxAttachment &a : found->attachments) {
        if (!a.nodeId && a.transferId && m_deps.transfers)
            m_deps.transfers->cancel(*a.transferId);
    }
    dropEntry(clientMessageId);
    co_return;
}

void ChatController::storeEntry(const OutboxEntry &changed)
{
    if (!alive())
        return;
    mutate([&changed](ChatState &s) {
        for (OutboxEntry &e : s.outbox) {
            if (e.clientMessageId == changed.clientMessageId)
                e = changed;
        }
    });
    runDetached(m_deps.store->saveOutbox(changed), "Storing an outbox entry");
}

void ChatController::dropEntry(const QString &clientMessageId, Batch *batch)
{
    if (!alive())
        return;
    mutate([&clientMessageId](ChatState &s) {
        s.outbox.removeIf([&clientMessageId](const OutboxEntry &e) { return e.clientMessageId == clientMessageId; });
    });
    if (batch)
        batch->writes.removedOutbox << clientMessageId;
    else
        runDetached(m_deps.store->removeOutbox(clientMessageId), "Removing an outbox entry");
}

void ChatController::scheduleDrain(const QDateTime &due)
{
    // The one timer fires at the earliest moment something waits for; a later wait is met by the
    // drain that the earlier one starts (it arms the timer again for what still waits).
    if (m_drainTimer && m_drainDue <= due)
        return;
    if (m_drainTimer)
        m_deps.clock->cancel(*m_drainTimer);
    m_drainDue = due;
    const std::chrono::milliseconds delay(std::max<qint64>(0, m_deps.clock->now().msecsTo(due)));
    m_drainTimer = m_deps.clock->schedule(delay, [this] {
        m_drainTimer.reset();
        startDrain();
    });
}

QSet<QString> ChatController::heldConversations()
{
    const QDateTime now = m_deps.clock->now();
    QSet<QString> held;
    for (auto it = m_outboxHolds.begin(); it != m_outboxHolds.end();) {
        if (it.value() <= now) {
            it = m_outboxHolds.erase(it);
            continue;
        }
        held.insert(it.key());
        scheduleDrain(it.value());
        ++it;
    }
    return held;
}

void ChatController::startDrain()
{
    if (alive())
        runDetached(drain(), "Delivering the outbox");
}

Task<> ChatController::drain()
{
    if (m_draining) {
        m_drainAgain = true;
        co_return;
    }
    if (!m_build)
        co_return;
    const TaskGuard::Alive objectAlive = m_tasks.alive();
    const RequestTicket build = *m_build;
    m_draining = true;
    try {
        do {
            m_drainAgain = false;
            co_await build(drainPass());
        } while (m_drainAgain && build.isCurrent());
    } catch (...) {
        if (objectAlive && build.isCurrent())
            m_draining = false;
        throw;
    }
    m_draining = false;
}

Task<std::optional<OutboxEntry>> ChatController::resolveAttachments(OutboxEntry e, RequestTicket build)
{
    Q_UNUSED(build);
    const bool allUploaded = std::all_of(e.attachments.begin(), e.attachments.end(),
                                         [](const OutboxAttachment &a) { return a.nodeId.has_value(); });
    if (allUploaded)
        co_return e;
    QList<OutboxAttachment> resolved;
    for (const OutboxAttachment &a : std::as_const(e.attachments)) {
        if (a.nodeId) {
            resolved << a;
            continue;
        }
        const Transfer *job = a.transferId && m_deps.transfers ? m_deps.transfers->find(*a.transferId) : nullptr;
        if (!job) {
            OutboxEntry::Changes changes;
            changes.failed = true;
            changes.failureCode = QStringLiteral("CLIENT_FILE_MISSING");
            const OutboxEntry failed = e.copyWith(changes);
            storeEntry(failed);
            co_return failed;
        }
        if (uploadRunning(job->status))
            co_return std::nullopt;
        if (job->status == TransferJobStatus::failed) {
            OutboxEntry::Changes changes;
            changes.failed = true;
            if (job->failure)
                changes.failureCode = job->failure->code;
            const OutboxEntry failed = e.copyWith(changes);
            storeEntry(failed);
            co_return failed;
        }
        OutboxAttachment done = a;
        done.nodeId = job->nodeId;
        resolved << done;
    }
    OutboxEntry::Changes changes;
    changes.attachments = resolved;
    changes.failed = e.failed;
    changes.failureCode = e.failureCode;
    const OutboxEntry ready = e.copyWith(changes);
    storeEntry(ready);
    co_return ready;
}

Task<> ChatController::drainPass()
{
    std::shared_ptr<ChatApi> chat = api();
    if (!chat || !alive() || !m_restored)
        co_return;
    const RequestTicket build = *m_build;
    // A conversation still waiting out a refusal is skipped as if blocked in this pass.
    QSet<QString> blocked = heldConversations();
    const QList<OutboxEntry> snapshot = m_state.outbox;
    for (const OutboxEntry &listed : snapshot) {
        if (!build.isCurrent())
            co_return;
        if (blocked.contains(listed.conversationId))
            continue;
        const std::optional<OutboxEntry> current = entry(listed.clientMessageId);
        if (!current || current->failed)
            continue;
        const std::optional<OutboxEntry> ready = co_await build(resolveAttachments(*current, build));
        if (!ready) {
            blocked.insert(listed.conversationId);
            continue;
        }
        if (ready->failed)
            continue;
        SendMessage request;
        request.conversationId = ready->conversationId;
        request.clientMessageId = ready->clientMessageId;
        request.text = ready->text;
        for (const OutboxAttachment &a : ready->attachments)
            request.attachmentNodeIds << a.nodeId.value_or(QString());
        request.threadRootId = ready->threadRootId;
        request.alsoInConversation = ready->alsoInConversation;
        request.voice = ready->voice;
        std::optional<Message> confirmed;
        std::optional<ApiException> refused;
        try {
            confirmed = co_await build(chat->sendMessage(request));
        } catch (const ApiException &e) {
            refused = e;
        }
        if (confirmed) {
            for (const OutboxAttachment &a : ready->attachments) {
                if (a.transferId && m_deps.transfers)
                    m_deps.transfers->dismiss(*a.transferId);
            }
            Batch batch;
            dropEntry(ready->clientMessageId, &batch);
            co_await build(messageArrived(*confirmed, false, batch));
            co_await build(flush(batch, build));
            continue;
        }
        const int status = refused->statusCode();
        if (status == 401)
            co_return;
        if (status == 0) {
            // No answer: everything waits for the next drain, in 5 s or when the stream opens.
            scheduleDrain(m_deps.clock->now().addMSecs(outboxRetryDelay.count()));
            co_return;
        }
        const std::optional<OutboxEntry> latest = entry(ready->clientMessageId);
        if (!latest)
            continue;
        OutboxEntry::Changes changes;
        if (status >= 500 || status == 429) {
            changes.attempts = latest->attempts + 1;
            changes.failed = *changes.attempts >= 3;
            if (*changes.failed)
                changes.failureCode = refused->code();
            storeEntry(latest->copyWith(changes));
            // The conversation waits its back-off from now on, not only for the rest of this pass.
            const QDateTime now = m_deps.clock->now();
            if (const auto wait = outboxRefusalWait(refused->retryAfter(), *changes.failed, now)) {
                const QDateTime until = now.addMSecs(wait->count());
                m_outboxHolds.insert(listed.conversationId, until);
                scheduleDrain(until);
            }
            blocked.insert(listed.conversationId);
            continue;
        }
        changes.failed = true;
        changes.failureCode = refused->code();
        storeEntry(latest->copyWith(changes));
    }
}

} // namespace vq
