// The desktop contacts area's and conversation header's rules; see the header.
#include "desktop/contacts/desktop_people.h"

#include "app/text/phone_number_format.h"
#include "app/text/search_match.h"
#include "app/text/text_formats.h"
#include "app/theme/pbx_colors.h"
#include "core/calendar_days.h"
#include "features/chat/timeline/timeline.h"
#include "features/history/history_format.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

// Keeps the ASCII digits 0 to 9 and drops everything else, a leading plus too: "+48 600-100"
// becomes "48600100".
QString digitsIn(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

} // namespace

// The match runs over the name and the primary number. An empty filter is settled here first and
// never reaches searchMatches.
bool desktopMemberListed(const QString &filter, const TeamMember &member)
{
    return filter.isEmpty() || searchMatches(filter, member.displayName, member.primaryNumber);
}

bool desktopClientListed(const QString &filter, const ClientContact &client)
{
    if (filter.isEmpty())
        return true;
    // Name and organization are searched as one text, with a space between them so that the end of
    // one and the start of the other do not run together as a single word.
    const QString text = client.displayName + QLatin1Char(' ') + client.organization.value_or(QString());
    return searchMatches(filter, text, client.phoneNumber);
}

QString desktopPeopleCount(const AppLocalizations &l10n, qint64 count) { return l10n.teamPeopleCount(count); }

QString contactCallDay(const AppLocalizations &l10n, const QDateTime &start, const QDateTime &now,
                       const QTimeZone &zone)
{
    // Days are counted in zone, not as 24-hour spans: a call at 23:50 seen at 00:10 is one day
    // old.
    const qint64 days = calendarDaysBetween(start, now, zone);
    if (days <= 0)
        return l10n.text(u"dayToday");
    if (days == 1)
        return l10n.text(u"dayYesterday");
    return formatSkeleton(l10n.localeName(), u"MMMd", start.toTimeZone(zone));
}

QList<ContactFact> recentCallFacts(const AppLocalizations &l10n, const QList<HistoryCall> &calls, const QString &number,
                                   const QDateTime &now, const std::function<QString(const HistoryCall &)> &kindOf,
                                   const QTimeZone &zone)
{
    QList<ContactFact> facts;
    // Numbers are compared by their digits alone and must be equal in full: "+48 600 100 200"
    // matches "48600100200" but not "600100200".
    const QString digits = digitsIn(number);
    for (const HistoryCall &call : calls) {
        // The loop stops at the limit and never sorts, so these are the latest calls only if the
        // caller passes the list newest first.
        if (facts.size() == recentCallsShown)
            break;
        if (digitsIn(call.counterparty) != digits)
            continue;
        // The time is moved into the same zone the day is counted in, so both halves of a line
        // agree.
        const QDateTime start = toDateTime(call.startedAt).toTimeZone(zone);
        QString value = formatSkeleton(l10n.localeName(), u"Hm", start);
        if (call.answered) {
            // 125 billable seconds read ", 2 min 5 s"; an unanswered call shows its time alone.
            value += QStringLiteral(", %1 min %2 s").arg(call.billableSeconds / 60).arg(call.billableSeconds % 60);
        }
        facts.append(ContactFact{contactCallDay(l10n, start, now, zone) + QStringLiteral(", ") + kindOf(call).toLower(),
                                 value, false});
    }
    return facts;
}

QString clientSubtitle(const ClientContact &client)
{
    QStringList parts;
    if (client.organization && !client.organization->isEmpty())
        parts << *client.organization;
    const QString formatted = formatPhoneNumber(client.phoneNumber);
    // A client whose organization text is the formatted number itself shows it once.
    if (!parts.contains(formatted))
        parts << formatted;
    return parts.join(QStringLiteral(", "));
}

QString groupSubtitle(const AppLocalizations &l10n, qint64 members, std::optional<qint64> available)
{
    QString text = desktopPeopleCount(l10n, members);
    // Unknown and zero availability look the same here: just the count of people.
    if (available && members > 0 && *available > 0)
        text += QStringLiteral(", ") + l10n.plural(u"desktopMembersAvailable", *available);
    return text;
}

QString directSubtitle(const AppLocalizations &l10n, const std::optional<QString> &numberLabel, bool departed,
                       std::optional<TeamPresence> presence)
{
    QStringList parts;
    if (numberLabel && !numberLabel->isEmpty())
        parts << *numberLabel;
    // A departed peer's presence is left out even when one is given. The light colours are passed
    // only because presenceInfo takes a set; just the label is read.
    if (departed)
        parts << l10n.text(u"chatAccountInactive");
    else if (presence && *presence != TeamPresence::unknown)
        parts << presenceInfo(l10n, PbxColorSet::light(), *presence).label.toLower();
    return parts.join(QStringLiteral(", "));
}

bool conversationPanelOpen(const QString &location)
{
    // The query is cut off first, so a "/thread/" inside a parameter does not count as an open
    // panel. The index check matters: without a "?" it is -1, and truncating there would empty the
    // path.
    QString path = location;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    // "/chat/c/7/thread/9" and "/chat/c/7/details" are open, "/chat/c/7" is not.
    return path.contains(QStringLiteral("/thread/")) || path.endsWith(QStringLiteral("/details"));
}

} // namespace vq
