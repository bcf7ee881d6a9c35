#pragma once
// The rows of a message timeline, shared by the conversation and thread screens: the loaded messages
// and the pending outbox entries become bubbles (a pending message keeps its key when it is delivered,
// because the delivered message carries the entry's client message id), bubbles join into runs, and a
// day row opens each local calendar day.

#include "features/chat/calls/chat_calls.h"
#include "features/chat/data/outbox_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vq {

struct Bubble {
    QString key;
    bool mine = false;
    Timestamp time;
    // None for a pending message.
    std::optional<ActorRef> author;
    std::optional<QString> text;
    // Server messages only.
    QList<NodeRef> attachments;
    // Pending messages only.
    QList<OutboxAttachment> pendingAttachments;
    bool deleted = false;
    std::optional<qint64> seq;
    std::optional<Message> message;
    std::optional<OutboxEntry> outbox;
    QList<ActorRef> mentions;

    bool pending() const { return !message.has_value(); }
    bool failed() const { return outbox && outbox->failed; }
    friend bool operator==(const Bubble &, const Bubble &) = default;
};

struct TimelineRow {
    enum class Kind { day, call, bubble };
    Kind kind = Kind::bubble;
    QString key;
    // Day rows: the local date.
    QDate day;
    // Call rows: the calls of the row.
    std::optional<CallGroup> calls;
    // Bubble rows.
    Bubble bubble;
    bool startsRun = false;
    bool showsStatus = false;
    friend bool operator==(const TimelineRow &, const TimelineRow &) = default;
};

// The outbox entries shown in a conversation's timeline: of this conversation, and in no thread or also
// sent to the conversation.
QList<OutboxEntry> conversationOutbox(const QList<OutboxEntry> &outbox, const QString &conversationId);

// One bubble per loaded message (oldest first, as given), then one per outbox entry whose message is not
// loaded yet, in outbox order.
QList<Bubble> bubbles(const QList<Message> &messages, const QList<OutboxEntry> &outbox,
                      const std::optional<QString> &myActorId);

// Whether a bubble continues the run of the previous one: same side, same author (two pending bubbles
// count as the same), the previous one pending or without reactions and thread replies, and less than
// 300 s apart.
bool joins(const Bubble *previous, const Bubble &bubble);

// The timeline: the bubbles with the calls merged among them by time (mergeCallTimeline), a day row
// before the first row of each local calendar day ("day-" and the ISO text of local midnight; a call row
// counts by its first call's start), then the call and bubble rows; a bubble after a call row starts a
// run; the last own delivered bubble and every pending one show their delivery status.
QList<TimelineRow> rows(const QList<Bubble> &bubbles, const QList<HistoryCall> &calls = {},
                        const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace vq
