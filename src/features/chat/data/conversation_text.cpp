#include "features/chat/data/conversation_text.h"

#include <QChar>

#include <array>
#include <charconv>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VQ_CONVERSATION_TEXT_SSE2 1
#endif

namespace vq {

namespace {

char hexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

void escape(std::string &out, char16_t unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigit((unit >> shift) & 0xF);
}

bool plain(char16_t unit) { return unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\'; }

// The end of the run of units from src on that a JSON string holds as they are (printable ASCII but the
// quote and the backslash).
const char16_t *plainRun(const char16_t *src, const char16_t *end)
{
#ifdef VQ_CONVERSATION_TEXT_SSE2
    // Eight units at a time: a unit below 0x20 or above 0x7F (compared as signed, the units from 0x8000
    // on count as below), a quote or a backslash ends the run.
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i last = _mm_set1_epi16(0x7F);
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    while (end - src >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, space), _mm_cmpgt_epi16(units, last)),
                         _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
        if (_mm_movemask_epi8(stop) != 0)
            break;
        src += 8;
    }
#endif
    while (src != end && plain(*src))
        ++src;
    return src;
}

// The run [src, end) of plain units, one byte each, into to.
void narrow(const char16_t *src, const char16_t *end, char *to)
{
#ifdef VQ_CONVERSATION_TEXT_SSE2
    while (end - src >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_packus_epi16(units, units));
        src += 8;
        to += 8;
    }
#endif
    while (src != end)
        *to++ = char(*src++);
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
        const char16_t *run = plainRun(src, end);
        if (run != src) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(run - src));
            narrow(src, run, out.data() + at);
            src = run;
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
            const char bytes[] = {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
            out.append(bytes, sizeof bytes);
        } else if (!QChar::isSurrogate(u)) {
            const char bytes[] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
            out.append(bytes, sizeof bytes);
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            const char bytes[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                                  char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            out.append(bytes, sizeof bytes);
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
    // Names are literals, written with their known length.
    template <std::size_t N> std::string &key(const char (&name)[N])
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out.append(name, N - 1);
        m_out.append("\":", 2);
        return m_out;
    }
    template <std::size_t N> void text(const char (&name)[N], QStringView value) { string(key(name), value); }
    template <std::size_t N> void integer(const char (&name)[N], qint64 value) { number(key(name), value); }
    template <std::size_t N> void boolean(const char (&name)[N], bool value) { key(name) += value ? "true" : "false"; }
    // A moment's text is plain ASCII: written as it is, without a text of its own.
    template <std::size_t N> void time(const char (&name)[N], Timestamp value)
    {
        char ascii[32];
        if (const std::size_t size = formatTimestampAscii(value, ascii)) {
            key(name) += '"';
            m_out.append(ascii, size);
            m_out += '"';
        } else {
            text(name, formatTimestamp(value));
        }
    }
    // A kind's wire name, escaped once for all and kept.
    template <std::size_t N, typename E> void wire(const char (&name)[N], E value)
    {
        static const std::array<std::string, 8> known = [] {
            std::array<std::string, 8> out;
            for (std::size_t i = 0; i < out.size(); ++i)
                string(out[i], wireName(E(i)));
            return out;
        }();
        const auto at = std::size_t(value);
        if (at < known.size())
            key(name) += known[at];
        else
            text(name, wireName(value));
    }

private:
    std::string &m_out;
    bool m_first = true;
};

void writeActor(std::string &out, const ActorRef &actor)
{
    Members json(out);
    json.text("displayName", actor.displayName);
    json.text("id", actor.id);
    json.wire("kind", actor.kind);
    if (actor.numberLabel)
        json.text("numberLabel", *actor.numberLabel);
    json.wire("state", actor.state);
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
    json.wire("kind", c.kind);
    if (c.lastMessage)
        writeLastMessage(json.key("lastMessage"), *c.lastMessage);
    json.integer("lastReadSeq", c.lastReadSeq);
    json.integer("lastSeq", c.lastSeq);
    json.integer("members", c.members);
    json.boolean("muted", c.notifyLevel != NotifyLevel::all);
    json.wire("notifyLevel", c.notifyLevel);
    if (c.peer)
        writeActor(json.key("peer"), *c.peer);
    if (c.peerReadSeq)
        json.integer("peerReadSeq", *c.peerReadSeq);
    if (c.readAt)
        json.time("readAt", *c.readAt);
    json.wire("role", c.role);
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
