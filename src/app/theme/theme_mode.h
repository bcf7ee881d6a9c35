#pragma once
// Whether the theme follows the system or is held light or dark, and the port through which the theme
// reads the user's choice. Phones always follow the system; the desktop's preferences hold a choice,
// which the composition root binds to chosenThemeModeProvider.

#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <QString>

namespace vq {

enum class ThemeMode { system, light, dark };

QString wireName(ThemeMode mode);
// Unknown names give system.
ThemeMode themeModeFromWire(const QString &name);

// The user's choice; system unless the composition root binds another source.
extern const Provider<Observable<ThemeMode>> chosenThemeModeProvider;

} // namespace vq
