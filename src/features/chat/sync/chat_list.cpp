// The chat controller reading the conversation list: the restore from the local store when a build
// starts (the list, the outbox and the sequence applied), the head page from the PBX and the pages after
// it. A page read changes only the conversations that differ from the list as it stands (at a start,
// the list restored from the store, nearly always the same), so that the list's views hear of those
// alone; and it writes those of its conversations that the store does not hold as they are.
//
// And the list's order. A conversation is found by its id through a hash of the small keys that order
// the list (update time, then rank) and a binary search of those keys, never by a walk of the list. A
// change while a group of changes is applied is written in place; the group's changed conversations are
// put in their new places together when the group is published, in one pass over the list, so that a
// burst of ten thousand messages over ten thousand conversations moves the list once per group rather
// than once per message.

#include "features/chat/sync/chat_controller.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

namespace vq {

namespace {

// A page read from the PBX, put in order and compared with the list and the store's copies on a worker:
// the page is hundreds of conversations, nearly all as the list already holds them, and comparing and
// letting go of them would otherwise hold the UI thread while a view opens.
struct ComparedPage {
    // The page, newest update first; the list itself when the page holds the list as it stood.
    QList<Conversation> items;
    bool same = false;
    // Those the store's copies (as they stood) do not hold as they are.
    QList<Conversation> unstored;
};

Task<ComparedPage> compareAside(QList<Conversation> items, QList<Conversation> listed,
                                QHash<QString, Conversation> stored)
{
    auto promise = std::make_shared<QPromise<ComparedPage>>();
    QFuture<ComparedPage> compared = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, items = std::move(items), listed = std::move(listed), stored = std::move(stored)]() mutable {
            ComparedPage out;
            for (const Conversation &c : std::as_const(items)) {
                const auto copy = stored.constFind(c.id);
                if (copy == stored.cend() || !(*copy == c))
                    out.unstored << c;
            }
            std::stable_sort(items.begin(), items.end(),
                             [](const Conversation &a, const Conversation &b) { return a.updatedAt > b.updatedAt; });
            out.same = items == listed;
            out.items = out.same ? listed : std::move(items);
            // The page's own copies of what the list holds are let go here.
            items = {};
            listed = {};
            stored = {};
            promise->addResult(std::move(out));
            promise->finish();
        });
    co_return co_await compared;
}

} // namespace

// -- the order ----------------------------------------------------------------------------------------

qsizetype ChatController::indexOf(const QString &conversationId) const
{
    const auto found = m_keyOf.constFind(conversationId);
    if (found == m_keyOf.cend())
        return -1;
    const auto &list = m_state.conversations;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), *found, &ChatController::standsAbove);
    if (it != m_keys.end() && *it == *found) {
        const qsizetype at = it - m_keys.begin();
        if (at < list.size() && list.at(at).id == conversationId)
            return at;
    }
    // A list that came out of order (ties and all): a walk finds it still.
    const auto walk = std::find_if(list.begin(), list.end(),
                                   [&conversationId](const Conversation &c) { return c.id == conversationId; });
    return walk == list.end() ? -1 : walk - list.begin();
}

const Conversation *ChatController::listed(const QString &conversationId) const
{
    const qsizetype at = indexOf(conversationId);
    return at < 0 ? nullptr : &m_state.conversations.at(at);
}

std::optional<Conversation> ChatController::copyOf(const QString &conversationId) const
{
    if (const Conversation *c = listed(conversationId))
        return *c;
    return std::nullopt;
}

quint64 ChatController::rankOf(const QString &conversationId) const
{
    const auto unplaced = m_unplaced.constFind(conversationId);
    if (unplaced != m_unplaced.cend())
        return *unplaced;
    return m_keyOf.value(conversationId).rank;
}

void ChatController::reindex()
{
    const QList<Conversation> &list = m_state.conversations;
    const auto n = quint64(list.size());
    m_keys.resize(list.size());
    m_keyOf.clear();
    m_keyOf.reserve(list.size());
    // The first of those updated at the same moment ranks highest.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ListKey key{list.at(i).updatedAt, m_nextRank + n - quint64(i)};
        m_keys[std::size_t(i)] = key;
        m_keyOf.insert(list.at(i).id, key);
    }
    m_nextRank += n + 1;
    m_unplaced.clear();
    m_tailRank = std::numeric_limits<quint64>::max();
    m_listChange.whole = true;
}

