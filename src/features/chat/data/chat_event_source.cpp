/*
 * Carries one server-sent event connection from request to listener. The coroutine opens the
 * stream, turns its byte chunks into frames and hands them on, until the stream ends, fails or is
 * cancelled. It shares one record with the subscription the caller holds: cancelling, pausing and
 * the silence timer change that record, and the reading loop finds the change when it next
 * resumes. Once the record is closed, the listener is not called again.
 */
#include "features/chat/data/chat_event_source.h"

#include "core/detached_task.h"
#include "features/chat/data/chat_wait.h"
#include "features/chat/data/collaboration_link.h"

#include <QTimer>

namespace vq {

namespace {

struct Connection {
    ChatEventListener listener;
    std::shared_ptr<CancelToken> token = CancelToken::create();
    std::optional<ApiByteStream> stream;
    std::shared_ptr<Clock> clock;
    std::optional<Clock::TimerId> silence;
    bool closed = false;
    bool timedOut = false;
    bool paused = false;
    // Ends the reading loop's wait while it is paused.
    ChatWait resumed;

    void stopTimer()
    {
        if (silence && clock)
            clock->cancel(*silence);
        silence.reset();
    }
    // The token reaches a request that is still opening; the stream is there to cancel only after
    // the opening succeeded.
    void abort()
    {
        token->cancel();
        if (stream)
            stream->cancel();
    }
    // Restarts the silence limit; when it runs out the read is aborted and reported as a time-out.
    void armTimer(const std::shared_ptr<Connection> &self)
    {
        // The old timer must go first, or it would later abort a stream that has spoken since.
        stopTimer();
        if (!clock)
            return;
        std::weak_ptr<Connection> weak = self;
        silence = clock->schedule(HttpChatEventSource::silenceLimit, [weak] {
            if (auto connection = weak.lock()) {
                connection->silence.reset();
                // Set before the abort, so that the failure the abort causes is already known to
                // be a time-out.
                connection->timedOut = true;
                connection->abort();
            }
        });
    }
    // The reading loop goes on, on a later turn of the event loop (never inside the caller's own call).
    void wakeSoon(const std::shared_ptr<Connection> &self)
    {
        std::weak_ptr<Connection> weak = self;
        QTimer::singleShot(0, [weak] {
            if (auto connection = weak.lock())
                connection->resumed.wake();
        });
    }
    void emit(const SseFrame &frame)
    {
        // Checked for each frame, because the listener may cancel from inside onFrame; the rest of
        // the chunk is then dropped.
        if (!closed && listener.onFrame)
            listener.onFrame(frame);
    }
    void finish(std::exception_ptr error)
    {
        if (closed)
            return;
        closed = true;
        stopTimer();
        if (error && listener.onError)
            listener.onError(error);
        else if (!error && listener.onEnd)
            listener.onEnd();
    }
};

class Subscription final : public ChatEventSubscription {
public:
    explicit Subscription(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection))
    {
    }
    ~Subscription() override { cancel(); }
    void cancel() override
    {
        // Closing comes first, so whatever the abort stirs up in the loop is not reported. The
        // wake at the end frees a loop parked in a pause, which would otherwise stay suspended.
        m_connection->closed = true;
        m_connection->stopTimer();
        m_connection->abort();
        m_connection->wakeSoon(m_connection);
    }
    void setPaused(bool paused) override
    {
        if (paused == m_connection->paused || m_connection->closed)
            return;
        // Pausing only sets the flag, which the loop looks at after its next chunk; resuming has
        // to wake it.
        m_connection->paused = paused;
        if (!paused)
            m_connection->wakeSoon(m_connection);
    }

private:
    std::shared_ptr<Connection> m_connection;
};

// The parameters are taken by value, since the coroutine goes on after listen() has returned.
Task<> run(ApiClient client, std::shared_ptr<Connection> connection, ApiClient::Headers headers)
{
    std::exception_ptr failure;
    try {
        ApiByteStream stream =
            co_await client.openStream(QStringLiteral("/v1/mobile/chat/events"), connection->token, std::move(headers));
        if (connection->closed)
            co_return;
        // Kept in the record before the first frame is emitted, so a cancel from that very
        // callback can reach the stream.
        connection->stream = stream;
        connection->emit(SseOpened{});
        // Parser and decoder outlive the single chunk: a frame, or the two bytes of an "é", may be
        // split between two chunks.
        SseParser parser;
        Utf8ChunkDecoder decoder;
        connection->armTimer(connection);
        for (;;) {
            std::optional<QByteArray> chunk = co_await stream.next();
            if (!chunk)
                break;
            if (connection->closed)
                co_return;
            connection->armTimer(connection);
            for (const SseFrame &frame : parser.add(decoder.decode(*chunk)))
                connection->emit(frame);
            if (parser.overlong()) {
                failure = std::make_exception_ptr(ChatStreamOverlong());
                connection->abort();
                break;
            }
            if (connection->paused && !connection->closed) {
                // Not read meanwhile, the stream holds what the server sends: its sending waits.
                connection->stopTimer();
                // Tested again after each wake, because a new pause may have been set before the
                // queued wake ran.
                while (connection->paused && !connection->closed) {
                    connection->resumed.arm();
                    co_await connection->resumed.wait();
                }
                if (connection->closed)
                    co_return;
                connection->armTimer(connection);
            }
        }
    } catch (const ApiException &) {
        failure = std::current_exception();
    }
    // The timer's abort surfaces as an ordinary client error; the flag turns it into the time-out
    // the listener expects.
    if (failure && connection->timedOut)
        failure = std::make_exception_ptr(ChatStreamTimeout());
    connection->finish(failure);
}

} // namespace

HttpChatEventSource::HttpChatEventSource(ApiClient client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

std::unique_ptr<ChatEventSubscription> HttpChatEventSource::listen(std::optional<qint64> after,
                                                                   ChatEventListener listener)
{
    auto connection = std::make_shared<Connection>();
    connection->listener = std::move(listener);
    connection->clock = m_clock;
    ApiClient::Headers headers{{QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")}};
    // Position 0 is sent too; only none leaves the header out.
    if (after)
        headers.append({QByteArrayLiteral("Last-Event-ID"), QByteArray::number(*after)});
    runDetached(run(m_client, connection, std::move(headers)), "The chat event stream");
    return std::make_unique<Subscription>(connection);
}

const Provider<Observable<std::shared_ptr<ChatEventSource>>> chatEventSourceProvider{
    "chatEventSourceProvider", [](Scope &scope) {
        auto &client = scope.read(collaborationClientProvider);
        std::shared_ptr<Clock> clock = scope.share(clockProvider);
        auto make = [&client, clock]() -> std::shared_ptr<ChatEventSource> {
            if (!client.value())
                return nullptr;
            return std::make_shared<HttpChatEventSource>(*client.value(), clock);
        };
        auto source = std::make_shared<Observable<std::shared_ptr<ChatEventSource>>>(make());
        // The source is the connection's context and is captured as a plain pointer; a shared one
        // would make the connection keep its own source alive.
        QObject::connect(&client, &ObservableBase::changed, source.get(),
                         [value = source.get(), make] { value->set(make()); });
        return source;
    }};

} // namespace vq
