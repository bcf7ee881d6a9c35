// The rows of a message timeline as the views draw them: the list model applying a new list as
// removals, insertions and changes, and the maps of bubble and call rows.

#include "features/chat/conversation/timeline_rows.h"

#include "app/text/text_formats.h"
#include "features/chat/calls/chat_call_texts.h"
#include "features/chat/find/mentions.h"
#include "features/chat/timeline/chat_formats.h"
#include "l10n/app_localizations.h"

#include <QSet>

namespace vq {

namespace {

// Both row map builders store a row's key under this name and TimelineModel reads it back, so the
// two sides have to share it.
const QString keyName = QStringLiteral("key");

// A moment as the edit explanation gives it: the abbreviated month and day, then the 24-hour time.
QString dayAndTime(const AppLocalizations &l10n, Timestamp moment)
{
    return timelineLocalTime(l10n, moment, u"MMMd") + QLatin1Char(' ') + timelineLocalTime(l10n, moment, u"Hm");
}

} // namespace

// The moment is converted to the device's local time before it is formatted, so the zone comes
// from the device while the language comes from l10n.
QString timelineLocalTime(const AppLocalizations &l10n, Timestamp moment, QStringView skeleton)
{
    return formatSkeleton(l10n.localeName(), skeleton, toDateTime(moment).toLocalTime());
}

QVariantMap callRowMap(const AppLocalizations &l10n, const CallGroup &group, const QString &peerName)
{
    // Direction and the offered action follow this one call, while "missed" is asked of the whole
    // group.
    const HistoryCall &latest = group.latest();
    const QString title = chatCallTitle(l10n, group);
    const QString time = chatCallTime(l10n, group);
    const bool incoming = latest.flow == CallFlow::incoming;
    QString action;
    // Without an unanswered call and a counterparty to ring, action stays empty. An unanswered
    // incoming call gives chatCallBack, an outgoing one chatCallAgain.
    if (!latest.answered && !latest.counterparty.isEmpty())
        action = l10n.text(incoming ? u"chatCallBack" : u"chatCallAgain");
    const QString party = l10n.text(incoming ? u"chatCallFrom" : u"chatCallTo", {{QStringLiteral("name"), peerName}});
    QString glyph = QStringLiteral("outgoing");
    // Missed is tested before direction, so a missed incoming group gets the "missed" glyph and
    // not "incoming".
    if (group.missed())
        glyph = QStringLiteral("missed");
    else if (incoming)
        glyph = QStringLiteral("incoming");
    return QVariantMap{{keyName, group.key()},
                       {QStringLiteral("kind"), QStringLiteral("call")},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("missed"), group.missed()},
                       {QStringLiteral("glyph"), glyph},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("accessibleName"), QStringList{title, time, party}.join(QStringLiteral(", "))},
                       {QStringLiteral("hint"), l10n.text(u"chatCallDetailsHint")}};
}

// -- the timeline model -------------------------------------------------------------------------------

int TimelineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TimelineModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so only the upper bound is left to check.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == KeyRole)
        return m_rows[index.row()].value(keyName);
    if (role == RowRole)
        return m_rows[index.row()];
    return {};
}

QHash<int, QByteArray> TimelineModel::roleNames() const { return {{KeyRole, "key"}, {RowRole, "row"}}; }

// A linear search that gives -1 for an unknown key. The result is also an index into m_rows,
// because setRows() changes both lists together.
int TimelineModel::indexOfKey(const QString &key) const { return int(m_keys.indexOf(key)); }

// Accepts an index outside the list, including the -1 of indexOfKey(), and answers it with a null
// string.
QString TimelineModel::keyAt(int index) const
{
    return index >= 0 && index < m_keys.size() ? m_keys[index] : QString();
}

