#pragma once
// Call transfer requests (REFER) and the NOTIFY subscription that reports their outcome.

#include "features/phone/sip/session.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vq::sip {

// A REFER this side sent. Owned by its session; ends when the outcome is known or the call ends.
class ReferSubscription : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isDone() const { return m_done; }

Q_SIGNALS:
    // The peer took the request (2xx to the REFER).
    void requestSucceeded();
    // The peer refused the request, or it got no answer (status 408 then, 503 without connection).
    void requestFailed(int statusCode);
    // Progress of the call the peer placed (1xx of the NOTIFY sipfrag).
    void trying(int statusCode);
    // The peer's call to the target was answered (2xx sipfrag).
    void accepted();
    // The peer's call to the target failed (final failure sipfrag, or the subscription ended without one).
    void failed(int statusCode);

private:
    friend struct SessionPrivate;
    friend class Session;
    bool m_done = false;
    int m_cseq = 0;
};

// A REFER the peer sent to this side.
class IncomingRefer : public QObject, public std::enable_shared_from_this<IncomingRefer> {
    Q_OBJECT
public:
    // Whom to call (a SIP URI without the Refer-To's header part).
    QString target() const { return m_target; }
    // The dialog the new call must replace, when the REFER asks for it.
    std::optional<Replaces> replaces() const { return m_replaces; }
    bool decided() const { return m_decided; }

    // Accepts the request (202) and reports "100 Trying" to the peer.
    void accept();
    void reject(int statusCode = 603, const QString &reasonPhrase = {});
    // Reports the outcome of the call made for it (final status ends the subscription).
    void notify(int statusCode, const QString &reasonPhrase);
    // Reports the outcome of that call by following it: 200 when it is confirmed, its failure otherwise.
    void follow(Session *call);

private:
    friend struct SessionPrivate;
    IncomingRefer() = default;
    QPointer<Session> m_session;
    QString m_target;
    std::optional<Replaces> m_replaces;
    bool m_decided = false;
    bool m_finished = false;
    int m_eventId = 0;
    std::function<void(int, const QString &)> m_respond;
};

} // namespace vq::sip
