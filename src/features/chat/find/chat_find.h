#pragma once
// The rules shared by the views that find conversations and messages: where a search period starts,
// which parts of a hit's snippet are highlighted, how a found message is opened at its place (the
// conversation with a pending jump, or its thread), how many people a new group may take, and the
// counted labels of these views.

#include "features/chat/data/chat_records.h"
#include "features/chat/data/collaboration_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatJump;

enum class SearchPeriod { any, week, month, year };

// any: none; week and month: 7 and 30 days of 24 hours before now; year: midnight of January 1 of
// now's year in local time. Given in UTC.
std::optional<QDateTime> periodStart(SearchPeriod period, const QDateTime &now);

struct SnippetRun {
    QString text;
    bool highlighted = false;
    friend bool operator==(const SnippetRun &, const SnippetRun &) = default;
};
// The snippet cut into plain and highlighted runs. Ranges are taken in their order; one that starts
// before the end of the last taken range, ends past the snippet or ends before it starts stays plain.
QList<SnippetRun> highlightedSnippet(const QString &snippet, const QList<HitRange> &ranges);

// A message in the conversation (or without a thread) opens the conversation with a pending jump to
// its seq; a reply that lives only in its thread opens the thread, without a jump.
void openChatMessageWith(const std::function<void(const QString &location)> &navigate, ChatJump &jump,
                         const QString &conversationId, bool inConversation, qint64 seq,
                         const std::optional<QString> &threadRootId);

// The most people a group may have, the user included: the status's limit, 256 without a status.
qint64 groupLimit(const std::optional<CollaborationStatus> &status);
// Whether one more person may be chosen beside those chosen (the user takes one place).
bool groupHasRoom(qsizetype chosen, qint64 limit);

// "1 result, newest first", "5 results, newest first".
QString searchCountText(const AppLocalizations &l10n, qint64 hits);
// "Choose people" for nobody, else "Create group with 1 person", "Create group with 5 people".
QString createGroupLabel(const AppLocalizations &l10n, qint64 chosen);
// "1 person", "5 people".
QString peopleCountText(const AppLocalizations &l10n, qint64 people);

} // namespace vq
