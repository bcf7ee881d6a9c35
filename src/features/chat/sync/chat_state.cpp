/*
 * Adds up and searches the conversation list, and turns a count of attempts into a randomised wait
 * that grows up to a ceiling.
 */
#include "features/chat/sync/chat_state.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vq {

qint64 ChatState::unread() const
{
    qint64 sum = 0;
    for (const Conversation &c : conversations) {
        if (c.notifyLevel == NotifyLevel::all)
            sum += c.unread;
    }
    return sum;
}

std::optional<Conversation> ChatState::byId(const QString &id) const
{
    const auto it =
        std::find_if(conversations.begin(), conversations.end(), [&id](const Conversation &c) { return c.id == id; });
    if (it == conversations.end())
        return std::nullopt;
    return *it;
}

const Provider<ChatBus> chatBusProvider{"chatBusProvider", [](Scope &) { return std::make_shared<ChatBus>(); }};

ChatBackoff jitteredBackoff(std::function<quint32()> random)
{
    return [random = std::move(random)](int attempts) {
        // Attempt 3 gives f = 8, so 6400 to 9599 ms; from attempt 5 on, 32 is cut to 30, so 24000
        // to 35999 ms. A negative count is taken as 0.
        const int k = std::min(std::max(attempts, 0), 5);
        const qint64 f = std::min<qint64>(qint64(1) << k, 30);
        const qint64 jitter = qint64(random() % quint32(f * 400));
        return std::chrono::milliseconds(f * 800 + jitter);
    };
}

const Provider<ChatBackoff> chatBackoffProvider{
    "chatBackoffProvider", [](Scope &) {
        // Shared, so that copies of the function advance one generator instead of each repeating
        // the same numbers.
        auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        return std::make_shared<ChatBackoff>(jitteredBackoff([generator] { return generator->generate(); }));
    }};

} // namespace vq
