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

// Each reader below answers false when the value is not one it reads by the records' rules, which leaves
// the whole event or row to the records' own reader. A plain false, not an exception: rows with a
// reaction or a file and events of other types are common, and a thrown exception costs microseconds
// each (the process's first one most of a millisecond, while the unwinder loads its tables).

bool requiredString(element value, std::string_view &out) { return !value.get_string().get(out); }

bool requiredText(element value, QString &out)
{
    std::string_view utf8;
    if (!requiredString(value, utf8))
        return false;
    out = text(utf8);
    return true;
}

// requiredText of a text that recurs in a burst.
bool requiredRepeatedText(RepeatedTexts &repeated, element value, QString &out)
{
    std::string_view utf8;
    if (!requiredString(value, utf8))
        return false;
    out = repeated(utf8);
    return true;
}

// An integer written as one; a number with a fraction or an exponent is left to the records' reader,
// which truncates it.
bool requiredInt(element value, qint64 &out)
{
    int64_t number = 0;
    if (!value.is_int64() || value.get_int64().get(number))
        return false;
    out = number;
    return true;
}

bool optionalText(element value, std::optional<QString> &out)
{
    if (value.is_null()) {
        out.reset();
        return true;
    }
    return requiredText(value, out.emplace());
}

bool optionalRepeatedText(RepeatedTexts &repeated, element value, std::optional<QString> &out)
{
    if (value.is_null()) {
        out.reset();
        return true;
    }
    return requiredRepeatedText(repeated, value, out.emplace());
}

// A moment's text read without a copy of its own when it is short ASCII, as the PBX writes moments.
bool requiredTime(element value, Timestamp &out)
{
    std::string_view utf8;
    if (!requiredString(value, utf8))
        return false;
    std::array<char16_t, 64> wide;
    bool ascii = utf8.size() <= wide.size();
    for (std::size_t i = 0; ascii && i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        ascii = c < 0x80;
        wide[i] = char16_t(c);
    }
    const std::optional<Timestamp> moment =
        ascii ? parseTimestamp(QStringView(wide.data(), qsizetype(utf8.size()))) : parseTimestamp(text(utf8));
    if (!moment)
        return false;
    out = *moment;
    return true;
}

bool emptyList(element value)
{
    simdjson::dom::array list;
    return !value.get_array().get(list) && list.size() == 0;
}

// Each member at most once: a repeated key is left to the records' reader.
struct Once {
    unsigned seen = 0;
    // False when the member was seen before.
    bool operator()(unsigned bit)
    {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    }
    bool has(unsigned bits) const { return (seen & bits) == bits; }
};

// Into out, a record as it is made.
bool readAuthor(RepeatedTexts &repeated, element value, ActorRef &out)
{
    object json;
    if (value.get_object().get(json))
        return false;
    Once once;
    for (const auto [key, member] : json) {
        if (key == "id") {
            if (!once(1) || !requiredRepeatedText(repeated, member, out.id))
                return false;
        } else if (key == "displayName") {
            if (!once(2) || !requiredRepeatedText(repeated, member, out.displayName))
                return false;
            // A name with directional controls is read by the general reader, which drops them.
            if (hasBidiControls(out.displayName))
                return false;
        } else if (key == "numberLabel") {
            if (!once(4) || !requiredRepeatedText(repeated, member, out.numberLabel.emplace()))
                return false;
        } else if (key == "kind") {
            std::string_view kind;
            if (!once(8) || !requiredString(member, kind))
                return false;
            out.kind = kind == "shared_number" ? ActorKind::sharedNumber : ActorKind::person;
        } else if (key == "state") {
            std::string_view state;
            if (!once(16) || !requiredString(member, state))
                return false;
            out.state = state == "departed" ? ActorState::departed : ActorState::active;
        } else {
            return false;
        }
    }
    return once.has(1 | 2);
}

// Into out, a record as it is made: the message is read where the event keeps it, not moved there.
bool readMessage(RepeatedTexts &repeated, element value, Message &out)
{
    object json;
    if (value.get_object().get(json))
        return false;
    Once once;
    for (const auto [key, member] : json) {
        bool read = false;
        if (key == "id")
            read = once(1) && requiredText(member, out.id);
        else if (key == "conversationId")
            read = once(2) && requiredRepeatedText(repeated, member, out.conversationId);
        else if (key == "seq")
            read = once(4) && requiredInt(member, out.seq);
        else if (key == "author")
            read = once(8) && readAuthor(repeated, member, out.author);
        else if (key == "text")
            read = once(16) && optionalText(member, out.text);
        else if (key == "attachments")
            read = once(32) && emptyList(member);
        else if (key == "createdAt")
            read = once(64) && requiredTime(member, out.createdAt);
        else if (key == "clientMessageId")
            read = once(128) && optionalText(member, out.clientMessageId);
        else if (key == "reactions")
            read = once(256) && emptyList(member);
        else if (key == "version")
            read = once(512) && requiredInt(member, out.version);
        if (!read)
            return false;
    }
    // id, conversationId, seq, author and createdAt are required.
    return once.has(1 | 2 | 4 | 8 | 64);
}

// Into out, the event when it is a plain "message.created".
bool readEvent(RepeatedTexts &repeated, element value, ChatEvent &out)
{
    object event;
    if (value.get_object().get(event))
        return false;
    Once once;
    for (const auto [key, member] : event) {
        bool read = false;
        if (key == "seq") {
            read = once(1) && requiredInt(member, out.seq);
        } else if (key == "type") {
            std::string_view type;
            read = once(2) && requiredString(member, type) && type == "message.created";
            out.type = ChatEventType::messageCreated;
        } else if (key == "conversationId") {
            read = once(4) && optionalRepeatedText(repeated, member, out.conversationId);
        } else if (key == "message") {
            read = once(8) && readMessage(repeated, member, out.message.emplace());
        }
        if (!read)
            return false;
    }
    return once.has(1 | 2 | 8);
}

// The record read by read from the text, when the text is one it reads; the one result is returned in
// place whatever the outcome.
template <typename Record>
std::optional<Record> readPlain(QByteArrayView json, bool (*read)(RepeatedTexts &, element, Record &))
{
    std::optional<Record> result;
    ThreadReader &reader = threadReader;
    element root;
    if (reader.parser.parse(json.data(), size_t(json.size())).get(root)
        || !read(reader.repeated, root, result.emplace()))
        result.reset();
    return result;
}

} // namespace

std::optional<ChatEvent> readPlainMessageEvent(QByteArrayView json) { return readPlain(json, readEvent); }

std::optional<Message> readPlainMessage(QByteArrayView json) { return readPlain(json, readMessage); }

} // namespace vq
