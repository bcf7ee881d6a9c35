#pragma once
// The sample's chat: a collaboration status with the user as an actor, a few conversations (direct,
// group, muted, a colleague who left, files) and the messages of two of them, so that the conversation
// list and the conversation screen draw populated.

#include "core/testing/canned_transport.h"

namespace vq::render {

void addChatSample(testing::CannedTransport &pbx);

} // namespace vq::render
