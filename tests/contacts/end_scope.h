#pragma once
// Ends the application scope of a contacts test and waits until nothing of it is left running. The
// scope's end closes the chat's event stream, aborts the chat's requests and lets the store write what
// was queued; the frames of those requests (and of any other request of the scope) end on the next
// turns of the event loop, once their replies are let go and the store's answers are delivered.

#include "core/scope/scope.h"
#include "core/testing/canned_transport.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace vq::test {

inline void endScope(std::unique_ptr<Scope> &scope, const testing::WatchedTransport::Counts &requests)
{
    if (!scope)
        return;
    scope.reset();
    if (!QTest::qWaitFor([&] { return requests.released == requests.sent; }, 30000))
        qWarning("Requests still running after the end of the scope");
    // What the ended scope's store answered is delivered before anything queued after this.
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return delivered; }, 30000))
        qWarning("The event loop did not turn after the end of the scope");
}

} // namespace vq::test
