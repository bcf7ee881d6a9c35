#include "features/chat/data/conversation_text.h"

#include <QChar>

#include <charconv>

namespace vq {

namespace {

char hexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

void escape(std::string &out, char16_t unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigit((unit >> shift) & 0xF);
}

// A JSON string as Qt writes one: quote, backslash and the control characters escaped (by their short
// form where JSON has one), the rest as UTF-8, and a surrogate without its partner escaped.
void string(std::string &out, QStringView text)
{
    out += '"';
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
        // A run of characters written as they are (most of any text: ids, names, times) is narrowed
        // in one go rather than appended one by one.
        const char16_t *run = src;
        while (run != end && *run >= 0x20 && *run < 0x80 && *run != u'"' && *run != u'\\')
            ++run;
        if (run != src) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(run - src));
            for (char *to = out.data() + at; src != run; ++src)
                *to++ = char(*src);
            if (src == end)
                break;
        }
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out += char(u);
                continue;
            }
            switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case 0x8:
                out += "\\b";
                break;
            case 0xC:
                out += "\\f";
                break;
            case 0xA:
                out += "\\n";
                break;
            case 0xD:
                out += "\\r";
                break;
            case 0x9:
                out += "\\t";
                break;
            default:
                escape(out, u);
            }
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            escape(out, u);
        }
    }
    out += '"';
}

void number(std::string &out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, std::size_t(end - digits));
}

// Members, each after a comma but the first.
class Members {
public:
    explicit Members(std::string &out)
        : m_out(out)
    {
        m_out += '{';
    }
    void close() { m_out += '}'; }
    std::string &key(const char *name)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
        return m_out;
    }
    void text(const char *name, QStringView value) { string(key(name), value); }
    void integer(const char *name, qint64 value) { number(key(name), value); }
    void boolean(const char *name, bool value) { key(name) += value ? "true" : "false"; }
    void time(const char *name, Timestamp value) { text(name, formatTimestamp(value)); }

private:
    std::string &m_out;
    bool m_first = true;
};

void writeActor(std::string &out, const ActorRef &actor)
{
    Members json(out);
    json.text("displayName", actor.displayName);
    json.text("id", actor.id);
    json.text("kind", wireName(actor.kind));
    if (actor.numberLabel)
        json.text("numberLabel", *actor.numberLabel);
    json.text("state", wireName(actor.state));
    json.close();
}

void writeLastMessage(std::string &out, const LastMessage &last)
{
    Members json(out);
    if (last.files) {
        Members files(json.key("attachments"));
        files.integer("count", last.files->count);
        files.text("firstMime", last.files->firstMime);
        files.text("firstName", last.files->firstName);
        files.close();
    }
    json.text("authorName", last.authorName);
    json.time("createdAt", last.createdAt);
    json.boolean("deleted", last.deleted);
    json.text("preview", last.preview);
    if (last.voice)
        json.boolean("voice", true);
    json.close();
}

} // namespace

void writeConversationJson(const Conversation &c, std::string &out)
{
    out.clear();
    // Sorted by key, as the object the record writes keeps its members.
    Members json(out);
    json.text("id", c.id);
    json.text("kind", wireName(c.kind));
    if (c.lastMessage)
        writeLastMessage(json.key("lastMessage"), *c.lastMessage);
    json.integer("lastReadSeq", c.lastReadSeq);
    json.integer("lastSeq", c.lastSeq);
    json.integer("members", c.members);
    json.boolean("muted", c.notifyLevel != NotifyLevel::all);
    json.text("notifyLevel", wireName(c.notifyLevel));
    if (c.peer)
        writeActor(json.key("peer"), *c.peer);
    if (c.peerReadSeq)
        json.integer("peerReadSeq", *c.peerReadSeq);
    if (c.readAt)
        json.time("readAt", *c.readAt);
    json.text("role", wireName(c.role));
    if (c.spaceId)
        json.text("spaceId", *c.spaceId);
    if (c.title)
        json.text("title", *c.title);
    json.integer("unread", c.unread);
    json.time("updatedAt", c.updatedAt);
    json.integer("version", c.version);
    json.close();
}

} // namespace vq
