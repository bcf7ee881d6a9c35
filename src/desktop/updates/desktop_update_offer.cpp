/*
 * Reads an XML update feed and picks the Windows package to offer, or none when no item has a
 * higher build number than the installed one. The feed is first read in full into plain records;
 * then the items are weighed in feed order, and only those that beat the best build so far go
 * through the field checks. A malformed feed or a failed check ends the whole parse with
 * AppcastError, so no partial result comes out. The remaining functions decode signatures, parse
 * versions and split the notes into lines.
 */
#include "desktop/updates/desktop_update_offer.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace vq {

namespace {

const char *const invalidEnclosure = "Invalid Windows update enclosure";

// What one item of the feed lists, read before any rule is applied.
struct AppcastItem {
    std::optional<QString> build;
    std::optional<QString> shortVersion;
    bool hasEnclosure = false;
    std::optional<QString> url;
    std::optional<QString> length;
    std::optional<QString> signature;
    struct Description {
        std::optional<QString> language;
        QString text;
    };
    std::vector<Description> descriptions;
};

bool isPlain(const QXmlStreamReader &xml, QStringView name) { return xml.qualifiedName() == name; }

bool isAppcast(const QXmlStreamReader &xml, QStringView name)
{
    return xml.namespaceUri() == appcastNamespace && xml.name() == name;
}

// The concatenated text and CDATA beneath the current element; leaves the reader at its end.
QString elementText(QXmlStreamReader &xml) { return xml.readElementText(QXmlStreamReader::IncludeChildElements); }

AppcastItem readItem(QXmlStreamReader &xml)
{
    AppcastItem item;
    while (xml.readNextStartElement()) {
        // The first version, short version and enclosure win; a repeated one falls through to the
        // last branch and is skipped.
        if (isAppcast(xml, u"version") && !item.build) {
            item.build = elementText(xml);
        } else if (isAppcast(xml, u"shortVersionString") && !item.shortVersion) {
            item.shortVersion = elementText(xml);
        } else if (isPlain(xml, u"enclosure") && !item.hasEnclosure) {
            item.hasEnclosure = true;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.qualifiedName() == u"url")
                    item.url = attribute.value().toString();
                else if (attribute.qualifiedName() == u"length")
                    item.length = attribute.value().toString();
                else if (attribute.namespaceUri() == appcastNamespace && attribute.name() == u"edSignature")
                    item.signature = attribute.value().toString();
            }
            // The attributes are copied before this call because it moves the reader to the
            // element's end, where readNextStartElement must find it to go on to the next sibling.
            xml.skipCurrentElement();
        } else if (isPlain(xml, u"description")) {
            AppcastItem::Description description;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.qualifiedName() == u"xml:lang")
                    description.language = attribute.value().toString();
            }
            description.text = elementText(xml);
            item.descriptions.push_back(std::move(description));
        } else {
            xml.skipCurrentElement();
        }
    }
    return item;
}

