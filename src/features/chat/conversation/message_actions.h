#pragma once
// What a long press on a message (or the desktop's action dialog) offers: edit within 24 hours of
// sending, forward, reply in a thread, copy, retry a failed pending message, discard a pending one or
// delete an own message, in that order; and whether a message may still be edited, read against the
// injected clock.

#include "features/chat/timeline/timeline.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vq {

class AppLocalizations;

enum class BubbleAction { edit, forward, thread, copy, retry, discard, remove };

struct MessageAction {
    BubbleAction value;
    QString label;
    QString icon;
    bool destructive = false;
    // A second line under the label; empty without.
    QString detail;
    friend bool operator==(const MessageAction &, const MessageAction &) = default;
};

// Own, not deleted, with text, neither a voice message nor a forwarded one, not read-only, and less than
// 24 hours old at now.
bool canEditMessage(const Message &message, const std::optional<QString> &myActorId, bool readOnly,
                    const QDateTime &now);

struct MessageActionsContext {
    std::optional<QString> myActorId;
    // False when the conversation's peer has left the company.
    bool canWrite = true;
    // The phone popover (its labels differ); the action list otherwise.
    bool popover = false;
    // A reply-in-thread action is offered (the conversation screen; never in a thread).
    bool withThread = false;
    QDateTime now;
};

QList<MessageAction> messageActions(const AppLocalizations &l10n, const Bubble &bubble,
                                    const MessageActionsContext &context);

// Whether the reaction picker comes with the actions: can write, a delivered message, not deleted.
bool reactionsAllowed(const Bubble &bubble, bool canWrite);

} // namespace vq
