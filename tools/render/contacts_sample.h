#pragma once
// The contacts screen's sample answers (team, client book, live presence) for the renderer.

namespace vq::testing {
class CannedTransport;
}

namespace vq::render {

void addContactsSample(testing::CannedTransport &pbx);

} // namespace vq::render
