/*
 * Splits a location string into path and query, joins them again, and decodes the query into a
 * map. A fragment is dropped in parse(), so toString() cannot bring it back.
 */
#include "app/router/app_location.h"

#include <QUrl>

namespace vq {

AppLocation AppLocation::parse(const QString &location)
{
    QString rest = location;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question < 0)
        return AppLocation{rest, QString()};
    // Only the first "?" splits; later ones stay in the query.
    return AppLocation{rest.left(question), rest.mid(question + 1)};
}

QString AppLocation::toString() const { return query.isEmpty() ? path : path + QLatin1Char('?') + query; }

QVariantMap AppLocation::queryParameters() const
{
    QVariantMap parameters;
    // Splitting comes before decoding, so an encoded "%26" stays inside its value.
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = decodeComponent(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1));
        // The first of duplicate names wins: "a=1&a=2" gives 1.
        if (!parameters.contains(name))
            parameters.insert(name, value);
    }
    return parameters;
}

QString decodeComponent(const QString &encoded) { return QUrl::fromPercentEncoding(encoded.toUtf8()); }

} // namespace vq
