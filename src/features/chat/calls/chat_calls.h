#pragma once
// The calls of a direct conversation, as plain functions: which numbers a conversation's peer has,
// whether a call was with them, the newest call that is newer than a conversation's last message (the
// list orders and previews by it), how the calls and the messages of a view merge into one timeline
// (runs of missed calls of one day fold into one row), where the window of calls a view shows starts,
// and how many missed calls of a conversation count as unread. The PBX keeps the call history; these
// only read it.

#include "features/chat/data/chat_records.h"
#include "features/contacts/directory_records.h"
#include "features/history/history_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

namespace vq {

// The number's characters "0" to "9", "*" and "#"; a plus, blanks, parentheses and hyphens go.
QString callDigits(const QString &number);

// The call's counterparty has digits and they equal those of one of the numbers.
bool isCallWith(const HistoryCall &call, const QStringList &numbers);

// The peer's trimmed number label, when the conversation is a direct one with an active person who has
// a number and the signed-in actor is a person; otherwise empty (such a conversation has no calls).
QStringList callCounterparts(const std::optional<Conversation> &conversation, const std::optional<ActorKind> &myKind);

// The label first, then every number of the colleague whose primary number has the label's digits
// (and of the other entries of the same person), each distinct by digits, the user's own entries
// skipped; at most 10.
QStringList colleagueNumbers(const QString &label, const QList<TeamMember> &colleagues);

// The newest call with the conversation's peer (at or after notBefore when given) when it started after
// the conversation's last message, or when there is no last message; otherwise none.
std::optional<HistoryCall> newerCallThanMessage(const std::optional<Conversation> &conversation,
                                                const std::optional<ActorKind> &myKind, const QList<HistoryCall> &calls,
                                                const std::optional<Timestamp> &notBefore,
                                                const QList<TeamMember> &colleagues);

// Calls in a row of the timeline, oldest first; never empty.
struct CallGroup {
    QList<HistoryCall> calls;

    // Every call of the group is missed.
    bool missed() const
    {
        return std::all_of(calls.cbegin(), calls.cend(), [](const HistoryCall &c) { return c.missed(); });
    }
    const HistoryCall &latest() const { return calls.constLast(); }
    // "call-" and the id of the first call: the row's key.
    QString key() const { return QStringLiteral("call-") + calls.constFirst().id; }
    bool operator==(const CallGroup &) const = default;
};

// One item of the view, or one row of calls.
template <typename Item> struct TimelineItem {
    Item item;
    bool operator==(const TimelineItem &) const = default;
};
struct TimelineCalls {
    CallGroup group;
    bool operator==(const TimelineCalls &) const = default;
};
template <typename Item> using TimelineEntry = std::variant<TimelineItem<Item>, TimelineCalls>;

// The calls in the order of before (stable), sorted through their indices.
QList<HistoryCall> sortedCalls(const QList<HistoryCall> &calls,
                               const std::function<bool(const HistoryCall &, const HistoryCall &)> &before);

namespace detail {
// The calls oldest first (equal starts by id).
QList<HistoryCall> callsOldestFirst(QList<HistoryCall> calls);
// Adds a call to the entries' last row of calls, or as a row of its own.
template <typename Item>
void addCall(QList<TimelineEntry<Item>> &entries, const HistoryCall &call, const QTimeZone &zone);
bool foldsInto(const CallGroup &group, const HistoryCall &call, const QTimeZone &zone);
} // namespace detail

// The items (oldest first) with the calls placed among them by time: a call at an item's exact moment
// comes before it; a missed call joins the row before it when that row is all missed calls whose latest
// is of the same local day.
template <typename Item, typename TimeOf>
QList<TimelineEntry<Item>> mergeCallTimeline(const QList<Item> &items, TimeOf timeOf, const QList<HistoryCall> &calls,
                                             const QTimeZone &zone = QTimeZone::systemTimeZone())
{
    const QList<HistoryCall> sorted = detail::callsOldestFirst(calls);
    QList<TimelineEntry<Item>> entries;
    qsizetype next = 0;
    for (const Item &item : items) {
        const Timestamp moment = timeOf(item);
        while (next < sorted.size() && sorted[next].startedAt <= moment)
            detail::addCall<Item>(entries, sorted[next++], zone);
        entries.append(TimelineItem<Item>{item});
    }
    while (next < sorted.size())
        detail::addCall<Item>(entries, sorted[next++], zone);
    return entries;
}

template <typename Item>
void detail::addCall(QList<TimelineEntry<Item>> &entries, const HistoryCall &call, const QTimeZone &zone)
{
    if (!entries.isEmpty()) {
        if (auto *last = std::get_if<TimelineCalls>(&entries.last()); last && foldsInto(last->group, call, zone)) {
            last->group.calls.append(call);
            return;
        }
    }
    entries.append(TimelineCalls{CallGroup{{call}}});
}

// The first moment of the calls a conversation view shows: the oldest loaded message while older ones
// remain on the server; otherwise local midnight of the oldest loaded message's day (today's when none
// is loaded) minus 604800 s as a fixed span (so across a daylight-saving change it lies an hour off
// midnight); never before contentFrom.
Timestamp callWindowStart(const std::optional<Timestamp> &contentFrom, bool hasMore,
                          const std::optional<Timestamp> &oldestLoaded, Timestamp now,
                          const QTimeZone &zone = QTimeZone::systemTimeZone());

// The missed calls with the numbers that started after the read point (7 days back without one), the
// read moment and contentFrom.
int unreadMissedCallCount(const std::optional<Timestamp> &contentFrom, const QStringList &numbers, Timestamp now,
                          const std::optional<Timestamp> &readPoint, const QList<HistoryCall> &calls,
                          const std::optional<Timestamp> &readMoment);

} // namespace vq
