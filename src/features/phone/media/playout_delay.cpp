#include "features/phone/media/playout_delay.h"

#include <algorithm>

namespace vq::media {

using std::chrono::microseconds;
using std::chrono::milliseconds;

milliseconds playoutDelayFor(microseconds jitter)
{
    using Rule = PlayoutDelayRule;
    const microseconds wanted = Rule::margin + std::max(jitter, microseconds(0)) * Rule::jitterMultiple;
    const microseconds step = Rule::step;
    // Up to the next whole step.
    const milliseconds stepped = Rule::step * ((wanted.count() + step.count() - 1) / step.count());
    return std::clamp(stepped, Rule::floor, Rule::cap);
}

milliseconds nextPlayoutDelay(milliseconds current, microseconds jitter)
{
    using Rule = PlayoutDelayRule;
    const milliseconds wanted = playoutDelayFor(jitter);
    if (current < Rule::floor || current > Rule::cap)
        return wanted;
    if (wanted >= current)
        return std::min(wanted, current + Rule::largestRise);
    // A measure that wobbles across a step's edge would move the delay to and fro; on the floor it
    // can only wobble upwards.
    if (current - wanted < 2 * Rule::step && wanted > Rule::floor)
        return current;
    return std::max(current - Rule::step, wanted);
}

} // namespace vq::media
