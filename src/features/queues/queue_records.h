#pragma once
// The agent's call queues as the PBX keeps them: one snapshot (QueueWork) of the queues the agent is
// in, breaks, after-call time and waiting callers, read from GET "/v1/mobile/queues", and today's
// figures. Changes go only through commands that carry the versions of the snapshot they were based
// on; the PBX answers each with a fresh snapshot, or 409 when the versions are stale.

#include "core/api_client.h"
#include "features/chat/data/chat_time.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "core/task.h"

namespace vq {

enum class QueueRuntimeStatus {
    notProjected,
    pending,
    waitingForActivation,
    confirmed,
    unavailable,
    failed,
    unverifiable
};
enum class QueueCommandKind { setQueue, loginAll, logoutAll };

QString queueCommandWire(QueueCommandKind kind);

struct QueueEntry {
    QString id;
    QString name;
    QString number;
    // A permanent member, set by the administrator: no logging in or out.
    bool fixed = false;
    bool loggedIn = false;
    int waiting = 0;
    std::optional<Timestamp> longestWaitingSince;

    static QueueEntry fromJson(const QJsonObject &json);
    bool operator==(const QueueEntry &) const = default;
};

struct WaitingCaller {
    QString queueId;
    // None for a hidden number.
    std::optional<QString> callerNumber;
    Timestamp enteredAt{};
    int position = 0;

    static WaitingCaller fromJson(const QJsonObject &json);
    bool operator==(const WaitingCaller &) const = default;
};

struct QueuePause {
    std::optional<QString> reasonLabel;
    std::optional<Timestamp> since;
    bool operator==(const QueuePause &) const = default;
};

struct PauseReason {
    QString id;
    QString label;
    std::optional<QString> description;
    bool operator==(const PauseReason &) const = default;
};

struct QueueWork {
    qint64 stateVersion = 0;
    QString configurationVersion;
    QueueRuntimeStatus runtimeStatus = QueueRuntimeStatus::unverifiable;
    QList<QueueEntry> queues;
    QList<WaitingCaller> waiting;
    std::optional<QueuePause> pause;
    std::optional<Timestamp> wrapUpUntil;
    QList<PauseReason> pauseReasons;
    bool waitingAvailable = true;
    // The PBX's clock when the snapshot was taken.
    Timestamp observedAt{};

    static QueueWork fromJson(const QJsonValue &answer);
    // Queues that can ring the agent: fixed or logged in.
    int activeQueues() const;
    bool operator==(const QueueWork &) const = default;
};

struct QueueToday {
    qint64 answeredCalls = 0;
    qint64 missedCalls = 0;
    qint64 totalTalkSeconds = 0;
    qint64 averageTalkSeconds = 0;
    qint64 averageWaitSeconds = 0;
    qint64 pauseCount = 0;
    qint64 pauseSeconds = 0;
    bool sourceAvailable = true;

    static QueueToday fromJson(const QJsonValue &answer);
    bool operator==(const QueueToday &) const = default;
};

// A request body's keys in the order they are sent.
using OrderedBody = QList<std::pair<QString, QJsonValue>>;
// "kind", "queueId" (when given), "loggedIn" (when given), "expectedStateVersion",
// "expectedConfigurationVersion".
OrderedBody queueCommandBody(const QueueWork &expected, QueueCommandKind kind, std::optional<bool> loggedIn,
                             std::optional<QString> queueId);
// "reasonId" (when given: a break starts; without: it ends), then the two versions.
OrderedBody queuePauseBody(const QueueWork &expected, std::optional<QString> reasonId);

class QueuesApi {
public:
    explicit QueuesApi(ApiClient client)
        : m_client(std::move(client))
    {
    }

    Task<QueueWork> state() const;
    Task<QueueWork> command(QueueWork expected, QueueCommandKind kind, std::optional<bool> loggedIn,
                            std::optional<QString> queueId) const;
    Task<QueueWork> pause(QueueWork expected, std::optional<QString> reasonId) const;
    Task<QueueToday> today() const;

private:
    ApiClient m_client;
};

} // namespace vq
