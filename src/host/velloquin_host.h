/* The contract between a host program and the application library it loads. Plain C, so that the
 * Windows runner (built without Qt) and the application agree on it without sharing a compiler's C++.
 *
 * The host calls, in this order and on its main thread:
 *   1. velloquinRegisterPlugins(host): the host window exists (created hidden); the application installs
 *      its platform services, in the order of velloquinPlatformServices. Non-zero: the host cannot run.
 *   2. velloquinMain(argc, argv): the arguments that followed the program name, in UTF-8. It runs the
 *      thread's message loop until the host window is destroyed and returns the exit code.
 * While the loop runs, the host's window procedure offers every message of its window to
 * velloquinHostMessage first, and hands links of later launches to velloquinDeliverLink.
 *
 * The application may keep a top-level window of its own instead of giving the host a content window
 * (the Windows application does: a Qt Quick window made the child of a foreign window draws nothing
 * under some graphics stacks, and its title bar, sizes and window modes belong on the window the user
 * sees). The host window then stays hidden and keeps what the host needs of it: the single-instance
 * lookup by class and title, the message loop and the hand-over of later launches. For each later
 * launch the host offers velloquinHostMessage VELLOQUIN_HOST_BRING_TO_FRONT; an application that takes
 * it brings its own window forward, otherwise the host shows, restores and foregrounds its window. */
#ifndef VELLOQUIN_HOST_H
#define VELLOQUIN_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform services the application installs into a host, in this order. */
#define VELLOQUIN_PLATFORM_SERVICE_COUNT 14
static const char *const velloquinPlatformServices[VELLOQUIN_PLATFORM_SERVICE_COUNT] = {
    "deep-links",     "audio-player",          "network-connectivity",
    "file-drop",      "file-picker",           "secure-storage",
    "webrtc",         "desktop-notifications", "permissions",
    "audio-recorder", "screen-information",    "tray-icon",
    "url-opener",     "window-manager",
};

/* The message a host offers the application for each later launch (WM_APP + 2 on Windows). */
#define VELLOQUIN_HOST_BRING_TO_FRONT 0x8002u

typedef struct VelloquinHost {
    uint32_t size; /* sizeof(VelloquinHost) as the host knows it */
    void *window; /* the host's top-level window (HWND on Windows), hidden unless the application shows it */
    void *context; /* the host's own, passed back to setContent */
    /* Makes child (a window handle) the content of the host window: its child, covering the client area
     * and keeping the keyboard focus. */
    void (*setContent)(void *context, void *child);
} VelloquinHost;

#if defined(_WIN32)
#define VELLOQUIN_EXPORT __declspec(dllexport)
#else
#define VELLOQUIN_EXPORT __attribute__((visibility("default")))
#endif

/* Installs the platform services into the host. 0 on success. */
typedef int (*VelloquinRegisterPluginsFunction)(const VelloquinHost *host);
/* Sees a message of the host window before the host does. Non-zero: taken over, *result is its answer. */
typedef int (*VelloquinHostMessageFunction)(void *window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                            intptr_t *result);
/* A link a later launch handed to this instance (UTF-8, unchecked: the application validates it). */
typedef void (*VelloquinDeliverLinkFunction)(const char *utf8);
/* Runs the application; the arguments follow the program name. Returns the exit code. */
typedef int (*VelloquinMainFunction)(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif
