#pragma once
// Reading the chat stream's events, and the messages the cache keeps, fast. Almost every event of a burst
// is a "message.created" whose message has only plain members (text, no files, reactions or thread), and
// so is almost every message a conversation opens with from the cache; those are read with simdjson
// straight into the records, by the same rules as the records' own readers (record_json.h). Anything
// else (another event type, a member outside that set, a value that would need judging, text that is
// not valid JSON) is left to the records' readers over QJsonDocument, so what an event reads as never
// depends on which reader ran.

#include "features/chat/data/chat_records.h"

#include <QByteArrayView>

#include <optional>

namespace vq {

// The event, when text is such a plain message event; none otherwise. Never throws.
std::optional<ChatEvent> readPlainMessageEvent(QByteArrayView text);

// The message, when text is a plain message by itself (the message of such an event, as the cache keeps
// it: the server's own text, or what a plain record writes); none otherwise. Never throws.
std::optional<Message> readPlainMessage(QByteArrayView text);

} // namespace vq
