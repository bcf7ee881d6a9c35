/*
 * Translates between typed message actions and the plain values QML works with. The offer turns
 * the result of messageActions and the reaction kinds into maps holding integers; the integer the
 * user picks comes back to runMessageAction, which splits it into an action or a reaction and
 * passes the work to the chat controller, the composer or the clipboard. API failures of reactions
 * and deletions are turned into snack text, and an empty optional means there is nothing to show.
 */
#include "features/chat/conversation/message_action_runner.h"

#include "app/text/messages.h"
#include "app/text/texts.h"
#include "core/api_exception.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/timeline/chat_formats.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantList>

namespace vq {

namespace {

const AppLocalizations &l10nOf(const MessageActionHost &host) { return host.texts->l10n()->l10n(); }

QString reactionIcon(ReactionKind kind)
{
    switch (kind) {
    case ReactionKind::agree:
        return QStringLiteral("thumbs-up");
    case ReactionKind::done:
        return QStringLiteral("check");
    case ReactionKind::thanks:
        return QStringLiteral("hand-heart");
    case ReactionKind::seen:
        return QStringLiteral("eye");
    case ReactionKind::question:
        // The last kind leaves the switch and shares the return below, which also gives a number
        // outside the enum a valid icon.
        break;
    }
    return QStringLiteral("circle-help");
}

} // namespace

QVariantMap messageActionsOffer(const MessageActionHost &host, const Bubble &bubble,
                                const std::optional<QString> &myActorId, bool canWrite, bool withThread, bool anchored)
{
    const AppLocalizations &l10n = l10nOf(host);
    MessageActionsContext context;
    context.myActorId = myActorId;
    context.canWrite = canWrite;
    // A desktop gets the action list even for an anchored press. The flag also selects the labels
    // in messageActions, so it must be set before that call.
    context.popover = anchored && !host.platform.isDesktop();
    context.withThread = withThread;
    context.now = host.clock->now();
    QVariantList actions;
    for (const MessageAction &a : messageActions(l10n, bubble, context)) {
        actions << QVariantMap{{QStringLiteral("value"), int(a.value)},
                               {QStringLiteral("label"), a.label},
                               {QStringLiteral("icon"), a.icon},
                               {QStringLiteral("destructive"), a.destructive},
                               {QStringLiteral("detail"), a.detail}};
    }
    // True only when bubble.message is set, which is what permits the dereference inside the
    // picker loop.
    const bool reactions = reactionsAllowed(bubble, canWrite);
    QVariantList picker;
    if (reactions) {
        // Relies on the kinds being numbered without gaps from agree to question. A kind added
        // outside that span would be missing here and rejected by runMessageAction. The map
        // carries the bare number, while runMessageAction expects reactionChoiceBase added to it.
        for (int k = int(ReactionKind::agree); k <= int(ReactionKind::question); ++k) {
            const auto kind = ReactionKind(k);
            const std::optional<Reaction> given = bubble.message->reaction(kind);
            // A reaction given by others alone exists but is not mine, so it stays unselected and
            // its tooltip is built for that state.
            const bool selected = given && given->mine;
            picker << QVariantMap{{QStringLiteral("kind"), k},
                                  {QStringLiteral("icon"), reactionIcon(kind)},
                                  {QStringLiteral("selected"), selected},
                                  {QStringLiteral("tooltip"), reactionAction(l10n, kind, selected)}};
        }
    }
    // The note stands in for the delete entry, which messageActions does not offer on another
    // person's message.
    const bool noted = context.popover && !bubble.mine && !bubble.deleted && bubble.message;
    return QVariantMap{{QStringLiteral("actions"), actions},
                       {QStringLiteral("reactions"), reactions},
                       {QStringLiteral("picker"), picker},
                       {QStringLiteral("note"), noted ? l10n.text(u"chatActionOnlyAuthorDeletes") : QString()},
                       {QStringLiteral("popover"), context.popover},
                       {QStringLiteral("mine"), bubble.mine}};
}

// Host and message are taken by value because the coroutine may resume after the caller's objects
// are gone. The copied host still holds bare pointers, so the chat controller and the texts must
// outlive the run.
Task<std::optional<QString>> toggleReactionReported(MessageActionHost host, Message message, ReactionKind kind)
{
    // Encodes the outcome: -1 means nothing was thrown, 0 that no answer came, anything else a
    // refusal. A 403 therefore fills refused and gets its specific message, while 0 gets the
    // general text that the reaction was not changed.
    int status = -1;
    std::optional<ApiException> refused;
    try {
        Task<> toggling = host.chat->toggleReaction(std::move(message), kind);
        co_await std::move(toggling);
    } catch (const ApiException &e) {
        status = e.statusCode();
        if (status != 0)
            refused.emplace(e);
    } catch (const ChatNotConnected &) {
        // Without a link the PBX cannot answer either.
        status = 0;
    }
    if (status == -1)
        co_return std::nullopt;
    // Fetched after the wait, so the text follows a language change made meanwhile.
    const AppLocalizations &l10n = l10nOf(host);
    if (refused)
        co_return chatErrorMessage(l10n, *refused);
    co_return l10n.text(u"chatReactionNotChanged");
}

Task<std::optional<QString>> runMessageAction(MessageActionHost host, Bubble bubble, int choice, QString composerKey)
{
    // Action values run from 0 to 6, far below the base, so the two ranges cannot collide. A
    // choice of 102 gives kind 2, which is checked against the enum's ends before the cast.
    if (choice >= reactionChoiceBase) {
        const int kind = choice - reactionChoiceBase;
        if (!bubble.message || kind < int(ReactionKind::agree) || kind > int(ReactionKind::question))
            co_return std::nullopt;
        Task<std::optional<QString>> toggling = toggleReactionReported(host, *bubble.message, ReactionKind(kind));
        const std::optional<QString> failure = co_await std::move(toggling);
        co_return failure;
    }
    const AppLocalizations &l10n = l10nOf(host);
    switch (BubbleAction(choice)) {
    case BubbleAction::edit:
        if (bubble.message)
            host.composer(composerKey).startEdit(*bubble.message, l10n.text(u"chatEveryone"));
        co_return std::nullopt;
    case BubbleAction::copy: {
        // Works from the bubble's own text, so a bubble without a message can be copied too.
        const QString text =
            renderMentionTokens(bubble.text.value_or(QString()), bubble.mentions, l10n.text(u"chatEveryone"));
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
        co_return l10n.text(u"chatCopied");
    }
    case BubbleAction::retry:
        // Pending entries are addressed by their client message id; without an outbox entry, retry
        // and discard do nothing.
        if (bubble.outbox) {
            Task<> retrying = host.chat->retry(bubble.outbox->clientMessageId);
            co_await std::move(retrying);
        }
        co_return std::nullopt;
    case BubbleAction::discard:
        if (bubble.outbox) {
            Task<> discarding = host.chat->discard(bubble.outbox->clientMessageId);
            co_await std::move(discarding);
        }
        co_return std::nullopt;
    case BubbleAction::remove: {
        if (!bubble.message)
            co_return std::nullopt;
        std::optional<ApiException> failure;
        try {
            Task<> deleting = host.chat->deleteMessage(*bubble.message);
            co_await std::move(deleting);
        } catch (const ApiException &e) {
            failure.emplace(e);
        }
        if (failure)
            co_return chatErrorMessage(l10nOf(host), *failure);
        co_return std::nullopt;
    }
    case BubbleAction::forward:
    case BubbleAction::thread:
        // Numbers that match no action also arrive here and end without a snack.
        break;
    }
    co_return std::nullopt;
}

} // namespace vq
