#include "features/chat/calls/chat_call_texts.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "l10n/app_localizations.h"

namespace vq {

namespace {

QString hoursAndMinutes(const AppLocalizations &l10n, Timestamp moment)
{
    return formatSkeleton(l10n.localeName(), u"Hm", toDateTime(moment).toLocalTime());
}

} // namespace

QString chatCallDuration(const AppLocalizations &l10n, qint64 seconds)
{
    if (seconds < 60)
        return l10n.text(u"chatCallSeconds", {{QStringLiteral("s"), QString::number(seconds)}});
    return l10n.text(
        u"chatCallMinutes",
        {{QStringLiteral("m"), QString::number(seconds / 60)}, {QStringLiteral("s"), QString::number(seconds % 60)}});
}

std::optional<QString> chatCallOutcome(const AppLocalizations &l10n, const HistoryCall &call)
{
    if (call.answered)
        return chatCallDuration(l10n, call.billableSeconds);
    if (call.flow == CallFlow::incoming)
        return std::nullopt;
    if (call.outcome == CallOutcome::busy)
        return l10n.text(u"chatCallBusy");
    if (call.outcome == CallOutcome::failed)
        return l10n.text(u"chatCallFailed");
    return l10n.text(u"chatCallNoAnswer");
}

QString chatCallTitle(const AppLocalizations &l10n, const CallGroup &group)
{
    if (group.missed())
        return chatMissedCallsLabel(l10n, group.calls.size());
    return l10n.text(group.latest().flow == CallFlow::incoming ? u"chatCallIncoming" : u"chatCallOutgoing");
}

QString chatCallTime(const AppLocalizations &l10n, const CallGroup &group)
{
    const QString latest = hoursAndMinutes(l10n, group.latest().startedAt);
    if (group.calls.size() > 1) {
        const QString first = hoursAndMinutes(l10n, group.calls.constFirst().startedAt);
        return first == latest ? latest : first + u'-' + latest;
    }
    const std::optional<QString> outcome = chatCallOutcome(l10n, group.latest());
    return outcome ? latest + QStringLiteral(", ") + *outcome : latest;
}

QString chatCallPreview(const AppLocalizations &l10n, const HistoryCall &call)
{
    if (call.missed())
        return l10n.text(u"chatCallMissed");
    if (!call.answered) {
        if (call.outcome == CallOutcome::busy)
            return l10n.text(u"chatCallPreviewBusy");
        if (call.outcome == CallOutcome::failed)
            return l10n.text(u"chatCallPreviewFailed");
        return l10n.text(u"chatCallPreviewNoAnswer");
    }
    QString duration;
    if (call.billableSeconds < 60)
        duration = l10n.text(u"chatCallSeconds", {{QStringLiteral("s"), QString::number(call.billableSeconds)}});
    else
        duration = l10n.text(u"chatCallPreviewMinutes",
                             {{QStringLiteral("m"), QString::number((call.billableSeconds + 30) / 60)}});
    return l10n.text(u"chatCallPreview", {{QStringLiteral("duration"), duration}});
}

} // namespace vq
