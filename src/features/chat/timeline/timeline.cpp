/*
 * Builds the timeline in three steps: conversationOutbox picks the unsent entries that belong in
 * the conversation, bubbles joins them with the delivered messages, and rows merges in the calls,
 * adds day separators and marks runs and status. Each step works on its arguments alone and
 * returns a new list. Bubble order matters throughout, because rows finds the last own delivered
 * message by its position in the list.
 */
#include "features/chat/timeline/timeline.h"

#include <QSet>

#include <cstdlib>

namespace vq {

// A thread reply is left out unless it was also meant for the conversation; the outbox order is
// kept.
QList<OutboxEntry> conversationOutbox(const QList<OutboxEntry> &outbox, const QString &conversationId)
{
    QList<OutboxEntry> out;
    for (const OutboxEntry &entry : outbox) {
        if (entry.conversationId == conversationId && (!entry.threadRootId || entry.alsoInConversation))
            out.append(entry);
    }
    return out;
}

QList<Bubble> bubbles(const QList<Message> &messages, const QList<OutboxEntry> &outbox,
                      const std::optional<QString> &myActorId)
{
    // A message can arrive while its outbox entry still exists. Entries whose client id is in this
    // set are skipped below, so it doesn't appear twice.
    QSet<QString> delivered;
    for (const Message &message : messages) {
        if (message.clientMessageId)
            delivered.insert(*message.clientMessageId);
    }
    QList<Bubble> out;
    out.reserve(messages.size() + outbox.size());
    for (const Message &message : messages) {
        Bubble b;
        // The same key as the pending bubble had, so the row keeps its identity when the message
        // is delivered.
        b.key = message.clientMessageId.value_or(message.id);
        b.mine = myActorId && message.author.id == *myActorId;
        b.time = message.createdAt;
        b.author = message.author;
        b.text = message.text;
        b.attachments = message.attachments;
        b.mentions = message.mentions;
        b.deleted = message.deletedAt.has_value();
        b.seq = message.seq;
        b.message = message;
        out.append(std::move(b));
    }
    // Pending bubbles follow all delivered ones, whatever their times.
    for (const OutboxEntry &entry : outbox) {
        if (delivered.contains(entry.clientMessageId))
            continue;
        Bubble b;
        b.key = entry.clientMessageId;
        b.mine = true;
        b.time = entry.createdAt;
        b.text = entry.text;
        b.pendingAttachments = entry.attachments;
        b.mentions = entry.mentions;
        b.outbox = entry;
        out.append(std::move(b));
    }
    return out;
}

bool joins(const Bubble *previous, const Bubble &bubble)
{
    if (!previous || previous->mine != bubble.mine)
        return false;
    // Pending bubbles have no author: two of them count as the same one.
    if (previous->author.has_value() != bubble.author.has_value())
        return false;
    // Both have an author or neither has, after the check above, so the second dereference holds.
    if (previous->author && previous->author->id != bubble.author->id)
        return false;
    // Reactions or a thread on the previous bubble end its run.
    if (!previous->pending() && (!previous->message->reactions.isEmpty() || previous->message->thread))
        return false;
    // The limit is exclusive: 299 seconds apart joins, 300 starts a new run. The difference is
    // absolute because a pending bubble's time can lie before the previous one's. Comparing raw
    // counts requires Timestamp to tick in microseconds.
    return std::abs((bubble.time - previous->time).count())
        < std::chrono::microseconds(std::chrono::seconds(300)).count();
}

QList<TimelineRow> rows(const QList<Bubble> &bubbles, const QList<HistoryCall> &calls, const QTimeZone &zone)
{
    // Among own, Anna's, own and own pending, this is 2: the bubbles at 2 and 3 show their status,
    // the one at 0 doesn't.
    qsizetype lastOwnDelivered = -1;
    for (qsizetype i = 0; i < bubbles.size(); ++i) {
        if (bubbles[i].mine && !bubbles[i].pending())
            lastOwnDelivered = i;
    }
    QList<TimelineRow> out;
    std::optional<QDate> lastDay;
    const Bubble *previous = nullptr;
    qsizetype index = 0;
    // Adds a separator when the day changes in the given zone and tells whether it did: 23:30 UTC
    // already belongs to the next day at UTC+2.
    const auto addDay = [&](Timestamp moment) {
        const QDate day = toDateTime(moment).toTimeZone(zone).date();
        if (day == lastDay)
            return false;
        TimelineRow row;
        row.kind = TimelineRow::Kind::day;
        row.day = day;
        row.key = QStringLiteral("day-")
            + QDateTime(day, QTime(0, 0), zone).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        out.append(std::move(row));
        lastDay = day;
        return true;
    };
    const auto entries = mergeCallTimeline(
        bubbles, [](const Bubble &b) { return b.time; }, calls, zone);
    for (const TimelineEntry<Bubble> &entry : entries) {
        if (const auto *group = std::get_if<TimelineCalls>(&entry)) {
            // A group is dated by its first call, so it must hold at least one.
            addDay(group->group.calls.constFirst().startedAt);
            TimelineRow row;
            row.kind = TimelineRow::Kind::call;
            row.key = group->group.key();
            row.calls = group->group;
            out.append(std::move(row));
            // A call breaks the run: the next bubble starts a new one.
            previous = nullptr;
            continue;
        }
        const Bubble &bubble = std::get<TimelineItem<Bubble>>(entry).item;
        // Runs before the bubble's row is appended, so the separator lands above it.
        const bool dayAdded = addDay(bubble.time);
        TimelineRow row;
        row.kind = TimelineRow::Kind::bubble;
        row.key = bubble.key;
        row.bubble = bubble;
        row.startsRun = dayAdded || !joins(previous, bubble);
        row.showsStatus = index == lastOwnDelivered || bubble.pending();
        out.append(std::move(row));
        // Points into the argument, which doesn't change; a pointer into out could dangle once
        // that list grows.
        previous = &bubbles[index];
        // Counts bubbles only, as calls continue above. This matches lastOwnDelivered as long as
        // the merge keeps the bubbles in their order.
        ++index;
    }
    return out;
}

} // namespace vq
