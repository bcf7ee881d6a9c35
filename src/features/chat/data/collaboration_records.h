#pragma once
// What the PBX says about collaboration for the signed-in user: whether chat and files are switched
// on, who the user is as a chat actor, the notice the user has to accept and the limits that hold.
// Read from the status request and cached as JSON, so each record also writes itself back.

#include "features/chat/data/chat_records.h"

#include <QJsonObject>

#include <optional>

namespace vq {

enum class GroupCreation { everyone, administrators };
enum class NotificationPreview { generic, sender, senderAndText };
enum class ChatRetention { sixMonths, twelveMonths, twentyFourMonths, thirtySixMonths, keepForever };
enum class AdminFileAccess { openWithReason, namesAndMove, handoverOnly };

// How many months chats are kept; none for keepForever.
std::optional<int> monthsOf(ChatRetention retention);

struct CollaborationNotice {
    qint64 version = 0;
    ChatRetention chatRetention = ChatRetention::twentyFourMonths;
    AdminFileAccess adminFileAccess = AdminFileAccess::openWithReason;
    static CollaborationNotice fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const CollaborationNotice &, const CollaborationNotice &) = default;
};

struct CollaborationLimits {
    qint64 maxMessageBytes = 0;
    qint64 maxFileBytes = 0;
    qint64 remoteMaxFileBytes = 0;
    qint64 maxGroupMembers = 0;
    qint64 chunkBytes = 0;
    qint64 maxVoiceMs = 300000;
    qint64 maxVoiceBytes = 10485760;
    static CollaborationLimits fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const CollaborationLimits &, const CollaborationLimits &) = default;
};

struct CollaborationStatus {
    bool chatEnabled = false;
    bool filesEnabled = false;
    // The user as a chat actor; without one the chat cannot be used.
    std::optional<ActorRef> actor{};
    CollaborationNotice notice{};
    CollaborationLimits limits{};
    GroupCreation groupCreation = GroupCreation::everyone;
    bool onCompanyNetwork = true;
    std::optional<qint64> trashDays{};
    NotificationPreview notificationPreview = NotificationPreview::generic;

    static CollaborationStatus fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const CollaborationStatus &, const CollaborationStatus &) = default;
};

} // namespace vq
