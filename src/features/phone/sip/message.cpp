/*
 * Reads, edits and writes SIP messages. Message::parse splits the bytes into a head and a body,
 * turns each header field into canonical names and single values, and then checks the headers that
 * every message needs. Message::serialize is the way back and writes Content-Length from the body,
 * which is why parse drops that header after checking it. When parse refuses a request,
 * unreadableRequest reads the same bytes more leniently and collects just what an error answer
 * needs. Both go through readHead and readField, so the rules for lines and lists are the same for
 * them.
 */
#include "features/phone/sip/message.h"

#include <QHash>

#include <algorithm>

namespace vq::sip {

namespace {

enum class Kind {
    Single,
    List,      // comma-separated values, split into entries of their own
    ListOrNone // the same, and the list may be empty (one entry with an empty value then)
};

// A compact value of 0 means the header has no one-letter form.
struct Known {
    const char16_t *name;
    char16_t compact;
    Kind kind;
    bool list() const { return kind != Kind::Single; }
};

constexpr Kind S = Kind::Single;
constexpr Kind L = Kind::List;
constexpr Kind E = Kind::ListOrNone;

// Headers with a canonical spelling, and how their values are written.
constexpr Known knownHeaders[] = {
    {u"Accept", 0, E},             {u"Accept-Encoding", 0, E},    {u"Accept-Language", 0, E},
    {u"Alert-Info", 0, L},         {u"Allow", 0, E},              {u"Allow-Events", u'u', L},
    {u"Authorization", 0, S},      {u"Call-ID", u'i', S},         {u"Call-Info", 0, L},
    {u"Contact", u'm', L},         {u"Content-Disposition", 0, S},
    {u"Content-Encoding", u'e', L}, {u"Content-Language", 0, L},
    {u"Content-Length", u'l', S},  {u"Content-Type", u'c', S},    {u"CSeq", 0, S},
    {u"Date", 0, S},               {u"Error-Info", 0, L},         {u"Event", u'o', S},
    {u"Expires", 0, S},            {u"From", u'f', S},            {u"In-Reply-To", 0, L},
    {u"Max-Forwards", 0, S},       {u"Min-Expires", 0, S},        {u"MIME-Version", 0, S},
    {u"Organization", 0, S},       {u"Path", 0, L},               {u"Priority", 0, S},
    {u"Proxy-Authenticate", 0, S}, {u"Proxy-Authorization", 0, S},
    {u"Proxy-Require", 0, L},      {u"Reason", 0, L},             {u"Record-Route", 0, L},
    {u"Refer-To", u'r', S},        {u"Referred-By", u'b', S},     {u"Replaces", 0, S},
    {u"Reply-To", 0, S},           {u"Require", 0, L},            {u"Retry-After", 0, S},
    {u"Route", 0, L},              {u"Server", 0, S},             {u"Service-Route", 0, L},
    {u"Subject", u's', S},         {u"Subscription-State", 0, S}, {u"Supported", u'k', E},
    {u"Timestamp", 0, S},          {u"To", u't', S},              {u"Unsupported", 0, L},
    {u"User-Agent", 0, S},         {u"Via", u'v', L},             {u"Warning", 0, L},
    {u"WWW-Authenticate", 0, S},
};

const Known *findKnown(QStringView name)
{
    // A one-letter name is looked up among the compact forms alone, in either case: "i" and "I"
    // both give Call-ID. An unlisted letter counts as an unknown header.
    if (name.size() == 1) {
        const char16_t c = name[0].toLower().unicode();
        for (const auto &k : knownHeaders)
            if (k.compact == c)
                return &k;
        return nullptr;
    }
    for (const auto &k : knownHeaders)
        if (name.compare(QStringView(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// Just the second name is made canonical here. The first has to be a stored header name, which
// add, prepend, set and Message::parse keep in canonical form. That is how a search for "v" finds
// Via.
bool sameName(const QString &a, QStringView b) { return a.compare(canonicalHeaderName(b), Qt::CaseInsensitive) == 0; }

// Accepts the ASCII digits alone, whereas QChar::isDigit would let digits of other scripts
// through. Empty text is refused, so callers can convert the result without a further check.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The error text is optional: unreadableRequest passes no place for it.
bool fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

// At most this many header values (after lists are split), as the writer puts them out again: one
// line each, plus the one Content-Length line it always writes. So a message that parses also
// parses after a round trip.
constexpr qsizetype maxHeaders = 200;

// The head of a message (up to its empty line) as a start line and header fields, continuation lines
// folded in.
struct Head {
    QString start;
    QStringList fields;
    // Per field: one of its lines was not UTF-8 and was read as Latin-1 (only when that is allowed).
    QList<bool> notUtf8;
};

// Where the head may end: at its empty line only, or, when there is none, at the end of the data
// (a whole message without body), or before the last line of the data (the data was cut short, and
// so may be that line).
enum class HeadEnd { EmptyLine, EndOfData, BeforeCutLine };

// How the head's lines are read: every one as UTF-8, or, to answer a request that is refused anyway,
// a line that is not UTF-8 byte by byte as Latin-1, so that the lines an answer needs can still be read.
enum class HeadText { Utf8, Latin1Fallback };

// One line as UTF-8; none when its bytes are not UTF-8.
std::optional<QString> utf8Line(QByteArrayView bytes)
{
    // A replacement character that was really in the data passes the test below, because it
    // encodes back to the same bytes.
    QString text = QString::fromUtf8(bytes);
    // Anything that is not UTF-8 comes back as replacement characters and so writes out differently.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// Finds where the head ends, splits it into lines, decodes each one and joins continuation lines
// to their field. bodyStart may be null; otherwise it receives the offset just behind the empty
// line. On failure the reason goes to error and nothing is returned.
std::optional<Head> readHead(QByteArrayView data, HeadEnd end, HeadText encoding, qsizetype *bodyStart, QString *error)
{
    const auto reject = [&](const char *why) -> std::optional<Head> {
        fail(error, why);
        return std::nullopt;
    };
    // The head ends at the first empty line (CRLF CRLF, or bare LF LF from lenient peers).
    qsizetype headEnd = data.indexOf(QByteArrayView("\r\n\r\n"));
    // Without a CRLF pair this is 3 and has no meaning. The one caller that asks for the body
    // start uses HeadEnd::EmptyLine, which rejects such data unless the LF pair below replaces the
    // value.
    qsizetype start = headEnd + 4;
    const qsizetype lfEnd = data.indexOf(QByteArrayView("\n\n"));
    // The earlier mark wins. A message with bare LF line ends may carry CRLF CRLF inside its body,
    // and taking that one would pull body text into the head.
    if (lfEnd >= 0 && (headEnd < 0 || lfEnd < headEnd)) {
        headEnd = lfEnd;
        start = lfEnd + 2;
    }
    if (headEnd < 0 && end == HeadEnd::EmptyLine)
        return reject("no end of header");
    if (headEnd < 0 && end == HeadEnd::EndOfData) {
        // Trailing line ends are cut off, since they would otherwise come out as empty header
        // lines and be rejected below.
        headEnd = data.size();
        while (headEnd > 0 && (data[headEnd - 1] == '\n' || data[headEnd - 1] == '\r'))
            --headEnd;
    } else if (headEnd < 0) {
        // Everything from the last LF on is dropped. With no LF at all the head becomes empty and
        // is refused as an empty start line.
        headEnd = qMax(data.lastIndexOf('\n'), qsizetype(0));
    }
    if (bodyStart)
        *bodyStart = start;
    const QByteArrayView headBytes = data.first(headEnd);
    if (headBytes.contains('\0'))
        return reject("NUL in header");
    // A line feed is never part of a longer UTF-8 sequence: the lines can be split before decoding.
    QStringList lines;
    QList<bool> notUtf8;
    // The bound includes the size itself, so an empty head still gives one empty line and text
    // after the last LF is not lost. The loop ends because the last round sets from to the size
    // plus one.
    for (qsizetype from = 0; from <= headBytes.size();) {
        qsizetype to = headBytes.indexOf('\n', from);
        if (to < 0)
            to = headBytes.size();
        QByteArrayView bytes = headBytes.sliced(from, to - from);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        std::optional<QString> line = utf8Line(bytes);
        // Grows in step with lines, so index i in both refers to the same line.
        notUtf8.append(!line);
        if (!line && encoding == HeadText::Utf8)
            return reject("header is not UTF-8");
        lines.append(line ? *line : QString::fromLatin1(bytes));
        from = to + 1;
    }
    if (lines.isEmpty() || lines.first().isEmpty())
        return reject("empty start line");
    Head out;
    out.start = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Such a line can still occur inside the head: LF CR LF matches neither of the two end
        // marks.
        if (line.isEmpty())
            return reject("empty header line");
        if (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t')) {
            if (out.fields.isEmpty())
                return reject("continuation without header");
            // The line break and the indentation shrink to one space: "Subject: a" followed by "
            // b" reads "Subject: a b".
            out.fields.last() += QLatin1Char(' ') + line.trimmed();
            // One badly encoded line marks the whole field, whichever of its lines it was.
            out.notUtf8.last() = out.notUtf8.last() || notUtf8[i];
        } else {
            out.fields.append(line);
            out.notUtf8.append(notUtf8[i]);
        }
    }
    return out;
}

// One header field: its canonical name and its values (a list header's split into entries).
struct Field {
    QString name;
    QStringList values;
};

// Takes one unfolded field apart. The name comes back in canonical spelling when it is known and
// as received otherwise; the values come back trimmed.
std::optional<Field> readField(const QString &field, QString *error)
{
    const auto reject = [&](const char *why) -> std::optional<Field> {
        fail(error, why);
        return std::nullopt;
    };
    // The first colon ends the name, so colons inside a value, as in a SIP URI, stay untouched.
    // Position 0 would mean an empty name and is refused together with a missing colon.
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return reject("header without colon");
    const QStringView name = QStringView(field).left(colon).trimmed();
    if (!text::isToken(name))
        return reject("bad header name");
    const QStringView value = QStringView(field).mid(colon + 1).trimmed();
    // A tab may stand inside a value. A stray CR in the middle of a line is caught here, because
    // readHead removes just the one at the line's end.
    for (QChar c : value)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return reject("control character in header");
    const Known *known = findKnown(name);
    Field out{known ? QString::fromUtf16(known->name) : name.toString(), {}};
    // Values that must not be split stay whole. An unknown header keeps its commas, as nothing
    // tells whether they separate entries. An empty Supported or Allow is legal and gives one
    // empty value.
    if (!known || !known->list() || (out.name == QLatin1String("Contact") && value == QLatin1String("*"))
        || (known->kind == Kind::ListOrNone && value.isEmpty())) {
        out.values.append(value.toString());
        return out;
    }
    const auto items = text::splitOutside(value, QLatin1Char(','));
    if (!items)
        return reject("unbalanced list header");
    for (QStringView item : *items) {
        item = item.trimmed();
        // Refuses "a,,b" instead of skipping the gap, so each entry that reaches the message has
        // text.
        if (item.isEmpty())
            return reject("empty list element");
        out.values.append(item.toString());
    }
    return out;
}

bool validCallId(const QString &callId) { return !callId.isEmpty() && !callId.contains(QLatin1Char(' ')); }

// A From or To that was not UTF-8 (read as Latin-1) can be copied into an answer when everything but
// its display name is plain ASCII: a name in a legacy encoding. Its address and tag, by which the
// answer is matched, then go back exactly as they came.
bool onlyTheNameIsNotUtf8(const NameAddr &value)
{
    const QString rest = NameAddr{QString(), value.uri, value.params}.toString();
    return std::all_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString canonicalHeaderName(QStringView name)
{
    // An unknown name passes through unchanged. It can still be found in another spelling, since
    // sameName ignores case.
    if (const Known *k = findKnown(name))
        return QString::fromUtf16(k->name);
    return name.toString();
}

QString Via::toString() const
{
    QString out = QStringLiteral("SIP/2.0/") + transport + QLatin1Char(' ') + host;
    if (port > 0)
        out += QLatin1Char(':') + QString::number(port);
    return out + params.toString();
}

// Reads the protocol and the sender's host first and the parameters after the first semicolon
// last. "SIP/2.0/ws pbx:5060;branch=x" gives transport WS, host pbx, port 5060 and one parameter.
std::optional<Via> Via::parse(QStringView input)
{
    QStringView textIn = input.trimmed();
    // sent-protocol: SIP / 2.0 / transport, with optional whitespace around the slashes.
    const qsizetype semi = textIn.indexOf(QLatin1Char(';'));
    QStringView head = semi < 0 ? textIn : textIn.left(semi);
    // Separate the protocol from sent-by at the whitespace after the transport.
    const QStringList slashParts = head.toString().split(QLatin1Char('/'));
    // Exactly two slashes may stand before the parameters. Slashes behind the semicolon do not
    // count, as that part was cut off above.
    if (slashParts.size() != 3)
        return std::nullopt;
    if (slashParts[0].trimmed().compare(QLatin1String("SIP"), Qt::CaseInsensitive) != 0 || slashParts[1].trimmed() != QLatin1String("2.0"))
        return std::nullopt;
    const QString last = slashParts[2].trimmed();
    qsizetype space = -1;
    for (qsizetype i = 0; i < last.size() && space < 0; ++i)
        if (last[i].isSpace())
            space = i;
    // Without white space after the transport there is no host to read.
    if (space <= 0)
        return std::nullopt;
    Via via;
    via.transport = last.left(space).toUpper();
    if (!text::isToken(via.transport))
        return std::nullopt;
    const QString sentBy = last.mid(space).trimmed();
    // The URI parser does the work of splitting host and port. The next test then refuses what a
    // URI may hold but this place may not, such as a user part or headers.
    auto uri = Uri::parse(QStringLiteral("sip:") + sentBy);
    if (!uri || !uri->user.isEmpty() || !uri->params.isEmpty() || !uri->headers.isEmpty())
        return std::nullopt;
    via.host = uri->host;
    via.port = uri->port;
    if (semi >= 0) {
        auto params = Params::parse(textIn.mid(semi + 1));
        if (!params)
            return std::nullopt;
        via.params = *params;
    }
    return via;
}

std::optional<CSeq> CSeq::parse(QStringView textIn)
{
    const auto parts = textIn.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Ten digits are enough for every number below the limit and cannot overflow the 64-bit
    // conversion that follows.
    if (parts.size() != 2 || !allDigits(parts[0]) || parts[0].size() > 10 || !text::isToken(parts[1]))
        return std::nullopt;
    const qulonglong n = parts[0].toULongLong();
    // The number has to stay below 2 to the power of 31: 2147483647 passes, 2147483648 does not.
    if (n >= (1ULL << 31))
        return std::nullopt;
    return CSeq{quint32(n), parts[1].toString()};
}

Message Message::request(const QString &method, const QString &requestUri)
{
    Message m;
    m.m_request = true;
    m.m_method = method;
    m.m_requestUri = requestUri;
    return m;
}

Message Message::response(int statusCode, const QString &reasonPhrase)
{
    Message m;
    m.m_request = false;
    m.m_status = statusCode;
    // An empty phrase means the standard one for the code is wanted.
    m.m_reason = reasonPhrase.isEmpty() ? reasonFor(statusCode) : reasonPhrase;
    return m;
}

QString Message::reasonFor(int code)
{
    static const QHash<int, const char *> phrases{
        {100, "Trying"}, {180, "Ringing"}, {181, "Call Is Being Forwarded"}, {182, "Queued"},
        {183, "Session Progress"}, {200, "OK"}, {202, "Accepted"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {415, "Unsupported Media Type"},
        {420, "Bad Extension"}, {480, "Temporarily Unavailable"}, {481, "Call/Transaction Does Not Exist"},
        {486, "Busy Here"}, {487, "Request Terminated"}, {488, "Not Acceptable Here"},
        {489, "Bad Event"}, {491, "Request Pending"}, {500, "Server Internal Error"},
        {501, "Not Implemented"}, {503, "Service Unavailable"}, {513, "Message Too Large"}, {603, "Decline"},
    };
    // Codes missing from the table get a general word: 199 gives "OK", 606 gives "Error".
    return QString::fromLatin1(phrases.value(code, code < 300 ? "OK" : "Error"));
}

bool Message::has(QStringView name) const
{
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            return true;
    return false;
}

// Gives the first entry of that name. A missing header and one with an empty value look the same
// here; use has() to tell them apart.
QString Message::header(QStringView name) const
{
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            return h.value;
    return {};
}

// Entries keep their order in the message, which topVia relies on to find the newest Via.
QStringList Message::values(QStringView name) const
{
    QStringList out;
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            out.append(h.value);
    return out;
}

// The value is stored as given and not split at commas. Add the entries of a list header one by
// one if values() is to return them separately.
void Message::add(const QString &name, const QString &value) { m_headers.append(Header{canonicalHeaderName(name), value}); }

// Puts the entry before all others, so a Via added this way becomes the one topVia reads.
void Message::prepend(const QString &name, const QString &value) { m_headers.prepend(Header{canonicalHeaderName(name), value}); }

void Message::set(const QString &name, const QString &value)
{
    const QString canonical = canonicalHeaderName(name);
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (sameName(m_headers[i].name, canonical)) {
            // Changing the first entry in place keeps its position among the headers. The extra
            // entries are then removed from the back, so the indexes still to be visited stay
            // valid.
            m_headers[i].value = value;
            // Drop any further entries of that name.
            for (qsizetype j = m_headers.size() - 1; j > i; --j)
                if (sameName(m_headers[j].name, canonical))
                    m_headers.removeAt(j);
            return;
        }
    }
    m_headers.append(Header{canonical, value});
}

void Message::remove(QStringView name)
{
    m_headers.removeIf([&](const Header &h) { return sameName(h.name, name); });
}

void Message::setBody(const QByteArray &body, const QString &contentType)
{
    m_body = body;
    // A given type is set even for an empty body. Without one, a new non-empty body keeps the
    // Content-Type already there, and an empty body removes it.
    if (!contentType.isEmpty())
        set(QStringLiteral("Content-Type"), contentType);
    else if (body.isEmpty())
        remove(u"Content-Type");
}

// The header text is parsed anew on each call, so a change made with set() shows at once. Right
// after Message::parse these three hold a value, because parse refuses messages where they do not
// read.
std::optional<NameAddr> Message::from() const { return NameAddr::parse(header(u"From")); }
std::optional<NameAddr> Message::to() const { return NameAddr::parse(header(u"To")); }
std::optional<CSeq> Message::cseq() const { return CSeq::parse(header(u"CSeq")); }
std::optional<Via> Message::topVia() const
{
    const auto vias = values(u"Via");
    if (vias.isEmpty())
        return std::nullopt;
    return Via::parse(vias.first());
}

QByteArray Message::serialize() const
{
    // CR and LF each become a space, so a value with a line break in it goes out as one line with
    // two spaces.
    const auto oneLine = [](QString text) {
        return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QString head;
    if (m_request)
        head = m_method + QLatin1Char(' ') + oneLine(m_requestUri) + QStringLiteral(" SIP/2.0\r\n");
    else
        head = QStringLiteral("SIP/2.0 ") + QString::number(m_status) + QLatin1Char(' ') + oneLine(m_reason) + QStringLiteral("\r\n");
    for (const auto &h : m_headers) {
        // A stored length could be stale after setBody, and writing it as well would give two such
        // lines, which parse refuses.
        if (h.name == QLatin1String("Content-Length"))
            continue;
        // A value never breaks the line (nor starts a header of its own).
        head += h.name + QStringLiteral(": ") + oneLine(h.value) + QStringLiteral("\r\n");
    }
    // Counts bytes, not characters: the body is a byte array and is appended without conversion.
    head += QStringLiteral("Content-Length: ") + QString::number(m_body.size()) + QStringLiteral("\r\n\r\n");
    return head.toUtf8() + m_body;
}

// Accepts exactly one whole message. The steps go from cheap to costly: size, head, start line,
// header count, required headers and at last the body length. The first failure ends the work and
// leaves its reason in error.
std::optional<Message> Message::parse(QByteArrayView data, QString *error)
{
    auto reject = [&](const char *why) -> std::optional<Message> {
        fail(error, why);
        return std::nullopt;
    };
    if (data.size() > maxSize)
        return reject("message too large");
    qsizetype bodyStart = 0;
    const std::optional<Head> head = readHead(data, HeadEnd::EmptyLine, HeadText::Utf8, &bodyStart, error);
    // readHead has already filled in the reason.
    if (!head)
        return std::nullopt;

    Message m;
    const QString &start = head->start;
    // readHead does not look for control characters in the start line, and readField sees just the
    // header fields.
    for (QChar c : start)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return reject("control character in start line");
    if (start.startsWith(QLatin1String("SIP/"))) {
        // SIP/2.0 SP Status-Code SP Reason-Phrase
        if (!start.startsWith(QLatin1String("SIP/2.0 ")))
            return reject("bad version");
        // "SIP/2.0 " is eight characters long. "SIP/2.0 486 Busy Here" leaves "486 Busy Here",
        // with the code in the first three and the phrase from position 4.
        const QString rest = start.mid(8);
        const QStringView code = QStringView(rest).left(3);
        // The phrase may be missing altogether. A code that is too short, such as "99" at the end
        // of the line, passes here and fails the range test.
        if (!allDigits(code) || (rest.size() > 3 && rest[3] != QLatin1Char(' ')))
            return reject("bad status code");
        m.m_request = false;
        m.m_status = code.toInt();
        if (m.m_status < 100 || m.m_status > 699)
            return reject("status code out of range");
        m.m_reason = rest.mid(4);
    } else {
        // Splits at every single space, so a doubled space gives an empty part and the line is
        // refused.
        const QStringList parts = start.split(QLatin1Char(' '));
        if (parts.size() != 3 || parts[2] != QLatin1String("SIP/2.0"))
            return reject("bad request line");
        if (!text::isToken(parts[0]))
            return reject("bad method");
        if (!Uri::parse(parts[1]))
            return reject("bad request URI");
        m.m_method = parts[0];
        m.m_requestUri = parts[1];
    }

    // A first bound before any list is split. The extra one leaves room for Content-Length, which
    // the limit does not count.
    if (head->fields.size() > maxHeaders + 1)
        return reject("too many headers");
    qsizetype counted = 0;
    for (const QString &text : head->fields) {
        const std::optional<Field> field = readField(text, error);
        if (!field)
            return std::nullopt;
        for (const QString &value : field->values)
            m.m_headers.append(Header{field->name, value});
        if (field->name != QLatin1String("Content-Length"))
            counted += field->values.size();
        // Tested after each field, since one line can hold many entries: a single Via line with
        // 201 of them goes over the limit.
        if (counted > maxHeaders)
            return reject("too many headers");
    }

    // The headers every message needs, in a valid form.
    const QStringList vias = m.values(u"Via");
    if (vias.isEmpty())
        return reject("no Via");
    for (const auto &via : vias)
        if (!Via::parse(via))
            return reject("bad Via");
    for (const char16_t *name : {u"From", u"To"}) {
        // Exactly one of each is required; a second From would leave open which of them identifies
        // the call.
        const QStringList v = m.values(name);
        if (v.size() != 1 || !NameAddr::parse(v.first()))
            return reject("bad From or To");
    }
    const QStringList callIds = m.values(u"Call-ID");
    if (callIds.size() != 1 || !validCallId(callIds.first()))
        return reject("bad Call-ID");
    const QStringList cseqs = m.values(u"CSeq");
    if (cseqs.size() != 1)
        return reject("bad CSeq");
    const auto cseq = CSeq::parse(cseqs.first());
    // A request has to name its own method again in CSeq. A response has no method in its start
    // line, so there is nothing to compare.
    if (!cseq || (m.m_request && cseq->method != m.m_method))
        return reject("bad CSeq");
    // Both headers may be absent, but each entry that is present has to read as an address.
    for (const auto &route : m.values(u"Route") + m.values(u"Record-Route"))
        if (!NameAddr::parse(route))
            return reject("bad route");
    const QString maxForwards = m.header(u"Max-Forwards");
    // has() is needed because an empty Max-Forwards would otherwise look like a missing one.
    // Absent is fine, empty is refused.
    if (m.has(u"Max-Forwards") && (!allDigits(maxForwards) || maxForwards.size() > 3))
        return reject("bad Max-Forwards");

    const QByteArrayView body = data.sliced(qMin(bodyStart, data.size()));
    const QStringList lengths = m.values(u"Content-Length");
    if (lengths.size() > 1)
        return reject("several Content-Length");
    if (!lengths.isEmpty()) {
        // Nine digits keep the conversion in range whatever they are.
        if (!allDigits(lengths.first()) || lengths.first().size() > 9)
            return reject("bad Content-Length");
        // The data has to end where the body ends: missing bytes and extra ones are both refused.
        // Without the header, all that follows the head is the body.
        if (lengths.first().toLongLong() != body.size())
            return reject("Content-Length does not match the body");
    }
    m.m_body = body.toByteArray();
    // Checked and no longer needed, as serialize writes the length from the body.
    m.remove(u"Content-Length");
    return m;
}

// Builds a reduced request from data that Message::parse would not take, together with the status
// to answer it with: 513 for too large, otherwise 400. Nothing comes back when the data is no
// request, is an ACK, or lacks what an answer has to repeat.
std::optional<UnreadableRequest> unreadableRequest(QByteArrayView data)
{
    bool tooLarge = data.size() > Message::maxSize;
    const std::optional<Head> head = tooLarge
        ? readHead(data.first(Message::maxSize), HeadEnd::BeforeCutLine, HeadText::Latin1Fallback, nullptr, nullptr)
        : readHead(data, HeadEnd::EndOfData, HeadText::Latin1Fallback, nullptr, nullptr);
    if (!head)
        return std::nullopt;
    // Method SP Request-URI SP SIP/2.0, read leniently: the line itself may be what is wrong.
    const QStringList parts = head->start.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An ACK gets no response in SIP. A status line is sorted out as well, because it does not end
    // in "SIP/2.0".
    if (parts.size() < 3 || parts.last() != QLatin1String("SIP/2.0") || !text::isToken(parts.first())
        || parts.first() == QLatin1String("ACK"))
        return std::nullopt;

    QStringList vias, from, to, callId, cseq;
    bool fromNotUtf8 = false;
    bool toNotUtf8 = false;
    qsizetype counted = 0;
    for (qsizetype i = 0; i < head->fields.size(); ++i) {
        const QString &text = head->fields[i];
        // The name is taken from the text directly, so that a field readField cannot read is still
        // recognised. Without a colon the name is empty and matches none of the five.
        const QString name = canonicalHeaderName(QStringView(text).left(qMax(text.indexOf(QLatin1Char(':')), 0)).trimmed());
        QStringList *wanted = name == QLatin1String("Via")       ? &vias
            : name == QLatin1String("From")                      ? &from
            : name == QLatin1String("To")                        ? &to
            : name == QLatin1String("Call-ID")                   ? &callId
            : name == QLatin1String("CSeq")                      ? &cseq
                                                                 : nullptr;
        const std::optional<Field> field = readField(text, nullptr);
        // An unreadable field counts as one entry, so broken lines add to the limit too.
        if (name != QLatin1String("Content-Length"))
            counted += field ? field->values.size() : 1;
        if (!wanted)
            continue;
        // A broken field among the five ends the attempt; any other is passed over, as it may be
        // the very reason for the refusal.
        if (!field)
            return std::nullopt;
        if (head->notUtf8[i]) {
            // Via, Call-ID and CSeq go back byte for byte or not at all.
            if (wanted != &from && wanted != &to)
                return std::nullopt;
            (wanted == &from ? fromNotUtf8 : toNotUtf8) = true;
        }
        *wanted += field->values;
    }
    // The same limits as in Message::parse, so a request refused there for too many headers is
    // answered with 513 and not 400.
    if (head->fields.size() > maxHeaders + 1 || counted > maxHeaders)
        tooLarge = true;

    // Without these nobody could match an answer to the request.
    if (vias.isEmpty() || from.size() != 1 || to.size() != 1 || callId.size() != 1 || cseq.size() != 1)
        return std::nullopt;
    for (const QString &via : vias)
        if (!Via::parse(via))
            return std::nullopt;
    // The method in CSeq is not compared with the start line: a mismatch is one of the faults that
    // a 400 reports. ACK is still refused in either place.
    const auto sequence = CSeq::parse(cseq.first());
    const auto fromValue = NameAddr::parse(from.first());
    const auto toValue = NameAddr::parse(to.first());
    if (!fromValue || !toValue || !validCallId(callId.first()) || !sequence || sequence->method == QLatin1String("ACK"))
        return std::nullopt;
    if ((fromNotUtf8 && !onlyTheNameIsNotUtf8(*fromValue)) || (toNotUtf8 && !onlyTheNameIsNotUtf8(*toValue)))
        return std::nullopt;

    // All between the method and the version becomes the request URI, so "INVITE sip:a b SIP/2.0"
    // gives "sip:a b". It need not be a valid URI.
    UnreadableRequest out{Message::request(parts.first(), parts.mid(1, parts.size() - 2).join(QLatin1Char(' '))),
                          tooLarge ? 513 : 400};
    // The order of the Via entries is kept, since a response finds its way back along them from
    // the top.
    for (const QString &via : vias)
        out.request.add(QStringLiteral("Via"), via);
    out.request.add(QStringLiteral("From"), from.first());
    out.request.add(QStringLiteral("To"), to.first());
    out.request.add(QStringLiteral("Call-ID"), callId.first());
    out.request.add(QStringLiteral("CSeq"), cseq.first());
    return out;
}

} // namespace vq::sip
