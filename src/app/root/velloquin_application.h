#pragma once
// The application as the entry point starts it: the URL scheme registered, the main window prepared,
// the process-wide scope created and the root shown in the window.

#include "core/scope/scope.h"

#include <QQmlComponent>
#include <QQuickView>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vq {

class AppRouter;
class Clock;
class UserRegistry;

class VelloquinApplication {
public:
    // args: the command-line arguments after the program name. registry: where the URL scheme is
    // registered (the registry of this system when none is given). overrides: bindings put in place
    // of the application's own (tests give their SIP engine, storage or clock this way).
    explicit VelloquinApplication(const QStringList &args, UserRegistry *registry = nullptr,
                                  Scope::Overrides overrides = {});
    ~VelloquinApplication();

    bool startedInBackground() const { return m_background; }
    Scope &scope() { return *m_scope; }
    QQuickView &window() { return *m_window; }
    // The root item once its types are loaded (on the engine's loader thread, while the event loop runs
    // the start's first steps); none before, or when the root could not be loaded.
    QQuickItem *root() const;
    // The root could not be loaded (the event loop was then asked to end with 1).
    bool failed() const { return m_failed; }

private:
    // Makes the root once its types are in, and shows the window once the router has left the splash.
    void proceed();

    bool m_background = false;
    bool m_showWhenReady = false;
    bool m_pastSplash = false;
    bool m_shown = false;
    bool m_failed = false;
    QQmlComponent *m_rootComponent = nullptr; // owned by the window
    std::vector<QQmlComponent *> m_preloaded; // owned by the window
    // The window (with its QML engine) goes before the scope its singletons come from.
    std::unique_ptr<Scope> m_scope;
    std::unique_ptr<QQuickView> m_window;
};

// The URL of the root component.
QUrl velloquinRootUrl();

// Runs then once the router has left the splash, or after splashWait at the latest, while context lives.
// The stored session is nearly always read within moments: the window waits for it, so that its first
// frame is the page itself, not the splash followed by the page; a slow read shows the splash.
inline constexpr std::chrono::milliseconds splashWait{700};
void whenPastSplash(QObject &context, AppRouter &router, Clock &clock, std::function<void()> then);

// Runs work on this thread once the window has put its first frame on the screen.
void afterFirstFrame(QQuickWindow &window, std::function<void()> work);

// Prints "first content frame" on standard output once the window has shown a frame with the routed
// page's content (past the splash), followed on this host by the process's CPU time until then
// ("(cpu 812.4 ms)"). The start benchmark sets VELLOQUIN_REPORT_FIRST_CONTENT for it (and the
// application then first prints the version it runs as: "running version 1.4.0 build 12").
void reportFirstContentFrame(QQuickWindow &window, AppRouter &router);

} // namespace vq
