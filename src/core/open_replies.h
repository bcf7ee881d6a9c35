#pragma once
// How many replies of the real transport are open in the process. A test that ends its application
// waits for none before it ends, so that no request's frame is still waiting when the process exits.

namespace vq {

int openNetworkReplies();
// Those of them that await an answer: an event stream, read for as long as its reader wants, does not
// count. A test that checks what a step of its clock sent waits for none of these.
int openNetworkRequests();

} // namespace vq
