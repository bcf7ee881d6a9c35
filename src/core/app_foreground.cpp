/*
 * Turns Qt's application state into one boolean that observers can follow.
 */
#include "core/app_foreground.h"

#include <QGuiApplication>

namespace vq {

bool countsAsForeground(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
}

const Provider<Observable<bool>> appForegroundProvider{"appForegroundProvider", [](Scope &) {
    auto foreground = std::make_shared<Observable<bool>>(true);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        Observable<bool> *value = foreground.get();
        // The observable is also the connection's context object, so the connection ends with it
        // and the raw pointer in the lambda cannot dangle.
        QObject::connect(app, &QGuiApplication::applicationStateChanged, value,
                         [value](Qt::ApplicationState state) { value->set(countsAsForeground(state)); });
    }
    return foreground;
}};

} // namespace vq
