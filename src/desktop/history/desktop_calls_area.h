#pragma once
// The pure rules of the desktop calls area, apart from its views so that tables test them: the history
// table's filter and search, its width and "Show more"; the recent calls beside an open call (day
// headers counted between local calendar dates, the second line, the calls handed over); the call
// detail's talk time, other calls with the same number (a hidden number matches none) and its two
// layouts; the voicemail pane's width and the waveform's bars; the queues' right column and a queue's
// Now cell; the conference panel's width and the columns the room list has room for.

#include "features/history/history_records.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTimeZone>

namespace vq {

class AppLocalizations;
struct ClientContact;
struct QueueEntry;
struct TeamMember;

// History table.
inline constexpr double desktopHistoryMinTableWidth = 850;
// The calls the table shows, in order: missed ones only when asked, then those whose party's folded
// name holds the folded, trimmed query, or whose number's digits hold the query's (non-empty) digits.
QList<HistoryCall> filterDesktopHistory(const QList<HistoryCall> &calls, bool missedOnly, const QString &search,
                                        const QList<ClientContact> &clients, const QList<TeamMember> &team);
// The larger of the width available and 850; a narrower area scrolls sideways.
double desktopHistoryTableWidth(double available);

// Recent calls.
inline constexpr int desktopRecentCallsShown = 30;
// "Today" ("Dziś") for today or later, "Yesterday", else the short month and day ("Mar 29").
QString recentCallDay(const AppLocalizations &l10n, const QDateTime &moment, const QDateTime &now,
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// The kind, and for an answered call ", 2 min 5 s" after it.
QString recentCallLine(const AppLocalizations &l10n, const HistoryCall &call);
struct RecentCallRow {
    // A day header before the call; empty when the day is the previous row's.
    QString header;
    // The call's place in the loaded list.
    int index = 0;
    bool operator==(const RecentCallRow &) const = default;
};
// One row for each of the first 30 calls, with its day header when the day changes.
QList<RecentCallRow> recentCallRows(const AppLocalizations &l10n, const QList<HistoryCall> &calls, const QDateTime &now,
                                    const QTimeZone &zone = QTimeZone::systemTimeZone());
// The calls after index in the whole list (not cut at 30): what opening that row hands over.
QList<HistoryCall> callsAfter(const QList<HistoryCall> &calls, int index);

// Call detail.
// "2 min 5 s", "0 min 59 s", "60 min 0 s".
QString desktopTalkTime(const AppLocalizations &l10n, qint64 seconds);
// The first five other calls of list whose number has the same digits; a number without digits (a
// hidden one) matches nothing.
QList<HistoryCall> sameNumberCalls(const HistoryCall &call, const QList<HistoryCall> &list);
// The main and side columns stand side by side from 900 of body width, else one under the other.
bool desktopCallDetailSideBySide(double bodyWidth);

// Voicemail.
// 360 from 720 of body width, else 45 % of it.
double desktopVoicemailPaneWidth(double bodyWidth);
struct WaveformBar {
    QRectF rect;
    bool played = false;
    bool operator==(const WaveformBar &) const = default;
};
inline constexpr int waveformPlaceholderBars = 48;
inline constexpr double waveformPlaceholderLevel = 0.15;
// The bars over a canvas of width by height: 48 flat bars when levels is empty; each bar 0.6 of its
// slot, centred, its level clamped to 0.08..1 of the height; played when its middle is at most progress.
QList<WaveformBar> waveformBars(const QList<double> &levels, double progress, double width, double height);

// Queues.
// 320 from 640 of body width, else 42 % of it.
double desktopQueuesSideWidth(double bodyWidth);
// The Now cell: "3 waiting, longest 1:05", "3 waiting" when the longest wait is not known, and
// "Nobody is waiting" only for 0.
QString desktopQueueNow(const AppLocalizations &l10n, const QueueEntry &queue, const QDateTime &pbxNow);

// Conferences.
// 40 % of the page, never below 280 nor above 360.
double desktopConferencePanelWidth(double pageWidth);
struct ConferenceColumns {
    bool participants = false;
    bool access = false;
    bool operator==(const ConferenceColumns &) const = default;
};
inline constexpr double conferenceRowButtonsWidth = 132;
// The participants column from 640 of the list's own width, the access column from 520.
ConferenceColumns conferenceColumns(double listWidth);

} // namespace vq
