#pragma once
// Where a user may be: the one redirect every navigation passes.
//
// redirect() is a pure function of the requested path and a snapshot of the states it reads, so the
// rules can be checked without a router or QML. The router fills the snapshot afresh for each call.

#include "app/router/redirect.h"

namespace vq {

// path: the requested location without its query.
RedirectOutcome redirect(const QString &path, const RedirectInput &input);

// The pages a signed-out user may see: everything under "/connect", and "/login".
bool isPublicPath(const QString &path);

} // namespace vq
