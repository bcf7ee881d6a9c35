/*
 * Compares phone numbers by their digits alone, so notation does not matter when looking for an
 * owner, and holds the timer and keypad arithmetic.
 */
#include "features/dialer/call_rules.h"

#include "l10n/app_localizations.h"

#include <QRegularExpression>

#include <algorithm>

namespace vq {

QString elapsedText(const QDateTime &start, const QDateTime &now)
{
    // A start later than now gives a negative difference, which is raised to zero.
    const qint64 seconds = std::max<qint64>(0, start.msecsTo(now) / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double keySizeFor(double width, double maxKeySize)
{
    // The upper bound is raised to at least 52 because std::clamp is undefined when its bounds
    // cross. A width of 260 gives 68, if maxKeySize allows it.
    return std::clamp((width - 56) / 3, 52.0, std::max(52.0, maxKeySize));
}

double keyGapFor(double keySize) { return keySize >= 64 ? 28 : 20; }

double dialerMaxKeySize(double height) { return std::clamp((height - 146 - 48) / 5, 52.0, 72.0); }

QString digitsOf(const QString &number)
{
    QString out;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            out.append(c);
    }
    return out;
}

bool reachesOutside(const QString &number) { return digitsOf(number).size() > 6; }

std::optional<QString> numberOwner(const AppLocalizations &l10n, const QString &number, const QList<TeamMember> &team,
                                   const QList<ClientContact> &clients)
{
    const QString digits = digitsOf(number);
    // Without this return, input such as "*" would match the first entry whose own number has no
    // digits.
    if (digits.isEmpty())
        return std::nullopt;
    for (const auto &member : team) {
        if (!member.self && digitsOf(member.primaryNumber) == digits)
            return member.displayName;
    }
    for (const auto &client : clients) {
        if (digitsOf(client.phoneNumber) == digits)
            return l10n.text(u"dialerOwnerClient", {{QStringLiteral("name"), client.displayName}});
    }
    return std::nullopt;
}

std::optional<QString> directNumber(const QString &query, const std::optional<QString> &remoteNumber)
{
    static const QRegularExpression dialable(QStringLiteral("^[0-9*#+]+$"));
    // An absent remoteNumber never equals the query, so only the pattern decides then.
    if (!dialable.match(query).hasMatch() || query == remoteNumber)
        return std::nullopt;
    return query;
}

} // namespace vq
