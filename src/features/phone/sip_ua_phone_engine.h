#pragma once
// The phone engine over our SIP user agent and WebRTC media: registration, calls, hold, DTMF,
// transfer with Replaces and in-dialog messages. It holds no policy: retries, errors and call rules
// belong to the phone controller. Everything runs and every event is emitted on the UI thread.

#include "features/phone/audio_device_choice.h"
#include "features/phone/media/ice_server.h"
#include "features/phone/media/media_options.h"
#include "features/phone/media/media_session.h"
#include "features/phone/phone_engine.h"
#include "features/phone/sip/user_agent.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace vq {

class Clock;
class MediaSdpProvider;
class SipVideoSessions;

struct SipUaPhoneEngineOptions {
    // The domain of every SIP URI the engine builds: a local name only the PBX interprets.
    QString sipDomain = QStringLiteral("velloquin.pbx");
    // How the media of each call is wired (audio endpoints, loopback for tests).
    media::MediaOptions media;
    // The microphone and speaker of each new call (System audio only); the system's when none.
    std::shared_ptr<const AudioDeviceChoice> devices;
    // Reconnection of the SIP WebSocket after it was lost.
    std::chrono::milliseconds reconnectDelay{2000};
};

class SipUaPhoneEngine final : public PhoneEngine {
    Q_OBJECT
public:
    static inline const QString userAgentText = QStringLiteral("Velloquin Employee Mobile");
    static constexpr std::chrono::seconds registrationExpiry{60};
    // How often each call's receive path fits its playout delay to the jitter it measured.
    static constexpr std::chrono::milliseconds playoutAdaptInterval{500};

    SipUaPhoneEngine(Clock &clock, SipUaPhoneEngineOptions options = {}, QObject *parent = nullptr);
    ~SipUaPhoneEngine() override;

    Task<> start(PhoneCredentials credentials, QString displayName, std::optional<QSslConfiguration> tls) override;
    void stop() override;
    void updateCredentials(const PhoneCredentials &credentials) override;
    Task<bool> dial(QString number, bool silent = false) override;
    void answer(const QString &callId) override;
    void terminate(const QString &callId, bool busy = false) override;
    bool hold(const QString &callId, std::function<void()> onHeld = {}) override;
    bool unhold(const QString &callId) override;
    bool isLocallyHeld(const QString &callId) const override;
    void setMuted(const QString &callId, bool muted) override;
    void setSpeaker(bool on) override;
    void sendDtmf(const QString &callId, const QString &tones) override;
    void transfer(const QString &callId, std::function<void()> onAccepted, std::function<void()> onFailed,
                  const QString &target, std::optional<QString> replacesCallId = std::nullopt) override;
    std::optional<QString> sipCallId(const QString &callId) const override;
    bool isRegistered() const override;
    VideoCallEngine *videoEngine() override;

    // True when the phone session in use came without ICE servers (the client is on the company
    // network).
    bool companyNetwork() const { return m_companyNetwork; }
    bool isSpeakerOn() const { return m_speaker; }

    // Sends a MESSAGE in the call's dialog; false when the call is unknown or not established.
    // done gets the final status.
    bool sendMessage(const QString &callId, const QByteArray &body, const QString &contentType,
                     std::function<void(int status)> done = {});
    // Asks the peer for a new offer/answer exchange with these options; false when none could start.
    // A refused exchange (488, 491) keeps the call and the media agreed before.
    bool renegotiate(const QString &callId, const sip::OfferOptions &options, std::function<void(bool ok)> done = {});

    // The call's SIP session and media, for tests; null when unknown.
    sip::Session *session(const QString &callId) const;
    // The running user agent, for tests and timings; null without a stack.
    sip::UserAgent *userAgent() const { return m_ua.get(); }
    media::MediaSession *media(const QString &callId) const;
    QStringList callIds() const;

    // The end reason for what the user agent reports.
    static CallEndReason endReason(const sip::EndInfo &info);
    // Whether a reason text (the CANCEL's Reason header) says another device answered.
    static bool saysAnsweredElsewhere(const QString &reasonText);

Q_SIGNALS:
    // A MESSAGE arrived in the dialog of a known call.
    void messageReceived(const QString &callId, const QString &contentType, const QByteArray &body);

private:
    struct Call {
        QPointer<sip::Session> session;
        std::shared_ptr<MediaSdpProvider> media;
        bool mediaFailed = false;
    };

    std::shared_ptr<MediaSdpProvider> newMedia(bool silent) const;
    void onNewSession(sip::Session *session);
    void emitEvent(PhoneEngineEvent event);
    void adaptPlayoutSoon();
    const Call *find(const QString &callId) const;

    Clock &m_clock;
    SipUaPhoneEngineOptions m_options;
    std::unique_ptr<sip::UserAgent> m_ua;
    media::IceServers m_iceServers;
    QHash<QString, Call> m_calls;
    bool m_companyNetwork = true;
    bool m_speaker = false;
    quint64 m_playoutTimer = 0; // the clock's timer of the next playout adaptation, 0 when none
    // The video side of the calls.
    std::unique_ptr<SipVideoSessions> m_video;
};

} // namespace vq
