#pragma once
// Ends the application scope of a contacts test. The chat lives for the scope: it ends first, then its
// requests and the store's queued work end, so that no frame is left waiting when the scope goes.

#include "core/scope/scope.h"
#include "core/testing/canned_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/chat_controller.h"
#include "features/chat/data/collab_store_provider.h"

#include <QTest>

#include <memory>

namespace vq::test {

inline void endScopeWithChat(std::unique_ptr<Scope> &scope, const testing::WatchedTransport::Counts &requests)
{
    if (!scope)
        return;
    const auto requestsEnded = [&] {
        if (!QTest::qWaitFor([&] { return requests.finished == requests.sent; }, 15000))
            qWarning("Requests still open at the end of the test");
    };
    scope->invalidate(chatControllerProvider);
    requestsEnded();
    (void)testing::waitFor(scope->read(collabStoreProvider).read(QStringLiteral("chat.lastSeq")));
    requestsEnded();
    scope.reset();
}

} // namespace vq::test
