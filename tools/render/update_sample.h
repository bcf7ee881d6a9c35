#pragma once
// The update flow in one of its moments, for drawing the rail entry, the offer card, the settings row
// and the update dialog where the shell places them: an updater that does nothing itself, whose
// events are played to reach the moment once the application's scope exists.

#include "core/scope/scope.h"

#include <QStringList>

namespace vq::render {

class SampleUpdater;

// The moments --update takes: checking, uptodate, checkfailed, available, downloading, countdown,
// waiting (a call holds the restart), failed (the signature), failednetwork, unconfigured (a build
// without an update host and release key).
QStringList updateMoments();

// Binds the sample updater, its call guard, an update host and its key (none when unconfigured), the
// installed version 1.3.0 and the time 14:05.
std::shared_ptr<SampleUpdater> addUpdateSample(Scope::Overrides &overrides, const QString &moment);

// Plays the events that lead to the moment (the controller must be built, which reading it does).
void playUpdateMoment(Scope &scope, SampleUpdater &updater, const QString &moment);

} // namespace vq::render