// The channel's items, or none when the root has no "channel" child.
std::optional<std::vector<AppcastItem>> readChannel(const QString &text)
{
    QXmlStreamReader xml(text);
    std::optional<std::vector<AppcastItem>> items;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (!items && isPlain(xml, u"channel")) {
                // Set even for a channel without items, so that an empty channel means no update
                // while a missing one is an error.
                items.emplace();
                while (xml.readNextStartElement()) {
                    if (isPlain(xml, u"item"))
                        items->push_back(readItem(xml));
                    else
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Read to the end, so that malformed text after the channel fails too.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        throw AppcastError(xml.errorString().toStdString());
    return items;
}

qint64 parseInteger(const std::optional<QString> &text, const char *what)
{
    bool ok = false;
    // Absent text leaves ok false and so throws like text that is not a decimal number. Negative
    // values pass here; the callers apply their own limits.
    const qint64 value = text ? text->toLongLong(&ok, 10) : 0;
    if (!ok)
        throw AppcastError(std::string("Unreadable ") + what);
    return value;
}

const QString &required(const std::optional<QString> &value, const char *what)
{
    if (!value)
        throw AppcastError(std::string("Missing ") + what);
    return *value;
}

// std::array compares from the first part on, so 0.9.0 is below 0.10.0, which a text comparison
// would reverse.
bool versionBelow(const std::array<qint64, 3> &a, const std::array<qint64, 3> &b) { return a < b; }

WindowsUpdatePackage examine(const AppcastItem &item, qint64 build, const QUrl &feedUrl,
                             const QString &installedVersion, const QString &language)
{
    const QString &shortVersion = required(item.shortVersion, "short version");
    if (!item.hasEnclosure)
        throw AppcastError("Missing enclosure");
    const QUrl url(required(item.url, "enclosure url"), QUrl::StrictMode);
    if (!url.isValid())
        throw AppcastError("Unreadable enclosure url");
    const qint64 length = parseInteger(item.length, "enclosure length");
    const std::optional<QByteArray> signature = decodeBase64Strictly(required(item.signature, "signature").toLatin1());
    if (!signature)
        throw AppcastError("Unreadable signature");

    const std::optional<std::array<qint64, 3>> offered = parseThreePartVersion(shortVersion);
    if (!offered)
        throw AppcastError(invalidEnclosure);
    // The build number alone says what is newer; an older version under a higher build is a downgrade.
    // An installed version that cannot be compared ("0.2.0-dev") offers nothing: the guard fails
    // closed rather than letting any version through.
    const std::optional<std::array<qint64, 3>> installed = parseThreePartVersion(installedVersion);
    // An equal version passes, so 1.2.3 can be offered over 1.2.3 when its build number is higher.
    if (!installed || versionBelow(*offered, *installed))
        throw AppcastError(invalidEnclosure);
    // resolved() swaps the last segment of the feed's path for the relative one, so version 1.2.3
    // must lie in a 1.2.3 folder beside the feed. The version has matched the three-part pattern
    // by now, so it adds only digits and dots to the path.
    const QUrl expected = feedUrl.resolved(
        QUrl(shortVersion + QStringLiteral("/Velloquin-") + shortVersion + QStringLiteral("-x64.exe")));
    const bool sameAddress = url.scheme() == expected.scheme() && url.host() == expected.host()
        && url.port() == expected.port() && url.path() == expected.path() && !url.hasQuery() && !url.hasFragment();
    // sameAddress can hold for a plain http feed too and does not look at user info, hence the
    // separate tests.
    if (!sameAddress || url.scheme() != u"https" || !url.userInfo().isEmpty())
        throw AppcastError(invalidEnclosure);
    if (length < 1 || length > maxInstallerBytes || signature->size() != 64)
        throw AppcastError(invalidEnclosure);

    QString notes;
    const AppcastItem::Description *chosen = nullptr;
    // Languages must match exactly: "en" does not pick a description marked "en-US". Without a
    // match the first description in the feed serves, and without descriptions the notes stay
    // empty.
    for (const AppcastItem::Description &description : item.descriptions) {
        if (description.language && *description.language == language) {
            chosen = &description;
            break;
        }
    }
    if (!chosen && !item.descriptions.empty())
        chosen = &item.descriptions.front();
    if (chosen)
        notes = chosen->text;
    return WindowsUpdatePackage{DesktopUpdateOffer{shortVersion, notes, length}, build, url, *signature};
}

} // namespace

QStringList DesktopUpdateOffer::changes() const
{
    // Takes off one leading marker, so "- Faster start" becomes "Faster start". The line is
    // trimmed before the removal so that an indented marker also stands at its start.
    static const QRegularExpression marker(QStringLiteral("^[-*]\\s*"));
    QStringList result;
    const QStringList lines = notes.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        trimmed.remove(marker);
        result.append(trimmed);
    }
    return result;
}

size_t qHash(const DesktopUpdateOffer &offer, size_t seed)
{
    return qHashMulti(seed, offer.version, offer.notes, offer.sizeBytes.value_or(-1), offer.sizeBytes.has_value());
}

std::optional<QByteArray> decodeBase64Strictly(const QByteArray &text)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the result again must give the input back, which refuses other spellings of the
    // same bytes: "TR==" stands for the same byte as "TQ==", but only the latter survives the
    // round trip. Empty text yields an empty array.
    if (!result || result.decoded.toBase64() != text)
        return std::nullopt;
    return result.decoded;
}

std::optional<std::array<qint64, 3>> parseThreePartVersion(const QString &text)
{
    // At most nine digits a part always fit a qint64, so the conversions below need no overflow
    // check. Unlike $, \z refuses a trailing line break. "1.2" and "0.2.0-dev" give nullopt.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})\\.(\\d{1,9})\\.(\\d{1,9})\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return std::array<qint64, 3>{match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                                 match.captured(3).toLongLong()};
}

std::optional<WindowsUpdatePackage> parseWindowsAppcast(const QString &text, const QUrl &feedUrl, qint64 installedBuild,
                                                        const QString &installedVersion, const QString &language)
{
    const std::optional<std::vector<AppcastItem>> items = readChannel(text);
    if (!items)
        throw AppcastError("Missing appcast channel");
    std::optional<WindowsUpdatePackage> chosen;
    for (const AppcastItem &item : *items) {
        // Read before the threshold test, so an unreadable build number fails the feed even in an
        // item that is no candidate.
        const qint64 build = parseInteger(item.build, "build number");
        // With build 10 installed and items 12, 11 and 14, item 12 is examined, 11 is skipped and
        // 14 replaces 12. Of two items with the same build the earlier one stays.
        const qint64 threshold = chosen ? chosen->build : installedBuild;
        if (build <= threshold)
            continue;
        chosen = examine(item, build, feedUrl, installedVersion, language);
    }
    return chosen;
}

} // namespace vq
