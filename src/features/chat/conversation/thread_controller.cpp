/*
 * Loads one thread and keeps it current as a single state that set() replaces and announces.
 * Construction queues load(), which shows what the store holds through fromCache(), then asks the
 * PBX and writes the answer back to the store. loadOlder() extends the replies backwards from the
 * first one, and onDelta() works bus events into the same state. They share m_rootId, settled by
 * the cache or the page, which decides what older replies are asked for and which changes belong
 * to this thread.
 */
#include "features/chat/conversation/thread_controller.h"

#include "core/api_exception.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/sync/conversation_controller.h"

#include <algorithm>

namespace vq {

namespace {

// These two codes end the thread as gone; with another API error load() keeps what is shown, or
// reports a failure if there is no root.
bool isGoneCode(const ApiException &error)
{
    return error.code() == QLatin1String("COLLABORATION_NOT_FOUND")
        || error.code() == QLatin1String("COLLABORATION_FORBIDDEN");
}

// The result points into the given list, so it holds only while that list lives unchanged; null
// means the id is not there.
const Message *findById(const QList<Message> &messages, const QString &id)
{
    const auto found = std::find_if(messages.begin(), messages.end(), [&](const Message &m) { return m.id == id; });
    return found == messages.end() ? nullptr : &*found;
}

} // namespace

// The same form as the composer's key. The provider's factory at the end takes it apart again, so
// the two must change together.
QString threadKey(const QString &conversationId, const QString &rootId) { return composerKey(conversationId, rootId); }

ThreadController::ThreadController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    VQ_ASSERT_UI_THREAD();
    if (m_deps.bus)
        connect(m_deps.bus, &ChatBus::delta_, this, &ThreadController::onDelta);
    // A thread opened before the chat could be reached has shown the store at most: the PBX's page is
    // read once it can be.
    if (m_deps.api) {
        connect(m_deps.api, &ObservableBase::changed, this, [this] {
            // m_answered stops later changes of the link from reading the newest page again once
            // it has arrived.
            if (api() && !m_answered && !m_state.gone)
                runDetached(m_tasks(load()), "Loading a thread");
        });
    }
    // Queued, so the first load starts after the constructor has returned and its caller can
    // connect to stateChanged before it.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(m_tasks(load()), "Loading a thread"); }, Qt::QueuedConnection);
}

ThreadController::~ThreadController() = default;

