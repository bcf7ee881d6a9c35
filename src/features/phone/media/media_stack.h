#pragma once
// The media stack of the process: GStreamer started once, the elements a call needs checked, and a
// warm-up that does the first call's one-time work (loading the plug-ins, making the DTLS certificate)
// on a worker thread when the phone line starts, so that the first call costs what later ones do. All
// of it is the media engine's (media_engine.h): these load the module the first time. UI thread.

#include "features/phone/media/media_options.h"

#include <QString>

namespace vq::media {

// Starts GStreamer (once) and checks that every element a call needs is installed: the names of those
// missing (or why the engine could not be loaded), empty when none is.
QString ensureMediaStack();

// Starts the warm-up on a worker thread, once per process, and returns at once. Calls made meanwhile
// work as without it.
void warmUpMediaStack(AudioEndpoints audio);

} // namespace vq::media
