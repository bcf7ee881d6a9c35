#pragma once
// A conversation's stored text, written straight from the record: byte for byte what
// QJsonDocument(conversation.toJson()).toJson(QJsonDocument::Compact) gives (members in the order
// QJsonObject keeps them, sorted by key; text escaped as Qt escapes it), without building the object
// and its values first. The store rewrites the row of every conversation that a group of changes
// touched, which during a burst is most of the list at every group.

#include "features/chat/data/chat_records.h"

#include <string>

namespace vq {

// Replaces out with the conversation's compact JSON text (UTF-8).
void writeConversationJson(const Conversation &conversation, std::string &out);

} // namespace vq
