#include "app/router/app_router.h"

namespace vq {

AppRouter::AppRouter(Scope &scope, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
    , m_location(QStringLiteral("/"))
{
}

void AppRouter::navigate(const QString &location)
{
    if (location == m_location)
        return;
    m_location = location;
    Q_EMIT locationChanged();
}

const Provider<AppRouter> appRouterProvider{"appRouterProvider", [](Scope &scope) {
                                                return std::make_shared<AppRouter>(scope);
                                            }};

} // namespace vq
