#include "features/chat/data/stream_event_reader.h"

#include "core/bidi_text.h"
#include "features/chat/data/chat_time.h"

#include <simdjson.h>

#include <array>
#include <string>
#include <string_view>

namespace vq {

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

// The texts a burst repeats from event to event (its conversations' ids, its authors' ids, names and
// numbers), each decoded once and then shared by the messages that carry it, instead of decoded and
// allocated again for every message. A fixed table of the last text seen in each slot: a slot another
// text takes is simply decoded again, so what it holds stays small whatever the stream brings.
class RepeatedTexts {
public:
    QString operator()(std::string_view value)
    {
        if (value.empty() || value.size() > longest)
            return text(value);
        Slot &slot = m_slots[qHash(QByteArrayView(value.data(), qsizetype(value.size()))) % slots];
        if (slot.key != value) {
            slot.key.assign(value);
            slot.text = text(value);
        }
        return slot.text;
    }

private:
    static constexpr std::size_t longest = 64;
    static constexpr std::size_t slots = 512;
    struct Slot {
        std::string key;
        QString text;
    };
    std::array<Slot, slots> m_slots;
};

// The parser (whose buffers a burst reuses) and the table of the thread reading (the UI thread for the
// stream, the database worker for the cache), reached once per record: each reach of a thread-local of a
// library is a call.
struct ThreadReader {
    simdjson::dom::parser parser;
    RepeatedTexts repeated;
};
thread_local ThreadReader threadReader;

// A member read by the records' rules, or a reason to leave the event to them.
struct Unsure { };

std::string_view requiredString(element value)
{
    std::string_view out;
    if (value.get_string().get(out))
        throw Unsure{};
    return out;
}

QString requiredText(element value) { return text(requiredString(value)); }

// requiredText of a text that recurs in a burst.
QString requiredRepeatedText(RepeatedTexts &repeated, element value) { return repeated(requiredString(value)); }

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

std::optional<QString> optionalRepeatedText(RepeatedTexts &repeated, element value)
{
    if (value.is_null())
        return std::nullopt;
    return requiredRepeatedText(repeated, value);
}

// A moment's text read without a copy of its own when it is short ASCII, as the PBX writes moments.
std::optional<Timestamp> requiredTime(element value)
{
    const std::string_view utf8 = requiredString(value);
    std::array<char16_t, 64> wide;
    if (utf8.size() > wide.size())
        return parseTimestamp(text(utf8));
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80)
            return parseTimestamp(text(utf8));
        wide[i] = char16_t(c);
    }
    return parseTimestamp(QStringView(wide.data(), qsizetype(utf8.size())));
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

// Into out, a record as it is made.
void readAuthor(RepeatedTexts &repeated, element value, ActorRef &out)
{
    object json;
    if (value.get_object().get(json))
        throw Unsure{};
    Once once;
    for (const auto [key, member] : json) {
        if (key == "id") {
            once(1);
            out.id = requiredRepeatedText(repeated, member);
        } else if (key == "displayName") {
            once(2);
            out.displayName = requiredRepeatedText(repeated, member);
            // A name with directional controls is read by the general reader, which drops them.
            if (hasBidiControls(out.displayName))
                throw Unsure{};
        } else if (key == "numberLabel") {
            once(4);
            out.numberLabel = requiredRepeatedText(repeated, member);
        } else if (key == "kind") {
            once(8);
            out.kind = requiredString(member) == "shared_number" ? ActorKind::sharedNumber : ActorKind::person;
        } else if (key == "state") {
            once(16);
            out.state = requiredString(member) == "departed" ? ActorState::departed : ActorState::active;
        } else {
            throw Unsure{};
        }
    }
    if (!once.has(1 | 2))
        throw Unsure{};
}

// Into out, a record as it is made: the message is read where the event keeps it, not moved there.
void readMessage(RepeatedTexts &repeated, element value, Message &out)
{
    object json;
    if (value.get_object().get(json))
        throw Unsure{};
    Once once;
    for (const auto [key, member] : json) {
        if (key == "id") {
            once(1);
            out.id = requiredText(member);
        } else if (key == "conversationId") {
            once(2);
            out.conversationId = requiredRepeatedText(repeated, member);
        } else if (key == "seq") {
            once(4);
            out.seq = requiredInt(member);
        } else if (key == "author") {
            once(8);
            readAuthor(repeated, member, out.author);
        } else if (key == "text") {
            once(16);
            out.text = optionalText(member);
        } else if (key == "attachments") {
            once(32);
            requireEmptyList(member);
        } else if (key == "createdAt") {
            once(64);
            const std::optional<Timestamp> moment = requiredTime(member);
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
}

} // namespace

std::optional<ChatEvent> readPlainMessageEvent(QByteArrayView json)
{
    // The one result, returned in place whatever the outcome (empty when the text is not such an event).
    std::optional<ChatEvent> result;
    ThreadReader &reader = threadReader;
    element root;
    if (reader.parser.parse(json.data(), size_t(json.size())).get(root))
        return result;
    object event;
    if (root.get_object().get(event))
        return result;
    try {
        ChatEvent &out = result.emplace();
        Once once;
        for (const auto [key, member] : event) {
            if (key == "seq") {
                once(1);
                out.seq = requiredInt(member);
            } else if (key == "type") {
                once(2);
                if (requiredString(member) != "message.created")
                    throw Unsure{};
                out.type = ChatEventType::messageCreated;
            } else if (key == "conversationId") {
                once(4);
                out.conversationId = optionalRepeatedText(reader.repeated, member);
            } else if (key == "message") {
                once(8);
                readMessage(reader.repeated, member, out.message.emplace());
            } else {
                throw Unsure{};
            }
        }
        if (!once.has(1 | 2 | 8))
            throw Unsure{};
    } catch (const Unsure &) {
        result.reset();
    }
    return result;
}

std::optional<Message> readPlainMessage(QByteArrayView json)
{
    std::optional<Message> result;
    ThreadReader &reader = threadReader;
    element root;
    if (reader.parser.parse(json.data(), size_t(json.size())).get(root))
        return result;
    try {
        readMessage(reader.repeated, root, result.emplace());
    } catch (const Unsure &) {
        result.reset();
    }
    return result;
}

} // namespace vq
