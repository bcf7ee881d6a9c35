/*
 * Stateless helpers that turn values passed in by the caller into a search's start time, a
 * snippet's runs, a navigation, a group's size check or a label. Nothing is kept between calls;
 * the one lasting effect is through the jump and the navigate callback that openChatMessageWith is
 * given.
 */
#include "features/chat/find/chat_find.h"

#include "app/router/app_routes.h"
#include "features/chat/sync/conversation_controller.h"
#include "l10n/app_localizations.h"

namespace vq {

std::optional<QDateTime> periodStart(SearchPeriod period, const QDateTime &now)
{
    switch (period) {
    case SearchPeriod::any:
        return std::nullopt;
    case SearchPeriod::week:
        return now.toUTC().addSecs(-7 * 24 * 3600);
    case SearchPeriod::month:
        return now.toUTC().addSecs(-30 * 24 * 3600);
    case SearchPeriod::year: {
        // The year is taken from local time: at 23:30 UTC on December 31, a user at UTC+1 is
        // already in the new year, and the result is 23:00 UTC that day.
        const QDateTime local = now.toLocalTime();
        return QDateTime(QDate(local.date().year(), 1, 1), QTime(0, 0), Qt::LocalTime).toUTC();
    }
    }
    return std::nullopt;
}

QList<SnippetRun> highlightedSnippet(const QString &snippet, const QList<HitRange> &ranges)
{
    QList<SnippetRun> runs;
    const qint64 length = snippet.size();
    qint64 position = 0;
    for (const HitRange &range : ranges) {
        // Keeps position <= start <= end <= length for the slices below. With 11 characters,
        // {0,5}, {3,8}, {6,11} drops the second, since 3 < 5.
        if (range.start < position || range.end > length || range.end < range.start)
            continue;
        if (range.start > position)
            runs.append({snippet.mid(position, range.start - position), false});
        if (range.end > range.start)
            runs.append({snippet.mid(range.start, range.end - range.start), true});
        position = range.end;
    }
    if (position < length)
        runs.append({snippet.mid(position), false});
    return runs;
}

void openChatMessageWith(const std::function<void(const QString &location)> &navigate, ChatJump &jump,
                         const QString &conversationId, bool inConversation, qint64 seq,
                         const std::optional<QString> &threadRootId)
{
    if (inConversation || !threadRootId) {
        // Requested before navigating, so the jump is already pending when the conversation opens.
        jump.request(conversationId, seq);
        navigate(AppRoutes::conversation(conversationId));
        return;
    }
    navigate(AppRoutes::thread(conversationId, *threadRootId));
}

qint64 groupLimit(const std::optional<CollaborationStatus> &status)
{
    return status ? status->limits.maxGroupMembers : 256;
}

// With a limit of 256, 254 chosen leaves room and 255 does not.
bool groupHasRoom(qsizetype chosen, qint64 limit) { return chosen + 1 < limit; }

QString searchCountText(const AppLocalizations &l10n, qint64 hits) { return l10n.plural(u"chatSearchCount", hits); }

QString createGroupLabel(const AppLocalizations &l10n, qint64 chosen)
{
    if (chosen == 0)
        return l10n.text(u"chatGroupChoosePeople");
    return l10n.plural(u"chatGroupCreateWith", chosen);
}

QString peopleCountText(const AppLocalizations &l10n, qint64 people) { return l10n.plural(u"teamPeopleCount", people); }

} // namespace vq
