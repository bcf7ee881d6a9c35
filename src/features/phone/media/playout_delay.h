#pragma once
// How long the receive path holds the other side's packets back before they are played (the jitter
// buffer's latency). Too short, and packets the network delayed more than the others come too late and
// are lost sound; too long, and everything the user hears is late. A call starts low, and the delay
// then follows the jitter the receiver measures (RFC 3550 interarrival jitter): a bounded multiple of
// it, up quickly when the network gets worse, down a step at a time when it calms, and only in whole
// steps so that small wobbles of the measure change nothing.

#include <chrono>
#include <cstdint>

namespace vq::media {

struct PlayoutDelayRule {
    // Before anything was measured.
    static constexpr std::chrono::milliseconds initial{60};
    // Never less (a loaded machine's own scheduling jitter) nor more (past this a call is unusable
    // anyway; late packets are lost rather than the whole conversation delayed further).
    static constexpr std::chrono::milliseconds floor{40};
    static constexpr std::chrono::milliseconds cap{300};
    // One packet's length beside the jitter's multiple: a delay that covers the jitter alone loses
    // the packets that come a little later than the usual worst.
    static constexpr std::chrono::milliseconds margin{20};
    // The interarrival jitter is a mean deviation; the packets that come latest are some three times
    // that behind the earliest (a uniform spread of ±J averages 2J/3), so four times it keeps them.
    static constexpr int jitterMultiple = 4;
    // Changes come in these steps; lowering waits for a gap of two of them (one above the floor) and
    // goes one at a time.
    static constexpr std::chrono::milliseconds step{10};
    // Raising goes this far at most at a time: the measure is a running mean, and one stalled burst of
    // packets lifts it for a moment far above what the network does from then on.
    static constexpr std::chrono::milliseconds largestRise{40};
};

// What a call's receive path holds back and what it measured, over its audio streams.
struct PlayoutStats {
    // The delay in use.
    std::chrono::milliseconds delay{0};
    // The interarrival jitter measured (the largest of the streams').
    std::chrono::microseconds jitter{0};
    // Packets handed on to be played, packets that never came, and packets that came after their time
    // to be played (those are dropped): lost and late are sound the user did not hear.
    std::uint64_t played = 0;
    std::uint64_t lost = 0;
    std::uint64_t late = 0;
};

// The delay that the jitter calls for, in whole steps between the floor and the cap.
std::chrono::milliseconds playoutDelayFor(std::chrono::microseconds jitter);

// The delay to use next, from the one in use and the jitter measured now.
std::chrono::milliseconds nextPlayoutDelay(std::chrono::milliseconds current, std::chrono::microseconds jitter);

} // namespace vq::media
