#pragma once
// Inside a session: the small helpers over SIP messages that the session's three files share (its
// dialog state in session.cpp, the INVITE transactions in session_invite.cpp, the in-dialog requests in
// session_in_dialog.cpp). Not part of the interface. A named namespace: an unnamed one in a header
// gives each including file copies of its own.

#include "features/phone/sip/session_p.h"

namespace vq::sip {

namespace session_internal {

inline const QString sdpType = QStringLiteral("application/sdp");

inline bool isSdp(const Message &m)
{
    return m.header(u"Content-Type").trimmed().startsWith(sdpType, Qt::CaseInsensitive);
}

inline EndInfo makeEnd(const QString &cause, Originator originator, int status = 0, const QString &reasonText = {},
                       bool established = false)
{
    EndInfo info;
    info.cause = cause;
    info.originator = originator;
    info.statusCode = status;
    info.reasonText = reasonText;
    info.established = established;
    return info;
}

inline NameAddr withoutTag(NameAddr address)
{
    address.params.remove(u"tag");
    return address;
}

// The first Contact of a message, when it parses.
inline std::optional<NameAddr> firstContact(const Message &m)
{
    const auto contacts = m.values(u"Contact");
    return contacts.isEmpty() ? std::nullopt : NameAddr::parse(contacts.first());
}

// The dialog a 2xx to our INVITE creates: base with the answering side's tag, address, target (its
// Contact, else the request URI) and route set (the Record-Route in reverse).
inline Dialog answeredDialog(Dialog base, const Message &response, const QString &requestUri)
{
    const auto to = response.to();
    base.remoteTag = to->tag();
    base.remoteUri = withoutTag(*to);
    const auto contact = firstContact(response);
    base.remoteTarget = contact ? contact->uri.toString() : requestUri;
    base.routeSet.clear();
    const auto rr = response.values(u"Record-Route");
    for (auto it = rr.rbegin(); it != rr.rend(); ++it)
        base.routeSet.append(*it);
    return base;
}

} // namespace session_internal

} // namespace vq::sip
