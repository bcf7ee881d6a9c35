// The chat record readers fed with arbitrary JSON: a reader either fails with its format error or gives
// a record that reads back equal from what its toJson wrote. The stream's fast reader, whenever it takes
// a text, reads the same event as the records' reader does.

#include "core/api_exception.h"
#include "features/chat/data/collaboration_records.h"
#include "features/chat/data/outbox_records.h"
#include "features/chat/data/stream_event_reader.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace vq;

namespace {

template <typename T> void roundTrip(const QJsonObject &json)
{
    try {
        const T first = T::fromJson(json);
        if (!(T::fromJson(first.toJson()) == first))
            std::abort();
    } catch (const JsonFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const std::optional<ChatEvent> fast = readPlainMessageEvent(text);
    if (fast) {
        if (!document.isObject())
            std::abort();
        try {
            if (!(ChatEvent::fromJson(document.object()) == *fast))
                std::abort();
        } catch (const JsonFormatError &) {
            std::abort();
        }
    }
    if (!document.isObject())
        return 0;
    const QJsonObject json = document.object();
    roundTrip<Message>(json);
    roundTrip<Conversation>(json);
    roundTrip<CollaborationStatus>(json);
    roundTrip<OutboxEntry>(json);
    roundTrip<NodeRef>(json);
    roundTrip<VoiceNote>(json);
    roundTrip<LastMessage>(json);
    return 0;
}
