#pragma once
// The application's side of the Windows runner's contract (host/velloquin_host.h). Built only on
// Windows; the runner's own tests load a stand-in library with the same entry points.

namespace vq {

class VelloquinApplication;

// Routes the links later launches hand over to the application-link listener (those that arrived before
// it existed first). The application's window stays a top-level window of its own.
void attachToWindowsHost(VelloquinApplication &application);

// Under Wine (its ntdll exports wine_get_version) Qt Quick draws through OpenGL: Wine's Direct3D 11 leaves
// a Qt Quick window one colour. On Windows itself Qt keeps its default, and a QSG_RHI_BACKEND set by hand
// wins in both. Called before the first window is made; says whether it chose OpenGL.
bool chooseGraphicsForWine();

} // namespace vq
