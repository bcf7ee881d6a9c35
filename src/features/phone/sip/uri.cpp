/*
 * Parses SIP URIs, address header values and parameter lists into structures and writes them back
 * as text. An address is cut at its angle brackets, the inside goes through the URI parser, and
 * the rest becomes a parameter list, which is split by a scanner that respects quotes and
 * brackets. Malformed input at any step yields nullopt for the whole value instead of a partial
 * result. Percent escapes are checked while parsing but stay encoded in the URI, so that writing
 * it back does not change them; decoding the user part is a separate step. The functions share no
 * state.
 */
#include "features/phone/sip/uri.h"

namespace vq::sip {

namespace text {

// Splits only at separators outside quotes and angle brackets: a;"b;c";d gives three parts at ";".
// The parts are views into text, which must outlive them. Empty parts are kept, and empty text
// gives one empty part.
std::optional<QList<QStringView>> splitOutside(QStringView text, QChar separator)
{
    QList<QStringView> parts;
    bool inQuotes = false;
    int angle = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\')) {
                // The character after a backslash is skipped so that an escaped quote does not
                // close the string. A backslash at the very end is malformed.
                ++i;
                if (i >= text.size())
                    return std::nullopt;
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char('<')) {
            // Brackets may not nest, so angle is 0 or 1 throughout.
            if (++angle > 1)
                return std::nullopt;
        } else if (c == QLatin1Char('>')) {
            if (--angle < 0)
                return std::nullopt;
        } else if (c == separator && angle == 0) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (inQuotes || angle != 0)
        return std::nullopt;
    parts.append(text.mid(start));
    return parts;
}

static bool isTokenChar(QChar c)
{
    // The ASCII limit has to come first, because isLetterOrNumber() also accepts letters and
    // digits of other scripts.
    if (c.unicode() > 0x7e || c.unicode() <= 0x20)
        return false;
    if (c.isLetterOrNumber())
        return true;
    return QStringView(u"-.!%*_+`'~").contains(c);
}

bool isToken(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Reverses unquoted(), except that line breaks come back as spaces.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // Line breaks cannot appear in a header value.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

std::optional<QString> unquoted(QStringView text)
{
    // The length test refuses a lone quote, which would otherwise pass as both the opening and the
    // closing one.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            // A backslash may not escape the closing quote: in "a\" the backslash is at 2 and the
            // next index, 3, is already the final quote, so the text is refused.
            if (++i >= text.size() - 1)
                return std::nullopt;
            c = text[i];
        } else if (c == QLatin1Char('"')) {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

// Works on UTF-8 bytes, so a character outside ASCII gives one escape per byte: é becomes %C3%A9.
// The characters in keep stay as they are, but only ASCII ones can be kept this way.
QString escape(const QString &text, QStringView keep)
{
    const QByteArray utf8 = text.toUtf8();
    QString out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("-_.!~*'()").contains(char(c));
        if (unreserved || (c < 0x80 && keep.contains(QLatin1Char(char(c)))))
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Collects raw bytes and converts them from UTF-8 once at the end, because one character may be
// spread over several escapes.
std::optional<QString> unescape(QStringView text)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        // Two digits must follow the percent sign, so "%4" at the end of the text is refused.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        bool ok = false;
        const int v = utf8.mid(i + 1, 2).toInt(&ok, 16);
        // toInt() alone would also accept a sign or a space, as in "%+5", so both characters are
        // checked to be hex digits.
        if (!ok || !isxdigit(static_cast<unsigned char>(utf8[i + 1])) || !isxdigit(static_cast<unsigned char>(utf8[i + 2])))
            return std::nullopt;
        bytes += char(v);
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

} // namespace text

namespace {

// Spaces, control characters and DEL are refused whatever the caller lists in forbidden.
bool hasForbidden(QStringView text, QStringView forbidden)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            return true;
    }
    return false;
}

bool validEscapes(QStringView text) { return text::unescape(text).has_value(); }

bool validHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    if (host.startsWith(QLatin1Char('['))) {
        // The shortest literal accepted is "[::]" with four characters. Below, only the characters
        // are checked, not whether they form a valid IPv6 address.
        if (!host.endsWith(QLatin1Char(']')) || host.size() < 4)
            return false;
        for (QChar c : host.mid(1, host.size() - 2))
            if (!(isxdigit(c.toLatin1()) || c == QLatin1Char(':') || c == QLatin1Char('.')) || c.unicode() > 0x7f)
                return false;
        return true;
    }
    for (QChar c : host) {
        if (c.unicode() > 0x7f)
            return false;
        // This checks characters only, so an underscore is refused while the placing of dots and
        // hyphens is not looked at.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

} // namespace

bool Params::has(QStringView name) const
{
    for (const auto &p : m_list)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A parameter without a value, such as ";lr", gives nullopt just like a missing one; has() tells
// the two apart.
std::optional<QString> Params::value(QStringView name) const
{
    for (const auto &p : m_list)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return std::nullopt;
}

// Replaces the first match in place, keeping its position and spelling, so setting "tag" again
// does not add a second one.
void Params::set(const QString &name, std::optional<QString> value)
{
    for (auto &p : m_list) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = std::move(value);
            return;
        }
    }
    m_list.append(Param{name, std::move(value)});
}

// Removes every match, not just the first.
void Params::remove(QStringView name)
{
    m_list.removeIf([&](const Param &p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// The separator precedes each parameter, the first included: ";a=1;lr". A caller that needs none
// in front has to cut it off.
QString Params::toString(QChar separator) const
{
    QString out;
    for (const auto &p : m_list) {
        out += separator;
        out += p.name;
        if (p.value) {
            out += QLatin1Char('=');
            out += *p.value;
        }
    }
    return out;
}

std::optional<Params> Params::parse(QStringView text, QChar separator)
{
    Params params;
    // Blank text is a valid empty list. An empty entry between separators, as in "a;;b", is an
    // error because it has no name.
    if (text.trimmed().isEmpty())
        return params;
    const auto parts = text::splitOutside(text, separator);
    if (!parts)
        return std::nullopt;
    for (QStringView part : *parts) {
        part = part.trimmed();
        // Only the first "=" divides name and value, so "x=a=b" has the value "a=b". "x=" has an
        // empty value, which is not the same as "x" without one.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        QStringView name = eq < 0 ? part : part.left(eq).trimmed();
        if (name.isEmpty() || hasForbidden(name, u"=\"<>,;?&@"))
            return std::nullopt;
        std::optional<QString> value;
        if (eq >= 0) {
            QStringView v = part.mid(eq + 1).trimmed();
            if (v.startsWith(QLatin1Char('"'))) {
                // The quoted value is only checked here; it is stored with its quotes, so
                // toString() can write it back unchanged.
                if (!text::unquoted(v))
                    return std::nullopt;
            } else if (hasForbidden(v, u"\"<>,;")) {
                return std::nullopt;
            }
            value = v.toString();
        }
        // Repeated names are all kept in order; value() then returns the first.
        params.m_list.append(Param{name.toString(), value});
    }
    return params;
}

// If the user part holds a broken escape, the raw text is returned.
QString Uri::userDecoded() const { return text::unescape(user).value_or(user); }

QString Uri::toString() const
{
    if (!isSip())
        return scheme + QLatin1Char(':') + opaque;
    QString out = scheme + QLatin1Char(':');
    if (!user.isEmpty()) {
        out += user;
        if (!password.isEmpty())
            out += QLatin1Char(':') + password;
        out += QLatin1Char('@');
    }
    out += host;
    // A port of 0 stands for none given, as parse() accepts only 1 to 65535.
    if (port > 0)
        out += QLatin1Char(':') + QString::number(port);
    out += params.toString();
    if (!headers.isEmpty())
        out += QLatin1Char('?') + headers.toString(QLatin1Char('&')).mid(1);
    return out;
}

std::optional<Uri> Uri::parse(QStringView input)
{
    const QStringView textIn = input.trimmed();
    const qsizetype colon = textIn.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    Uri uri;
    const QStringView scheme = textIn.left(colon);
    if (!scheme[0].isLetter() || scheme[0].unicode() > 0x7f)
        return std::nullopt;
    for (QChar c : scheme)
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return std::nullopt;
    // isSip() is asked next and needs the scheme in place. Scheme and host are stored in lower
    // case, while the user part keeps its case.
    uri.scheme = scheme.toString().toLower();
    QStringView rest = textIn.mid(colon + 1);
    // Other schemes, such as tel, are not taken apart: all that follows the colon is kept in
    // opaque.
    if (!uri.isSip()) {
        if (rest.isEmpty() || hasForbidden(rest, u"<>\""))
            return std::nullopt;
        uri.opaque = rest.toString();
        return uri;
    }
    if (hasForbidden(rest, u"<>\""))
        return std::nullopt;
    // Header part after the first "?".
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    // The headers are cut off before "@" is looked for, because a header value may contain one: in
    // "sip:a@b?To=c@d" the second "@" would otherwise make the URI invalid.
    if (question >= 0) {
        auto headers = Params::parse(rest.mid(question + 1), QLatin1Char('&'));
        if (!headers || headers->isEmpty())
            return std::nullopt;
        for (const auto &h : headers->list())
            if (!validEscapes(h.name) || (h.value && !validEscapes(*h.value)))
                return std::nullopt;
        uri.headers = *headers;
        rest = rest.left(question);
    }
    // The user part is removed before ";" and ":" are searched, since it may hold both: in
    // "sip:+1;ext=2@host" the ";" belongs to the user.
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QStringView userinfo = rest.left(at);
        const qsizetype pw = userinfo.indexOf(QLatin1Char(':'));
        const QStringView user = pw < 0 ? userinfo : userinfo.left(pw);
        if (user.isEmpty() || !validEscapes(user))
            return std::nullopt;
        uri.user = user.toString();
        if (pw >= 0) {
            const QStringView password = userinfo.mid(pw + 1);
            if (password.contains(QLatin1Char(';')) || !validEscapes(password))
                return std::nullopt;
            uri.password = password.toString();
        }
        rest = rest.mid(at + 1);
        if (rest.contains(QLatin1Char('@')))
            return std::nullopt;
    }
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    QStringView hostport = semi < 0 ? rest : rest.left(semi);
    if (semi >= 0) {
        auto params = Params::parse(rest.mid(semi + 1));
        if (!params)
            return std::nullopt;
        for (const auto &p : params->list())
            if (!validEscapes(p.name) || (p.value && (p.value->startsWith(QLatin1Char('"')) || !validEscapes(*p.value))))
                return std::nullopt;
        uri.params = *params;
    }
    QStringView host = hostport;
    qsizetype portColon = -1;
    // The colons inside an IPv6 literal do not start a port. In "[::1]:5060" the bracket closes at
    // 4, so the port colon is the one at 5.
    if (hostport.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostport.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        if (close + 1 < hostport.size()) {
            if (hostport[close + 1] != QLatin1Char(':'))
                return std::nullopt;
            portColon = close + 1;
        }
    } else {
        portColon = hostport.indexOf(QLatin1Char(':'));
    }
    if (portColon >= 0) {
        host = hostport.left(portColon);
        const QStringView port = hostport.mid(portColon + 1);
        // At most five digits keeps toInt() in range; "70000" passes here and is refused by the
        // range check below.
        if (port.isEmpty() || port.size() > 5)
            return std::nullopt;
        for (QChar c : port)
            if (!c.isDigit() || c.unicode() > 0x7f)
                return std::nullopt;
        uri.port = port.toInt();
        if (uri.port < 1 || uri.port > 65535)
            return std::nullopt;
    }
    // This also refuses an empty host, as in "sip:alice@".
    if (!validHost(host))
        return std::nullopt;
    uri.host = host.toString().toLower();
    return uri;
}

// The URI is written in brackets even without a display name, so its own parameters stay apart
// from those of the header: <sip:a@b;lr>;tag=x.
QString NameAddr::toString() const
{
    QString out;
    if (!displayName.isEmpty())
        out += text::quoted(displayName) + QLatin1Char(' ');
    out += QLatin1Char('<') + uri.toString() + QLatin1Char('>');
    out += params.toString();
    return out;
}

std::optional<NameAddr> NameAddr::parse(QStringView input)
{
    const QStringView textIn = input.trimmed();
    NameAddr result;
    // Find "<" outside a quoted display name.
    qsizetype open = -1;
    bool inQuotes = false;
    for (qsizetype i = 0; i < textIn.size(); ++i) {
        const QChar c = textIn[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inQuotes = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char('<')) {
            open = i;
            break;
        }
    }
    QStringView after;
    if (open >= 0) {
        const QStringView display = textIn.left(open).trimmed();
        if (display.startsWith(QLatin1Char('"'))) {
            auto name = text::unquoted(display);
            if (!name)
                return std::nullopt;
            result.displayName = *name;
        } else if (!display.isEmpty()) {
            // Without quotes, each word of the display name must be a token; a name with other
            // characters has to be quoted.
            for (QStringView word : display.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (!text::isToken(word.trimmed()))
                    return std::nullopt;
            result.displayName = display.toString().simplified();
        }
        // The first ">" is the right one, because Uri::parse() refuses a URI that contains one.
        const qsizetype close = textIn.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            return std::nullopt;
        auto uri = Uri::parse(textIn.mid(open + 1, close - open - 1));
        if (!uri)
            return std::nullopt;
        result.uri = *uri;
        after = textIn.mid(close + 1).trimmed();
    } else {
        if (inQuotes)
            return std::nullopt;
        // Without brackets, everything from the first ";" belongs to the header: "sip:a@b;tag=1"
        // puts tag into params and leaves the URI without parameters.
        const qsizetype semi = textIn.indexOf(QLatin1Char(';'));
        const QStringView addrSpec = semi < 0 ? textIn : textIn.left(semi);
        // In the form without brackets a "?" or a comma could belong to the URI or to the header
        // around it, so both are refused.
        if (addrSpec.contains(QLatin1Char('?')) || addrSpec.contains(QLatin1Char(',')))
            return std::nullopt;
        auto uri = Uri::parse(addrSpec);
        if (!uri)
            return std::nullopt;
        result.uri = *uri;
        // The leading ";" is kept so that both forms pass the same check below, which refuses
        // stray text after ">".
        after = semi < 0 ? QStringView() : textIn.mid(semi);
    }
    if (!after.isEmpty()) {
        if (!after.startsWith(QLatin1Char(';')))
            return std::nullopt;
        auto params = Params::parse(after.mid(1));
        if (!params)
            return std::nullopt;
        result.params = *params;
    }
    return result;
}

} // namespace vq::sip