void ChatController::settle()
{
    if (m_unplaced.isEmpty())
        return;
    struct Moving {
        qsizetype from;
        quint64 rank;
    };
    std::vector<Moving> moving;
    moving.reserve(std::size_t(m_unplaced.size()));
    for (auto it = m_unplaced.cbegin(); it != m_unplaced.cend(); ++it) {
        const qsizetype from = indexOf(it.key());
        if (from >= 0)
            moving.push_back({from, it.value()});
    }
    m_unplaced.clear();
    m_tailRank = std::numeric_limits<quint64>::max();
    if (moving.empty())
        return;
    std::sort(moving.begin(), moving.end(), [](const Moving &a, const Moving &b) { return a.from < b.from; });
    QList<Conversation> &list = m_state.conversations;
    const qsizetype n = list.size();
    Conversation *data = list.data();
    // From the first changed place on, the others close up and the changed ones are taken out.
    std::vector<std::pair<Conversation, ListKey>> taken;
    taken.reserve(moving.size());
    qsizetype kept = moving.front().from;
    std::size_t next = 0;
    for (qsizetype r = kept; r < n; ++r) {
        if (next < moving.size() && moving[next].from == r) {
            const Timestamp updatedAt = data[r].updatedAt;
            taken.emplace_back(std::move(data[r]), ListKey{updatedAt, moving[next].rank});
            ++next;
            continue;
        }
        if (kept != r) {
            data[kept] = std::move(data[r]);
            m_keys[std::size_t(kept)] = m_keys[std::size_t(r)];
        }
        ++kept;
    }
    std::sort(taken.begin(), taken.end(), [](const auto &a, const auto &b) { return standsAbove(a.second, b.second); });
    // Merged from the end: each changed one goes above every kept one that does not stand above it.
    qsizetype keptAt = kept - 1;
    qsizetype out = n - 1;
    for (auto t = taken.rbegin(); t != taken.rend(); --out) {
        if (keptAt >= 0 && !standsAbove(m_keys[std::size_t(keptAt)], t->second)) {
            data[out] = std::move(data[keptAt]);
            m_keys[std::size_t(out)] = m_keys[std::size_t(keptAt)];
            --keptAt;
        } else {
            m_keyOf.insert(t->first.id, t->second);
            m_keys[std::size_t(out)] = t->second;
            data[out] = std::move(t->first);
            ++t;
        }
    }
}

void ChatController::removeListed(qsizetype index)
{
    settle();
    const QString id = m_state.conversations.at(index).id;
    const qsizetype at = indexOf(id);
    m_state.conversations.removeAt(at);
    m_keys.erase(m_keys.begin() + at);
    m_keyOf.remove(id);
    m_listChange.ids.insert(id);
    m_dirty = true;
    if (m_holdPublish == 0)
        publishNow();
}

void ChatController::replaceListed(QList<Conversation> items, bool dirty)
{
    settle();
    QList<Conversation> &list = m_state.conversations;
    // Where each of the page's conversations stands now (-1: new), and which listed ones it holds.
    std::vector<qsizetype> from;
    from.reserve(std::size_t(items.size()));
    std::vector<bool> held(std::size_t(list.size()), false);
    bool repeated = false;
    for (const Conversation &c : std::as_const(items)) {
        const qsizetype at = indexOf(c.id);
        from.push_back(at);
        if (at >= 0) {
            repeated = repeated || held[std::size_t(at)];
            held[std::size_t(at)] = true;
        }
    }
    // An empty list (the first read) takes the page at once.
    bool whole = repeated || list.isEmpty();
    if (!whole) {
        QSet<QString> &changed = m_listChange.ids;
        // Changed ones in place, new ones at the end, both put in their places by settle(); the lower
        // on the page first, so that among equal times the page's order stands.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            const Conversation &c = items.at(i);
            const qsizetype at = from[std::size_t(i)];
            if (at >= 0 && list.at(at) == c)
                continue;
            changed.insert(c.id);
            m_dirty = true;
            if (at >= 0) {
                if (list.at(at).updatedAt != c.updatedAt)
                    m_unplaced.insert(c.id, ++m_nextRank);
                list[at] = c;
            } else {
                const ListKey key{Timestamp::min(), m_tailRank--};
                m_keys.push_back(key);
                m_keyOf.insert(c.id, key);
                m_unplaced.insert(c.id, ++m_nextRank);
                list.append(c);
            }
        }
        // Those the page no longer holds leave, in one pass.
        qsizetype kept = 0;
        for (qsizetype r = 0; r < list.size(); ++r) {
            if (r < qsizetype(held.size()) && !held[std::size_t(r)]) {
                changed.insert(list.at(r).id);
                m_keyOf.remove(list.at(r).id);
                m_unplaced.remove(list.at(r).id);
                m_dirty = true;
                continue;
            }
            if (kept != r) {
                list[kept] = std::move(list[r]);
                m_keys[std::size_t(kept)] = m_keys[std::size_t(r)];
            }
            ++kept;
        }
        if (kept != list.size()) {
            list.resize(kept);
            m_keys.resize(std::size_t(kept));
        }
        settle();
        // The list now stands as the page does, unless equal times stood in another order before: then
        // the page is taken as a whole.
        whole = list.size() != items.size();
        for (qsizetype i = 0; !whole && i < list.size(); ++i)
            whole = list.at(i).id != items.at(i).id;
    }
    if (whole) {
        list = std::move(items);
        reindex();
    }
    if (dirty || whole)
        m_dirty = true;
    if (m_holdPublish == 0)
        publishNow();
}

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
    // The list and the store's copies as they stand: if either changes meanwhile, what the worker found
    // is checked here again.
    const QList<Conversation> listed = m_state.conversations;
    const QHash<QString, Conversation> stored = m_stored;
    const ComparedPage compared = co_await build(compareAside(std::move(page.items), listed, stored));
    const bool flags = !m_state.loaded || m_state.failed || m_state.nextCursor != page.nextCursor;
    m_state.loaded = true;
    m_state.failed = false;
    m_state.nextCursor = page.nextCursor;
    if (compared.same && m_state.conversations.isSharedWith(listed)) {
        if (flags) {
            m_dirty = true;
            if (m_holdPublish == 0)
                publishNow();
        }
    } else {
        replaceListed(compared.items, flags);
    }
    if (m_stored.isSharedWith(stored)) {
        if (!compared.unstored.isEmpty()) {
            co_await build(m_deps.store->saveConversations(compared.unstored));
            noteStored(compared.unstored);
        }
    } else {
        co_await build(storeConversations(compared.items, build));
    }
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
    m_state.nextCursor = page.nextCursor;
    m_state.loadingMore = false;
    replaceListed(std::move(items), true);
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
