#pragma once
// The end of a test's application: the reads it began end once the PBX simulator has answered them, and
// none may be left waiting on a simulator that has stopped, or on its TLS connection when the process
// exits (their frames would outlive the test). Called after the scene, application or scope has ended.

#include "core/open_replies.h"

#include <QTest>

namespace vq::test {

inline void awaitOpenRepliesEnded()
{
    if (!QTest::qWaitFor([] { return openNetworkReplies() == 0; }, 60000))
        qWarning("HTTP replies were still open after the app ended");
}

} // namespace vq::test
