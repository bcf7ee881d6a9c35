#pragma once
// The desktop's route table: the start and sign-in pages, each a page of its own, and one shell for
// the signed-in workspace, the call pages included (the workspace stays around a call). The composition
// root hands it to the router on desktops.

#include "app/router/route_table.h"

#include <vector>

namespace vq {

std::vector<Route> desktopRoutes();

} // namespace vq
