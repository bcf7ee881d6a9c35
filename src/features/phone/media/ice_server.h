#pragma once
// One ICE server as the phone session hands it to the media layer: a single "stun:", "turn:" or
// "turns:" URL with its user name and credential (both empty for STUN).

#include <QList>
#include <QString>

namespace vq::media {

struct IceServer {
    QString url;
    QString username;
    QString credential;

    bool operator==(const IceServer &) const = default;
};

using IceServers = QList<IceServer>;

} // namespace vq::media
