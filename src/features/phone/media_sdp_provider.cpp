/*
 * Bridges the SIP side and the media session: each offer or answer step is a coroutine that awaits
 * the session and turns a MediaException into an empty or false result plus a logged warning. The
 * caller therefore sees a media failure as a return value. The tasks work on a raw session pointer
 * fetched before the first wait, while the provider owns the session and closes it at the end.
 */
#include "features/phone/media_sdp_provider.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMediaSdp, "vq.phone.media")

namespace vq {

MediaSdpProvider::MediaSdpProvider(std::unique_ptr<media::MediaSession> session)
    : m_session(std::move(session))
{
}

MediaSdpProvider::~MediaSdpProvider()
{
    // Closing comes before the member is destroyed; after an earlier close() this is a second call
    // on the same session.
    if (m_session)
        m_session->close();
}

Task<std::optional<QString>> MediaSdpProvider::createOffer(sip::OfferOptions options)
{
    // Nothing of this object is read after a wait: the call (and this provider with its session) may
    // be gone by then. A session closed or destroyed meanwhile ends its task with MediaError::Closed.
    auto *session = m_session.get();
    try {
        // The hold state is set first, so that it is already in force when the session builds the
        // offer.
        session->setHeld(options.hold);
        auto offer = co_await session->createOffer();
        co_return offer;
    } catch (const media::MediaException &e) {
        qCWarning(lcMediaSdp) << "no offer:" << e.what();
        co_return std::nullopt;
    }
}

Task<bool> MediaSdpProvider::applyRemoteOffer(QString sdp)
{
    auto *session = m_session.get();
    try {
        co_await session->setRemoteOffer(sdp);
        co_return true;
    } catch (const media::MediaException &e) {
        qCWarning(lcMediaSdp) << "offer not applied:" << e.what();
        co_return false;
    }
}

Task<std::optional<QString>> MediaSdpProvider::createAnswer(sip::OfferOptions options)
{
    auto *session = m_session.get();
    try {
        session->setHeld(options.hold);
        auto answer = co_await session->createAnswer();
        co_return answer;
    } catch (const media::MediaException &e) {
        qCWarning(lcMediaSdp) << "no answer:" << e.what();
        co_return std::nullopt;
    }
}

Task<bool> MediaSdpProvider::applyRemoteAnswer(QString sdp)
{
    auto *session = m_session.get();
    try {
        co_await session->setRemoteAnswer(sdp);
        co_return true;
    } catch (const media::MediaException &e) {
        qCWarning(lcMediaSdp) << "answer not applied:" << e.what();
        co_return false;
    }
}

// A rejected offer is withdrawn from the session, which itself stays open.
void MediaSdpProvider::offerRejected()
{
    if (m_session)
        m_session->abandonOffer();
}

void MediaSdpProvider::close()
{
    if (m_session)
        m_session->close();
}

} // namespace vq
