// The pure rules of the desktop calls area; see the header for what and why.
#include "desktop/history/desktop_calls_area.h"

#include "app/text/text_formats.h"
#include "core/calendar_days.h"
#include "desktop/history/desktop_history.h"
#include "features/contacts/directory_records.h"
#include "features/queues/queue_format.h"
#include "features/queues/queue_records.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace vq {

namespace {

// Computes what the desktop calls area shows: which calls pass the filter, the rows and texts of
// recent calls, and the sizes of panes, columns and waveform bars. The functions hold no state,
// and times and zones come in as arguments. The search and sameNumberCalls both compare numbers
// through digitsOf, so spacing and punctuation do not matter. recentCallRows gives indexes into
// the full list, which callsAfter takes to return the calls that follow.
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            out.append(c);
    }
    return out;
}

} // namespace

QList<HistoryCall> filterDesktopHistory(const QList<HistoryCall> &calls, bool missedOnly, const QString &search,
                                        const QList<ClientContact> &clients, const QList<TeamMember> &team)
{
    const QString query = foldForSearch(search.trimmed());
    const QString queryDigits = digitsOf(query);
    QList<HistoryCall> out;
    for (const HistoryCall &call : calls) {
        // Checked before the search, so the missed filter also holds when the query is empty.
        if (missedOnly && !call.missed())
            continue;
        if (query.isEmpty()) {
            out.append(call);
            continue;
        }
        const auto party = resolveCallParty(call, clients, team);
        // The continue keeps a call that matches by name from being added again by its number.
        if (party && foldForSearch(party->name).contains(query)) {
            out.append(call);
            continue;
        }
        // Every string contains the empty one, so without the first test a query like "anna" would
        // match all calls. "601 2" becomes "6012" and finds "+48 601 234 567".
        if (!queryDigits.isEmpty() && digitsOf(call.counterparty).contains(queryDigits))
            out.append(call);
    }
    return out;
}

double desktopHistoryTableWidth(double available) { return std::max(available, desktopHistoryMinTableWidth); }

QString recentCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone)
{
    // Calendar days between the local dates: the day of the spring change is 23 hours long.
    const qint64 days = calendarDaysBetween(moment, now, zone);
    // A moment dated later than now gives a negative count and is shown as today.
    if (days <= 0)
        return l10n.text(u"desktopRecentToday");
    if (days == 1)
        return l10n.text(u"dayYesterday");
    return formatSkeleton(l10n.localeName(), u"MMMd", moment.toTimeZone(zone));
}

QString recentCallLine(const AppLocalizations &l10n, const HistoryCall &call)
{
    const QString kind = callKind(l10n, call);
    if (!call.answered)
        return kind;
    return kind + QStringLiteral(", ") + desktopTalkTime(l10n, call.billableSeconds);
}

QList<RecentCallRow> recentCallRows(const AppLocalizations &l10n, const QList<HistoryCall> &calls, const QDateTime &now,
                                    const QTimeZone &zone)
{
    QList<RecentCallRow> out;
    QString previous;
    const int count = std::min<int>(int(calls.size()), desktopRecentCallsShown);
    for (int i = 0; i < count; ++i) {
        const QString day = recentCallDay(l10n, toDateTime(calls[i].startedAt), now, zone);
        // The day is compared as text with the row before, so today, today, yesterday gives
        // "Today", "", "Yesterday". A day gets a single header only if its calls stand together in
        // the list.
        out.append(RecentCallRow{day != previous ? day : QString(), i});
        previous = day;
    }
    return out;
}

QList<HistoryCall> callsAfter(const QList<HistoryCall> &calls, int index)
{
    // The last call has nothing after it, and an index outside the list gives an empty result too.
    if (index < 0 || index + 1 >= calls.size())
        return {};
    return calls.mid(index + 1);
}

QString desktopTalkTime(const AppLocalizations &l10n, qint64 seconds)
{
    // A negative length counts as 0. 125 gives 2 min 5 s, and 3600 gives 60 min 0 s as there is no
    // hour part.
    const qint64 s = std::max<qint64>(0, seconds);
    return l10n.text(
        u"historyDuration",
        {{QStringLiteral("min"), QString::number(s / 60)}, {QStringLiteral("s"), QString::number(s % 60)}});
}

QList<HistoryCall> sameNumberCalls(const HistoryCall &call, const QList<HistoryCall> &list)
{
    QList<HistoryCall> out;
    const QString digits = digitsOf(call.counterparty);
    // A hidden number names nobody: it has no calls "with the same number".
    if (digits.isEmpty())
        return out;
    for (const HistoryCall &other : list) {
        if (out.size() == 5)
            break;
        // All digits must agree: "+48 601" equals "48-601", but a number written without its
        // country code does not match.
        if (other.id != call.id && digitsOf(other.counterparty) == digits)
            out.append(other);
    }
    return out;
}

bool desktopCallDetailSideBySide(double bodyWidth) { return bodyWidth >= 900; }

double desktopVoicemailPaneWidth(double bodyWidth) { return bodyWidth >= 720 ? 360 : bodyWidth * 0.45; }

QList<WaveformBar> waveformBars(const QList<double> &levels, double progress, double width, double height)
{
    // The placeholder also keeps n above 0, which the divisions by n below rely on.
    const QList<double> bars =
        levels.isEmpty() ? QList<double>(waveformPlaceholderBars, waveformPlaceholderLevel) : levels;
    const int n = int(bars.size());
    const double slot = width / n;
    // With 48 bars on a width of 480 a slot is 10 and a bar 6, leaving 2 on either side.
    const double barWidth = slot * 0.6;
    QList<WaveformBar> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The lower limit keeps a silent stretch visible as a short bar.
        const double h = std::clamp(bars[i], 0.08, 1.0) * height;
        const QRectF rect(i * slot + (slot - barWidth) / 2, (height - h) / 2, barWidth, h);
        // Four bars have their middles at 0.125, 0.375, 0.625 and 0.875, so a progress of 0.5
        // marks the first two as played.
        out.append(WaveformBar{rect, (i + 0.5) / n <= progress});
    }
    return out;
}

double desktopQueuesSideWidth(double bodyWidth) { return bodyWidth >= 640 ? 320 : bodyWidth * 0.42; }

QString desktopQueueNow(const AppLocalizations &l10n, const QueueEntry &queue, const QDateTime &pbxNow)
{
    if (queue.waiting <= 0)
        return l10n.text(u"queuesNobodyWaiting");
    const QString count = QString::number(queue.waiting);
    if (!queue.longestWaitingSince)
        return l10n.text(u"desktopQueueWaitingCount", {{QStringLiteral("count"), count}});
    // Measured against the pbxNow passed in, not this machine's clock.
    const auto waited = std::chrono::milliseconds(toDateTime(*queue.longestWaitingSince).msecsTo(pbxNow));
    return l10n.text(u"queuesWaitingLongest",
                     {{QStringLiteral("count"), count}, {QStringLiteral("clock"), formatQueueClock(waited)}});
}

// A page of 600 gives 280, one of 800 gives 320, and one of 1000 gives 360.
double desktopConferencePanelWidth(double pageWidth) { return std::clamp(pageWidth * 0.4, 280.0, 360.0); }

// As the list narrows the participants go first: at 600 only the access column is left.
ConferenceColumns conferenceColumns(double listWidth) { return ConferenceColumns{listWidth >= 640, listWidth >= 520}; }

} // namespace vq
