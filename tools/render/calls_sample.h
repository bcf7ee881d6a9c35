#pragma once
// The calls area's sample answers (call history, voicemail, conference rooms, queues) for the renderer.

namespace vq::testing {
class CannedTransport;
}

namespace vq::render {

void addCallsSample(testing::CannedTransport &pbx);

} // namespace vq::render
