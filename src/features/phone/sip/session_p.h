#pragma once
// Inside a session: its dialog and the state of its offer/answer exchanges. Not part of the interface.

#include "features/phone/sip/user_agent_p.h"

namespace vq::sip {

struct SessionPrivate {
    SessionPrivate(Session *q, UserAgent *ua, Direction direction);

    Session *q;
    QPointer<UserAgent> ua;
    QString id;
    Direction direction;
    SessionState state = SessionState::Initial;
    QVariantMap data;
    std::shared_ptr<SdpProvider> provider;
    QVariantMap offerConstraints;
    Session::OfferHook offerHook;
    NameAddr remoteIdentity;
    Dialog dialog;
    bool hasDialog = false;
    QPointer<Session> replaced;

    // Outgoing INVITE
    Message invite;          // as last sent (with its Via)
    bool provisionalReceived = false;
    bool cancelPending = false;  // terminate() before any provisional answer: CANCEL once one comes
    bool locallyCanceled = false;
    bool finalReceived = false;
    bool inviteOutstanding = false; // ended, but its INVITE transaction still runs

    // Incoming INVITE
    Message incomingInvite;
    QString reasonTextOfCancel;

    // 200 to an INVITE (initial or re-INVITE) waiting for its ACK
    std::optional<Message> pendingOk;
    Message pendingOkRequest;
    Clock::TimerId okTimer = 0;
    std::chrono::milliseconds okInterval{0};
    std::chrono::milliseconds okElapsed{0};
    bool okCarriesOffer = false; // the 200 carried our offer: the ACK brings the answer

    // Offer/answer
    bool exchangeRunning = false;
    bool localHold = false;
    QList<QPointer<ReferSubscription>> refers;
    bool ended = false;

    UserAgentPrivate *uad() const;
    Clock &clock() const;

    // Outgoing call
    Task<void> startOutgoing(QString target, CallOptions options);
    void sendInvite(Message invite);
    void onInviteResponse(const Message &response, bool local);
    void sendCancel();
    void sendAck(const Message &okResponse, quint32 cseq);

    // Incoming call
    void initIncoming(const Message &invite, Session *replacedSession);
    Task<void> answerIncoming();
    // The SDP of our 200 to an INVITE: the answer to its offer (after the in-dialog offer hook), or our
    // offer when it came without one. Refused: its offer could not be applied; Failed: no SDP could be
    // made; Gone: the session ended or went away meanwhile.
    struct OkSdp {
        enum Outcome { Made, Gone, Refused, Failed } outcome;
        QByteArray sdp;
        bool carriesOffer = false;
    };
    Task<OkSdp> sdpForOk(Message request, OfferOptions options, bool inDialog);
    void onCancel(const Message &cancel);
    void onAck(const Message &ack);

    // In the dialog
    void onInDialogRequest(const Message &request);
    void onReinvite(const Message &request);
    Task<void> answerReinvite(Message request, OfferOptions options);
    // Starts a re-INVITE with our offer when the call is confirmed and no exchange runs; false otherwise.
    bool reinvite(const OfferOptions &options, std::function<void(bool)> done, bool holdChange, bool newHold);
    Task<void> runReinvite(OfferOptions options, std::function<void(bool)> done, bool holdChange, bool newHold);
    void onRefer(const Message &request);
    void onNotify(const Message &request);
    void sendInDialog(const QString &method, const QStringList &headers, const QByteArray &body,
                      const QString &contentType, ResponseHandler handler);

    void sendOk(const Message &request, const QByteArray &sdp);
    void resendOk();
    void stopOkTimer();
    void onAckTimeout();

    void confirm();
    void bye(const QString &cause, Originator originator);
    void end(EndInfo info);
    void createDialogAsUac(const Message &response);
};

} // namespace vq::sip
