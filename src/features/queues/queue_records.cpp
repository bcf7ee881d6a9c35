/*
 * Reads the PBX's queue answers into records and sends the agent's queue commands. The fromJson
 * readers check each answer field by field and pass a malformed one to the json helpers' error
 * path. In the other direction, the body builders put the versions of the snapshot a command was
 * based on behind its own fields, and QueuesApi sends the result. Both commands are answered with
 * a whole new QueueWork, read by the same reader as a plain state request.
 */
#include "features/queues/queue_records.h"

#include "core/bidi_text.h"
#include "core/json_fields.h"
#include "core/ordered_json.h"
#include "features/chat/data/record_json.h"

namespace vq {

namespace {

// These tables tie each enumerator to its wire text; a new enumerator needs a row here to be read
// or sent.
const Wire<QueueRuntimeStatus> statusWire[] = {
    {QueueRuntimeStatus::notProjected, u"not-projected"},
    {QueueRuntimeStatus::pending, u"pending"},
    {QueueRuntimeStatus::waitingForActivation, u"waiting-for-activation"},
    {QueueRuntimeStatus::confirmed, u"confirmed"},
    {QueueRuntimeStatus::unavailable, u"unavailable"},
    {QueueRuntimeStatus::failed, u"failed"},
    {QueueRuntimeStatus::unverifiable, u"unverifiable"},
};

const Wire<QueueCommandKind> kindWire[] = {
    {QueueCommandKind::setQueue, u"set-queue"},
    {QueueCommandKind::loginAll, u"login-all"},
    {QueueCommandKind::logoutAll, u"logout-all"},
};

const QString basePath = QStringLiteral("/v1/mobile/queues");

// A missing key counts as an error here, just like a value of another type; an empty list is
// accepted. Each element goes through the given reader.
template <typename T> QList<T> requireList(const QJsonObject &json, const char *key, T (*read)(const QJsonObject &))
{
    if (!json.value(QLatin1String(key)).isArray())
        json::fail(key, "a list");
    return json::listOf<T>(json, key, read);
}

// The fallback covers only an absent value. A value of the wrong type, such as the text "true", is
// an error and does not turn into the fallback.
bool optionalBool(const QJsonObject &json, const char *key, bool fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (json::absent(value))
        return fallback;
    if (!value.isBool())
        json::fail(key, "a bool");
    return value.toBool();
}

PauseReason readReason(const QJsonObject &json)
{
    return PauseReason{json::requireText(json, "id"), json::requireText(json, "label"),
                       json::strictOptionalText(json, "description")};
}

// Copies the pairs one by one in list order, so the order chosen by the body builders carries over
// to the request.
OrderedJsonObject toOrderedJson(const OrderedBody &body)
{
    OrderedJsonObject out;
    for (const auto &[key, value] : body)
        out.insert(key, value);
    return out;
}

// Appends the versions last, after the command's own fields. They name the snapshot the agent was
// looking at, which lets the PBX refuse a command based on a stale one.
OrderedBody withVersions(OrderedBody body, const QueueWork &expected)
{
    body.append({QStringLiteral("expectedStateVersion"), expected.stateVersion});
    body.append({QStringLiteral("expectedConfigurationVersion"), expected.configurationVersion});
    return body;
}

} // namespace

QString queueCommandWire(QueueCommandKind kind) { return wireName(kindWire, kind); }

QueueEntry QueueEntry::fromJson(const QJsonObject &json)
{
    QueueEntry entry;
    entry.id = json::requireText(json, "id");
    entry.name = withoutBidiControls(json::requireText(json, "name"));
    entry.number = json::requireText(json, "number");
    // Compared without a type check: a missing mode or any other value simply means the queue is
    // not fixed.
    entry.fixed = json.value(QLatin1String("mode")) == QJsonValue(QStringLiteral("fixed"));
    entry.loggedIn = requireBool(json, "loggedIn");
    requireBool(json, "paused"); // checked, not kept
    entry.waiting = int(json::requireInt(json, "waiting"));
    entry.longestWaitingSince = json::optionalTime(json, "longestWaitingSince");
    return entry;
}

WaitingCaller WaitingCaller::fromJson(const QJsonObject &json)
{
    return WaitingCaller{json::requireText(json, "queueId"), json::strictOptionalText(json, "callerNumber"),
                         json::requireTime(json, "enteredAt"), int(json::requireInt(json, "position"))};
}

QueueWork QueueWork::fromJson(const QJsonValue &answer)
{
    const QJsonObject json = expectObject(answer);
    QueueWork work;
    work.stateVersion = json::requireInt(json, "stateVersion");
    work.configurationVersion = json::requireText(json, "configurationVersion");
    // The status falls back to unverifiable, so a word that is not in the table need not make the
    // whole snapshot unreadable.
    work.runtimeStatus =
        parseWire(statusWire, json.value(QLatin1String("runtimeStatus")), QueueRuntimeStatus::unverifiable);
    json::strictOptionalText(json, "runtimeErrorCode"); // checked, not kept
    work.queues = requireList<QueueEntry>(json, "queues", &QueueEntry::fromJson);
    work.waiting = requireList<WaitingCaller>(json, "waiting", &WaitingCaller::fromJson);
    // The presence of the object is what marks a break. Label and start may both be missing while
    // work.pause is still set, so test the optional itself and not its fields.
    if (const auto pause = optionalObject(json, "pause")) {
        json::strictOptionalText(*pause, "reasonId"); // checked, not kept
        work.pause = QueuePause{json::strictOptionalText(*pause, "reasonLabel"), json::optionalTime(*pause, "since")};
    }
    work.wrapUpUntil = json::optionalTime(json, "wrapUpUntil");
    work.pauseReasons = requireList<PauseReason>(json, "pauseReasons", &readReason);
    // An answer without this key counts as having waiting data; only an explicit false turns it
    // off.
    work.waitingAvailable = optionalBool(json, "waitingAvailable", true);
    work.observedAt = json::requireTime(json, "observedAt");
    return work;
}

int QueueWork::activeQueues() const
{
    // A fixed queue counts even when its loggedIn is false. One fixed, one logged-in and one
    // logged-out queue give 2.
    return int(
        std::count_if(queues.cbegin(), queues.cend(), [](const QueueEntry &q) { return q.fixed || q.loggedIn; }));
}

QueueToday QueueToday::fromJson(const QJsonValue &answer)
{
    const QJsonObject json = expectObject(answer);
    QueueToday today;
    today.answeredCalls = json::requireInt(json, "answeredCalls");
    today.missedCalls = json::requireInt(json, "missedCalls");
    today.totalTalkSeconds = json::requireInt(json, "totalTalkSeconds");
    today.averageTalkSeconds = json::requireInt(json, "averageTalkSeconds");
    today.averageWaitSeconds = json::requireInt(json, "averageWaitSeconds");
    today.pauseCount = json::requireInt(json, "pauseCount");
    today.pauseSeconds = json::requireInt(json, "pauseSeconds");
    today.sourceAvailable = optionalBool(json, "sourceAvailable", true);
    return today;
}

// Leaves out the fields that are not given instead of sending null. Logging in to all queues
// therefore sends just the kind and the two versions.
OrderedBody queueCommandBody(const QueueWork &expected, QueueCommandKind kind, std::optional<bool> loggedIn,
                             std::optional<QString> queueId)
{
    OrderedBody body{{QStringLiteral("kind"), queueCommandWire(kind)}};
    if (queueId)
        body.append({QStringLiteral("queueId"), *queueId});
    if (loggedIn)
        body.append({QStringLiteral("loggedIn"), *loggedIn});
    return withVersions(std::move(body), expected);
}

// The missing reasonId is itself the message that ends a break, so an empty optional and an empty
// text are not the same here.
OrderedBody queuePauseBody(const QueueWork &expected, std::optional<QString> reasonId)
{
    OrderedBody body;
    if (reasonId)
        body.append({QStringLiteral("reasonId"), *reasonId});
    return withVersions(std::move(body), expected);
}

Task<QueueWork> QueuesApi::state() const
{
    // The copy lives in the coroutine, so the rest of the request no longer touches this object,
    // which may be gone before the answer arrives. The other requests do the same.
    ApiClient client = m_client;
    co_return co_await client.get<QueueWork>(basePath, &QueueWork::fromJson);
}

Task<QueueWork> QueuesApi::command(QueueWork expected, QueueCommandKind kind, std::optional<bool> loggedIn,
                                   std::optional<QString> queueId) const
{
    // The snapshot and ids are taken by value for the same reason: a reference could dangle once
    // the coroutine has suspended.
    ApiClient client = m_client;
    OrderedJsonObject body = toOrderedJson(queueCommandBody(expected, kind, loggedIn, std::move(queueId)));
    co_return co_await client.post<QueueWork>(basePath + QStringLiteral("/commands"), &QueueWork::fromJson, body);
}

Task<QueueWork> QueuesApi::pause(QueueWork expected, std::optional<QString> reasonId) const
{
    ApiClient client = m_client;
    OrderedJsonObject body = toOrderedJson(queuePauseBody(expected, std::move(reasonId)));
    co_return co_await client.put<QueueWork>(basePath + QStringLiteral("/pause"), &QueueWork::fromJson, body);
}

Task<QueueToday> QueuesApi::today() const
{
    ApiClient client = m_client;
    co_return co_await client.get<QueueToday>(basePath + QStringLiteral("/statistics/today"), &QueueToday::fromJson);
}

} // namespace vq
