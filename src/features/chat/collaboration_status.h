#pragma once
// What the PBX says about collaboration for the signed-in user: whether chat and files are switched
// on, who the user is as a chat actor, and the notice the user has to accept.

#include <QString>

#include <optional>

namespace vq {

struct ActorRef {
    QString id;
    QString displayName;
    friend bool operator==(const ActorRef &, const ActorRef &) = default;
};

struct CollaborationNotice {
    int version = 0;
    friend bool operator==(const CollaborationNotice &, const CollaborationNotice &) = default;
};

struct CollaborationStatus {
    // The switches: true, false or absent (the PBX did not say).
    std::optional<bool> chat;
    std::optional<bool> files;
    // The current user as a chat actor, when the PBX names one.
    std::optional<ActorRef> actor;
    CollaborationNotice notice;
    friend bool operator==(const CollaborationStatus &, const CollaborationStatus &) = default;
};

} // namespace vq
