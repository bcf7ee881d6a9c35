// The chat controller reading the conversation list: the restore from the local store when a build
// starts (the list, the outbox and the sequence applied), the head page from the PBX and the pages after
// it. A page read writes those of its conversations that the store does not hold as they are.

#include "features/chat/sync/chat_controller.h"

namespace vq {

Task<> ChatController::restore(RequestTicket build)
{
    std::shared_ptr<CollabStore> store = m_deps.store;
    m_stored.clear();
    if (!store)
        co_return;
    QList<Conversation> conversations;
    QList<OutboxEntry> outbox;
    std::optional<QString> seq;
    try {
        conversations = co_await build(store->conversations());
        outbox = co_await build(store->outbox());
        seq = co_await build(store->read(lastSeqKey));
    } catch (const std::exception &) {
        // A cache that cannot be read is no cache: the catch-up starts from the head.
        m_restored = true;
        co_return;
    }
    m_restored = true;
    noteStored(conversations);
    // Messages sent while the store was read stay, after the stored ones.
    for (const OutboxEntry &sent : std::as_const(m_state.outbox)) {
        const bool stored = std::any_of(outbox.begin(), outbox.end(), [&sent](const OutboxEntry &e) {
            return e.clientMessageId == sent.clientMessageId;
        });
        if (!stored)
            outbox << sent;
    }
    bool number = false;
    const qint64 parsed = seq ? seq->toLongLong(&number) : 0;
    if (number)
        m_lastSeq = parsed;
    for (const OutboxEntry &entry : std::as_const(outbox))
        m_lastCreated = std::max(m_lastCreated, entry.createdAt);
    mutate([&](ChatState &s) {
        s.conversations = conversations;
        s.outbox = outbox;
        s.loaded = !conversations.isEmpty();
    });
}

// -- the conversation list ----------------------------------------------------------------------------

Task<> ChatController::refreshConversations()
{
    std::shared_ptr<ChatApi> chat = api();
    if (!chat || !m_build)
        co_return;
    const RequestTicket build = *m_build;
    ConversationPage page;
    try {
        page = co_await build(chat->conversations());
    } catch (const ApiException &e) {
        if (!build.isCurrent())
            co_return;
        if (!m_state.loaded)
            mutate([](ChatState &s) { s.failed = true; });
        if (e.statusCode() == 0)
            setLink(ChatLink::offline);
        co_return;
    }
    QList<Conversation> items = page.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const Conversation &a, const Conversation &b) { return a.updatedAt > b.updatedAt; });
    mutate([&](ChatState &s) {
        s.conversations = items;
        s.loaded = true;
        s.failed = false;
        s.nextCursor = page.nextCursor;
    });
    co_await build(storeConversations(page.items, build));
}

Task<> ChatController::loadMoreConversations()
{
    std::shared_ptr<ChatApi> chat = api();
    if (!chat || !m_state.nextCursor || m_state.loadingMore || !m_build)
        co_return;
    const RequestTicket build = *m_build;
    mutate([](ChatState &s) { s.loadingMore = true; });
    ConversationPage page;
    try {
        page = co_await build(chat->conversations(m_state.nextCursor));
    } catch (const ApiException &) {
        mutate([](ChatState &s) { s.loadingMore = false; });
        co_return;
    }
    QSet<QString> fresh;
    for (const Conversation &c : std::as_const(page.items))
        fresh.insert(c.id);
    QList<Conversation> items;
    for (const Conversation &c : std::as_const(m_state.conversations)) {
        if (!fresh.contains(c.id))
            items << c;
    }
    items << page.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const Conversation &a, const Conversation &b) { return a.updatedAt > b.updatedAt; });
    mutate([&](ChatState &s) {
        s.conversations = items;
        s.nextCursor = page.nextCursor;
        s.loadingMore = false;
    });
    co_await build(storeConversations(page.items, build));
}

Task<> ChatController::storeConversations(QList<Conversation> items, RequestTicket build)
{
    QList<Conversation> changed;
    for (const Conversation &c : std::as_const(items)) {
        const auto stored = m_stored.constFind(c.id);
        if (stored == m_stored.cend() || !(*stored == c))
            changed << c;
    }
    if (changed.isEmpty())
        co_return;
    co_await build(m_deps.store->saveConversations(changed));
    noteStored(changed);
}

void ChatController::noteStored(const QList<Conversation> &items)
{
    for (const Conversation &c : items)
        m_stored.insert(c.id, c);
}

} // namespace vq
