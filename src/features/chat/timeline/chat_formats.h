#pragma once
// The texts of the conversation list and of the message timeline: the preview line of a conversation
// and its filter, the label of a last message's files, who is typing, reaction labels and the people
// behind a reaction, thread reply counts, the delivery line of an own message and why a message was
// not sent, and the presence an avatar names.

#include "features/chat/data/outbox_records.h"

#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace vq {

class AppLocalizations;
struct Bubble;

// A presence as the avatar names it ("available", "onBreak", ...); empty for unknown.
QString presenceName(TeamPresence presence);

// The display name up to its first blank (the whole name without one).
QString firstName(const QString &displayName);

// The number to call in a direct conversation: the peer's directory number, else the number label;
// none for a group, a peer who has left, or without a number.
std::optional<QString> callNumberOf(const Conversation &conversation, const std::optional<Person> &peer);

// The text of a failed chat operation: the PBX's error, or no connection when there was no client.
// Rethrows anything else.
QString chatFailureText(const AppLocalizations &l10n, std::exception_ptr failure);

// "" for nobody; "Anna is typing..."; "Anna and Jan are typing..."; "Several people are typing...".
QString typingText(const AppLocalizations &l10n, const QList<ActorRef> &typers);

QString reactionLabel(const AppLocalizations &l10n, ReactionKind kind);
// Who reacted: "only you", "3 people, including you", "1 person", "5 people".
QString reactionPeople(const AppLocalizations &l10n, const Reaction &reaction);
// "Add reaction: Agree" or, for a reaction of mine, "Remove reaction: Agree".
QString reactionAction(const AppLocalizations &l10n, ReactionKind kind, bool mine);

// "1 reply in thread", "5 replies in thread"; inPanel: "..., open in the panel".
QString threadRepliesText(const AppLocalizations &l10n, qint64 replies, bool inPanel = false);

// The reason after "Not sent. " for the known failure codes; none for others.
std::optional<QString> failureReason(const AppLocalizations &l10n, const std::optional<QString> &code, bool desktop);

// The delivery line of an own message that shows its status: "Not sent[. reason]", "Sending", or the time
// with ", read" (a direct conversation whose peer has read up to it) or ", sent".
QString deliveryText(const AppLocalizations &l10n, const Bubble &bubble,
                     const std::optional<Conversation> &conversation, const QString &timeText, bool desktop);
// Whether a delivered own message counts as read by the peer.
bool readByPeer(const Bubble &bubble, const std::optional<Conversation> &conversation);

// The files of a last message: "3 files", "Photo: name", the first file's name, or "Attachment".
QString lastFilesLabel(const AppLocalizations &l10n, const PreviewFiles &files);

// What a conversation's last message reads as: "No messages", "Message deleted", "Voice message", its
// files, its text, or "Attachment".
QString basePreview(const AppLocalizations &l10n, const Conversation &conversation);

// In a group with a last message: "You" when the author is the user (by name), else the author's first
// name; none otherwise.
std::optional<QString> senderPrefix(const AppLocalizations &l10n, const Conversation &conversation,
                                    const std::optional<QString> &ownDisplayName);

// The second line of a conversation row, first that applies: "Message not sent", who is typing (a
// direct conversation: "typing..."), the sender prefix with the preview, the preview.
QString previewLine(const AppLocalizations &l10n, const Conversation &conversation, bool sendFailed,
                    const QList<ActorRef> &typers, const std::optional<QString> &ownDisplayName);

// The local filter of the conversation list: the trimmed, folded query is found in the folded display
// name or the folded preview of the last message; an empty query matches everything.
bool conversationMatches(const Conversation &conversation, const QString &query);

} // namespace vq
