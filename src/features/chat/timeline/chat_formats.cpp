/*
 * Turns conversation, message and reaction records into display texts, without state of its own:
 * wording comes from the AppLocalizations passed in and the rest from the records. Two functions
 * put the smaller ones together: previewLine uses typingText, basePreview and senderPrefix, and
 * deliveryText uses failureReason and readByPeer. In both, the order of the checks is the rule,
 * because several conditions can hold at once and the first one decides.
 */
#include "features/chat/timeline/chat_formats.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/timeline/timeline.h"
#include "l10n/app_localizations.h"

namespace vq {

// These are fixed identifiers, not translated texts. The switch has no default, so a compiler that
// checks enum switches can point out a presence added later.
QString presenceName(TeamPresence presence)
{
    switch (presence) {
    case TeamPresence::available:
        return QStringLiteral("available");
    case TeamPresence::ringing:
        return QStringLiteral("ringing");
    case TeamPresence::busy:
        return QStringLiteral("busy");
    case TeamPresence::onBreak:
        return QStringLiteral("onBreak");
    case TeamPresence::doNotDisturb:
        return QStringLiteral("doNotDisturb");
    case TeamPresence::unavailable:
        return QStringLiteral("unavailable");
    case TeamPresence::unknown:
        break;
    }
    return {};
}

// "Anna Maria Nowak" gives "Anna". The name isn't trimmed, so one that starts with a blank gives
// an empty string.
QString firstName(const QString &displayName)
{
    const qsizetype blank = displayName.indexOf(QLatin1Char(' '));
    return blank < 0 ? displayName : displayName.left(blank);
}

std::optional<QString> callNumberOf(const Conversation &conversation, const std::optional<Person> &peer)
{
    // Also guards the reads of conversation.peer below.
    if (conversation.kind == ConversationKind::group || !conversation.peer || conversation.readOnly())
        return std::nullopt;
    // An empty number counts as missing and falls through to the label, so a returned value is
    // never an empty string.
    if (peer && peer->subscriberNumber && !peer->subscriberNumber->isEmpty())
        return peer->subscriberNumber;
    if (conversation.peer->numberLabel && !conversation.peer->numberLabel->isEmpty())
        return conversation.peer->numberLabel;
    return std::nullopt;
}

// Rethrowing is how the stored exception's type is found. The pointer must not be null, which
// rethrow_exception requires, and the caller has to be ready for exceptions of other types to pass
// through.
QString chatFailureText(const AppLocalizations &l10n, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return chatErrorMessage(l10n, error);
    } catch (const ChatNotConnected &) {
        return l10n.text(u"chatErrorNoConnection");
    }
}

QString typingText(const AppLocalizations &l10n, const QList<ActorRef> &typers)
{
    switch (typers.size()) {
    case 0:
        return {};
    case 1:
        return l10n.text(u"chatTypingOne", {{QStringLiteral("name"), firstName(typers[0].displayName)}});
    case 2:
        return l10n.text(u"chatTypingTwo",
                         {{QStringLiteral("first"), firstName(typers[0].displayName)},
                          {QStringLiteral("second"), firstName(typers[1].displayName)}});
    // Three or more; no names are given from here on.
    default:
        return l10n.text(u"chatTypingSeveral");
    }
}

QString reactionLabel(const AppLocalizations &l10n, ReactionKind kind)
{
    switch (kind) {
    case ReactionKind::agree:
        return l10n.text(u"reactionAgree");
    case ReactionKind::done:
        return l10n.text(u"reactionDone");
    case ReactionKind::thanks:
        return l10n.text(u"reactionThanks");
    case ReactionKind::seen:
        return l10n.text(u"reactionSeen");
    // Question shares the final return, so the function has a text to return whatever the value.
    case ReactionKind::question:
        break;
    }
    return l10n.text(u"reactionQuestion");
}

QString reactionPeople(const AppLocalizations &l10n, const Reaction &reaction)
{
    // The count goes in whole, with the user's own reaction included: 3 with mine set reads as
    // three people including the user, not as three others.
    return l10n.plural(reaction.mine ? u"chatReactionMine" : u"teamPeopleCount", reaction.count);
}

QString reactionAction(const AppLocalizations &l10n, ReactionKind kind, bool mine)
{
    return l10n.text(mine ? u"chatRemoveReaction" : u"chatAddReaction",
                     {{QStringLiteral("label"), reactionLabel(l10n, kind)}});
}

QString threadRepliesText(const AppLocalizations &l10n, qint64 replies, bool inPanel)
{
    return l10n.plural(inPanel ? u"chatRepliesInPanel" : u"chatReplies", replies);
}

