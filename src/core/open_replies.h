#pragma once
// How many replies of the real transport are open in the process. A test that ends its application
// waits for none before it ends, so that no request's frame is still waiting when the process exits.

namespace vq {

int openNetworkReplies();

} // namespace vq
