#pragma once

#include <QString>

namespace vq {

// Whether two API addresses name the same PBX: both parse (after trimming), the first has an
// authority, and scheme (any case), host (any case), effective port (the scheme's default when none
// is written) and path (trailing "/" removed) are equal.
bool isSamePbxAddress(const QString &a, const QString &b);

} // namespace vq
