/*
 * Turns outbox entries and their attachments into JSON and back, and makes changed copies of an
 * entry. Optional fields are left out when empty, and the readers take their absence as the empty
 * or default value, so an entry survives the round trip. An entry delegates its attachments, voice
 * note and mentions to the converters of those types.
 */
#include "features/chat/data/outbox_records.h"

#include "features/chat/data/record_json.h"

namespace vq {

using namespace json;

OutboxAttachment OutboxAttachment::fromJson(const QJsonObject &json)
{
    // Filled by position in declaration order; the two leading ids are both optional texts, so
    // swapping them would compile unnoticed.
    return {optionalText(json, "transferId"), optionalText(json, "nodeId"), requireText(json, "name"),
            requireInt(json, "sizeBytes"), requireText(json, "mime")};
}

QJsonObject OutboxAttachment::toJson() const
{
    QJsonObject json;
    if (transferId)
        json.insert(QStringLiteral("transferId"), *transferId);
    if (nodeId)
        json.insert(QStringLiteral("nodeId"), *nodeId);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("sizeBytes"), sizeBytes);
    json.insert(QStringLiteral("mime"), mime);
    return json;
}

OutboxEntry OutboxEntry::copyWith(const Changes &changes) const
{
    OutboxEntry copy = *this;
    if (changes.attachments)
        copy.attachments = *changes.attachments;
    if (changes.attempts)
        copy.attempts = *changes.attempts;
    if (changes.failed)
        copy.failed = *changes.failed;
    // Assigned without a check, unlike the three fields above. For a failed entry with a code and
    // attempts 1, passing only attempts 2 gives a copy that is still failed, has attempts 2 and
    // carries no code.
    copy.failureCode = changes.failureCode;
    return copy;
}

OutboxEntry OutboxEntry::fromJson(const QJsonObject &json)
{
    OutboxEntry e;
    e.clientMessageId = requireText(json, "clientMessageId");
    e.conversationId = requireText(json, "conversationId");
    e.text = optionalText(json, "text");
    e.attachments = listOf<OutboxAttachment>(json, "attachments", OutboxAttachment::fromJson);
    e.createdAt = requireTime(json, "createdAt");
    // The failure state and the attempt count default to a fresh entry: not failed, no code, 0
    // attempts.
    e.failed = boolOr(json, "failed", false);
    e.failureCode = optionalText(json, "failureCode");
    e.attempts = intOr(json, "attempts", 0);
    e.threadRootId = optionalText(json, "threadRootId");
    e.alsoInConversation = boolOr(json, "alsoInConversation", false);
    if (auto voice = optionalObject(json, "voice"))
        e.voice = VoiceNote::fromJson(*voice);
    e.mentions = listOf<ActorRef>(json, "mentions", ActorRef::fromJson);
    return e;
}

QJsonObject OutboxEntry::toJson() const
{
    QJsonObject json{{QStringLiteral("clientMessageId"), clientMessageId},
                     {QStringLiteral("conversationId"), conversationId}};
    if (text)
        json.insert(QStringLiteral("text"), *text);
    // Written even when the list is empty, unlike mentions below.
    json.insert(QStringLiteral("attachments"),
                arrayOf(attachments, [](const OutboxAttachment &a) { return a.toJson(); }));
    json.insert(QStringLiteral("createdAt"), timeValue(createdAt));
    json.insert(QStringLiteral("failed"), failed);
    if (failureCode)
        json.insert(QStringLiteral("failureCode"), *failureCode);
    json.insert(QStringLiteral("attempts"), attempts);
    if (threadRootId)
        json.insert(QStringLiteral("threadRootId"), *threadRootId);
    // Only true is stored, since the reader takes a missing key as false.
    if (alsoInConversation)
        json.insert(QStringLiteral("alsoInConversation"), true);
    if (voice)
        json.insert(QStringLiteral("voice"), voice->toJson());
    // An empty list leaves no key, so the reader must go on accepting an entry without "mentions".
    if (!mentions.isEmpty())
        json.insert(QStringLiteral("mentions"), arrayOf(mentions, [](const ActorRef &a) { return a.toJson(); }));
    return json;
}

} // namespace vq