// Works in steps: compare the keys, remove what went, check the order of what stays, then insert
// what came. With c, b, a held and b, c, d passed in, the reversed list is d, c, b: a is removed
// at 2, c and b pass the order check, and d is inserted at 0. Both lists change between the same
// begin and end calls, so they match whenever a view reads them.
void TimelineModel::setRows(const QList<QVariantMap> &oldestFirst)
{
    QList<QVariantMap> rows(oldestFirst.crbegin(), oldestFirst.crend());
    QList<QString> keys;
    keys.reserve(rows.size());
    for (const QVariantMap &row : std::as_const(rows))
        keys.append(row.value(keyName).toString());
    // The same rows (an edit, a reaction, a receipt): only the changed ones are announced.
    if (keys == m_keys) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Equal key lists have equal sizes, so one index serves both. KeyRole is left out of
            // the signal because no key changed.
            if (m_rows[i] != rows[i]) {
                m_rows[i] = rows[i];
                Q_EMIT dataChanged(index(int(i)), index(int(i)), {RowRole});
            }
        }
        return;
    }
    // A set, so that each membership test in the removal pass avoids a search through the whole
    // new list.
    const QSet<QString> incoming(keys.cbegin(), keys.cend());
    // Rows that went, from the end so that the indexes ahead stay valid; each run of them as one removal
    // (the oldest rows let go at the top of the list, say).
    for (qsizetype last = m_keys.size() - 1; last >= 0; --last) {
        if (incoming.contains(m_keys[last]))
            continue;
        // Widens the run towards the front. With e, d, c, b, a held and only e and b staying, the
        // pass removes 4 to 4 first and then 1 to 2.
        qsizetype first = last;
        while (first > 0 && !incoming.contains(m_keys[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        // The row before the run either stays or does not exist, so the loop can go on just ahead
        // of it.
        last = first;
    }
    // What stays must keep its order; otherwise the list starts over.
    const QSet<QString> kept(m_keys.cbegin(), m_keys.cend());
    // Every key still held is in the new list by now, so next only has to walk m_keys in step with
    // the kept keys. Held c, b against a new b, c fails at once, since m_keys[0] is c.
    qsizetype next = 0;
    for (const QString &key : std::as_const(keys)) {
        if (!kept.contains(key))
            continue;
        // The bounds test comes first because a kept key that is repeated in the new list can
        // carry next past the end.
        if (next >= m_keys.size() || m_keys[next] != key) {
            beginResetModel();
            m_rows = rows;
            m_keys = keys;
            endResetModel();
            return;
        }
        ++next;
    }
    // Rows that came, each run as one insertion; rows that stay are announced when their maps differ.
    for (qsizetype i = 0; i < rows.size();) {
        // Everything before i already equals the new list. Since the held keys appear in the new
        // list in the same order, a mismatch here means that keys[i] is a new row.
        if (i < m_keys.size() && m_keys[i] == keys[i]) {
            // Collects neighbouring rows whose maps differ into one signal. If the row at i did
            // not change, the inner loop does not move and i is advanced below; otherwise the
            // outer loop goes round again from the first row not taken.
            qsizetype first = i;
            while (i < rows.size() && i < m_keys.size() && m_keys[i] == keys[i] && m_rows[i] != rows[i]) {
                m_rows[i] = rows[i];
                ++i;
            }
            if (i > first)
                Q_EMIT dataChanged(index(int(first)), index(int(i - 1)), {RowRole});
            else
                ++i;
            continue;
        }
        // The run ends at the next kept key. keys[i] itself is not kept, so the run holds at least
        // one row and the outer loop moves on.
        qsizetype end = i;
        while (end < rows.size() && !kept.contains(keys[end]))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        // Opens the whole gap with empty entries and then fills it, so the rows behind shift once
        // per run and not once per row. The filling has to finish before endInsertRows(), when
        // views start to read the new rows.
        m_rows.insert(i, end - i, QVariantMap());
        m_keys.insert(i, end - i, QString());
        for (qsizetype k = i; k < end; ++k) {
            m_rows[k] = rows[k];
            m_keys[k] = keys[k];
        }
        endInsertRows();
        i = end;
    }
}

// -- the maps kept between builds ---------------------------------------------------------------------

void TimelineMaps::begin(const QVariantList &context)
{
    // Dropping the entries makes every map() call of this build make its map anew. This has to
    // come before those calls, or maps just made for the build would be lost.
    if (context != m_context) {
        m_entries.clear();
        m_context = context;
    }
}

// Removes the entries that map() did not touch since the last sweep and clears the mark on the
// rest. Without that clearing, a row that later disappears would still look used and its map would
// stay.
void TimelineMaps::end()
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (!entry->used) {
            // erase() returns the entry after the removed one, so the loop must not step forward
            // again.
            entry = m_entries.erase(entry);
            continue;
        }
        entry->used = false;
        ++entry;
    }
}

// -- one bubble -----------------------------------------------------------------------------------

