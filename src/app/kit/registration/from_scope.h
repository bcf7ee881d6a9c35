#pragma once
// How a QML singleton of any area reaches its object: a provider of the scope attached to the engine
// that creates it, handed to QML without giving it away.

#include "core/scope/scope.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace vq::qml {

template <typename T> T *fromScope(QQmlEngine *engine, const Provider<T> &provider)
{
    T *object = &Scope::of(*engine).read(provider);
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace vq::qml
