#include "features/phone/sip/message.h"

#include <QHash>

namespace vq::sip {

namespace {

struct Known {
    const char16_t *name;
    char16_t compact;
    bool list;
};

// Headers with a canonical spelling; `list` marks those whose comma-separated values are split into
// entries of their own.
constexpr Known knownHeaders[] = {
    {u"Accept", 0, true},          {u"Accept-Encoding", 0, true}, {u"Accept-Language", 0, true},
    {u"Alert-Info", 0, true},      {u"Allow", 0, true},           {u"Allow-Events", u'u', true},
    {u"Authorization", 0, false},  {u"Call-ID", u'i', false},     {u"Call-Info", 0, true},
    {u"Contact", u'm', true},      {u"Content-Disposition", 0, false},
    {u"Content-Encoding", u'e', true}, {u"Content-Language", 0, true},
    {u"Content-Length", u'l', false}, {u"Content-Type", u'c', false}, {u"CSeq", 0, false},
    {u"Date", 0, false},           {u"Error-Info", 0, true},      {u"Event", u'o', false},
    {u"Expires", 0, false},        {u"From", u'f', false},        {u"In-Reply-To", 0, true},
    {u"Max-Forwards", 0, false},   {u"Min-Expires", 0, false},    {u"MIME-Version", 0, false},
    {u"Organization", 0, false},   {u"Path", 0, true},            {u"Priority", 0, false},
    {u"Proxy-Authenticate", 0, false}, {u"Proxy-Authorization", 0, false},
    {u"Proxy-Require", 0, true},   {u"Reason", 0, true},          {u"Record-Route", 0, true},
    {u"Refer-To", u'r', false},    {u"Referred-By", u'b', false}, {u"Replaces", 0, false},
    {u"Reply-To", 0, false},       {u"Require", 0, true},         {u"Retry-After", 0, false},
    {u"Route", 0, true},           {u"Server", 0, false},         {u"Service-Route", 0, true},
    {u"Subject", u's', false},     {u"Subscription-State", 0, false}, {u"Supported", u'k', true},
    {u"Timestamp", 0, false},      {u"To", u't', false},          {u"Unsupported", 0, true},
    {u"User-Agent", 0, false},     {u"Via", u'v', true},          {u"Warning", 0, true},
    {u"WWW-Authenticate", 0, false},
};

const Known *findKnown(QStringView name)
{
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

bool sameName(const QString &a, QStringView b) { return a.compare(canonicalHeaderName(b), Qt::CaseInsensitive) == 0; }

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

} // namespace

QString canonicalHeaderName(QStringView name)
{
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

std::optional<Via> Via::parse(QStringView input)
{
    QStringView textIn = input.trimmed();
    // sent-protocol: SIP / 2.0 / transport, with optional whitespace around the slashes.
    const qsizetype semi = textIn.indexOf(QLatin1Char(';'));
    QStringView head = semi < 0 ? textIn : textIn.left(semi);
    // Separate the protocol from sent-by at the whitespace after the transport.
    const QStringList slashParts = head.toString().split(QLatin1Char('/'));
    if (slashParts.size() != 3)
        return std::nullopt;
    if (slashParts[0].trimmed().compare(QLatin1String("SIP"), Qt::CaseInsensitive) != 0 || slashParts[1].trimmed() != QLatin1String("2.0"))
        return std::nullopt;
    const QString last = slashParts[2].trimmed();
    qsizetype space = -1;
    for (qsizetype i = 0; i < last.size() && space < 0; ++i)
        if (last[i].isSpace())
            space = i;
    if (space <= 0)
        return std::nullopt;
    Via via;
    via.transport = last.left(space).toUpper();
    if (!text::isToken(via.transport))
        return std::nullopt;
    const QString sentBy = last.mid(space).trimmed();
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
    if (parts.size() != 2 || !allDigits(parts[0]) || parts[0].size() > 10 || !text::isToken(parts[1]))
        return std::nullopt;
    const qulonglong n = parts[0].toULongLong();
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
        {501, "Not Implemented"}, {503, "Service Unavailable"}, {603, "Decline"},
    };
    return QString::fromLatin1(phrases.value(code, code < 300 ? "OK" : "Error"));
}

bool Message::has(QStringView name) const
{
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            return true;
    return false;
}

QString Message::header(QStringView name) const
{
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            return h.value;
    return {};
}

QStringList Message::values(QStringView name) const
{
    QStringList out;
    for (const auto &h : m_headers)
        if (sameName(h.name, name))
            out.append(h.value);
    return out;
}

void Message::add(const QString &name, const QString &value) { m_headers.append(Header{canonicalHeaderName(name), value}); }

void Message::prepend(const QString &name, const QString &value) { m_headers.prepend(Header{canonicalHeaderName(name), value}); }

void Message::set(const QString &name, const QString &value)
{
    const QString canonical = canonicalHeaderName(name);
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (sameName(m_headers[i].name, canonical)) {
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
    if (!contentType.isEmpty())
        set(QStringLiteral("Content-Type"), contentType);
    else if (body.isEmpty())
        remove(u"Content-Type");
}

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
    const auto oneLine = [](QString text) {
        return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QString head;
    if (m_request)
        head = m_method + QLatin1Char(' ') + oneLine(m_requestUri) + QStringLiteral(" SIP/2.0\r\n");
    else
        head = QStringLiteral("SIP/2.0 ") + QString::number(m_status) + QLatin1Char(' ') + oneLine(m_reason) + QStringLiteral("\r\n");
    for (const auto &h : m_headers) {
        if (h.name == QLatin1String("Content-Length"))
            continue;
        // A value never breaks the line (nor starts a header of its own).
        head += h.name + QStringLiteral(": ") + oneLine(h.value) + QStringLiteral("\r\n");
    }
    head += QStringLiteral("Content-Length: ") + QString::number(m_body.size()) + QStringLiteral("\r\n\r\n");
    return head.toUtf8() + m_body;
}

std::optional<Message> Message::parse(QByteArrayView data, QString *error)
{
    auto reject = [&](const char *why) -> std::optional<Message> {
        fail(error, why);
        return std::nullopt;
    };
    if (data.size() > maxSize)
        return reject("message too large");
    // The head ends at the first empty line (CRLF CRLF, or bare LF LF from lenient peers).
    qsizetype headEnd = data.indexOf(QByteArrayView("\r\n\r\n"));
    qsizetype bodyStart = headEnd + 4;
    const qsizetype lfEnd = data.indexOf(QByteArrayView("\n\n"));
    if (lfEnd >= 0 && (headEnd < 0 || lfEnd < headEnd)) {
        headEnd = lfEnd;
        bodyStart = lfEnd + 2;
    }
    if (headEnd < 0)
        return reject("no end of header");
    const QByteArrayView headBytes = data.first(headEnd);
    if (headBytes.contains('\0'))
        return reject("NUL in header");
    const QString head = QString::fromUtf8(headBytes);
    if (head.contains(QChar::ReplacementCharacter))
        return reject("header is not UTF-8");
    QStringList lines = head.split(QLatin1Char('\n'));
    for (auto &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines.isEmpty() || lines.first().isEmpty())
        return reject("empty start line");

    Message m;
    const QString &start = lines.first();
    for (QChar c : start)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return reject("control character in start line");
    if (start.startsWith(QLatin1String("SIP/"))) {
        // SIP/2.0 SP Status-Code SP Reason-Phrase
        if (!start.startsWith(QLatin1String("SIP/2.0 ")))
            return reject("bad version");
        const QString rest = start.mid(8);
        const QStringView code = QStringView(rest).left(3);
        if (!allDigits(code) || (rest.size() > 3 && rest[3] != QLatin1Char(' ')))
            return reject("bad status code");
        m.m_request = false;
        m.m_status = code.toInt();
        if (m.m_status < 100 || m.m_status > 699)
            return reject("status code out of range");
        m.m_reason = rest.mid(4);
    } else {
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

    // Header lines, with continuation lines folded in.
    QStringList fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            return reject("empty header line");
        if (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t')) {
            if (fields.isEmpty())
                return reject("continuation without header");
            fields.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            fields.append(line);
        }
    }
    // The limit counts header values after lists are split, as the writer puts them out again (one line
    // each, plus the one Content-Length line it always writes), so that a message that parses also parses
    // after a round trip.
    constexpr qsizetype maxHeaders = 200;
    if (fields.size() > maxHeaders + 1)
        return reject("too many headers");
    qsizetype counted = 0;
    const auto add = [&](const QString &name, QString value) {
        m.m_headers.append(Header{name, std::move(value)});
        if (name != QLatin1String("Content-Length"))
            ++counted;
        return counted <= maxHeaders;
    };
    for (const QString &field : fields) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return reject("header without colon");
        const QStringView name = QStringView(field).left(colon).trimmed();
        if (!text::isToken(name))
            return reject("bad header name");
        const QStringView value = QStringView(field).mid(colon + 1).trimmed();
        for (QChar c : value)
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return reject("control character in header");
        const Known *known = findKnown(name);
        const QString canonical = known ? QString::fromUtf16(known->name) : name.toString();
        if (known && known->list && !(canonical == QLatin1String("Contact") && value == QLatin1String("*"))) {
            const auto items = text::splitOutside(value, QLatin1Char(','));
            if (!items)
                return reject("unbalanced list header");
            for (QStringView item : *items) {
                item = item.trimmed();
                if (item.isEmpty())
                    return reject("empty list element");
                if (!add(canonical, item.toString()))
                    return reject("too many headers");
            }
        } else if (!add(canonical, value.toString())) {
            return reject("too many headers");
        }
    }

    // The headers every message needs, in a valid form.
    const QStringList vias = m.values(u"Via");
    if (vias.isEmpty())
        return reject("no Via");
    for (const auto &via : vias)
        if (!Via::parse(via))
            return reject("bad Via");
    for (const char16_t *name : {u"From", u"To"}) {
        const QStringList v = m.values(name);
        if (v.size() != 1 || !NameAddr::parse(v.first()))
            return reject("bad From or To");
    }
    const QStringList callIds = m.values(u"Call-ID");
    if (callIds.size() != 1 || callIds.first().isEmpty() || callIds.first().contains(QLatin1Char(' ')))
        return reject("bad Call-ID");
    const QStringList cseqs = m.values(u"CSeq");
    if (cseqs.size() != 1)
        return reject("bad CSeq");
    const auto cseq = CSeq::parse(cseqs.first());
    if (!cseq || (m.m_request && cseq->method != m.m_method))
        return reject("bad CSeq");
    for (const auto &route : m.values(u"Route") + m.values(u"Record-Route"))
        if (!NameAddr::parse(route))
            return reject("bad route");
    const QString maxForwards = m.header(u"Max-Forwards");
    if (m.has(u"Max-Forwards") && (!allDigits(maxForwards) || maxForwards.size() > 3))
        return reject("bad Max-Forwards");

    const QByteArrayView body = data.sliced(qMin(bodyStart, data.size()));
    const QStringList lengths = m.values(u"Content-Length");
    if (lengths.size() > 1)
        return reject("several Content-Length");
    if (!lengths.isEmpty()) {
        if (!allDigits(lengths.first()) || lengths.first().size() > 9)
            return reject("bad Content-Length");
        if (lengths.first().toLongLong() != body.size())
            return reject("Content-Length does not match the body");
    }
    m.m_body = body.toByteArray();
    m.remove(u"Content-Length");
    return m;
}

} // namespace vq::sip
