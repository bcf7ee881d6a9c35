/*
 * Converts the collaboration status and its nested notice and limits between JSON and typed
 * records. Reading starts at CollaborationStatus::fromJson, which hands the "notice" and "limits"
 * objects to their own readers, and toJson walks the same tree back. Enum values pass through the
 * constant tables below in both directions, so what one side writes the other can read. Nothing is
 * shared beyond those tables.
 */
#include "features/chat/data/collaboration_records.h"

#include "features/chat/data/record_json.h"

namespace vq {

using namespace json;

namespace {

// The strings are the JSON spelling and are also what a cached status holds, so changing one stops
// it matching text written earlier. A new enumerator needs a row here to be readable and writable.
constexpr Wire<GroupCreation> groupCreations[] = {{GroupCreation::everyone, u"everyone"},
                                                  {GroupCreation::administrators, u"administrators"}};
constexpr Wire<NotificationPreview> previews[] = {{NotificationPreview::generic, u"generic"},
                                                  {NotificationPreview::sender, u"sender"},
                                                  {NotificationPreview::senderAndText, u"sender_and_text"}};
constexpr Wire<ChatRetention> retentions[] = {{ChatRetention::sixMonths, u"6_months"},
                                              {ChatRetention::twelveMonths, u"12_months"},
                                              {ChatRetention::twentyFourMonths, u"24_months"},
                                              {ChatRetention::thirtySixMonths, u"36_months"},
                                              {ChatRetention::keepForever, u"keep_forever"}};
constexpr Wire<AdminFileAccess> fileAccesses[] = {{AdminFileAccess::openWithReason, u"open_with_reason"},
                                                  {AdminFileAccess::namesAndMove, u"names_and_move"},
                                                  {AdminFileAccess::handoverOnly, u"handover_only"}};

} // namespace

std::optional<int> monthsOf(ChatRetention retention)
{
    // There is no default label, so an enumerator added without a case would fall out of the
    // switch and count as having no month limit, just like keepForever.
    switch (retention) {
    case ChatRetention::sixMonths:
        return 6;
    case ChatRetention::twelveMonths:
        return 12;
    case ChatRetention::twentyFourMonths:
        return 24;
    case ChatRetention::thirtySixMonths:
        return 36;
    case ChatRetention::keepForever:
        break;
    }
    return std::nullopt;
}

CollaborationNotice CollaborationNotice::fromJson(const QJsonObject &json)
{
    // The values fill the members by position, so their order must follow the declaration in the
    // struct. The version has no fallback, while the two enums fall back to the same values as the
    // member initializers.
    return {requireInt(json, "version"),
            parseWire(retentions, json.value(QLatin1String("chatRetention")), ChatRetention::twentyFourMonths),
            parseWire(fileAccesses, json.value(QLatin1String("adminFileAccess")), AdminFileAccess::openWithReason)};
}

QJsonObject CollaborationNotice::toJson() const
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("chatRetention"), wireName(retentions, chatRetention)},
            {QStringLiteral("adminFileAccess"), wireName(fileAccesses, adminFileAccess)}};
}

CollaborationLimits CollaborationLimits::fromJson(const QJsonObject &json)
{
    // All seven members are qint64 and are filled by position, so two swapped lines would still
    // compile and exchange limits. The five sizes and counts are required. The voice limits may be
    // missing and then become 300000 ms (five minutes) and 10485760 bytes (10 MiB), matching the
    // member initializers.
    return {requireInt(json, "maxMessageBytes"),    requireInt(json, "maxFileBytes"),
            requireInt(json, "remoteMaxFileBytes"), requireInt(json, "maxGroupMembers"),
            requireInt(json, "chunkBytes"),         intOr(json, "maxVoiceMs", 300000),
            intOr(json, "maxVoiceBytes", 10485760)};
}

QJsonObject CollaborationLimits::toJson() const
{
    return {{QStringLiteral("maxMessageBytes"), maxMessageBytes},
            {QStringLiteral("maxFileBytes"), maxFileBytes},
            {QStringLiteral("remoteMaxFileBytes"), remoteMaxFileBytes},
            {QStringLiteral("maxGroupMembers"), maxGroupMembers},
            {QStringLiteral("chunkBytes"), chunkBytes},
            {QStringLiteral("maxVoiceMs"), maxVoiceMs},
            {QStringLiteral("maxVoiceBytes"), maxVoiceBytes}};
}

CollaborationStatus CollaborationStatus::fromJson(const QJsonObject &json)
{
    CollaborationStatus status;
    status.chatEnabled = boolOr(json, "chatEnabled", false);
    status.filesEnabled = boolOr(json, "filesEnabled", false);
    // A missing actor is a valid state and stays empty, whereas the notice and the limits below
    // are required objects.
    if (auto actor = optionalObject(json, "actor"))
        status.actor = ActorRef::fromJson(*actor);
    status.notice = CollaborationNotice::fromJson(requireObject(json, "notice"));
    status.limits = CollaborationLimits::fromJson(requireObject(json, "limits"));
    status.groupCreation =
        parseWire(groupCreations, json.value(QLatin1String("groupCreation")), GroupCreation::everyone);
    // Absence reads as true here, the opposite of the chat and files switches, which stay off
    // unless the JSON turns them on.
    status.onCompanyNetwork = boolOr(json, "onCompanyNetwork", true);
    status.trashDays = optionalInt(json, "trashDays");
    status.notificationPreview =
        parseWire(previews, json.value(QLatin1String("notificationPreview")), NotificationPreview::generic);
    return status;
}

QJsonObject CollaborationStatus::toJson() const
{
    QJsonObject json{{QStringLiteral("chatEnabled"), chatEnabled}, {QStringLiteral("filesEnabled"), filesEnabled}};
    if (actor)
        json.insert(QStringLiteral("actor"), actor->toJson());
    json.insert(QStringLiteral("notice"), notice.toJson());
    json.insert(QStringLiteral("limits"), limits.toJson());
    json.insert(QStringLiteral("groupCreation"), wireName(groupCreations, groupCreation));
    json.insert(QStringLiteral("onCompanyNetwork"), onCompanyNetwork);
    // Written only when set, so that no value and a value of 0 remain distinct after a round trip.
    if (trashDays)
        json.insert(QStringLiteral("trashDays"), *trashDays);
    json.insert(QStringLiteral("notificationPreview"), wireName(previews, notificationPreview));
    return json;
}

} // namespace vq
