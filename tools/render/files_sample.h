#pragma once
// The files screens' sample answers (the collaboration status, spaces, folders, a trash) for the
// renderer.

namespace vq::testing {
class CannedTransport;
}

namespace vq::render {

void addFilesSample(testing::CannedTransport &pbx);

} // namespace vq::render
