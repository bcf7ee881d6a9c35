#pragma once
// The application's router: owns the current location and moves it through the redirect rules.

#include "app/scope/scope.h"

#include <QObject>
#include <QString>

namespace vq {

class AppRouter : public QObject {
    Q_OBJECT
    // The location shown now (path and query), for example "/files/space/7?folder=9".
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
public:
    explicit AppRouter(Scope &scope, QObject *parent = nullptr);

    QString location() const { return m_location; }

    // Goes to a location (path with an optional query); the redirect rules may send it elsewhere.
    Q_INVOKABLE void navigate(const QString &location);

Q_SIGNALS:
    void locationChanged();

private:
    Scope &m_scope;
    QString m_location;
};

extern const Provider<AppRouter> appRouterProvider;

} // namespace vq