std::optional<QString> failureReason(const AppLocalizations &l10n, const std::optional<QString> &code, bool desktop)
{
    // An absent code equals none of these literals, so it needs no check of its own and ends at
    // the final return.
    if (code == QLatin1String("CHAT_MESSAGE_TOO_LONG"))
        return l10n.text(u"chatErrorMessageTooLong");
    if (code == QLatin1String("COLLABORATION_FORBIDDEN"))
        return l10n.text(u"chatErrorCollaborationForbidden");
    if (code == QLatin1String("COLLABORATION_NOT_FOUND"))
        return l10n.text(u"chatErrorCollaborationNotFound");
    if (code == QLatin1String("CLIENT_FILE_MISSING"))
        return l10n.deviceText(u"chatAttachmentLost", desktop);
    return std::nullopt;
}

// A peerReadSeq of 12 covers seq 12 and below, but not 13. A bubble without a seq counts as 0 and
// would pass for read under any mark from 0 up, so deliveryText deals with outbox bubbles before
// it asks.
bool readByPeer(const Bubble &bubble, const std::optional<Conversation> &conversation)
{
    return conversation && conversation->kind != ConversationKind::group && conversation->peerReadSeq
        && *conversation->peerReadSeq >= bubble.seq.value_or(0);
}

QString deliveryText(const AppLocalizations &l10n, const Bubble &bubble,
                     const std::optional<Conversation> &conversation, const QString &timeText, bool desktop)
{
    // Must come before the plain outbox check: a failed bubble still has its outbox entry, which
    // is read here, and would otherwise show as sending.
    if (bubble.failed()) {
        const std::optional<QString> reason = failureReason(l10n, bubble.outbox->failureCode, desktop);
        const QString notSent = l10n.text(u"chatNotSent");
        return reason ? notSent + QStringLiteral(". ") + *reason : notSent;
    }
    if (bubble.outbox)
        return l10n.text(u"chatSending");
    return l10n.text(readByPeer(bubble, conversation) ? u"chatReadAt" : u"chatSentAt",
                     {{QStringLiteral("time"), timeText}});
}

QString lastFilesLabel(const AppLocalizations &l10n, const PreviewFiles &files)
{
    // A count of 1 or less goes on to the single-file texts, where a photo keeps its photo label
    // even if its name is empty.
    if (files.count > 1)
        return l10n.plural(u"chatFilesCount", files.count);
    if (files.isPhoto())
        return l10n.text(u"chatPhoto", {{QStringLiteral("name"), files.firstName}});
    return files.firstName.isEmpty() ? l10n.text(u"chatAttachment") : files.firstName;
}

QString basePreview(const AppLocalizations &l10n, const Conversation &conversation)
{
    if (!conversation.lastMessage)
        return l10n.text(u"chatNoMessages");
    const LastMessage &last = *conversation.lastMessage;
    // Deletion is checked first, so a deleted voice message or file no longer shows what it was.
    if (last.deleted)
        return l10n.text(u"chatMessageDeleted");
    if (last.voice)
        return l10n.text(u"chatVoiceMessage");
    // Files win over text: a message with both shows its files.
    if (last.files)
        return lastFilesLabel(l10n, *last.files);
    // An empty text without file details still gets a label, so the row isn't blank.
    return last.preview.isEmpty() ? l10n.text(u"chatAttachment") : last.preview;
}

std::optional<QString> senderPrefix(const AppLocalizations &l10n, const Conversation &conversation,
                                    const std::optional<QString> &ownDisplayName)
{
    if (conversation.kind != ConversationKind::group || !conversation.lastMessage)
        return std::nullopt;
    const QString &author = conversation.lastMessage->authorName;
    // The full names are compared before any shortening, so another member who shares only the
    // user's first name isn't taken for the user.
    if (ownDisplayName && author == *ownDisplayName)
        return l10n.text(u"chatYou");
    return author.split(QLatin1Char(' ')).first();
}

QString previewLine(const AppLocalizations &l10n, const Conversation &conversation, bool sendFailed,
                    const QList<ActorRef> &typers, const std::optional<QString> &ownDisplayName)
{
    // An unsent message outranks typing, so the failure stays visible while others write.
    if (sendFailed)
        return l10n.text(u"chatMessageNotSent");
    if (!typers.isEmpty()) {
        if (conversation.kind == ConversationKind::group)
            return typingText(l10n, typers);
        // A direct conversation has one other party, so the text carries no name.
        return l10n.text(u"chatTypingDirect");
    }
    const QString base = basePreview(l10n, conversation);
    // The prefix goes before labels as well as text, as in "Anna: Voice message". A group without
    // a last message gets no prefix, so its "No messages" stands alone.
    if (const auto prefix = senderPrefix(l10n, conversation, ownDisplayName))
        return *prefix + QStringLiteral(": ") + base;
    return base;
}

// Folding both sides makes the comparison independent of how either was written. A query of blanks
// alone is empty after trimming and matches.
bool conversationMatches(const Conversation &conversation, const QString &query)
{
    const QString folded = foldForSearch(query.trimmed());
    if (folded.isEmpty())
        return true;
    if (foldForSearch(conversation.displayName()).contains(folded))
        return true;
    // Searches the stored preview, not the text of basePreview, so labels such as "Voice message"
    // aren't found through this line.
    return conversation.lastMessage && foldForSearch(conversation.lastMessage->preview).contains(folded);
}

} // namespace vq