void ThreadController::set(ThreadState state)
{
    // An equal state is not announced, which spares the views a rebuild.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

Task<> ThreadController::fromCache()
{
    QList<Message> cached;
    try {
        Task<QList<Message>> reading = m_deps.store->messages(m_deps.conversationId, cacheScan);
        cached = co_await m_tasks(std::move(reading));
    } catch (const std::exception &) {
        co_return;
    }
    // The message the view was opened with: a reply leads to its root.
    const Message *opened = findById(cached, m_deps.rootId);
    const QString wanted = opened ? opened->threadRootId.value_or(opened->id) : m_deps.rootId;
    const Message *root = findById(cached, wanted);
    // When the root lies outside the scanned messages, the opened message stands in for it until
    // the page brings the real one.
    if (!root)
        root = opened;
    if (!root)
        co_return;
    const Message found = *root;
    m_rootId = found.id;
    QList<Message> replies;
    std::copy_if(cached.begin(), cached.end(), std::back_inserter(replies),
                 [&](const Message &m) { return m.threadRootId == found.id; });
    set(m_state.copyWith([&](ThreadState &s) {
        s.root = found;
        // Merged rather than assigned, because onDelta() may have added replies while the store
        // was being read.
        s.replies = mergeMessages(s.replies, replies);
        s.loading = false;
    }));
}

Task<> ThreadController::load()
{
    set(m_state.copyWith([](ThreadState &s) {
        // With a root already on view a new load runs quietly, without going back to the loading
        // state.
        s.loading = !s.root.has_value();
        s.failed = false;
    }));
    co_await fromCache();

    const std::shared_ptr<ChatApi> chat = api();
    // Without a link and with nothing cached, the state stays loading, and the API's next change
    // starts load() again.
    if (!chat)
        co_return;
    ThreadPage page;
    try {
        Task<ThreadPage> fetching = chat->thread(m_deps.conversationId, m_deps.rootId);
        page = co_await m_tasks(std::move(fetching));
    } catch (const ApiException &error) {
        if (isGoneCode(error)) {
            set(m_state.copyWith([](ThreadState &s) {
                s.gone = true;
                s.loading = false;
            }));
        } else {
            set(m_state.copyWith([](ThreadState &s) {
                s.loading = false;
                // With a cached root the failure stays silent and the cached thread remains on
                // view.
                s.failed = !s.root.has_value();
            }));
        }
        co_return;
    }
    m_rootId = page.root.id;
    m_answered = true;
    // The page vouches for everything from its first reply on: what the cache showed at or below that
    // point and the page does not list is gone.
    const qint64 boundary = page.items.isEmpty() ? page.root.seq : page.items.first().seq;
    set(m_state.copyWith([&](ThreadState &s) {
        QList<Message> kept;
        // If the page starts at seq 40, shown replies 35 and 40 are dropped and 40 returns with
        // the page, while 61, brought by the bus meanwhile, stays. Keeping 35 would make
        // loadOlder() ask for what precedes 35 and skip 36 to 39.
        std::copy_if(s.replies.begin(), s.replies.end(), std::back_inserter(kept),
                     [&](const Message &m) { return m.seq > boundary; });
        s.root = page.root;
        s.replies = mergeMessages(kept, page.items);
        s.hasMore = page.hasMore;
        s.loading = false;
        s.failed = false;
    }));
    // The root is stored with its replies, since fromCache() shows nothing unless it finds a
    // message to stand as root.
    QList<Message> toStore{page.root};
    toStore.append(page.items);
    try {
        Task<> saving = m_deps.store->saveMessages(toStore);
        co_await m_tasks(std::move(saving));
    } catch (const std::exception &) {
        // The cache stays as it was; the next opening reads the PBX again.
    }
}

Task<> ThreadController::loadOlder()
{
    const std::shared_ptr<ChatApi> chat = api();
    // loadingOlder is set before the first suspension, so a second call made meanwhile ends here.
    // hasMore becomes true only through a page from the PBX, so cached replies alone never start a
    // fetch.
    if (m_state.loadingOlder || !m_state.hasMore || m_state.replies.isEmpty() || !chat)
        co_return;
    const qint64 first = m_state.replies.first().seq;
    set(m_state.copyWith([](ThreadState &s) { s.loadingOlder = true; }));
    ThreadPage page;
    try {
        Task<ThreadPage> fetching = chat->thread(m_deps.conversationId, rootId(), first);
        page = co_await m_tasks(std::move(fetching));
    } catch (const ApiException &) {
        set(m_state.copyWith([](ThreadState &s) { s.loadingOlder = false; }));
        // hasMore is left as it was, so a later call can ask for the same page again.
        co_return;
    }
    set(m_state.copyWith([&](ThreadState &s) {
        s.replies = mergeMessages(s.replies, page.items);
        s.hasMore = page.hasMore;
        s.loadingOlder = false;
    }));
    runDetached(m_deps.store->saveMessages(page.items), "Storing older thread replies");
}

void ThreadController::onDelta(const ChatDelta &delta)
{
    if (const auto *changed = std::get_if<MessageChanged>(&delta)) {
        if (changed->conversationId != m_deps.conversationId)
            return;
        const Message &message = changed->message;
        if (message.id == rootId()) {
            set(m_state.copyWith([&](ThreadState &s) {
                s.root = message;
                s.loading = false;
            }));
        } else if (message.threadRootId == rootId()) {
            set(m_state.copyWith([&](ThreadState &s) {
                s.replies = mergeMessages(s.replies, {message});
                // The root's summary counts the new reply, so the reply count moves at once.
                if (s.root) {
                    if (std::optional<Message> counted = withReplyCounted(*s.root, message))
                        s.root = std::move(counted);
                }
            }));
        }
    } else if (const auto *gone = std::get_if<ConversationGone>(&delta)) {
        if (gone->conversationId != m_deps.conversationId)
            return;
        set(m_state.copyWith([](ThreadState &s) {
            // Nothing in this controller clears gone again; only a fresh controller starts without
            // it.
            s.gone = true;
            s.loading = false;
        }));
    }
}

const ProviderFamily<ThreadController, QString> threadControllerProvider{
    "threadControllerProvider",
    [](Scope &scope, const QString &key) {
        // Splits "c1/thread/r9" at index 2 into "c1" and, skipping the 8 characters of the
        // separator, "r9". A key without the separator is taken whole as the conversation id, with
        // an empty root id.
        const qsizetype at = key.indexOf(QStringLiteral("/thread/"));
        ThreadController::Dependencies deps;
        deps.conversationId = at < 0 ? key : key.left(at);
        deps.rootId = at < 0 ? QString() : key.mid(at + 8);
        deps.api = &scope.read(chatApiProvider);
        deps.store = scope.share(collabStoreProvider);
        deps.bus = &scope.read(chatBusProvider);
        return std::make_shared<ThreadController>(std::move(deps));
    },
    Lifetime::DisposeWhenUnused};

} // namespace vq
