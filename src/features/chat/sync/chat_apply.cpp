// How the chat controller applies one change, whether it came in a catch-up page, live on the event
// stream or as the answer of its own request: the store, the conversation list (changed in place, and
// put in its new place when the group is published), the outbox, the typing list and the chat bus. Writes go into the
// caller's batch, and what a change announces waits until the batch is stored.

#include "features/chat/sync/chat_controller.h"

#include "core/detached_task.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/chat/sync/chat_typing.h"

namespace vq {

namespace {

// Such a reply moves a conversation's lastSeq but leaves its preview and unread count, and the
// message listener does not hear it.
bool threadOnly(const Message &m) { return m.threadRootId.has_value() && !m.alsoInConversation; }

} // namespace

// The order is store, publish, announce. Unless quiet, a failed write leaves as an exception
// before anything is published or announced here.
Task<> ChatController::flush(Batch &batch, RequestTicket build, bool quiet)
{
    // The messages stay for the announcements: the store reads the same list, shared, not a copy.
    const QList<MessageWrite> messages = batch.writes.messages;
    if (!batch.writes.isEmpty()) {
        ChatWrites writes = std::exchange(batch.writes, {});
        // Kept because the save takes the writes by move, and noteStored() needs the conversations
        // after it.
        const QList<Conversation> conversations = writes.conversations;
        // The positions point into the list just taken out, so they go with it; a batch that is
        // filled again counts from 0.
        batch.conversationAt.clear();
        if (quiet) {
            try {
                co_await build(m_deps.store->saveChatWrites(std::move(writes)));
                noteStored(conversations);
            } catch (const std::exception &) {
                // Only the cache missed it; the state and the announcements still hold.
            }
        } else {
            co_await build(m_deps.store->saveChatWrites(std::move(writes)));
            noteStored(conversations);
        }
    }
    const QList<Announcement> announcements = std::exchange(batch.announcements, {});
    // Published before the announcements, so that a handler that reads the state finds the list
    // already in order.
    publishNow();
    for (const Announcement &announcement : announcements) {
        // Asked before each one, since a handler may bring about a new build; the remaining
        // announcements would then speak of a state that was reset.
        if (!alive())
            break;
        if (announcement.arrived >= 0)
            announceArrival(*messages.at(announcement.arrived).message, announcement.notify);
        else
            announcement.other();
    }
}

void ChatController::announceArrival(const Message &message, bool notify)
{
    if (m_deps.bus)
        m_deps.bus->emitDelta(MessageChanged{message.conversationId, message});
    ChatMessageListener *listener = m_deps.listener ? m_deps.listener() : nullptr;
    // The conversation is read after the whole batch was applied. Three messages of others that
    // take a listed conversation's unread count from 0 to 3 are all reported with a count of 3.
    if (notify && listener)
        listener->onIncomingMessage(message, copyOf(message.conversationId));
}

// True means the event is used up. On false nothing was changed or moved out, so the caller can
// still hand the whole event and its text to applyEvent().
bool ChatController::applyAtOnce(ChatEvent &event, bool live, Batch &batch, QByteArray &messageJson)
{
    switch (event.type) {
    case ChatEventType::messageCreated: {
        // Counted as handled: without a message or a living build there is nothing to apply later
        // either.
        if (!event.message || !alive())
            return true;
        // A message of a listed conversation needs no wait; another one waits for its conversation.
        const qsizetype index = indexOf(event.message->conversationId);
        if (index < 0)
            return false;
        Message &m = *event.message;
        const bool mine = arrivalStarts(m, batch);
        // What arrivalStarts changes (the outbox, the typing list) leaves the conversation list alone.
        arrivedInList(m, mine, index, batch);
        // Comes last because it moves the message away, and the steps above still read it.
        arrivalEnds(std::move(m), mine, live, batch, std::move(messageJson));
        return true;
    }
    default:
        // Seldom in a burst: applyEvent takes it.
        return false;
    }
}

Task<> ChatController::applyEvent(ChatEvent event, bool live, Batch &batch, QByteArray messageJson)
{
    switch (event.type) {
    case ChatEventType::messageCreated:
        if (event.message)
            co_await messageArrived(std::move(*event.message), live, batch, std::move(messageJson));
        break;
    case ChatEventType::messageDeleted:
        if (event.message)
            messageDeleted(*event.message, batch, std::move(messageJson));
        break;
    case ChatEventType::messageUpdated:
        if (event.message)
            messageUpdated(*event.message, batch, std::move(messageJson));
        break;
    case ChatEventType::conversationCreated:
    case ChatEventType::conversationUpdated:
        if (event.conversation)
            upsert(*event.conversation, batch);
        break;
    case ChatEventType::conversationLeft:
        if (event.conversationId)
            co_await removeConversation(*event.conversationId, batch);
        break;
    case ChatEventType::readUpdated:
        readUpdated(event, batch);
        break;
    case ChatEventType::settingsUpdated:
        // Detached, so that the group does not wait for it; a changed status may even end this
        // build through rebuildIfChanged().
        if (m_deps.collaboration)
            runDetached(m_deps.collaboration->refresh(), "Refreshing the collaboration status");
        break;
    case ChatEventType::unknown:
        // Skipped without an error, so that the changes behind it are still applied.
        break;
    }
}

Task<> ChatController::messageArrived(Message m, bool live, Batch &batch, QByteArray messageJson)
{
    if (!alive())
        co_return;
    const bool mine = arrivalStarts(m, batch);
    const qsizetype index = indexOf(m.conversationId);
    if (index < 0) {
        try {
            // The fetched conversation is taken as it stands, so arrivedInList() is not run on top
            // of it. After an ApiException the message is still stored and announced, only without
            // a row in the list.
            co_await m_tasks(fetchConversation(m.conversationId, batch));
        } catch (const ApiException &) {
            // The next list refresh brings the conversation if it exists.
        }
    } else {
        arrivedInList(m, mine, index, batch);
    }
    arrivalEnds(std::move(m), mine, live, batch, std::move(messageJson));
}

bool ChatController::arrivalStarts(const Message &m, Batch &batch)
{
    // The user's own message has come back from the server and takes the place of its pending
    // entry. The drop goes into the same batch as the message, so that both are stored together.
    if (m.clientMessageId && entry(*m.clientMessageId))
        dropEntry(*m.clientMessageId, &batch);
    const std::optional<QString> own = ownActorId();
    const bool mine = own && *own == m.author.id;
    // Whoever has sent a message is no longer typing it.
    if (!mine && m_deps.typing)
        m_deps.typing->stopped(m.conversationId, m.author.id);
    return mine;
}

void ChatController::arrivedInList(const Message &m, bool mine, qsizetype index, Batch &batch)
{
    const Conversation &c = m_state.conversations.at(index);
    // Keeps a message that comes twice, say by catch-up and by the stream, from being counted
    // twice. With lastSeq 12 and unread 2, message 13 of someone else gives 13 and 3; the same
    // message again stops here, though arrivalEnds() still stores and announces it.
    if (c.lastSeq >= m.seq)
        return;
    Conversation::Changes changes;
    changes.lastSeq = m.seq;
    changes.updatedAt = m.createdAt;
    if (!threadOnly(m)) {
        changes.lastMessage =
            LastMessage{m.author.displayName, m.preview(), m.createdAt, false, m.isVoice(), m.previewFiles()};
        if (!mine)
            changes.unread = c.unread + 1;
    }
    // c refers into the list that upsert() writes, so the changed copy is made first. The index
    // spares a second lookup.
    upsert(c.copyWith(changes), batch, index);
}

void ChatController::arrivalEnds(Message &&m, bool mine, bool live, Batch &batch, QByteArray &&messageJson)
{
    // The size before the append is the place the message is about to take: with four messages
    // waiting it is 4. Caught-up messages, the user's own and those only in a thread still reach
    // the bus, but not the listener.
    batch.announcements << Announcement{batch.writes.messages.size(), !mine && live && !threadOnly(m), {}};
    batch.writes.messages << MessageWrite{std::make_shared<const Message>(std::move(m)), std::move(messageJson)};
}

void ChatController::messageDeleted(const Message &m, Batch &batch, QByteArray messageJson)
{
    if (!alive())
        return;
    // Stored even when the conversation is not listed; only the preview below needs a row.
    batch.writes.messages << MessageWrite{std::make_shared<const Message>(m), std::move(messageJson)};
    const qsizetype index = indexOf(m.conversationId);
    if (index >= 0) {
        const Conversation &c = m_state.conversations.at(index);
        // A deletion further back leaves the row alone: with lastSeq 20, deleting message 18
        // reaches only the store and the bus.
        if (c.lastMessage && c.lastSeq == m.seq) {
            Conversation::Changes changes;
            changes.lastMessage =
                LastMessage{c.lastMessage->authorName, QString(), c.lastMessage->createdAt, true, false, std::nullopt};
            upsert(c.copyWith(changes), batch);
        }
    }
    // The closure holds its own copy of the message, because it runs after the flush, when the
    // event may be gone.
    batch.announcements << Announcement{-1, false, [this, m] {
                                            if (m_deps.bus)
                                                m_deps.bus->emitDelta(MessageChanged{m.conversationId, m});
                                        }};
}

void ChatController::messageUpdated(const Message &m, Batch &batch, QByteArray messageJson)
{
    if (!alive())
        return;
    batch.writes.messages << MessageWrite{std::make_shared<const Message>(m), std::move(messageJson)};
    const qsizetype index = indexOf(m.conversationId);
    if (index >= 0) {
        const Conversation &c = m_state.conversations.at(index);
        // The preview follows only an edit of the newest message that is neither deleted nor
        // confined to a thread. Other updates go just to the store and the bus.
        if (c.lastMessage && m.editedAt && !m.deletedAt && !threadOnly(m) && c.lastSeq == m.seq) {
            Conversation::Changes changes;
            changes.lastMessage = LastMessage{
                c.lastMessage->authorName, m.preview(), c.lastMessage->createdAt, false, false, m.previewFiles()};
            upsert(c.copyWith(changes), batch);
        }
    }
    batch.announcements << Announcement{-1, false, [this, m] {
                                            if (m_deps.bus)
                                                m_deps.bus->emitDelta(MessageChanged{m.conversationId, m});
                                        }};
}

void ChatController::upsert(Conversation conversation, Batch &batch, qsizetype index)
{
    if (!alive())
        return;
    // Written in place; settle() moves it when the group is published (at once when none is held).
    const qsizetype old = index >= 0 ? index : indexOf(conversation.id);
    if (old >= 0) {
        // The key in m_keys stays the old one even if updatedAt has changed: indexOf() searches
        // the keys by halves, so they must remain sorted until settle() moves key and conversation
        // together.
        m_state.conversations[old] = conversation;
    } else {
        // The lowest time and a falling rank keep the keys sorted although the conversation is
        // appended: of two added in one hold, the second gets a rank one lower and so stands below
        // the first.
        const ListKey key{Timestamp::min(), m_tailRank--};
        m_state.conversations.append(conversation);
        m_keys.push_back(key);
        m_keyOf.insert(conversation.id, key);
    }
    // A second change overwrites the rank, so the conversation is moved once and stands by its
    // latest change.
    m_unplaced.insert(conversation.id, ++m_nextRank);
    m_listChange.ids.insert(conversation.id);
    // One known conversation is enough for the list to count as loaded and for an earlier failure
    // to be cleared.
    m_state.loaded = true;
    m_state.failed = false;
    m_dirty = true;
    // Outside a group the list shows the change before it is stored; only the announcements wait
    // for flush().
    if (m_holdPublish == 0)
        publishNow();
    // The list has its copy; the batch takes this one.
    const auto at = batch.conversationAt.constFind(conversation.id);
    // However often a conversation changes within a batch, it is written once, with its last
    // content.
    if (at != batch.conversationAt.constEnd()) {
        batch.writes.conversations[*at] = std::move(conversation);
    } else {
        batch.conversationAt.insert(conversation.id, batch.writes.conversations.size());
        batch.writes.conversations << std::move(conversation);
    }
}

Task<> ChatController::removeConversation(QString conversationId, Batch &batch)
{
    if (!alive())
        co_return;
    // A copy, since m_build may hold a newer ticket after the waits below.
    const RequestTicket build = *m_build;
    if (const qsizetype at = indexOf(conversationId); at >= 0)
        removeListed(at);
    // The ids are collected first, because dropEntry() changes the outbox that this loop walks.
    QStringList pending;
    for (const OutboxEntry &e : std::as_const(m_state.outbox)) {
        if (e.conversationId == conversationId)
            pending << e.clientMessageId;
    }
    for (const QString &id : std::as_const(pending))
        dropEntry(id, &batch);
    // What came before is stored first, so that the removal also removes it.
    co_await build(flush(batch, build));
    co_await build(m_deps.store->deleteConversation(conversationId));
    // Forgotten here too, or a conversation that comes back unchanged would be taken for stored
    // and not be written.
    m_stored.remove(conversationId);
    // Sent after the deletion, so that a listener that reads the store no longer finds the
    // conversation. The wait may have outlived the build, hence the new check.
    if (alive() && m_deps.bus)
        m_deps.bus->emitDelta(ConversationGone{conversationId});
}

void ChatController::readUpdated(const ChatEvent &event, Batch &batch)
{
    if (!event.conversationId || !event.readUpTo)
        return;
    const qsizetype index = indexOf(*event.conversationId);
    if (index < 0)
        return;
    const Conversation &c = m_state.conversations.at(index);
    const qint64 upTo = *event.readUpTo;
    const std::optional<QString> own = ownActorId();
    Conversation::Changes changes;
    if (own && event.actorId == own) {
        // The mark never moves back: a late event for 12 leaves a mark of 15 as it is.
        changes.lastReadSeq = std::max(c.lastReadSeq, upTo);
        // With lastSeq 20, reading up to 20 clears the count, while reading up to 18 leaves it
        // unchanged.
        if (upTo >= c.lastSeq)
            changes.unread = 0;
        changes.readAt = event.readAt;
    } else {
        // Any other actor's read lands here, so in a group this is the furthest point that one of
        // the others has reached. No value yet counts as 0.
        changes.peerReadSeq = std::max(c.peerReadSeq.value_or(0), upTo);
    }
    upsert(c.copyWith(changes), batch);
}

// Gives none only when there is no client or build; a failed request throws. The caller's batch
// must live until the wait is over.
Task<std::optional<Conversation>> ChatController::fetchConversation(QString conversationId, Batch &batch)
{
    std::shared_ptr<ChatApi> chat = api();
    if (!chat || !m_build)
        co_return std::nullopt;
    const RequestTicket build = *m_build;
    Conversation conversation = co_await m_tasks(chat->conversation(conversationId));
    // After a rebuild the list belongs to the new build, so the answer is returned but not
    // entered.
    if (build.isCurrent())
        upsert(conversation, batch);
    co_return conversation;
}

} // namespace vq
