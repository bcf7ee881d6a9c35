// The operations the screens (and other areas, through the chat actions) run on conversations and
// messages: each is one request over the collaboration client, and its answer is applied with the same
// steps as a change from the event stream, unless the controller was rebuilt meanwhile. Failures of the
// request reach the caller unchanged; without a collaboration client nothing is sent and the operation
// fails with ChatNotConnected.

#include "features/chat/sync/chat_controller.h"

namespace vq {

// Copies the build ticket before the request, so that an answer arriving after a rebuild is not
// written into the new state. The co_return stands outside that check: the caller gets the
// conversation from the answer in either case. createGroup() and editMessage() follow the same
// order.
Task<Conversation> ChatController::openDirect(QString actorId)
{
    requireApi();
    // The local shared pointer keeps this client alive across the awaits even if the controller
    // moves on to another one.
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    const QStringList members{actorId};
    Task<Conversation> request = chat->createConversation(ConversationKind::direct, members);
    const Conversation conversation = co_await m_tasks(std::move(request));
    if (build.isCurrent()) {
        Batch batch;
        upsert(conversation, batch);
        co_await build(flush(batch, build, true));
    }
    co_return conversation;
}

Task<Conversation> ChatController::createGroup(QString title, QStringList memberActorIds)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    Task<Conversation> request = chat->createConversation(ConversationKind::group, memberActorIds, title);
    const Conversation conversation = co_await m_tasks(std::move(request));
    if (build.isCurrent()) {
        Batch batch;
        upsert(conversation, batch);
        co_await build(flush(batch, build, true));
    }
    co_return conversation;
}

// Sends the title with expectedVersion and leaves the notify level out; setNotifyLevel() does the
// reverse and passes no version. The conversation in the answer, not the arguments, is what goes
// into the state.
Task<> ChatController::rename(QString conversationId, QString title, qint64 expectedVersion)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    Task<Conversation> request = chat->updateConversation(conversationId, title, std::nullopt, expectedVersion);
    const Conversation conversation = co_await m_tasks(std::move(request));
    if (build.isCurrent()) {
        Batch batch;
        upsert(conversation, batch);
        co_await build(flush(batch, build, true));
    }
}

Task<> ChatController::setNotifyLevel(QString conversationId, NotifyLevel level)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    Task<Conversation> request = chat->updateConversation(conversationId, std::nullopt, level, std::nullopt);
    const Conversation conversation = co_await m_tasks(std::move(request));
    if (build.isCurrent()) {
        Batch batch;
        upsert(conversation, batch);
        co_await build(flush(batch, build, true));
    }
}

// The conversation is read again after the change instead of being patched here.
// rereadConversation() takes its own ticket once the request has succeeded; a failed request
// throws before that.
Task<> ChatController::addMember(QString conversationId, QString actorId)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    co_await m_tasks(chat->addMember(conversationId, actorId));
    co_await rereadConversation(conversationId);
}

Task<> ChatController::removeMember(QString conversationId, QString actorId)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    co_await m_tasks(chat->removeMember(conversationId, actorId));
    co_await rereadConversation(conversationId);
}

Task<> ChatController::rereadConversation(QString conversationId)
{
    // fetchConversation() fills this batch, so it exists before the ticket is checked; after a
    // rebuild it is dropped unflushed.
    Batch batch;
    const RequestTicket build = *m_build;
    co_await m_tasks(fetchConversation(conversationId, batch));
    if (build.isCurrent())
        co_await build(flush(batch, build, true));
}

Task<> ChatController::leave(QString conversationId)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    // The PBX is asked first: if the request fails, the exception leaves the local conversation in
    // place.
    co_await m_tasks(chat->leave(conversationId));
    if (build.isCurrent()) {
        Batch batch;
        co_await build(removeConversation(conversationId, batch));
        co_await build(flush(batch, build));
    }
}

Task<> ChatController::deleteMessage(Message message)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    const Message deleted = co_await m_tasks(chat->deleteMessage(message.conversationId, message.id));
    if (build.isCurrent()) {
        Batch batch;
        messageDeleted(deleted, batch);
        co_await build(flush(batch, build));
    }
}

