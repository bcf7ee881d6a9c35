#pragma once
// The call history as the PBX keeps it: one record per call of the employee's number, read page by
// page from GET "/v1/mobile/calls". The client keeps no history of its own. HistoryCall's JSON is also
// a stored format (the chat's call timelines cache the records they received), so toJson and fromJson
// round-trip, microseconds included. resolveCallParty names the other side of a call from the team
// list and the client book.

#include "core/api_client.h"
#include "features/chat/data/chat_time.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/task.h"

namespace vq {

struct ClientContact;
struct TeamMember;

enum class CallFlow { incoming, outgoing, internal };
enum class CallOutcome { answered, noAnswer, busy, failed };

struct HistoryCall {
    QString id;
    // As this employee sees it.
    CallFlow flow = CallFlow::internal;
    // Exactly when outcome is answered.
    bool answered = false;
    // The other side's number as the PBX gives it; empty for a hidden number.
    QString counterparty;
    // The dialled destination's name; never read for incoming calls.
    std::optional<QString> destinationName;
    Timestamp startedAt{};
    // Talk time.
    qint64 billableSeconds = 0;
    // The raw "direction" and "personDirection", kept for writing back.
    QString direction;
    std::optional<QString> personDirection;
    CallOutcome outcome = CallOutcome::failed;

    // Throws JsonFormatError when a required key is missing or of the wrong type.
    static HistoryCall fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The same call under another destination name.
    HistoryCall withName(const QString &name) const;
    // An incoming call nobody answered.
    bool missed() const { return flow == CallFlow::incoming && !answered; }

    bool operator==(const HistoryCall &) const = default;
};

// One answer of the call list.
struct HistoryPage {
    QList<HistoryCall> items;
    // Calls the PBX holds for the query, over all pages.
    qint64 total = 0;
    // False while the PBX's call records are unavailable.
    bool sourceAvailable = true;

    static HistoryPage fromJson(const QJsonValue &answer);
};

// The other side of a call, named.
struct CallParty {
    QString name;
    // The name came from the client book.
    bool isClient = false;

    bool operator==(const CallParty &) const = default;
};

// The REST calls of the history, over the session's client; no state of its own.
class HistoryApi {
public:
    static constexpr int pageSize = 25;
    explicit HistoryApi(ApiClient client)
        : m_client(std::move(client))
    {
    }

    // One page (1-based) of the employee's calls, newest first.
    Task<HistoryPage> page(int page) const;
    // The calls with any of the numbers, from the given instant on.
    Task<HistoryPage> withCounterparts(QStringList counterparts, std::optional<Timestamp> from, int page) const;

private:
    ApiClient m_client;
};

// The colleague whose primary number has the counterparty's digits, else the client whose number has
// them, else the call's destination name; none when nothing names it. Only digits are compared.
std::optional<CallParty> resolveCallParty(const HistoryCall &call, const QList<ClientContact> &clients,
                                          const QList<TeamMember> &team);

} // namespace vq
