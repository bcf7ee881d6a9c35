/*
 * Lets a coroutine wait on one network reply and ends the reply on a time-out or cancellation. The
 * reply's signals restart or stop a single timer and, where the answer may have moved on, resume
 * the waiting coroutine through the event loop. Only one coroutine may wait at a time, because one
 * handle is stored and a second wait would replace it.
 */
#include "reply_watch.h"

#include <QCoreApplication>
#include <QTimer>

namespace vq::detail {

ReplyWatch::ReplyWatch(QNetworkReply *reply, Clock &clock, milliseconds connectTimeout,
                       std::optional<milliseconds> receiveTimeout, std::shared_ptr<CancelToken> cancel)
    : m_reply(reply)
    , m_clock(&clock)
    , m_receiveTimeout(receiveTimeout)
    , m_cancel(std::move(cancel))
{
    // The connection is open once the request went out or, whatever the protocol reports, once
    // anything of the answer arrived.
    connect(reply, &QNetworkReply::requestSent, this, [this] { onActivity(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this] { onActivity(); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        onActivity();
        wake();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        onActivity();
        wake();
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &) {
        // Never ignored: the handshake fails and the reply ends with a TLS error.
        m_certificateRejected = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        disarm();
        wake();
    });
    if (m_cancel) {
        connect(m_cancel.get(), &CancelToken::canceled, this, [this] { abort(Abort::canceled); });
        if (m_cancel->isCanceled()) {
            // Aborting inside the constructor would finish the reply before anyone awaits it; the
            // wait functions see the finished reply at once.
            QMetaObject::invokeMethod(this, [this] { abort(Abort::canceled); }, Qt::QueuedConnection);
        }
    }
    arm(connectTimeout);
}

ReplyWatch::~ReplyWatch() { disarm(); }

void ReplyWatch::abort(Abort why)
{
    if (!m_reply || m_reply->isFinished())
        return;
    // Stored before the reply is aborted, because aborting emits finished and whoever reacts to it
    // needs the reason.
    if (m_aborted == Abort::none)
        m_aborted = why;
    disarm();
    m_reply->abort();
}

bool ReplyWatch::headKnown() const
{
    return !m_reply || m_reply->isFinished() || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

Task<> ReplyWatch::waitForHead()
{
    // A wake can come from another signal than the one awaited, or be left over from an earlier
    // one, so the condition is checked again.
    while (!headKnown())
        co_await Wait{this};
}

Task<> ReplyWatch::waitForFinished()
{
    while (m_reply && !m_reply->isFinished())
        co_await Wait{this};
}

Task<> ReplyWatch::waitForProgress()
{
    if (!m_reply || m_reply->isFinished() || m_reply->bytesAvailable() > 0)
        co_return;
    // Not repeated in a loop: the head arriving also ends this wait, perhaps with no data yet, so
    // the caller must check again, as readCandidate does.
    co_await Wait{this};
}

void ReplyWatch::wake()
{
    if (!m_waiting->handle)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [waiting = std::weak_ptr<Waiting>(m_waiting)] {
        if (auto w = waiting.lock()) {
            // Emptying the handle first lets the coroutine wait again while it is being resumed,
            // and w keeps the state alive if that destroys the watch.
            if (auto handle = std::exchange(w->handle, {}))
                handle.resume();
        }
    });
}

void ReplyWatch::arm(milliseconds delay)
{
    disarm();
    QPointer<ReplyWatch> self(this);
    m_timer = m_clock->schedule(delay, [self] {
        if (self) {
            // This timer has fired, so it is forgotten before abort calls disarm, which would
            // otherwise cancel it.
            self->m_timer.reset();
            self->abort(Abort::timedOut);
        }
    });
}

void ReplyWatch::disarm()
{
    if (m_timer) {
        m_clock->cancel(*m_timer);
        m_timer.reset();
    }
}

void ReplyWatch::onActivity()
{
    m_sent = true;
    // Each sign of activity restarts the full time: at 5000 ms, an answer that sends a piece every
    // 4 s does not time out.
    if (m_receiveTimeout && m_reply && !m_reply->isFinished())
        arm(*m_receiveTimeout);
    else
        disarm();
}

} // namespace vq::detail
