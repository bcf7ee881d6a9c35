/*
 * Answers a transfer request from the peer and reports the fate of the resulting call in NOTIFY
 * requests. The first accept() or reject() decides; reports then pass through notify(), called
 * directly or by the signals follow() connects, until a final status sets m_finished and silences
 * later ones.
 */
#include "features/phone/sip/refer.h"

#include "features/phone/sip/session_p.h"

namespace vq::sip {

void IncomingRefer::accept()
{
    if (m_decided)
        return;
    m_decided = true;
    if (m_respond)
        m_respond(202, {});
    notify(100, QStringLiteral("Trying"));
}

void IncomingRefer::reject(int statusCode, const QString &reasonPhrase)
{
    if (m_decided)
        return;
    m_decided = true;
    // A refused request gets no NOTIFY, so this shuts notify() off as well.
    m_finished = true;
    // A status outside 300 to 699 cannot refuse: 200, for example, goes out as 603.
    if (m_respond)
        m_respond(statusCode >= 300 && statusCode < 700 ? statusCode : 603, reasonPhrase);
}

void IncomingRefer::notify(int statusCode, const QString &reasonPhrase)
{
    if (m_finished || !m_session || m_session->isEnded())
        return;
    const bool final = statusCode >= 200;
    if (final)
        m_finished = true;
    const QString reason = reasonPhrase.isEmpty() ? Message::reasonFor(statusCode) : reasonPhrase;
    const QString state = final ? QStringLiteral("terminated;reason=noresource") : QStringLiteral("active;expires=60");
    m_session->d->sendInDialog(QStringLiteral("NOTIFY"),
                               {QStringLiteral("Event: refer;id=%1").arg(m_eventId),
                                QStringLiteral("Subscription-State: ") + state},
                               QStringLiteral("SIP/2.0 %1 %2\r\n").arg(statusCode).arg(reason).toUtf8(),
                               QStringLiteral("message/sipfrag;version=2.0"), {});
}

void IncomingRefer::follow(Session *call)
{
    if (!call) {
        notify(503, {});
        return;
    }
    auto self = shared_from_this();
    connect(call, &Session::progress, this, [this](int status, const QString &reason) {
        // 100 is skipped because accept() already reports it.
        if (status > 100)
            notify(status, reason);
    });
    connect(call, &Session::confirmed, this, [this] { notify(200, QStringLiteral("OK")); });
    // The connection keeps this object alive until the call it follows is over.
    connect(call, &Session::ended, this, [this, self](const EndInfo &info) {
        // After a confirmed call has reported 200, its hangup sends nothing. An unanswered call
        // ending with a status below 300, such as 0, is reported as 487.
        if (!m_finished)
            notify(info.statusCode >= 300 ? info.statusCode : 487, info.statusCode >= 300 ? info.reasonText : QString());
    });
}

} // namespace vq::sip
