#pragma once
// Shared helpers of the test programs.

#include <QString>

namespace vq::test {

// Makes every warning a failure of the running test function (QML warnings, binding loops,
// unknown properties). Call it from init().
void failOnWarnings();

// The project's source folder (set by CTest), for fixtures kept in the tree.
QString sourceDir();

} // namespace vq::test
