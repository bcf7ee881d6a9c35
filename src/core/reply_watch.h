#pragma once
// Watches one network reply for the clients of this folder: time-outs on the injected clock,
// cancellation through a token, and whether TLS rejected the server's certificate.

#include "core/cancel_token.h"
#include "core/clock.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include "core/task.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace vq::detail {

class ReplyWatch : public QObject {
    Q_OBJECT
public:
    enum class Abort { none, timedOut, canceled, tooLarge };

    // connectTimeout runs until the request is sent; receiveTimeout (when given) then limits every
    // wait for the next piece of the answer.
    ReplyWatch(QNetworkReply *reply, Clock &clock, milliseconds connectTimeout,
               std::optional<milliseconds> receiveTimeout, std::shared_ptr<CancelToken> cancel = {});
    ~ReplyWatch() override;

    QNetworkReply *reply() const { return m_reply; }
    void abort(Abort why);
    Abort aborted() const { return m_aborted; }
    bool certificateRejected() const { return m_certificateRejected; }
    // The answer's head has arrived (status known) or the reply is over.
    bool headKnown() const;

    // Each completes at once when its condition already holds.
    Task<> waitForHead();
    Task<> waitForFinished();
    // Completes when more data arrived or the reply finished.
    Task<> waitForProgress();

private:
    // Resumes the waiting coroutine once, on a later turn of the event loop, and only while this
    // watch still exists (several signals of one reply may fire before it runs).
    struct Waiting {
        std::coroutine_handle<> handle;
    };
    struct Wait {
        ReplyWatch *watch;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { watch->m_waiting->handle = handle; }
        void await_resume() const noexcept {}
    };
    void wake();

    void arm(milliseconds delay);
    void disarm();
    void onActivity();

    QPointer<QNetworkReply> m_reply;
    Clock *m_clock;
    std::optional<milliseconds> m_receiveTimeout;
    std::shared_ptr<CancelToken> m_cancel;
    std::optional<Clock::TimerId> m_timer;
    Abort m_aborted = Abort::none;
    bool m_certificateRejected = false;
    bool m_sent = false;
    std::shared_ptr<Waiting> m_waiting = std::make_shared<Waiting>();
};

// Deletes a reply on the next turn of the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
        }
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace vq::detail
