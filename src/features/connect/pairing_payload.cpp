/*
 * Reads a pairing link or a bare pairing code into a checked PairingPayload. A link passes through
 * stages: length, URL shape, the single "p" value, base64url, UTF-8 and then
 * PairingPayload::parse(), which checks the JSON field by field. parse() reports a refusal by an
 * exception with a reason, while readPairingLink() folds it into its result variant.
 */
#include "pairing_payload.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>

namespace vq {

namespace {

bool matchesWhole(const QString &pattern, const QString &text)
{
    // anchoredPattern() ties the match to both ends of the text; without it a valid run inside a
    // longer text, such as "x201", would pass.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(text).hasMatch();
}

const QString kKind = QStringLiteral("velloquin-pairing");

// The values of one query parameter as a form query reads them: "+" is a blank, percent escapes are
// decoded. Separators are "&" only.
QStringList queryValues(const QUrl &url, const QString &name)
{
    QStringList values;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return values;
    const auto decode = [](QString part) {
        // The plus is replaced first, so that a "%2B" decoded afterwards stays a plus.
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    for (const auto &pair : query.split(QLatin1Char('&'))) {
        const auto eq = pair.indexOf(QLatin1Char('='));
        const QString key = decode(eq < 0 ? pair : pair.left(eq));
        // A name without "=" counts as one empty value: "?p" gives one entry and "?p=a&p=b" gives
        // two. readPairingLink() relies on that count.
        if (key == name)
            values << (eq < 0 ? QString() : decode(pair.mid(eq + 1)));
    }
    return values;
}

// Base64url with the padding optional and the standard alphabet's "+" and "/" accepted; none on any
// fault.
std::optional<QByteArray> decodeBase64Url(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    // toLatin1() cannot keep characters outside Latin-1, so the bytes are converted back and
    // compared to catch any that were lost.
    if (text.size() != bytes.size() || text != QString::fromLatin1(bytes))
        return std::nullopt;
    bytes.replace('+', '-');
    bytes.replace('/', '_');
    while (bytes.endsWith('='))
        bytes.chop(1);
    // Four characters carry three bytes; a single one left over has only 6 bits, less than a byte.
    // A length of 43 leaves 3 and gets one "=" below.
    if (bytes.size() % 4 == 1)
        return std::nullopt;
    while (bytes.size() % 4 != 0)
        bytes.append('=');
    auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::Base64UrlEncoding
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QString> decodeStrictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and assigning it to a QString runs the conversion;
    // hasError() is meaningful only after that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

PairingPayloadException::PairingPayloadException(std::optional<ApiAddressError> addressError, bool outdated)
    : std::runtime_error(outdated ? "PairingPayloadException(outdated)"
                         : addressError ? "PairingPayloadException(address)"
                                        : "PairingPayloadException(invalid)")
    , m_addressError(addressError)
    , m_outdated(outdated)
{
}

bool isValidInternalNumber(const QString &number) { return matchesWhole(QStringLiteral("[1-9][0-9]{1,5}"), number); }

PairingPayload PairingPayload::parse(const QString &text)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw PairingPayloadException();
    const auto json = document.object();

    if (json.value(QLatin1String("kind")) != QJsonValue(kKind))
        throw PairingPayloadException();

    const auto version = json.value(QLatin1String("v"));
    if (!version.isDouble())
        throw PairingPayloadException();
    const double v = version.toDouble();
    // Whole numbers below 2 are older formats: 1 is reported as outdated, while 1.5 and 3 are
    // plainly invalid.
    if (std::isfinite(v) && std::floor(v) == v && v < 2)
        throw PairingPayloadException(std::nullopt, true);
    if (v != 2)
        throw PairingPayloadException();

    const auto apiUrl = json.value(QLatin1String("apiUrl"));
    const auto number = json.value(QLatin1String("number"));
    const auto token = json.value(QLatin1String("token"));
    if (!apiUrl.isString() || !number.isString() || !token.isString())
        throw PairingPayloadException();
    if (!isValidInternalNumber(number.toString()))
        throw PairingPayloadException();
    if (!matchesWhole(QStringLiteral("[A-Za-z0-9_-]{43}"), token.toString()))
        throw PairingPayloadException();

    std::optional<QString> pin;
    const auto tlsPin = json.value(QLatin1String("tlsPin"));
    // A null pin counts as none, but one that is present and malformed refuses the whole code
    // rather than being dropped.
    if (!tlsPin.isUndefined() && !tlsPin.isNull()) {
        if (!tlsPin.isString() || !matchesWhole(QStringLiteral("[0-9a-f]{64}"), tlsPin.toString()))
            throw PairingPayloadException();
        pin = tlsPin.toString();
    }

    QString address;
    try {
        // The address comes last, so an address error is reported only for a code whose other
        // fields passed.
        address = normalizeApiAddress(apiUrl.toString());
    } catch (const ApiAddressException &e) {
        throw PairingPayloadException(e.error(), false);
    }
    return PairingPayload{address, number.toString(), token.toString(), pin};
}

PairingLinkResult readPairingLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() > kMaxPairingLinkLength) {
        // Too long to parse, so the prefix alone decides between a rejected link and an ignored
        // text. A length of exactly 4096 is still read.
        if (trimmed.toLower().startsWith(QLatin1String("velloquin://pair")))
            return PairingLinkMalformed{};
        return PairingLinkIgnored{};
    }

    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return PairingLinkIgnored{};
    if (url.scheme().compare(QLatin1String("velloquin"), Qt::CaseInsensitive) != 0
        || url.host().compare(QLatin1String("pair"), Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty()
        || url.port() != -1)
        return PairingLinkIgnored{};
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        return PairingLinkIgnored{};

    // From here on the link is known to be this program's, so a failure is Malformed, not Ignored.
    const QStringList values = queryValues(url, QStringLiteral("p"));
    if (values.size() != 1)
        return PairingLinkMalformed{};
    const auto bytes = decodeBase64Url(values.first());
    if (!bytes)
        return PairingLinkMalformed{};
    const auto code = decodeStrictUtf8(*bytes);
    if (!code)
        return PairingLinkMalformed{};
    try {
        return PairingLinkValid{PairingPayload::parse(*code)};
    } catch (const PairingPayloadException &) {
        return PairingLinkMalformed{};
    }
}

} // namespace vq
