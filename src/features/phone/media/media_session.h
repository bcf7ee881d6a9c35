#pragma once
// The media of one call: a WebRTC audio session (Opus, bundled and rtcp-muxed over one ICE transport,
// DTLS-SRTP) that the SIP layer negotiates with complete offers and answers. The work is the media
// engine's (media_engine.h): the first session loads the module, each step goes to the engine's session
// and each of its reports comes back as this class's signal.
//
// Everything here runs on the UI thread. Work that the media stack does on its own threads comes back
// through one queued hand-over, so signals of this class are always emitted on the UI thread, and
// nothing arrives after close() or destruction.
//
// Offers and answers are complete: the tasks finish only when candidate gathering is over, and the SDP
// they return already holds the candidate lines (SIP carries no trickled candidates).
//
// Typical use, caller side:    auto offer = co_await session.createOffer();   // send INVITE
//                              co_await session.setRemoteAnswer(answerFrom200);
// Callee side:                 co_await session.setRemoteOffer(offerFromInvite);
//                              auto answer = co_await session.createAnswer();
// Hold (re-INVITE):            session.setHeld(true); auto offer = co_await session.createOffer(); ...
// A re-INVITE from the other side is answered like the first INVITE; a refused re-INVITE (488, 491)
// is followed by abandonOffer() on the side that made it and, if it applied it, the side that refused.
// The tasks throw MediaException; QCoro::waitFor() does not carry exceptions, so await them from a
// coroutine that catches.
//
// A failure (ICE, the secure handshake, the peer's certificate, the audio devices) releases the media
// at once and is reported by failed(). Audio is one transceiver; video joins as a second one beside
// it (VP8), negotiated in the same descriptions, when this side opens its camera for an offer or the
// other side offers video.
//
// Video follows the rule of hold: the transport keeps every line it once negotiated running in both
// directions (it refuses direction changes and cannot stop a line). What this side means is written
// into its own descriptions (a direction, or port 0 for an ended line), what the other side wrote is
// read from its descriptions, and our camera frames are dropped ahead of the encoder unless both
// allow sending, the camera is enabled and the peer's certificate was checked. A camera failure
// never fails the session: it closes the camera and is reported by cameraFailed().

#include "features/phone/media/media_engine.h"

#include <QImage>
#include <QObject>
#include <QString>

#include "core/task.h"

#include <memory>
#include <optional>

namespace vq::media {

class MediaSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        New, // nothing negotiated yet
        Connecting, // a description is applied on both sides; ICE/DTLS under way
        Connected, // ICE and the secure handshake are done, the peer's certificate checked: media flows
        Failed, // failed() was emitted; the session is of no further use
        Closed, // close() was called
    };
    Q_ENUM(State)

    MediaSession(IceServers iceServers, MediaOptions options, QObject *parent = nullptr);
    ~MediaSession() override;

    // A complete local offer: the first INVITE's body, or a re-INVITE's (with the hold direction).
    // Throws MediaException.
    Task<QString> createOffer();
    // Applies the other side's answer to our last offer. Throws MediaException.
    Task<> setRemoteAnswer(QString sdp);
    // Applies the other side's offer (INVITE or re-INVITE). Throws MediaException (an offer that
    // crosses our own pending offer is refused).
    Task<> setRemoteOffer(QString remoteOffer);
    // Our complete answer to the offer applied by setRemoteOffer(); it keeps telephone-event when the
    // offer has it. Throws MediaException.
    Task<QString> createAnswer();
    // Both steps at once.
    Task<QString> createAnswer(QString remoteOffer);
    // Forgets a pending offer, ours (the other side refused it) or theirs (we refused it): the session
    // goes on as agreed before, and the next offer may come from either side.
    void abandonOffer();

    // Holding changes the direction of our next offer (sendonly, or inactive when the other side
    // holds us too) and of our answers; nothing is sent until the next offer or answer.
    void setHeld(bool held);
    bool isHeld() const;
    // Whether the other side's last offer put us on hold (sendonly or inactive).
    bool isRemoteHeld() const;
    // The audio direction of the last description applied locally (SendRecv before any).
    MediaDirection localDirection() const;

    // Muting stops sending our audio (the other side hears silence); the call goes on.
    void setMuted(bool muted);
    bool isMuted() const;

    // Sends the tones ("0"-"9", "*", "#", "A"-"D") as telephone-events, one after the other, as a
    // browser does: each 160 ms long in place of the audio it covers, with 100 ms of audio after it.
    // False, and nothing sent, when a tone is not one of those or the other side accepts no
    // telephone-events. Tones sent before media flows wait until it does.
    bool sendDtmf(const QString &tones);

    // A snapshot of the statistics; empty before the first negotiation or after close().
    Task<MediaStats> stats();
    const DescriptionTimes &lastDescriptionTimes() const;
    const MediaArrivals &arrivals() const;

    // The other side's packets are held back before they are played for a delay that follows the
    // jitter measured (playout_delay.h). This reads what the receive path measured and sets the delay
    // that calls for; the phone engine calls it now and then during a call. What it read, with the
    // delay now in use.
    PlayoutStats adaptPlayoutDelay();
    // The same figures, changing nothing.
    PlayoutStats playoutStats() const;

    State state() const;
    // Why the session failed, if it did: also an offer or answer that could not open the sound
    // devices. Kept when the session is closed afterwards.
    std::optional<MediaError> failedWith() const;

    // Video. Opens this side's camera (640 x 480 at 30 frames a second) and with it the video line,
    // if there is none yet; false, and nothing changed, when no camera opens.
    bool openCamera();
    // Stops and releases the camera; the video line stays.
    void closeCamera();
    bool hasCamera() const;
    // A disabled camera sends no frame; the line and its negotiation stay as they are.
    void setCameraEnabled(bool on);
    bool isCameraEnabled() const;
    // What our next offers and answers write for the video line: a direction, or none for an ended
    // line (port 0). A line the other side brings starts inactive.
    void setVideoDirection(std::optional<MediaDirection> direction);
    std::optional<MediaDirection> videoDirection() const;
    bool hasVideoLine() const;
    // Whether our camera frames may leave now (both sides' last descriptions allow it).
    bool videoSendAllowed() const;
    // The other side's last description (offer or answer) as it sent it; empty before any.
    QString remoteDescription() const;
    // Whether that description offers running video (a video line with a port other than 0).
    bool remoteOffersVideo() const;
    // The other side's video frames decoded so far.
    quint64 framesDecoded() const;
    // The latest picture from the other side and from our camera (null before any).
    QImage remoteFrame() const;
    QImage localFrame() const;

    // Stops all media and releases the network. Safe to call more than once; the destructor calls it.
    void close();

Q_SIGNALS:
    void stateChanged(vq::media::MediaSession::State state);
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
    // The module's session, or, when the module could not be loaded, one that fails every step.
    std::unique_ptr<EngineSession> m_engine;
};

} // namespace vq::media