QVariantMap bubbleRowMap(const AppLocalizations &l10n, const TimelineRow &row,
                         const std::optional<Conversation> &conversation, const std::optional<QString> &myActorId,
                         bool desktop, bool highlighted, bool canReact, const QString &visibleLocation,
                         const QString &timeText)
{
    const Bubble &b = row.bubble;
    const bool group = conversation && conversation->kind == ConversationKind::group;
    const bool failed = b.failed();
    // Decides both fill and border: a failed message of one's own gets the neutral fill and the
    // danger border.
    const bool ownAccent = b.mine && !b.deleted && !failed;
    // Null when the bubble carries no message, so each read through m below depends on a test of
    // it. It points into row and is good only during this call.
    const Message *m = b.message ? &*b.message : nullptr;
    const bool voice = !b.deleted && m && m->isVoice();
    const bool edited = !b.deleted && m && m->editedAt;
    const bool forwarded = !b.deleted && m && m->forwardedFrom;
    const QString everyone = l10n.text(u"chatEveryone");
    // The deletion notice replaces the text here once, so the drawn pieces and the spoken label
    // agree.
    const QString shownText = b.deleted ? l10n.text(u"chatMessageDeleted") : b.text.value_or(QString());
    // Holds off the desktop for a single delivered file with no text and nothing pending. A lone
    // PDF qualifies, and so does an image without a thumbnail; an image with one, or a file with a
    // caption, does not.
    const bool fileCard = !desktop && !voice && !b.deleted && shownText.isEmpty() && b.pendingAttachments.isEmpty()
        && b.attachments.size() == 1 && (!b.attachments[0].isImage() || !b.attachments[0].hasThumbnail);

    QString footer = QStringLiteral("time");
    QString footerText = timeText;
    // Tested before the status, so a file card inside a run has no footer even when the row shows
    // its status; one that starts a run keeps it. A failed bubble gives its text through
    // failureText instead.
    if (failed || (fileCard && !row.startsRun)) {
        footer = QStringLiteral("none");
        footerText.clear();
    } else if (b.mine && row.showsStatus) {
        footer = QStringLiteral("status");
        footerText = deliveryText(l10n, b, conversation, timeText, desktop);
    }

    // A message without a threadRootId counts as the root itself, so its own id is used.
    const QString rootId = m ? m->threadRootId.value_or(m->id) : QString();
    const bool inPanel = desktop && m && m->thread && visibleLocation.contains(QStringLiteral("/thread/") + rootId);
    QVariantMap thread;
    // Stays an empty map without a thread or after deletion. The last reply is worded relative to
    // the moment of this build, so a kept map keeps that wording until it is made again.
    if (m && m->thread && !b.deleted) {
        thread = {
            {QStringLiteral("text"), threadRepliesText(l10n, m->thread->replyCount, inPanel)},
            {QStringLiteral("last"),
             l10n.text(u"chatThreadLast",
                       {{QStringLiteral("time"),
                         formatListTime(l10n, toDateTime(m->thread->lastReplyAt), QDateTime::currentDateTime())}})}};
    }
    QVariantList reactions;
    if (m && !b.deleted) {
        for (const Reaction &reaction : m->reactions) {
            const QString label = reactionLabel(l10n, reaction.kind);
            // Label and people are always spoken; what a press would do is added only when the
            // user can react.
            QString spoken = label + QStringLiteral(", ") + reactionPeople(l10n, reaction);
            if (canReact)
                spoken += QStringLiteral(", ") + reactionAction(l10n, reaction.kind, reaction.mine);
            reactions.append(QVariantMap{{QStringLiteral("kind"), int(reaction.kind)},
                                         {QStringLiteral("count"), reaction.count},
                                         {QStringLiteral("mine"), reaction.mine},
                                         {QStringLiteral("accessibleName"), spoken}});
        }
    }

    // The order is the priority: a highlighted message of one's own gets "highlight", not "none",
    // and a failure outranks both.
    QString border = QStringLiteral("thin");
    if (failed)
        border = QStringLiteral("danger");
    else if (highlighted)
        border = QStringLiteral("highlight");
    else if (inPanel)
        border = QStringLiteral("accent");
    else if (ownAccent)
        border = QStringLiteral("none");

    // Filled only in groups, for other people's messages, and on the first bubble of a run. The
    // number label is added off the desktop only.
    QString authorLine;
    if (group && !b.mine && row.startsRun && b.author) {
        authorLine = b.author->displayName;
        if (!desktop && b.author->numberLabel)
            authorLine += QStringLiteral(" ") + *b.author->numberLabel;
    }

    QStringList spoken;
    spoken << (b.mine ? l10n.text(u"chatYou") : (b.author ? b.author->displayName : QString())) << timeText;
    if (voice || (b.outbox && b.outbox->voice))
        spoken << l10n.text(u"chatVoiceMessage");
    if (forwarded)
        spoken << l10n.text(u"chatForwardedFrom", {{QStringLiteral("name"), m->forwardedFrom->authorName}});
    spoken << renderMentionTokens(shownText, b.mentions, everyone);
    if (edited)
        spoken << l10n.text(u"chatEdited");
    // Drops empty parts, such as a missing author or text, so that the joined label has no doubled
    // commas.
    spoken.removeAll(QString());

    // "Changed <when>. Sent <when>.", for the explanation the "edited" mark opens.
    QString editedInfo;
    if (edited) {
        editedInfo = l10n.text(u"chatEditedTimes",
                               {{QStringLiteral("changed"), dayAndTime(l10n, *m->editedAt)},
                                {QStringLiteral("sent"), dayAndTime(l10n, m->createdAt)}});
    }

    QString forwardedLine;
    if (forwarded) {
        forwardedLine =
            l10n.text(u"chatForwardedHeader",
                      {{QStringLiteral("name"), m->forwardedFrom->authorName},
                       {QStringLiteral("date"), timelineLocalTime(l10n, m->forwardedFrom->sentAt, u"MMMd")}});
    }

    // The player's message: its note and its audio file.
    QVariantMap voiceNote;
    // Relies on isVoice() holding only for a message with a voice note and at least one
    // attachment, since both are read unchecked.
    if (voice) {
        QVariantList waveform;
        for (const int v : m->voice->waveform)
            waveform << v;
        const NodeRef &audio = m->attachments.first();
        voiceNote = {{QStringLiteral("durationMs"), double(m->voice->durationMs)},
                     {QStringLiteral("waveform"), waveform},
                     {QStringLiteral("file"),
                      QVariantMap{{QStringLiteral("id"), audio.id},
                                  {QStringLiteral("name"), audio.name},
                                  {QStringLiteral("sizeBytes"), double(audio.sizeBytes)},
                                  {QStringLiteral("mime"), audio.mime}}}};
    }
    // The files of a delivered message (a voice message's audio is its player's).
    QVariantList files;
    // A voice message is left out because its audio is already in voiceNote and would otherwise be
    // listed twice.
    if (!b.deleted && !voice) {
        for (const NodeRef &file : b.attachments) {
            files << QVariantMap{{QStringLiteral("id"), file.id},
                                 {QStringLiteral("name"), file.name},
                                 {QStringLiteral("sizeBytes"), double(file.sizeBytes)},
                                 {QStringLiteral("mime"), file.mime},
                                 {QStringLiteral("hasThumbnail"), file.hasThumbnail}};
        }
    }
    // The files of a message still in the outbox, each with its upload.
    QVariantList pendingFiles;
    const bool pendingVoice = b.outbox && b.outbox->voice.has_value();
    if (!b.deleted) {
        // An attachment without a transfer id gets an empty string, and all files of one outbox
        // entry share the same voice flag.
        for (const OutboxAttachment &a : b.pendingAttachments) {
            pendingFiles << QVariantMap{{QStringLiteral("transferId"), a.transferId.value_or(QString())},
                                        {QStringLiteral("name"), a.name},
                                        {QStringLiteral("mime"), a.mime},
                                        {QStringLiteral("voice"), pendingVoice}};
        }
    }

    // Every key is set for every bubble, with an empty value where something is lacking, so
    // readers need not test for presence. TimelineModel compares these maps to find changed rows,
    // so a view is told only of changes that show up here. "attachments" counts delivered and
    // pending files together: two and one give 3, and a deleted message gives 0.
    return QVariantMap{
        {keyName, row.key},
        {QStringLiteral("kind"), QStringLiteral("bubble")},
        {QStringLiteral("voiceNote"), voiceNote},
        {QStringLiteral("files"), files},
        {QStringLiteral("pendingFiles"), pendingFiles},
        {QStringLiteral("mine"), b.mine},
        {QStringLiteral("startsRun"), row.startsRun},
        {QStringLiteral("authorLine"), authorLine},
        {QStringLiteral("pieces"), mentionPieceMaps(mentionPieces(shownText, b.mentions, everyone))},
        {QStringLiteral("deleted"), b.deleted},
        {QStringLiteral("footer"), footer},
        {QStringLiteral("footerText"), footerText},
        {QStringLiteral("edited"), edited},
        {QStringLiteral("editedInfo"), editedInfo},
        {QStringLiteral("forwarded"), forwardedLine},
        {QStringLiteral("failed"), failed},
        {QStringLiteral("failureText"), failed ? deliveryText(l10n, b, conversation, timeText, desktop) : QString()},
        {QStringLiteral("clientMessageId"), b.outbox ? b.outbox->clientMessageId : QString()},
        {QStringLiteral("messageId"), m ? m->id : QString()},
        {QStringLiteral("fill"),
         b.deleted       ? QStringLiteral("none")
             : ownAccent ? QStringLiteral("own")
                         : QStringLiteral("neutral")},
        {QStringLiteral("border"), border},
        {QStringLiteral("ownAccent"), ownAccent},
        {QStringLiteral("highlighted"), highlighted},
        {QStringLiteral("reactions"), reactions},
        {QStringLiteral("thread"), thread},
        {QStringLiteral("repliedInThread"), m && !b.deleted && m->threadRootId.has_value()},
        {QStringLiteral("attachments"), qsizetype(b.deleted ? 0 : b.attachments.size() + b.pendingAttachments.size())},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("fileCard"), fileCard},
        {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
    };
}

} // namespace vq
