#pragma once
// Whether the application is in the foreground: true while its lifecycle state is active or inactive,
// or while none has been reported yet; false while it is hidden or suspended.

#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <Qt>

namespace vq {

bool countsAsForeground(Qt::ApplicationState state);

// Follows QGuiApplication's state for the life of the process once read.
extern const Provider<Observable<bool>> appForegroundProvider;

} // namespace vq
