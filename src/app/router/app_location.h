#pragma once
// A location of the application: a path with an optional query, such as /files/space/7?folder=9.

#include <QString>
#include <QVariantMap>

namespace vq {

struct AppLocation {
    QString path;
    // Without the "?"; empty when there is none.
    QString query;

    static AppLocation parse(const QString &location);
    QString toString() const;
    // The query's parameters, percent-decoded ("+" is a plus sign, not a space).
    QVariantMap queryParameters() const;
};

// A path segment or query value as it was before percent-encoding.
QString decodeComponent(const QString &encoded);

} // namespace vq
