#pragma once
// The pool for work done aside that nobody waits on at that moment (a large answer parsed and decoded, a
// page compared with the list): its threads run below normal priority, so that when the cores are short
// the UI thread and the database worker, which a view opening waits on, go first.

#include <functional>

namespace vq {

// Runs fn on one of the pool's threads.
void runInBackground(std::function<void()> fn);

} // namespace vq
