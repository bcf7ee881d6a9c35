#pragma once
// The statistics the transport reports ("get-stats"), read into MediaStats.

#include "features/phone/media/media_stats.h"

#include <gst/gst.h>

namespace vq::media {

// Every report of the reply, plus the sums and pairs the phone looks at. An empty reply gives empty
// statistics.
MediaStats readStats(const GstStructure *reply);

// The transport does not count decoded video frames; our own count goes into its inbound video
// report as "framesDecoded" (beside "kind" "video"), or into a report of its own when it gave none.
void addFramesDecoded(MediaStats &stats, quint64 frames);

} // namespace vq::media
