#pragma once
// The application's route tables: which page of which area answers each location.

#include "app/router/route_table.h"

#include <vector>

namespace vq {

// The table of the phone layout.
std::vector<Route> phoneRoutes();
// The table of the desktop layout: the same locations, with the desktop first-run and sign-in pages and
// one shell holding every signed-in area, the call pages included.
std::vector<Route> desktopRoutes();

} // namespace vq
