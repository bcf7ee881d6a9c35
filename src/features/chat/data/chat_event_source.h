#pragma once
// The chat's server-sent event stream: opened after a change-log position, delivered as frames. It
// neither reconnects nor keeps a position; the chat sync decides what a frame or an end means.

#include "core/api_client.h"
#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/data/sse_parser.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vq {

// The stream said nothing for the silence limit.
class ChatStreamTimeout : public std::runtime_error {
public:
    ChatStreamTimeout()
        : std::runtime_error("The event stream was silent for too long.")
    {
    }
};

// The stream sent a line or an event beyond the parser's limits: the connection is dropped.
class ChatStreamOverlong : public std::runtime_error {
public:
    ChatStreamOverlong()
        : std::runtime_error("The event stream sent a line or an event larger than any the chat allows.")
    {
    }
};

// Who hears one connection: frames in order (SseOpened first), then either one error (an ApiException
// of the request, ChatStreamTimeout or ChatStreamOverlong) or the end. Nothing is heard after cancel().
struct ChatEventListener {
    std::function<void(const SseFrame &)> onFrame;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onEnd;
};

class ChatEventSubscription {
public:
    virtual ~ChatEventSubscription() = default;
    // Aborts the request and stops reading; also fine after the stream ended.
    virtual void cancel() = 0;
    // While paused nothing more is heard: the stream is not read (the server's sending waits) and the
    // silence limit does not run. Frames of a chunk read before the pause are still heard.
    virtual void setPaused(bool paused) = 0;
};

class ChatEventSource {
public:
    virtual ~ChatEventSource() = default;
    // Opens the stream now: with "Last-Event-ID" set to after when given. Dropping the subscription
    // cancels it.
    virtual std::unique_ptr<ChatEventSubscription> listen(std::optional<qint64> after, ChatEventListener listener) = 0;
};

// GET "/v1/mobile/chat/events" through the client's streamed request, decoded as UTF-8 across chunks,
// cut by a fresh SseParser per connection, and ended with ChatStreamTimeout after 70 s without a chunk
// (counted on the given clock), or with ChatStreamOverlong (the request aborted) when the parser finds
// a line or an event past its limits.
class HttpChatEventSource final : public ChatEventSource {
public:
    static constexpr std::chrono::milliseconds silenceLimit{70000};

    HttpChatEventSource(ApiClient client, std::shared_ptr<Clock> clock);
    std::unique_ptr<ChatEventSubscription> listen(std::optional<qint64> after, ChatEventListener listener) override;

private:
    ApiClient m_client;
    std::shared_ptr<Clock> m_clock;
};

// An HttpChatEventSource over the collaboration client while the link is ready, else none; a new one
// for each new client.
extern const Provider<Observable<std::shared_ptr<ChatEventSource>>> chatEventSourceProvider;

} // namespace vq