Task<> ChatController::toggleReaction(Message message, ReactionKind kind)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    // The direction comes from the caller's copy of the message: no reaction of this kind, or one
    // given just by others, means add; one that is mine means take it back.
    const std::optional<Reaction> given = message.reaction(kind);
    const bool add = !(given && given->mine);
    const Message updated = co_await m_tasks(chat->react(message.conversationId, message.id, kind, add));
    if (build.isCurrent()) {
        Batch batch;
        messageUpdated(updated, batch);
        co_await build(flush(batch, build, true));
    }
}

Task<Message> ChatController::editMessage(Message message, QString text)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    const Message edited =
        co_await m_tasks(chat->editMessage(message.conversationId, message.id, message.version, text));
    if (build.isCurrent()) {
        Batch batch;
        messageUpdated(edited, batch);
        co_await build(flush(batch, build, true));
    }
    co_return edited;
}

Task<QList<ForwardResult>> ChatController::forward(Message message, QString clientMessageId,
                                                   std::optional<QString> comment, QStringList targetConversationIds)
{
    requireApi();
    std::shared_ptr<ChatApi> chat = api();
    const RequestTicket build = *m_build;
    Task<QList<ForwardResult>> request =
        chat->forward(clientMessageId, comment, message.conversationId, message.id, targetConversationIds);
    const QList<ForwardResult> results = co_await m_tasks(std::move(request));
    // Each target can yield a forwarded copy and a separate comment message, in that order: two
    // targets with both give four entries. A target with neither adds nothing here, yet its result
    // still reaches the caller.
    QList<Message> copies;
    for (const ForwardResult &result : results) {
        if (result.message)
            copies << *result.message;
        if (result.comment)
            copies << *result.comment;
    }
    Batch batch;
    for (const Message &copy : std::as_const(copies)) {
        // Checked again for each copy because messageArrived() is awaited and a rebuild may come
        // between two of them. One batch collects the effects and is flushed once after the loop.
        if (build.isCurrent())
            co_await build(messageArrived(copy, false, batch));
    }
    if (build.isCurrent())
        co_await build(flush(batch, build));
    co_return results;
}

// Updates the local state first and reports to the PBX afterwards, so the unread count clears
// without waiting for the answer. Unlike the operations above, an unknown conversation or a
// missing client ends it quietly.
Task<> ChatController::markRead(QString conversationId, qint64 uptoSeq)
{
    const std::optional<Conversation> found = copyOf(conversationId);
    std::shared_ptr<ChatApi> chat = api();
    if (!found || !chat)
        co_return;
    // Both conditions are needed: mark 40 asked up to 40 with 2 unread goes on and clears the
    // count, while mark 40 asked up to 38 with none unread stops without a request.
    if (found->lastReadSeq >= uptoSeq && found->unread == 0)
        co_return;
    const RequestTicket build = *m_build;
    Conversation::Changes changes;
    // The larger value wins so that the mark cannot move back: 40 held and 38 asked leaves 40.
    changes.lastReadSeq = std::max(found->lastReadSeq, uptoSeq);
    changes.unread = 0;
    Batch batch;
    upsert(found->copyWith(changes), batch);
    co_await build(flush(batch, build, true));
    co_await reportRead(chat, conversationId, uptoSeq, build);
}

// Reports the mark already held, so the message position does not move; what this changes locally
// is readAt, taken from the answer by reportRead().
Task<> ChatController::markCallsRead(QString conversationId)
{
    const std::optional<Conversation> found = copyOf(conversationId);
    std::shared_ptr<ChatApi> chat = api();
    if (!found || !chat)
        co_return;
    co_await reportRead(chat, conversationId, found->lastReadSeq, *m_build);
}

Task<> ChatController::reportRead(std::shared_ptr<ChatApi> chat, QString conversationId, qint64 uptoSeq,
                                  RequestTicket build)
{
    std::optional<Timestamp> readAt;
    try {
        readAt = co_await build(chat->markRead(conversationId, uptoSeq));
    } catch (const ApiException &) {
        // The read mark stays local until the next read reaches the PBX.
        co_return;
    }
    // Looked up again because the conversation may have changed during the await; setting readAt
    // on a copy from before it would undo those changes. An answer without a time changes nothing.
    const std::optional<Conversation> found = copyOf(conversationId);
    if (!readAt || !found || !alive())
        co_return;
    Conversation::Changes changes;
    changes.readAt = readAt;
    Batch batch;
    upsert(found->copyWith(changes), batch);
    co_await build(flush(batch, build, true));
}

} // namespace vq
