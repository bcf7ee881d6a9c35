/*
 * Decides which actions a message bubble offers, from the bubble and the context alone, so the
 * same input gives the same list. Entries are appended in display order, and each condition stands
 * on its own except the last pair, where discard and remove exclude each other.
 */
#include "features/chat/conversation/message_actions.h"

#include "l10n/app_localizations.h"

namespace vq {

namespace {

MessageAction action(BubbleAction value, const QString &label, const char *icon, bool destructive = false,
                     const QString &detail = {})
{
    return MessageAction{value, label, QString::fromLatin1(icon), destructive, detail};
}

} // namespace

bool canEditMessage(const Message &message, const std::optional<QString> &myActorId, bool readOnly,
                    const QDateTime &now)
{
    if (readOnly || !myActorId || message.author.id != *myActorId)
        return false;
    // A missing text counts as empty, so a message with attachments alone cannot be edited.
    if (message.deletedAt || message.text.value_or(QString()).isEmpty())
        return false;
    if (message.voice || message.forwardedFrom)
        return false;
    // The limit is 24 × 60 × 60 × 1000 = 86,400,000 ms and is exclusive: a message exactly 24
    // hours old is refused, one a millisecond younger is still editable.
    return toDateTime(message.createdAt).msecsTo(now) < 86'400'000;
}

bool reactionsAllowed(const Bubble &bubble, bool canWrite) { return canWrite && bubble.message && !bubble.deleted; }

QList<MessageAction> messageActions(const AppLocalizations &l10n, const Bubble &bubble,
                                    const MessageActionsContext &context)
{
    QList<MessageAction> out;
    const std::optional<Message> &message = bubble.message;
    // canEditMessage asks for read-only, the opposite of canWrite, hence the negation.
    if (message && canEditMessage(*message, context.myActorId, !context.canWrite, context.now))
        out.append(action(BubbleAction::edit, l10n.text(u"chatActionEdit"), "pencil", false,
                          l10n.text(u"chatActionEditDetail")));
    if (message && !bubble.deleted) {
        out.append(action(BubbleAction::forward, l10n.text(u"chatActionForward"), "forward"));
        if (context.withThread)
            out.append(action(BubbleAction::thread, l10n.text(u"chatComposerThreadHint"), "message-square"));
    }
    if (!bubble.text.value_or(QString()).isEmpty() && !bubble.deleted)
        out.append(
            action(BubbleAction::copy, l10n.text(context.popover ? u"chatActionCopyText" : u"chatActionCopy"), "copy"));
    // A pending bubble that has not failed gets no retry, just the discard below.
    if (bubble.pending() && bubble.failed())
        out.append(action(BubbleAction::retry, l10n.text(u"chatRetry"), "rotate-cw"));
    // Pending is tested first, so an own unsent message gets discard, which acts on the outbox
    // entry, and not remove, which deletes a delivered message. In the popover both carry the same
    // label.
    if (bubble.pending())
        out.append(action(BubbleAction::discard, l10n.text(u"chatActionDeleteMessage"), "trash-2", true));
    else if (bubble.mine && !bubble.deleted)
        out.append(action(BubbleAction::remove,
                          l10n.text(context.popover ? u"chatActionDeleteMessage" : u"chatActionDelete"), "trash-2",
                          true));
    return out;
}

} // namespace vq
