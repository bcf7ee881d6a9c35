#pragma once
// ICE servers in the form the media stack takes them: "stun://host:port" and
// "turn(s)://user:credential@host:port?transport=...".

#include "features/phone/media/ice_server.h"

#include <QString>
#include <QStringList>

namespace vq::media {

struct IceUrls {
    QString stun;      // at most one STUN server is used: the first
    QStringList turns; // every TURN server, with its user name and credential escaped into it
    QStringList rejected; // the URLs that were dropped (without credentials), for the log
};

// Drops URLs that are not "stun:", "turn:" or "turns:" with a plain host and optional port and
// transport, and TURN servers without a user name.
IceUrls iceUrls(const IceServers &servers);

} // namespace vq::media
