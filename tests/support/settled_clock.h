#pragma once
// Steps of an application's fake clock that end when what they started has ended. The timers due in a
// step run inside it (FakeClock::advance); the step then waits, on events, until no more HTTP requests
// await their answers than before it (event streams, open for good, aside): every request that second
// of the clock sent has been answered, so it is in the PBX simulator's request log, and its answer has
// reached the application, before the next second or the test's next check. A check that "nothing was sent" after such
// steps cannot pass only because a wrong request was still on its way.

#include "core/clock.h"
#include "core/open_replies.h"

#include <QTest>

#include <algorithm>
#include <chrono>

namespace vq::test {

// False when the requests of a step were still unanswered after capMs.
inline bool advanceSettled(FakeClock &clock, std::chrono::milliseconds by,
                           std::chrono::milliseconds step = std::chrono::seconds(1), int capMs = 30000)
{
    for (std::chrono::milliseconds done{0}; done < by; done += step) {
        const int before = openNetworkRequests();
        clock.advance(std::min(step, by - done));
        if (!QTest::qWaitFor([&] { return openNetworkRequests() <= before; }, capMs))
            return false;
    }
    return true;
}

} // namespace vq::test
