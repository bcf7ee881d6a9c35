#pragma once
// The texts and rules of the desktop contacts area and conversation header: which colleagues and
// clients a filter lists, the team's count line, the last calls the company had with a number (with
// their day counted in calendar days, so a clock change never puts yesterday under "Today"), a
// client's subtitle, and the subtitle of a group or direct conversation.

#include "features/contacts/directory_records.h"
#include "features/history/history_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;

// The filter as typed (not trimmed): empty lists everyone; blanks alone list no one.
bool desktopMemberListed(const QString &filter, const TeamMember &member);
bool desktopClientListed(const QString &filter, const ClientContact &client);

// "1 person", "5 people" ("1 osoba", "3 osoby", "12 osób").
QString desktopPeopleCount(const AppLocalizations &l10n, qint64 count);

// One line of a facts card.
struct ContactFact {
    QString label;
    QString value;
    bool emphasis = false;
    friend bool operator==(const ContactFact &, const ContactFact &) = default;
};

// "Today" (also for a later day), "Yesterday", else the abbreviated month and day; calendar days in zone.
QString contactCallDay(const AppLocalizations &l10n, const QDateTime &start, const QDateTime &now,
                       const QTimeZone &zone = QTimeZone::systemTimeZone());

inline constexpr qsizetype recentCallsShown = 5;

// The first five calls of calls (in their order) whose counterparty has the digits of number; each
// "<day>, <kind in lower case>" with its time and, when answered, its length. kindOf names a call's kind.
QList<ContactFact> recentCallFacts(const AppLocalizations &l10n, const QList<HistoryCall> &calls, const QString &number,
                                   const QDateTime &now, const std::function<QString(const HistoryCall &)> &kindOf,
                                   const QTimeZone &zone = QTimeZone::systemTimeZone());

// The distinct texts of the organization and the formatted number, in this order, joined with ", ".
QString clientSubtitle(const ClientContact &client);

// A group: "5 people", then ", 2 available" when the members are read and some are counted available
// (members are counted only above 0). available: none before the member list is read.
QString groupSubtitle(const AppLocalizations &l10n, qint64 members, std::optional<qint64> available);
// A direct conversation: the number label, then "Account inactive" for a departed peer, else the
// presence in lower case when it is known.
QString directSubtitle(const AppLocalizations &l10n, const std::optional<QString> &numberLabel, bool departed,
                       std::optional<TeamPresence> presence);
// The side panel (details or a thread) is open at this location.
bool conversationPanelOpen(const QString &location);

} // namespace vq
