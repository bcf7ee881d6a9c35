#pragma once
// The application's route tables: which page of which area answers each location. The desktop's
// table is the desktop area's (desktop/desktop_routes.h); the router gets the one of its platform.

#include "app/router/route_table.h"

#include <vector>

namespace vq {

// The table of the phone layout.
std::vector<Route> phoneRoutes();

} // namespace vq
