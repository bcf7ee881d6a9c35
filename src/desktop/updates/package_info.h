#pragma once
// The running application's package information: its version ("1.4.0") and build number, which the
// update feed is compared with and the views show. On Windows they are read from the version resource
// of the executable the process runs (FILEVERSION major.minor.patch.build), which the installer carries
// and takes its own version from, so that what is installed, what the installer says and what the
// application reports are one. Elsewhere, and when the resource cannot be read, they are the values
// this build was made with.

#include <QString>

namespace vq {

struct PackageInfo {
    QString version;
    qint64 buildNumber = 0;
};

// Read once, on first use.
const PackageInfo &installedPackage();

} // namespace vq
