#pragma once
// The media side of one call, as the user agent sees it. The user agent never reads SDP: it asks the
// provider for local offers and answers and hands it what the peer sent.

#include "core/task.h"
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vq::sip {

struct OfferOptions {
    // The offer (or the answer built while this side holds the call) puts the call on hold.
    bool hold = false;
    // Passed through to the media side untouched.
    QVariantMap mediaConstraints;
    QVariantMap offerConstraints;
};

class SdpProvider {
public:
    virtual ~SdpProvider() = default;

    // A complete local offer (candidates gathered), or nothing when none can be made.
    virtual Task<std::optional<QString>> createOffer(OfferOptions options) = 0;
    // Applies the peer's offer; false when it cannot be used.
    virtual Task<bool> applyRemoteOffer(QString sdp) = 0;
    // A complete local answer to the offer applied last, or nothing.
    virtual Task<std::optional<QString>> createAnswer(OfferOptions options) = 0;
    // Applies the peer's answer to the offer created last; false when it cannot be used.
    virtual Task<bool> applyRemoteAnswer(QString sdp) = 0;
    // The peer refused the offer created last (the call goes on with what was agreed before).
    virtual void offerRejected() {}
    // The call is over: release the media.
    virtual void close() {}
};

} // namespace vq::sip
