#pragma once
// The media stack of the process: GStreamer started once, the elements a call needs checked, and a
// warm-up that does the first call's one-time work (loading the plug-ins, making the DTLS certificate)
// on a worker thread when the phone line starts, so that the first call costs what later ones do, and
// keeps the SRTP crypto loaded so that no call's first packet waits for it.

#include "features/phone/media/media_options.h"

#include <QString>

namespace vq::media::engine {

// Starts GStreamer (once) and checks that every element a call needs is installed: the names of those
// missing, empty when none is. Safe on any thread.
QString ensureMediaStack();

// Starts the warm-up on a worker thread, once per process, and returns at once. Calls made meanwhile
// work as without it.
void warmUpMediaStack(AudioEndpoints audio);

} // namespace vq::media::engine
