/*
 * Converts call records between JSON and HistoryCall, requests pages of them and names the other
 * side of a call. An answer goes through HistoryPage::fromJson, which hands each item to
 * HistoryCall::fromJson; toJson writes the resolved values back in a shape that fromJson accepts
 * again. The direction is settled first, because it decides which fields supply the number and
 * whether a name is read. Required keys are strict, while an unknown direction or disposition
 * falls back to a default.
 */
#include "features/history/history_records.h"

#include "core/api_client.h"
#include "core/bidi_text.h"
#include "core/json_fields.h"
#include "features/chat/data/record_json.h"
#include "features/contacts/directory_records.h"

#include <QUrlQuery>

namespace vq {

namespace {

// Used both ways: fromJson searches it by name, toJson by value, so a new outcome needs a row
// here.
const Wire<CallOutcome> outcomeWire[] = {
    {CallOutcome::answered, u"answered"},
    {CallOutcome::noAnswer, u"no_answer"},
    {CallOutcome::busy, u"busy"},
    // Not read back as anything but failed: it is none of the three above.
    {CallOutcome::failed, u"failed"},
};

CallFlow flowOf(const QString &raw)
{
    if (raw == QLatin1String("inbound"))
        return CallFlow::incoming;
    if (raw == QLatin1String("outbound"))
        return CallFlow::outgoing;
    // Any other word counts as internal, so an unknown direction does not reject the record.
    return CallFlow::internal;
}

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Only ASCII digits pass; QChar::isDigit would also accept those of other scripts. "+49
        // (30) 12" becomes "493012".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

} // namespace

HistoryCall HistoryCall::fromJson(const QJsonObject &json)
{
    HistoryCall call;
    call.id = json::requireText(json, "id");
    call.direction = json::requireText(json, "direction");
    call.personDirection = json::strictOptionalText(json, "personDirection");
    // The employee's own view wins over the general direction: "internal" with a personDirection
    // of "inbound" is an incoming call.
    call.flow = flowOf(call.personDirection.value_or(call.direction));
    // Only the three known words; the last row of the table (failed) is for writing.
    call.outcome = CallOutcome::failed;
    // A missing, non-text or unknown disposition leaves the outcome at failed and does not throw.
    // The raw word is not kept, so toJson then writes "failed".
    const QJsonValue disposition = json.value(QLatin1String("disposition"));
    for (const auto &wire : outcomeWire) {
        if (wire.value != CallOutcome::failed && disposition.isString()
            && disposition.toString() == QStringView(wire.name))
            call.outcome = wire.value;
    }
    call.answered = call.outcome == CallOutcome::answered;
    // Without a "counterparty" the other side is the caller of an incoming call and the dialled
    // number of any other. toJson writes the resolved number under "counterparty" and leaves out
    // "source" and "destination", so a stored record does not depend on this fallback.
    if (auto counterparty = json::strictOptionalText(json, "counterparty"))
        call.counterparty = *counterparty;
    else
        call.counterparty = json::strictOptionalText(json, call.flow == CallFlow::incoming ? "source" : "destination")
                                .value_or(QString());
    if (call.flow != CallFlow::incoming) {
        call.destinationName = json::strictOptionalText(json, "destinationName");
        // Direction control characters in a name could reorder the text shown around it.
        if (call.destinationName)
            call.destinationName = withoutBidiControls(*call.destinationName);
    }
    call.startedAt = json::requireTime(json, "startedAt");
    call.billableSeconds = json::requireInt(json, "billableSeconds");
    return call;
}

QJsonObject HistoryCall::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("direction"), direction);
    if (personDirection)
        json.insert(QStringLiteral("personDirection"), *personDirection);
    json.insert(QStringLiteral("disposition"), wireName(outcomeWire, outcome));
    json.insert(QStringLiteral("counterparty"), counterparty);
    if (destinationName)
        json.insert(QStringLiteral("destinationName"), *destinationName);
    json.insert(QStringLiteral("startedAt"), formatTimestamp(startedAt));
    json.insert(QStringLiteral("billableSeconds"), billableSeconds);
    return json;
}

HistoryCall HistoryCall::withName(const QString &name) const
{
    HistoryCall copy = *this;
    copy.destinationName = name;
    return copy;
}

HistoryPage HistoryPage::fromJson(const QJsonValue &answer)
{
    const QJsonObject json = expectObject(answer);
    HistoryPage page;
    page.items = json::requireItems<HistoryCall>(json, &HistoryCall::fromJson);
    // Without a total the page reports 0, and CallHistoryState::hasMore then offers no further
    // page.
    page.total = json::strictOptionalInt(json, "total").value_or(0);
    const QJsonValue available = json.value(QLatin1String("sourceAvailable"));
    // An absent flag means available; a present one of another type is an error, not a default.
    if (!json::absent(available) && !available.isBool())
        json::fail("sourceAvailable", "a bool");
    page.sourceAvailable = available.isBool() ? available.toBool() : true;
    return page;
}

Task<HistoryPage> HistoryApi::page(int page) const { return withCounterparts({}, std::nullopt, page); }

Task<HistoryPage> HistoryApi::withCounterparts(QStringList counterparts, std::optional<Timestamp> from, int page) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(pageSize));
    // Repeats the key once per number. QUrlQuery does not encode a plus sign by itself, so values
    // that can hold one go through pathSegment first.
    for (const QString &number : counterparts)
        query.addQueryItem(QStringLiteral("counterpart"), pathSegment(number));
    if (from)
        query.addQueryItem(QStringLiteral("from"), pathSegment(formatTimestamp(*from)));
    // The copy lives in the coroutine's frame, so the waiting request does not need this
    // HistoryApi any more.
    ApiClient client = m_client;
    co_return co_await client.get<HistoryPage>(QStringLiteral("/v1/mobile/calls"), &HistoryPage::fromJson, query);
}

std::optional<CallParty> resolveCallParty(const HistoryCall &call, const QList<ClientContact> &clients,
                                          const QList<TeamMember> &team)
{
    const QString digits = digitsOf(call.counterparty);
    // A hidden number has no digits and would otherwise match the first entry whose own number has
    // none.
    if (!digits.isEmpty()) {
        for (const TeamMember &member : team) {
            // The whole digit strings must be equal: "+49 30 12" matches "493012", but the
            // national form "030 12" does not.
            if (digitsOf(member.primaryNumber) == digits)
                return CallParty{member.displayName, false};
        }
        for (const ClientContact &client : clients) {
            if (digitsOf(client.phoneNumber) == digits)
                return CallParty{client.displayName, true};
        }
    }
    if (call.destinationName)
        return CallParty{*call.destinationName, false};
    return std::nullopt;
}

} // namespace vq
