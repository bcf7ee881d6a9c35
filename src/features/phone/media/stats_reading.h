#pragma once
// The statistics the transport reports ("get-stats"), read into MediaStats.

#include "features/phone/media/media_stats.h"

#include <gst/gst.h>

namespace vq::media {

// Every report of the reply, plus the sums and pairs the phone looks at. An empty reply gives empty
// statistics.
MediaStats readStats(const GstStructure *reply);

} // namespace vq::media
