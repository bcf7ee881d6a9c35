// One call's media session: its state, failure and end, hold, mute and tones, the ICE and connection
// states, the check of the peer's certificate against its description, and the statistics. Its
// concerns have files of their own: the pipeline's construction (media_pipeline.cpp), the streaming
// callbacks on GStreamer's threads (media_streaming.cpp), the video line and camera (media_video.cpp)
// and the offer/answer negotiation with its waiters (media_negotiation.cpp); the one hand-over between
// the media stack's threads and the UI thread, with its rule, is media_handover.h.
//
// Rules of this file: it runs on the UI thread. A failure is final: the media is released at once and
// the error kept for failedWith(). stopMedia detaches the hand-over before anything else, so nothing
// from the media stack reaches the session after it, and ends every waiting step with
// MediaError::Closed on a later turn of the event loop. Media flows only with a peer whose
// certificate matches the fingerprint its description names.

#include "features/phone/media/engine/media_session.h"

#include "features/phone/media/dtls_fingerprint.h"
#include "features/phone/media/engine/media_session_p.h"
#include "features/phone/media/engine/stats_reading.h"

Q_LOGGING_CATEGORY(lcMedia, "vq.media", QtInfoMsg)

namespace vq::media::engine {

MediaSession::MediaSession(IceServers iceServers, MediaOptions options, QObject *parent)
    : QObject(parent)
    , m_iceServers(std::move(iceServers))
    , m_options(options)
    , m_muted(options.silent)
    , m_handover(std::make_shared<MediaHandover>(this))
{
}

MediaSession::~MediaSession() { close(); }

void MediaSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void MediaSession::fail(MediaError error, const QString &detail)
{
    if (m_state == State::Failed || m_state == State::Closed)
        return;
    qCWarning(lcMedia) << "media session failed:" << detail;
    m_failure = {error, detail};
    m_failedWith = error;
    stopMedia();
    setState(State::Failed);
    Q_EMIT failed(error, detail);
}

// Releases the media stack and the network. Waiting operations end with MediaError::Closed, each
// on its own turn of the event loop so that nobody resumes inside this call.
void MediaSession::stopMedia()
{
    m_handover->detach();
    m_pendingTones.clear();
    for (auto &[id, waiter] : m_replies) {
        if (waiter) {
            QMetaObject::invokeMethod(
                waiter.data(),
                [w = waiter] { static_cast<PendingReply *>(w.data())->settle(false, QStringLiteral("closed")); },
                Qt::QueuedConnection);
        }
    }
    m_replies.clear();
    m_pipeline.reset();
}

void MediaSession::throwIfEnded() const
{
    if (m_state == State::Failed)
        throw MediaException(m_failure.first, m_failure.second);
    if (m_state == State::Closed)
        throw MediaException(MediaError::Closed, QStringLiteral("The media session has ended"));
}

void MediaSession::throwIfGone(const QPointer<MediaSession> &self)
{
    if (self && self->m_state == State::Failed)
        throw MediaException(self->m_failure.first, self->m_failure.second);
    if (!self || !self->m_pipeline || self->m_state == State::Closed)
        throw MediaException(MediaError::Closed, QStringLiteral("The media session has ended"));
}

void MediaSession::setHeld(bool held) { m_held = held; }

void MediaSession::setMuted(bool muted)
{
    m_muted = muted;
    if (m_pipeline)
        g_object_set(m_pipeline->microphone, "mute", gboolean(muted), nullptr);
}

bool MediaSession::sendDtmf(const QString &tones)
{
    if (tones.isEmpty() || m_state == State::Closed || m_state == State::Failed || m_sendTelephoneEventPt == 0)
        return false;
    for (QChar tone : tones) {
        if (eventOfTone(tone) < 0)
            return false;
    }
    m_pendingTones += tones.toUpper();
    handOverTones();
    return true;
}

// Tones wait here until media flows and the other side's telephone-event format is known; then they
// go to the sender that puts them in place of audio packets.
void MediaSession::handOverTones()
{
    if (m_pendingTones.isEmpty() || m_state != State::Connected || !m_pipeline)
        return;
    if (m_sendTelephoneEventPt <= 0) {
        m_pendingTones.clear();
        return;
    }
    StreamingContext &context = *m_pipeline->context;
    const std::lock_guard lock(context.toneMutex);
    context.toneSender.setFormat(m_sendTelephoneEventPt, m_sendTelephoneEventRate);
    context.toneSender.queue(std::exchange(m_pendingTones, QString()));
}

void MediaSession::onIceConnectionState(int state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        m_iceFailed = true;
        fail(MediaError::IceFailed, QStringLiteral("No network path to the other side was found"));
        break;
    default:
        break;
    }
}

void MediaSession::onConnectionState(int state)
{
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && m_verifiedCertificate.isEmpty())
        verifyPeer();
    else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED && !m_iceFailed)
        fail(MediaError::DtlsFailed, QStringLiteral("The secure media connection could not be set up"));
}

// The transport takes any certificate in the handshake; the one the other side showed must be the
// one its description names, or someone else sits on the media path.
void MediaSession::verifyPeer()
{
    if (!m_pipeline || (m_state != State::New && m_state != State::Connecting))
        return;
    GstWebRTCRTPSender *sender = nullptr;
    GstWebRTCDTLSTransport *transport = nullptr;
    gchar *pem = nullptr;
    g_object_get(m_pipeline->transceiver, "sender", &sender, nullptr);
    if (sender) {
        g_object_get(sender, "transport", &transport, nullptr);
        gst_object_unref(sender);
    }
    if (transport) {
        g_object_get(transport, "remote-certificate", &pem, nullptr);
        gst_object_unref(transport);
    }
    const QByteArray certificate(pem ? pem : "");
    g_free(pem);
    if (!certificateMatches(certificate, m_remoteFingerprints)) {
        fail(MediaError::DtlsFailed, QStringLiteral("The other side's certificate does not match its description"));
        return;
    }
    m_verifiedCertificate = certificate;
    m_pipeline->context->verified.store(true);
    setSending(m_sendAllowed);
    updateVideoGate();
    setState(State::Connected);
    Q_EMIT connected();
    handOverTones();
}

// Every description of the other side must name its certificate; once the handshake is done, later
// descriptions must keep naming the same one.
void MediaSession::acceptRemoteFingerprints(const QString &sdp)
{
    const QList<Fingerprint> fingerprints = fingerprintsOf(sdp);
    if (fingerprints.isEmpty())
        throw MediaException(MediaError::Negotiation, QStringLiteral("The description names no certificate fingerprint"));
    if (!m_verifiedCertificate.isEmpty() && !certificateMatches(m_verifiedCertificate, fingerprints))
        throw MediaException(MediaError::Negotiation, QStringLiteral("The description names another certificate"));
    m_remoteFingerprints = fingerprints;
}

Task<MediaStats> MediaSession::stats()
{
    if (!m_pipeline || m_state == State::Closed)
        co_return MediaStats{};
    try {
        const StructurePtr reply = co_await promise("get-stats", QStringLiteral("Reading statistics failed"), nullptr);
        MediaStats stats = readStats(reply.get());
        if (hasVideoLine())
            addFramesDecoded(stats, framesDecoded());
        co_return stats;
    } catch (const MediaException &) {
        co_return MediaStats{};
    }
}

bool MediaSession::remoteOffersVideo() const { return sdp::offersVideo(m_remoteDescription); }

void MediaSession::close()
{
    if (m_state == State::Closed)
        return;
    stopMedia();
    setState(State::Closed);
}

} // namespace vq::media::engine
