#pragma once
// Why a call ended, as the user agent names it. These texts are part of its interface: the phone engine
// maps them to its own end reasons.

#include <QString>

namespace vq::sip::causes {

inline const QString terminated = QStringLiteral("Terminated");         // BYE from either side
inline const QString canceled = QStringLiteral("Canceled");             // CANCEL from either side
inline const QString rejected = QStringLiteral("Rejected");             // 403/603, or declined here
inline const QString busy = QStringLiteral("Busy");                     // 486/600
inline const QString redirected = QStringLiteral("Redirected");         // 3xx
inline const QString unavailable = QStringLiteral("Unavailable");       // 480/410/408/430
inline const QString notFound = QStringLiteral("Not Found");            // 404/604
inline const QString addressIncomplete = QStringLiteral("Address Incomplete"); // 484
inline const QString incompatibleSdp = QStringLiteral("Incompatible SDP");     // 488/606
inline const QString authenticationError = QStringLiteral("Authentication Error"); // 401/407 again
inline const QString sipFailureCode = QStringLiteral("SIP Failure Code"); // any other final failure
inline const QString connectionError = QStringLiteral("Connection Error"); // the WebSocket is gone
inline const QString requestTimeout = QStringLiteral("Request Timeout"); // no final answer in time
inline const QString noAck = QStringLiteral("No ACK");                  // our 200 was never acknowledged
inline const QString missingSdp = QStringLiteral("Missing SDP");
inline const QString badMediaDescription = QStringLiteral("Bad Media Description");
inline const QString webRtcError = QStringLiteral("WebRTC Error");       // the media side failed
inline const QString dialogError = QStringLiteral("Dialog Error");       // 481 in the dialog
inline const QString invalidTarget = QStringLiteral("Invalid Target");

// The cause of a final failure response to an INVITE.
QString forStatus(int status);

} // namespace vq::sip::causes
