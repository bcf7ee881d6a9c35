#pragma once
// One call's media in the engine: a WebRTC audio session (Opus, bundled and rtcp-muxed over one ICE
// transport, DTLS-SRTP) on GStreamer's webrtcbin, with video beside it. The phone sees it as
// vq::media::MediaSession (features/phone/media/media_session.h tells the rules it keeps); this is the
// module's side of that boundary (media_engine.h).
//
// Everything here runs on the UI thread. Work that the media stack does on its own threads comes back
// through one queued hand-over, so signals of this class are always emitted on the UI thread, and
// nothing arrives after close() or destruction.

#include "features/phone/media/dtls_fingerprint.h"
#include "features/phone/media/engine/sdp_edit.h"
#include "features/phone/media/ice_server.h"
#include "features/phone/media/media_direction.h"
#include "features/phone/media/media_engine.h"
#include "features/phone/media/media_options.h"
#include "features/phone/media/media_stats.h"
#include "features/phone/media/telephone_event.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QTimer>

#include "core/task.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

// The media stack's own types stay out of this header's users' way.
typedef struct _GstStructure GstStructure;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace vq::media::engine {

class MediaHandover;
struct MediaSessionAccess;

class MediaSession : public QObject, public EngineSession {
    Q_OBJECT
public:
    using State = SessionState;

    MediaSession(IceServers iceServers, MediaOptions options, QObject *parent = nullptr);
    ~MediaSession() override;

    // A complete local offer: the first INVITE's body, or a re-INVITE's (with the hold direction).
    // Throws MediaException.
    Task<QString> createOffer() override;
    // Applies the other side's answer to our last offer. Throws MediaException.
    Task<> setRemoteAnswer(QString sdp) override;
    // Applies the other side's offer (INVITE or re-INVITE). Throws MediaException (an offer that
    // crosses our own pending offer is refused).
    Task<> setRemoteOffer(QString remoteOffer) override;
    // Our complete answer to the offer applied by setRemoteOffer(); it keeps telephone-event when the
    // offer has it. Throws MediaException.
    Task<QString> createAnswer() override;
    // Both steps at once.
    Task<QString> createAnswer(QString remoteOffer) override;
    // Forgets a pending offer, ours (the other side refused it) or theirs (we refused it): the session
    // goes on as agreed before, and the next offer may come from either side.
    void abandonOffer() override;

    // Holding changes the direction of our next offer (sendonly, or inactive when the other side
    // holds us too) and of our answers; nothing is sent until the next offer or answer.
    void setHeld(bool held) override;
    bool isHeld() const override { return m_held; }
    // Whether the other side's last offer put us on hold (sendonly or inactive).
    bool isRemoteHeld() const override { return m_remoteHeld; }
    // The audio direction of the last description applied locally (SendRecv before any).
    MediaDirection localDirection() const override { return m_localDirection; }

    // Muting stops sending our audio (the other side hears silence); the call goes on.
    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }

    // Sends the tones ("0"-"9", "*", "#", "A"-"D") as telephone-events, one after the other, as a
    // browser does: each 160 ms long in place of the audio it covers, with 100 ms of audio after it.
    // False, and nothing sent, when a tone is not one of those or the other side accepts no
    // telephone-events. Tones sent before media flows wait until it does.
    bool sendDtmf(const QString &tones) override;

    // A snapshot of the statistics; empty before the first negotiation or after close().
    Task<MediaStats> stats() override;
    const DescriptionTimes &lastDescriptionTimes() const override { return m_times; }
    const MediaArrivals &arrivals() const override { return m_arrivals; }
    PlayoutStats adaptPlayoutDelay() override;
    PlayoutStats playoutStats() const override;

    State state() const override { return m_state; }
    // Why the session failed, if it did: also an offer or answer that could not open the sound
    // devices. Kept when the session is closed afterwards.
    std::optional<MediaError> failedWith() const override { return m_failedWith; }

    // Video. Opens this side's camera (640 x 480 at 30 frames a second) and with it the video line,
    // if there is none yet; false, and nothing changed, when no camera opens.
    bool openCamera() override;
    // Stops and releases the camera; the video line stays.
    void closeCamera() override;
    bool hasCamera() const override;
    // A disabled camera sends no frame; the line and its negotiation stay as they are.
    void setCameraEnabled(bool on) override;
    bool isCameraEnabled() const override { return m_cameraEnabled; }
    // What our next offers and answers write for the video line: a direction, or none for an ended
    // line (port 0). A line the other side brings starts inactive.
    void setVideoDirection(std::optional<MediaDirection> direction) override;
    std::optional<MediaDirection> videoDirection() const override { return m_videoDirection; }
    bool hasVideoLine() const override;
    // Whether our camera frames may leave now (both sides' last descriptions allow it).
    bool videoSendAllowed() const override { return m_videoSendAllowed; }
    // The other side's last description (offer or answer) as it sent it; empty before any.
    QString remoteDescription() const override { return m_remoteDescription; }
    bool remoteOffersVideo() const override;
    // The other side's video frames decoded so far.
    quint64 framesDecoded() const override;
    // The latest picture from the other side and from our camera (null before any).
    QImage remoteFrame() const override;
    QImage localFrame() const override;

    // Stops all media and releases the network. Safe to call more than once; the destructor calls it.
    void close() override;

Q_SIGNALS:
    void stateChanged(vq::media::SessionState state);
    // Media can flow for the first time: ICE found a path, the secure handshake is done and the other
    // side's certificate matches the fingerprint of its description.
    void connected();
    // The other side's first RTP packet arrived, and its first audio packet left the jitter buffer
    // (once each per session; arrivals() tells when).
    void firstPacketArrived();
    void audioStarted();
    // A telephone-event (RFC 4733) from the other side began: the tone it carries ("0"-"9", "*", "#",
    // "A"-"D"). Each event is reported once, however often it is repeated.
    void dtmfReceived(const QString &tone);
    // That telephone-event ended (its first end packet arrived): the tone with its start time and length.
    void dtmfEnded(const vq::media::ReceivedTone &tone);
    // With MediaOptions::hearTones: a tone began in the other side's sound as a listener hears it.
    void toneHeard(const QString &tone);
    // The other side's video arrived for the first time on its line.
    void remoteVideoStarted();
    // A new picture is ready (at most one notice waits at a time; read the latest frame).
    void remoteFrameReady();
    void localFrameReady();
    // The camera stopped with an error (it is closed; the call goes on).
    void cameraFailed(const QString &detail);
    // The session failed for good (it stays Failed; its media is already released).
    void failed(vq::media::MediaError error, const QString &detail);

private:
    friend struct MediaSessionAccess;
    struct Pipeline;

    void setState(State state);
    void fail(MediaError error, const QString &detail);
    void stopMedia();
    void acceptRemoteFingerprints(const QString &sdp);
    void verifyPeer();
    void ensurePipeline(int opusPayloadType, int telephoneEventPayloadType, int telephoneEventClockRate);
    MediaDirection offerDirection() const;
    void setSending(bool allowed);
    void ensureVideoLine(int vp8PayloadType);
    void updateVideoGate();
    void agreeVideo(const QString &remote, std::optional<MediaDirection> ours);
    void onCameraFailed(const QString &detail);
    void onMicrophoneOpened();
    Task<> waitForMicrophone();
    void settleWaiters(const char *moment);
    Task<bool> waitForMoment(const char *moment, int limitMs);
    Task<std::shared_ptr<GstStructure>> promise(const char *signal, const QString &what,
                                                GstWebRTCSessionDescription *description);
    Task<> applyDescription(const char *signal, int type, const QString &sdp, const QString &what);
    Task<QString> completeLocalDescription();
    void settleReply(quint64 id, bool ok, const QString &error, std::shared_ptr<GstStructure> reply);
    void onIceConnectionState(int state);
    void onConnectionState(int state);
    void onGatheringState(int state);
    static void throwIfGone(const QPointer<MediaSession> &self);
    void throwIfEnded() const;
    // Marks an offer/answer step as running until the returned guard goes (if the session is still there).
    QScopeGuard<std::function<void()>> busyStep();
    void handOverTones();

    IceServers m_iceServers;
    MediaOptions m_options;
    State m_state = State::New;
    bool m_held = false;
    bool m_remoteHeld = false;
    bool m_muted = false;
    bool m_busy = false; // an offer/answer step is running
    bool m_localOfferPending = false; // our offer waits for its answer
    bool m_iceFailed = false;
    std::pair<MediaError, QString> m_failure{MediaError::Pipeline, QString()};
    std::optional<MediaError> m_failedWith; // kept when the session is closed afterwards
    MediaDirection m_localDirection = MediaDirection::SendRecv;
    MediaDirection m_offeredDirection = MediaDirection::SendRecv;
    MediaDirection m_agreedDirection = MediaDirection::SendRecv; // after the last complete exchange
    std::optional<sdp::AudioLine> m_remoteOffer; // applied, not yet answered
    QString m_offerApplied; // the pending offer as the transport got it, ours or theirs
    struct Agreed {
        QString local; // the descriptions of the last complete exchange, as the transport got them
        QString remote;
        QString ourRole; // our DTLS role: "active" or "passive"
    } m_agreed;
    // Telephone-event format of the other side (-1 before negotiation, 0 when it accepts none).
    int m_sendTelephoneEventPt = -1;
    int m_sendTelephoneEventRate = 8000;
    bool m_sendAllowed = true; // what the negotiated direction allows
    // Video: what we write, what we agreed, the camera switch, the other side's last description.
    std::optional<MediaDirection> m_videoDirection = MediaDirection::Inactive;
    std::optional<MediaDirection> m_offeredVideoDirection;
    bool m_videoSendAllowed = false;
    bool m_cameraEnabled = true;
    // The other side's pending offer has no video line while the transport has one (our refused
    // video offer left it): the line is added for the transport and left out of our answer.
    bool m_videoUnknownToPeer = false;
    QString m_remoteDescription;
    DescriptionTimes m_times;
    MediaArrivals m_arrivals;
    std::chrono::milliseconds m_playoutDelay = PlayoutDelayRule::initial;
    std::uint64_t m_playedAtLastAdapt = 0; // the packets played when the delay was last adapted
    QList<Fingerprint> m_remoteFingerprints;
    QByteArray m_verifiedCertificate; // the peer's certificate once checked
    QString m_pendingTones; // until media flows
    quint64 m_nextReplyId = 1;
    std::map<quint64, QPointer<QObject>> m_replies; // waiting promise replies and gathering waits
    std::unique_ptr<Pipeline> m_pipeline;
    std::shared_ptr<MediaHandover> m_handover;
};

} // namespace vq::media::engine
