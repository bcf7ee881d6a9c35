/*
 * Keeps the session's state and reports its changes: failing and closing both go through
 * setState(), which is the one place that assigns m_state after construction and emits
 * stateChanged(). The offer and answer tasks end in a MediaException with MediaError::Pipeline.
 */
#include "features/phone/media/media_session.h"

namespace vq::media {

struct MediaSession::Pipeline {};
class MediaSession::Handover {};

MediaSession::MediaSession(IceServers iceServers, MediaOptions options, QObject *parent)
    : QObject(parent)
    , m_iceServers(std::move(iceServers))
    , m_options(options)
{
}

MediaSession::~MediaSession() { close(); }

QCoro::Task<QString> MediaSession::createOffer()
{
    throw MediaException(MediaError::Pipeline, QStringLiteral("not available yet"));
    // The co_return makes this function a coroutine, so the exception is kept in the task and
    // reaches the caller at co_await, not at the call.
    co_return QString();
}

QCoro::Task<> MediaSession::setRemoteAnswer(QString)
{
    throw MediaException(MediaError::Pipeline, QStringLiteral("not available yet"));
    co_return;
}

QCoro::Task<QString> MediaSession::createAnswer(QString)
{
    throw MediaException(MediaError::Pipeline, QStringLiteral("not available yet"));
    co_return QString();
}

void MediaSession::setHeld(bool held) { m_held = held; }
void MediaSession::setMuted(bool muted) { m_muted = muted; }
bool MediaSession::sendDtmf(const QString &) { return false; }
QCoro::Task<MediaStats> MediaSession::stats() { co_return MediaStats{}; }

void MediaSession::setState(State state)
{
    // Setting the same state again emits nothing.
    if (m_state == state)
        return;
    // Assigned before the signal, so a directly connected slot already sees the new state.
    m_state = state;
    Q_EMIT stateChanged(state);
}

void MediaSession::fail(MediaError error, const QString &detail)
{
    // The state changes first, so stateChanged() precedes failed().
    setState(State::Failed);
    Q_EMIT failed(error, detail);
}

void MediaSession::ensurePipeline(const QString &) {}
MediaDirection MediaSession::offerDirection() const { return MediaDirection::SendRecv; }
void MediaSession::startNextTone() {}

void MediaSession::close()
{
    if (m_state == State::Closed)
        return;
    setState(State::Closed);
}

} // namespace vq::media
