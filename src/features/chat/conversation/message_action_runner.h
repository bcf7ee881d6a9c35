#pragma once
// What the conversation and thread screens do with a message's actions: the offer as QML reads it (the
// action rows, the reaction picker when reactions are allowed, the note of the phone popover), and
// running the chosen action: a reaction, an edit started in the screen's composer, copying the text with
// names in place of mention tokens, retrying or discarding a pending message, deleting an own one. The
// screens open threads and the forward screen themselves. Each run gives the text of the snack to show,
// if any; the screen shows it only while it still exists.

#include "core/clock.h"
#include "core/platform_capabilities.h"
#include "core/task.h"
#include "features/chat/conversation/message_actions.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class ChatController;
class ComposerController;
class Texts;

// The value QML gets for a reaction in the picker: the kind's number plus this.
inline constexpr int reactionChoiceBase = 100;

struct MessageActionHost {
    ChatController *chat = nullptr;
    // The composer of a key (it outlives every screen).
    std::function<ComposerController &(const QString &key)> composer;
    Texts *texts = nullptr;
    std::shared_ptr<Clock> clock;
    PlatformCapabilities platform;
};

// {actions: [{value, label, icon, destructive, detail}], reactions: bool, picker: [{kind, icon, selected,
// tooltip}], note, popover, mine}. anchored: the press came from a laid-out bubble (the phone popover).
QVariantMap messageActionsOffer(const MessageActionHost &host, const Bubble &bubble,
                                const std::optional<QString> &myActorId, bool canWrite, bool withThread, bool anchored);

// Toggles a reaction; the snack text when the PBX did not change it.
Task<std::optional<QString>> toggleReactionReported(MessageActionHost host, Message message, ReactionKind kind);

// Runs a chosen action other than forward and thread (the screen's own): an action value or
// reactionChoiceBase + a reaction kind. Gives the snack text, if any.
Task<std::optional<QString>> runMessageAction(MessageActionHost host, Bubble bubble, int choice, QString composerKey);

} // namespace vq
