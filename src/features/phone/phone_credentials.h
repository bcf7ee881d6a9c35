#pragma once
// What the PBX hands out for the SIP line: where to register, as whom, until when, and the ICE
// servers for media.

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>


namespace vq {

// One ICE server, one URL each.
struct IceServer {
    QString urls;
    QString username;
    QString credential;

    friend bool operator==(const IceServer &, const IceServer &) = default;
};

struct PhoneCredentials {
    QString url; // address of the SIP WebSocket
    QString addressOfRecord; // user part of the SIP address of record
    QString username; // SIP authorisation user, also the user part of the contact
    QString password;
    QDateTime expiresAt;
    // Empty when the client is on the company network.
    QList<IceServer> iceServers;

    // Reads the phone-session answer. Throws JsonFormatError.
    static PhoneCredentials fromJson(const QJsonValue &body);
};

} // namespace vq
