#pragma once
// What the outbox holds: one entry per message the user sent that the PBX has not confirmed yet, with
// the files it carries. The entry's clientMessageId comes back on the stored message and matches the two.

#include "features/chat/data/chat_records.h"

namespace vq {

struct OutboxAttachment {
    // The upload job that brings the file to the PBX, and the file node once it exists.
    std::optional<QString> transferId;
    std::optional<QString> nodeId;
    QString name;
    qint64 sizeBytes = 0;
    QString mime;
    static OutboxAttachment fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const OutboxAttachment &, const OutboxAttachment &) = default;
};

struct OutboxEntry {
    QString clientMessageId;
    QString conversationId;
    std::optional<QString> text;
    QList<OutboxAttachment> attachments;
    Timestamp createdAt;
    bool failed = false;
    // The server's error code, or "CLIENT_FILE_MISSING".
    std::optional<QString> failureCode;
    qint64 attempts = 0;
    std::optional<QString> threadRootId;
    bool alsoInConversation = false;
    std::optional<VoiceNote> voice;
    QList<ActorRef> mentions;

    // attachments, attempts and failed replace their fields when given; failureCode always takes the
    // given value, so a copy without one has none.
    struct Changes {
        std::optional<QList<OutboxAttachment>> attachments{};
        std::optional<qint64> attempts{};
        std::optional<bool> failed{};
        std::optional<QString> failureCode{};
    };
    OutboxEntry copyWith(const Changes &changes) const;

    static OutboxEntry fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    friend bool operator==(const OutboxEntry &, const OutboxEntry &) = default;
};

} // namespace vq
