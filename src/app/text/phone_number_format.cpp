/*
 * Groups the digits of a phone number with spaces for display. formatPhoneNumber drops common
 * separators, then tests that only digits with an optional leading "+" remain; anything else goes
 * back trimmed. A "+" or "00" number is split into country code and rest, and the rest is grouped
 * by the Polish or the generic rule; a bare nine-digit number is taken as Polish. The two rules
 * only choose group sizes, and group does the cutting.
 */
#include "phone_number_format.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>

namespace vq {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// What follows the optional "+" must not be empty: all_of is true for an empty range, so a lone
// "+" or an empty string would otherwise pass.
bool isPlainNumber(const QString &digits)
{
    const qsizetype start = digits.startsWith(u'+') ? 1 : 0;
    if (digits.size() <= start)
        return false;
    return std::all_of(digits.begin() + start, digits.end(), isAsciiDigit);
}

// Applies group sizes from the first digit; digits left over after the last size form one more group.
QString group(QStringView digits, const QList<int> &sizes)
{
    QStringList groups;
    qsizetype at = 0;
    for (const int size : sizes) {
        if (at >= digits.size())
            break;
        groups << digits.mid(at, size).toString();
        at += size;
    }
    if (at < digits.size())
        groups << digits.mid(at).toString();
    return groups.join(u' ');
}

// Stopping at four digits means that a number of two or more digits never ends in a single one:
// ten digits become 3-3-2-2, eight become 3-3-2.
QString groupGeneric(QStringView digits)
{
    QList<int> sizes;
    qsizetype left = digits.size();
    while (left > 4) {
        sizes << 3;
        left -= 3;
    }
    if (left == 4)
        sizes << 2 << 2;
    else if (left > 0)
        sizes << int(left);
    return group(digits, sizes);
}

QString groupPolish(QStringView digits)
{
    static const std::array<QStringView, 16> mobilePrefixes{u"45", u"50", u"51", u"53", u"57", u"60", u"64", u"66",
                                                             u"69", u"70", u"72", u"73", u"78", u"79", u"80", u"88"};
    if (digits.size() > 9)
        return groupGeneric(digits);
    if (digits.size() < 2)
        return group(digits, {3, 3, 3});
    const QStringView prefix = digits.left(2);
    if (std::find(mobilePrefixes.begin(), mobilePrefixes.end(), prefix) != mobilePrefixes.end())
        return group(digits, {3, 3, 3});
    return group(digits, {2, 3, 2, 2});
}

// Whatever is outside the one- and two-digit codes counts as three digits, also a lone digit other
// than 1 or 7; the caller leaves a number unsplit when the code is not shorter than it.
int countryCodeLength(QStringView digits)
{
    static const std::array<QStringView, 44> twoDigitCodes{
        u"20", u"27", u"30", u"31", u"32", u"33", u"34", u"36", u"39", u"40", u"41", u"43", u"44", u"45", u"46",
        u"47", u"48", u"49", u"51", u"52", u"53", u"54", u"55", u"56", u"57", u"58", u"60", u"61", u"62", u"63",
        u"64", u"65", u"66", u"81", u"82", u"84", u"86", u"90", u"91", u"92", u"93", u"94", u"95", u"98"};
    if (digits.startsWith(u'1') || digits.startsWith(u'7'))
        return 1;
    if (digits.size() == 1)
        return 3;
    const QStringView first = digits.left(2);
    if (std::find(twoDigitCodes.begin(), twoDigitCodes.end(), first) != twoDigitCodes.end())
        return 2;
    return 3;
}

} // namespace

QString formatPhoneNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString digits;
    digits.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (c.isSpace() || c == u'-' || c == u'(' || c == u')' || c == u'.')
            continue;
        digits += c;
    }
    if (!isPlainNumber(digits))
        return trimmed;

    QStringView international;
    // A "00" prefix needs at least three digits after it: "0048" has only four characters, so it
    // is not split and comes back trimmed.
    if (digits.startsWith(u'+'))
        international = QStringView(digits).mid(1);
    else if (digits.startsWith(QLatin1String("00")) && digits.size() > 4)
        international = QStringView(digits).mid(2);

    if (!international.isEmpty()) {
        const int codeLength = countryCodeLength(international);
        if (codeLength >= international.size())
            return u'+' + international.toString();
        const QStringView code = international.left(codeLength);
        const QStringView rest = international.mid(codeLength);
        return u'+' + code.toString() + u' ' + (code == u"48" ? groupPolish(rest) : groupGeneric(rest));
    }
    // "601234567" becomes "601 234 567" because 60 is in the mobile table; "221234567" becomes "22
    // 123 45 67".
    if (digits.size() == 9)
        return groupPolish(digits);
    return trimmed;
}

} // namespace vq
