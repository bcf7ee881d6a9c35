#pragma once
// The media of one SIP call: hands the user agent complete offers and answers from a WebRTC media
// session and applies what the peer sent.

#include "features/phone/media/media_session.h"
#include "features/phone/sip/sdp_provider.h"

#include <memory>

namespace vq {

class MediaSdpProvider final : public sip::SdpProvider {
public:
    explicit MediaSdpProvider(std::unique_ptr<media::MediaSession> session);
    ~MediaSdpProvider() override;

    Task<std::optional<QString>> createOffer(sip::OfferOptions options) override;
    Task<bool> applyRemoteOffer(QString sdp) override;
    Task<std::optional<QString>> createAnswer(sip::OfferOptions options) override;
    Task<bool> applyRemoteAnswer(QString sdp) override;
    void offerRejected() override;
    void close() override;

    media::MediaSession *media() const { return m_session.get(); }

private:
    std::unique_ptr<media::MediaSession> m_session;
};

} // namespace vq
