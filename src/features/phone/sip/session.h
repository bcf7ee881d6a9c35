#pragma once
// One call of the user agent: an INVITE dialog, incoming or outgoing, with its offer/answer exchanges,
// hold, in-dialog MESSAGE and REFER. Sessions are created and owned by the UserAgent; everything
// happens on the thread of the user agent (the UI thread). A session is deleted (deleteLater) after
// ended(): keep it in a QPointer beyond that signal.

#include "features/phone/sip/sdp_provider.h"

#include "core/task.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vq::sip {

class UserAgent;
class ReferSubscription;
class IncomingRefer;
class IncomingReinvite;
struct SessionPrivate;

enum class Direction { Incoming, Outgoing };

enum class SessionState {
    Initial,       // created, nothing sent yet (outgoing: the offer is being made)
    InviteSent,    // outgoing INVITE sent, no provisional answer yet
    Progress,      // outgoing: a provisional answer arrived
    Ringing,       // incoming: waiting for answer() or terminate()
    Answering,     // incoming: answer() is building the answer
    WaitingForAck, // incoming: 200 sent, ACK not yet received
    Confirmed,     // established
    Canceled,      // ended before it was established
    Terminated,    // ended after it was established
};

enum class Originator { Local, Remote, System };

struct EndInfo {
    QString cause;         // one of causes::*
    Originator originator = Originator::System;
    int statusCode = 0;    // the SIP status that ended it, when one did
    // Why the peer ended it: the reason phrase of its final response, or for a cancelled incoming call
    // the CANCEL's Reason header when the request has no reason phrase of its own.
    QString reasonText;
    bool established = false; // the call had been confirmed before it ended
};

// The dialog that an INVITE with Replaces (or a REFER asking for one) names.
struct Replaces {
    QString callId;
    QString toTag;
    QString fromTag;
    // The value of a Replaces header: Call-ID;to-tag=..;from-tag=..
    QString headerValue() const;
    static std::optional<Replaces> parse(const QString &headerValue);
};

class Session : public QObject {
    Q_OBJECT
public:
    ~Session() override;

    // The user agent's key of this call (not the SIP Call-ID).
    QString id() const;
    Direction direction() const;
    SessionState state() const;
    bool isEnded() const;
    bool isEstablished() const;
    // Custom data given to UserAgent::call (empty for incoming calls).
    QVariantMap data() const;

    // The peer: display name (unquoted, may be empty), its URI and the URI's user part (decoded).
    QString remoteDisplayName() const;
    QString remoteUri() const;
    QString remoteUser() const;

    // Dialog identifiers; empty until known.
    QString callId() const;
    QString localTag() const;
    QString remoteTag() const;
    // This dialog as another call's REFER names it for replacement: Call-ID, to-tag = the peer's tag,
    // from-tag = ours.
    Replaces replacesTarget() const;
    // For an incoming INVITE with Replaces: the call it asks to replace (still running), if any.
    Session *replacedSession() const;

    void setSdpProvider(std::shared_ptr<SdpProvider> provider);
    // The media of this session (the one given to UserAgent::call for an outgoing session).
    std::shared_ptr<SdpProvider> sdpProvider() const;

    // Offer constraints used for the offers this session creates (passed to the provider).
    void setOfferConstraints(const QVariantMap &constraints);
    QVariantMap offerConstraints() const;

    // Awaited after the remote SDP of an in-dialog offer was applied and before the answer is created.
    // A failure of the hook is ignored: the answer is made anyway.
    using OfferHook = std::function<Task<void>()>;
    void setInDialogOfferHook(OfferHook hook);

    // Answers a ringing incoming call. Throws vq::sip::Error when the call is not ringing or has no
    // SDP provider; a later failure ends the call.
    void answer();
    // Ends the call as its state requires: BYE once established, CANCEL while an outgoing call is being
    // placed, a rejection (statusCode, default 480) of a ringing incoming call. Does nothing once ended.
    void terminate(int statusCode = 0, const QString &reasonPhrase = {});

    // Re-INVITE with a fresh offer. Answers at once whether it started one: false unless the call is
    // confirmed and no other offer/answer exchange runs (ours, or the peer's until its ACK). done(ok)
    // runs once when the exchange is over; a refused re-INVITE (e.g. 488 or 491) keeps the call as it
    // was, one that gets no answer at all or 481 ends it.
    bool renegotiate(const OfferOptions &options, std::function<void(bool ok)> done = {});
    // Holds or resumes the call by a re-INVITE (the provider's offer carries the direction).
    bool hold(std::function<void(bool ok)> done = {});
    bool unhold(std::function<void(bool ok)> done = {});
    bool isLocallyHeld() const;

    // Sends an in-dialog MESSAGE. false when the call is not established. done(status) gets the final
    // status (408 when none came, 503 when the connection failed).
    bool sendMessage(const QByteArray &body, const QString &contentType = QStringLiteral("text/plain"),
                     const QStringList &extraHeaders = {}, std::function<void(int status)> done = {});

    // Asks the peer to call target (a SIP URI), optionally replacing another dialog. The subscription
    // reports the outcome and is owned by this session. Throws vq::sip::Error when the call is not
    // established or the target is not a SIP URI.
    ReferSubscription *refer(const QString &target, const std::optional<Replaces> &replaces = std::nullopt);

Q_SIGNALS:
    // Outgoing: a provisional answer (180, 183...).
    void progress(int statusCode, const QString &reasonPhrase);
    // Outgoing: the peer answered (2xx) — confirmed() follows once the answer is applied.
    void accepted();
    void confirmed();
    // The call is over; emitted once. No other signal follows.
    void ended(const vq::sip::EndInfo &info);
    void holdChanged();
    // The peer sent a re-INVITE. Call accept() or reject() on the event during the signal; when nobody
    // does, it is accepted.
    void reinviteReceived(std::shared_ptr<vq::sip::IncomingReinvite> event);
    // An in-dialog MESSAGE of this dialog (Call-ID and both tags matched).
    void messageReceived(const QString &contentType, const QByteArray &body);
    // The peer asks this side to call someone. Call accept() or reject() on the event during the signal;
    // when nobody does, it is declined (603).
    void referReceived(std::shared_ptr<vq::sip::IncomingRefer> refer);

private:
    friend class UserAgent;
    friend class IncomingRefer;
    friend struct SessionPrivate;
    friend struct UserAgentPrivate;
    explicit Session(UserAgent *ua, Direction direction);
    std::unique_ptr<SessionPrivate> d;
};

// A re-INVITE received in a running call.
class IncomingReinvite {
public:
    void accept(const OfferOptions &options = {});
    void reject(int statusCode = 488, const QString &reasonPhrase = {});
    bool decided() const { return m_decided; }
    bool accepted() const { return m_accepted; }
    bool hasOffer() const { return m_hasOffer; }
    OfferOptions options() const { return m_options; }
    int rejectStatus() const { return m_status; }
    QString rejectReason() const { return m_reason; }
    explicit IncomingReinvite(bool hasOffer) : m_hasOffer(hasOffer) {}

private:
    bool m_hasOffer = false;
    bool m_decided = false;
    bool m_accepted = false;
    OfferOptions m_options;
    int m_status = 0;
    QString m_reason;
};

} // namespace vq::sip

Q_DECLARE_METATYPE(vq::sip::EndInfo)
