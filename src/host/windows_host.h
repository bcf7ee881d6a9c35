#pragma once
// The application's side of the Windows runner's contract (host/velloquin_host.h). Built only on
// Windows; the runner's own tests load a stand-in library with the same entry points.

namespace vq {

class VelloquinApplication;

// Routes the links later launches hand over to the application-link listener (those that arrived before
// it existed first). The application's window stays a top-level window of its own.
void attachToWindowsHost(VelloquinApplication &application);

} // namespace vq
