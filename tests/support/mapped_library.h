#pragma once
// Whether this process has mapped a shared library whose path holds the given name: how the tests of
// the modules loaded on first use see that a start left them unloaded.

#include <QFile>

namespace vq::test {

inline bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(library);
}

} // namespace vq::test
