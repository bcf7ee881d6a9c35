/*
 * Reads voicemail JSON into plain records and makes the REST calls that deliver them. VoicemailApi
 * builds a path, sends it through ApiClient and passes a decoder: list decodes into VoicemailList,
 * which reads its mailboxes and messages in turn, while setHeard decodes a single message.
 * Required fields go through checking readers, and a few optional ones have a fallback. The API
 * object keeps nothing between calls but its client.
 */
#include "features/voicemail/voicemail_records.h"

#include "core/bidi_text.h"
#include "core/json_fields.h"
#include "features/chat/data/record_json.h"

namespace vq {

namespace {

// Also the stem of every path for a single message, through messagePath.
const QString listPath = QStringLiteral("/v1/mobile/voicemail");

// A value that is present but not a bool goes to json::fail; the fallback stands in for an absent
// one alone.
bool optionalBool(const QJsonObject &json, const char *key, bool fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (json::absent(value))
        return fallback;
    if (!value.isBool())
        json::fail(key, "a bool");
    return value.toBool();
}

template <typename T> QList<T> requireList(const QJsonObject &json, const char *key, T (*read)(const QJsonObject &))
{
    // Checked before listOf, so that a missing key or another type is reported as such. An empty
    // array passes.
    if (!json.value(QLatin1String(key)).isArray())
        json::fail(key, "a list");
    return json::listOf<T>(json, key, read);
}

} // namespace

VoicemailMailbox VoicemailMailbox::fromJson(const QJsonObject &json)
{
    VoicemailMailbox box;
    box.id = json::requireText(json, "id");
    box.label = json::requireText(json, "label");
    box.number = json::strictOptionalText(json, "number");
    box.own = requireBool(json, "own");
    box.shared = requireBool(json, "shared");
    // Checked but not kept: unread counts are always worked out from the messages.
    json::requireInt(json, "unread");
    json::requireInt(json, "total");
    box.unavailable = optionalBool(json, "unavailable", false);
    return box;
}

VoicemailMessage VoicemailMessage::fromJson(const QJsonObject &json)
{
    VoicemailMessage message;
    message.id = json::requireText(json, "id");
    message.mailboxId = json::requireText(json, "mailboxId");
    message.callerName = json::strictOptionalText(json, "callerName");
    // Bidi control characters in a name could reorder the text around it once the name is joined
    // into a longer label.
    if (message.callerName)
        message.callerName = withoutBidiControls(*message.callerName);
    message.callerNumber = json::strictOptionalText(json, "callerNumber");
    message.createdAt = json::requireTime(json, "createdAt");
    message.durationSeconds = json::requireInt(json, "durationSeconds");
    message.heard = requireBool(json, "heard");
    // The fallback is true here, unlike that of "unavailable": a message without the field can
    // still be deleted and marked.
    message.actionsAvailable = optionalBool(json, "actionsAvailable", true);
    return message;
}

VoicemailList VoicemailList::fromJson(const QJsonValue &answer)
{
    const QJsonObject json = expectObject(answer);
    VoicemailList list;
    list.mailboxes = requireList<VoicemailMailbox>(json, "mailboxes", &VoicemailMailbox::fromJson);
    list.items = requireList<VoicemailMessage>(json, "items", &VoicemailMessage::fromJson);
    list.contentFrom = json::optionalTime(json, "contentFrom");
    return list;
}

QString VoicemailApi::messagePath(const QString &id) { return listPath + QLatin1Char('/') + pathSegment(id); }

Task<VoicemailList> VoicemailApi::list() const
{
    // The copy lives in the coroutine's frame, so the request does not depend on this VoicemailApi
    // still existing after the first suspension. The other calls do the same.
    ApiClient client = m_client;
    co_return co_await client.get<VoicemailList>(listPath, &VoicemailList::fromJson);
}

Task<VoicemailMessage> VoicemailApi::setHeard(QString id, bool heard) const
{
    ApiClient client = m_client;
    const QString path = messagePath(id) + (heard ? QStringLiteral("/heard") : QStringLiteral("/unheard"));
    const ApiClient::Decode<VoicemailMessage> decode = [](const QJsonValue &answer) {
        return VoicemailMessage::fromJson(expectObject(answer));
    };
    co_return co_await client.patch<VoicemailMessage>(path, decode);
}

Task<> VoicemailApi::remove(QString id) const
{
    ApiClient client = m_client;
    // The client wants a decoder, but nothing in the body of a delete answer is used, so any body
    // will do.
    const ApiClient::Decode<bool> ignored = [](const QJsonValue &) { return true; };
    co_await client.del<bool>(messagePath(id), ignored);
}

Task<QByteArray> VoicemailApi::audio(QString id) const
{
    ApiClient client = m_client;
    co_return co_await client.getBytes(messagePath(id) + QStringLiteral("/audio"));
}

} // namespace vq
