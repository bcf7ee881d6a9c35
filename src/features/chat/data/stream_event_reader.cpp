#include "features/chat/data/stream_event_reader.h"

#include "features/chat/data/chat_time.h"

#include <simdjson.h>

#include <string_view>

namespace vq {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

// A member read by the records' rules, or a reason to leave the event to them.
struct Unsure { };

QString requiredText(element value)
{
    std::string_view out;
    if (value.get_string().get(out))
        throw Unsure{};
    return text(out);
}

// An integer written as one; a number with a fraction or an exponent is left to the records' reader,
// which truncates it.
qint64 requiredInt(element value)
{
    int64_t out = 0;
    if (!value.is_int64() || value.get_int64().get(out))
        throw Unsure{};
    return out;
}

std::optional<QString> optionalText(element value)
{
    if (value.is_null())
        return std::nullopt;
    return requiredText(value);
}

void requireEmptyList(element value)
{
    simdjson::dom::array list;
    if (value.get_array().get(list) || list.size() != 0)
        throw Unsure{};
}

// Each member at most once: a repeated key is left to the records' reader.
struct Once {
    unsigned seen = 0;
    void operator()(unsigned bit)
    {
        if (seen & bit)
            throw Unsure{};
        seen |= bit;
    }
    bool has(unsigned bits) const { return (seen & bits) == bits; }
};

ActorRef author(element value)
{
    object json;
    if (value.get_object().get(json))
        throw Unsure{};
    ActorRef out;
    Once once;
    for (const auto [key, member] : json) {
        if (key == "id") {
            once(1);
            out.id = requiredText(member);
        } else if (key == "displayName") {
            once(2);
            out.displayName = requiredText(member);
        } else if (key == "numberLabel") {
            once(4);
            out.numberLabel = requiredText(member);
        } else if (key == "kind") {
            once(8);
            out.kind = requiredText(member) == u"shared_number" ? ActorKind::sharedNumber : ActorKind::person;
        } else if (key == "state") {
            once(16);
            out.state = requiredText(member) == u"departed" ? ActorState::departed : ActorState::active;
        } else {
            throw Unsure{};
        }
    }
    if (!once.has(1 | 2))
        throw Unsure{};
    return out;
}

Message message(element value)
{
    object json;
    if (value.get_object().get(json))
        throw Unsure{};
    Message out;
    Once once;
    for (const auto [key, member] : json) {
        if (key == "id") {
            once(1);
            out.id = requiredText(member);
        } else if (key == "conversationId") {
            once(2);
            out.conversationId = requiredText(member);
        } else if (key == "seq") {
            once(4);
            out.seq = requiredInt(member);
        } else if (key == "author") {
            once(8);
            out.author = author(member);
        } else if (key == "text") {
            once(16);
            out.text = optionalText(member);
        } else if (key == "attachments") {
            once(32);
            requireEmptyList(member);
        } else if (key == "createdAt") {
            once(64);
            const std::optional<Timestamp> moment = parseTimestamp(requiredText(member));
            if (!moment)
                throw Unsure{};
            out.createdAt = *moment;
        } else if (key == "clientMessageId") {
            once(128);
            out.clientMessageId = optionalText(member);
        } else if (key == "reactions") {
            once(256);
            requireEmptyList(member);
        } else if (key == "version") {
            once(512);
            out.version = requiredInt(member);
        } else {
            throw Unsure{};
        }
    }
    // id, conversationId, seq, author and createdAt are required.
    if (!once.has(1 | 2 | 4 | 8 | 64))
        throw Unsure{};
    return out;
}

} // namespace

std::optional<ChatEvent> readPlainMessageEvent(QByteArrayView json)
{
    // One parser for the UI thread, whose buffers a burst reuses.
    thread_local simdjson::dom::parser parser;
    element root;
    if (parser.parse(json.data(), size_t(json.size())).get(root))
        return std::nullopt;
    object event;
    if (root.get_object().get(event))
        return std::nullopt;
    try {
        ChatEvent out;
        Once once;
        for (const auto [key, member] : event) {
            if (key == "seq") {
                once(1);
                out.seq = requiredInt(member);
            } else if (key == "type") {
                once(2);
                if (requiredText(member) != u"message.created")
                    return std::nullopt;
                out.type = ChatEventType::messageCreated;
            } else if (key == "conversationId") {
                once(4);
                out.conversationId = optionalText(member);
            } else if (key == "message") {
                once(8);
                out.message = message(member);
            } else {
                return std::nullopt;
            }
        }
        if (!once.has(1 | 2 | 8))
            return std::nullopt;
        return out;
    } catch (const Unsure &) {
        return std::nullopt;
    }
}

} // namespace vq
