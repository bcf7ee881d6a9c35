#pragma once
// The application's side of the Windows runner's contract (host/velloquin_host.h). Built only on
// Windows: there is no Qt for the cross-compiler, so the runner's tests use a stand-in library.

namespace vq {

class VelloquinApplication;

// Makes the application's window the content of the runner's host window, and routes handed-over
// links to the application-link listener.
void attachToWindowsHost(VelloquinApplication &application);

} // namespace vq
