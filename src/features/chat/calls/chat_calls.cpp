#include "features/chat/calls/chat_calls.h"

#include <QSet>

#include <numeric>

namespace vq {

namespace {

constexpr qsizetype maxColleagueNumbers = 10;
constexpr std::chrono::seconds week{604800};

} // namespace

QString callDigits(const QString &number)
{
    QString digits;
    for (const QChar c : number) {
        if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#')
            digits.append(c);
    }
    return digits;
}

bool isCallWith(const HistoryCall &call, const QStringList &numbers)
{
    const QString digits = callDigits(call.counterparty);
    if (digits.isEmpty())
        return false;
    return std::any_of(numbers.cbegin(), numbers.cend(),
                       [&](const QString &number) { return callDigits(number) == digits; });
}

QStringList callCounterparts(const std::optional<Conversation> &conversation, const std::optional<ActorKind> &myKind)
{
    if (!conversation || conversation->kind != ConversationKind::direct || myKind != ActorKind::person
        || !conversation->peer)
        return {};
    const ActorRef &peer = *conversation->peer;
    if (peer.kind != ActorKind::person || peer.state == ActorState::departed || !peer.numberLabel)
        return {};
    const QString label = peer.numberLabel->trimmed();
    if (callDigits(label).isEmpty())
        return {};
    return {label};
}

QStringList colleagueNumbers(const QString &label, const QList<TeamMember> &colleagues)
{
    const QString digits = callDigits(label);
    QStringList out{label};
    QSet<QString> seen{digits};
    const auto match = std::find_if(colleagues.cbegin(), colleagues.cend(), [&](const TeamMember &m) {
        return !m.self && m.personId && callDigits(m.primaryNumber) == digits;
    });
    if (match == colleagues.cend())
        return out;
    for (const TeamMember &member : colleagues) {
        if (member.self || member.personId != match->personId)
            continue;
        QStringList numbers{member.primaryNumber};
        numbers += member.numbers;
        for (const QString &number : std::as_const(numbers)) {
            if (out.size() >= maxColleagueNumbers)
                return out;
            const QString d = callDigits(number);
            if (d.isEmpty() || seen.contains(d))
                continue;
            seen.insert(d);
            out << number;
        }
    }
    return out;
}

std::optional<HistoryCall> newerCallThanMessage(const std::optional<Conversation> &conversation,
                                                const std::optional<ActorKind> &myKind, const QList<HistoryCall> &calls,
                                                const std::optional<Timestamp> &notBefore,
                                                const QList<TeamMember> &colleagues)
{
    const QStringList counterparts = callCounterparts(conversation, myKind);
    if (counterparts.isEmpty())
        return std::nullopt;
    const QStringList numbers = colleagueNumbers(counterparts.constFirst(), colleagues);
    const HistoryCall *newest = nullptr;
    for (const HistoryCall &call : calls) {
        if (!isCallWith(call, numbers) || (notBefore && call.startedAt < *notBefore))
            continue;
        if (!newest || call.startedAt > newest->startedAt)
            newest = &call;
    }
    if (!newest)
        return std::nullopt;
    if (!conversation->lastMessage || newest->startedAt > conversation->lastMessage->createdAt)
        return *newest;
    return std::nullopt;
}

QList<HistoryCall> sortedCalls(const QList<HistoryCall> &calls,
                               const std::function<bool(const HistoryCall &, const HistoryCall &)> &before)
{
    QList<qsizetype> order(calls.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return before(calls[a], calls[b]); });
    QList<HistoryCall> out;
    out.reserve(calls.size());
    for (const qsizetype i : std::as_const(order))
        out << calls[i];
    return out;
}

QList<HistoryCall> detail::callsOldestFirst(QList<HistoryCall> calls)
{
    return sortedCalls(calls, [](const HistoryCall &a, const HistoryCall &b) {
        if (a.startedAt != b.startedAt)
            return a.startedAt < b.startedAt;
        return a.id < b.id;
    });
}

bool detail::foldsInto(const CallGroup &group, const HistoryCall &call, const QTimeZone &zone)
{
    return call.missed() && group.missed()
        && toDateTime(group.latest().startedAt).toTimeZone(zone).date()
        == toDateTime(call.startedAt).toTimeZone(zone).date();
}

Timestamp callWindowStart(const std::optional<Timestamp> &contentFrom, bool hasMore,
                          const std::optional<Timestamp> &oldestLoaded, Timestamp now, const QTimeZone &zone)
{
    Timestamp start;
    if (hasMore && oldestLoaded) {
        start = *oldestLoaded;
    } else {
        const QDate day = toDateTime(oldestLoaded.value_or(now)).toTimeZone(zone).date();
        const QDateTime midnight = day.startOfDay(zone);
        start = Timestamp(std::chrono::milliseconds(midnight.toMSecsSinceEpoch())) - week;
    }
    if (contentFrom && *contentFrom > start)
        return *contentFrom;
    return start;
}

int unreadMissedCallCount(const std::optional<Timestamp> &contentFrom, const QStringList &numbers, Timestamp now,
                          const std::optional<Timestamp> &readPoint, const QList<HistoryCall> &calls,
                          const std::optional<Timestamp> &readMoment)
{
    if (numbers.isEmpty())
        return 0;
    Timestamp threshold = readPoint.value_or(now - week);
    threshold = std::max({threshold, readMoment.value_or(threshold), contentFrom.value_or(threshold)});
    return int(std::count_if(calls.cbegin(), calls.cend(), [&](const HistoryCall &call) {
        return call.missed() && call.startedAt > threshold && isCallWith(call, numbers);
    }));
}

} // namespace vq
