#include "app/root/velloquin_application.h"

#include "app/kit/qml_network_guard.h"
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/text/texts.h"
#include "app/theme/pbx_colors.h"
#include "app/theme/pbx_theme.h"
#include "core/clock.h"
#include "core/platform_capabilities.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/tray/desktop_tray.h"
#include "desktop/updates/package_info.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "desktop/window/desktop_window.h"
#include "desktop/window/scene_graph_renewal.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/connect/app_link_listener.h"
#include "features/phone/network_watch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>

#include <atomic>
#include <cstdio>
#include <utility>
#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace vq {

namespace {

// The system's network reports from the window's first frame on (at once for a window started hidden):
// loading Qt's network information backend and the libraries it brings costs a start some milliseconds,
// and the first report only sets the reference later changes are measured against.
class FromFirstFrameSource final : public ConnectivitySource {
public:
    FromFirstFrameSource(QQuickWindow &window, bool hidden)
        : m_window(&window)
        , m_hidden(hidden)
    {
        connect(&m_system, &ConnectivitySource::reported, this, &ConnectivitySource::reported);
    }

    void start() override
    {
        if (m_hidden || !m_window) {
            m_system.start();
            return;
        }
        afterFirstFrame(*m_window, [self = QPointer<FromFirstFrameSource>(this)] {
            if (self)
                self->m_system.start();
        });
    }

private:
    QPointer<QQuickWindow> m_window;
    bool m_hidden;
    SystemConnectivitySource m_system;
};

} // namespace

QUrl velloquinRootUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Velloquin/app/qml/VelloquinApp.qml")); }

VelloquinApplication::VelloquinApplication(const QStringList &args, UserRegistry *registry, Scope::Overrides overrides)
{
    const std::shared_ptr<UserRegistry> systemRegistry = registry ? nullptr : makeUserRegistry();
    registerWindowsUrlScheme(registry ? *registry : *systemRegistry, QCoreApplication::applicationFilePath());

    m_background = vq::startedInBackground(args);
    m_window = std::make_unique<QQuickView>();
    guardQmlNetwork(*m_window->engine());
    // Until the root draws, the window shows the night colour of the splash.
    m_window->setColor(PbxColorSet::light().color(PbxColors::Token_night));
    // Prepared hidden; shown below once the root has its first page.
    prepareDesktopWindow(*m_window, true);

    overrides.bind(networkWatchProvider, [this](Scope &) {
        return std::make_shared<NetworkWatch>(std::make_unique<FromFirstFrameSource>(*m_window, m_background));
    });
    overrides.bind(chatMessageListenerProvider,
                   [](Scope &scope) { return std::make_shared<NativeChatMessageListener>(scope); });
    m_scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
    Scope &scope = *m_scope;

    // The call presenter decides what closing the window means (the mini call window during a call,
    // the tray, or quitting), and rings, from the start on, whether or not anyone is signed in.
    if (scope.read(platformCapabilitiesProvider).isDesktop())
        scope.read(desktopCallPresenterProvider);

    // Formats of the stock controls follow the language in force.
    Texts &texts = scope.read(textsProvider);
    const auto applyLocale = [&texts] { QLocale::setDefault(QLocale(texts.language())); };
    applyLocale();
    QObject::connect(&texts, &Texts::languageChanged, m_window.get(), applyLocale);

    // The router and everything it listens to exist before the first frame.
    scope.read(appRouterProvider);
    scope.read(pbxThemeProvider);
    // The window's renderer lets its pooled buffers go when the page changes, and now and then; from
    // the first frame on: before it there is no renderer, and the start's first page (the splash left)
    // would only have the C library's heaps trimmed while the root is made.
    auto *renewal = new SceneGraphRenewal(*m_window, scope.read(clockProvider));
    afterFirstFrame(*m_window, [renewal, router = &scope.read(appRouterProvider)] {
        QObject::connect(router, &AppRouter::locationChanged, renewal, &SceneGraphRenewal::sceneChanged);
    });
    // Pairing links of this launch's arguments and of later launches.
    scope.read(appLinkListenerProvider).start(args);

    // The tray lives from the first frame to the end of the process. Its icon and menu are no part of
    // that frame, so they are made once it is on the screen; at once when the window starts hidden.
    if (scope.read(platformCapabilitiesProvider).isDesktop()) {
        if (m_background)
            scope.read(desktopTrayProvider);
        else
            afterFirstFrame(*m_window, [&scope] { scope.read(desktopTrayProvider); });
    }

    // QML singletons come from this scope.
    scope.attach(*m_window->engine());
    m_window->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);

    if (qEnvironmentVariableIsSet("VELLOQUIN_REPORT_FIRST_CONTENT")) {
        // The version this start runs as, with the frame it reports (an update's first start says it).
        std::printf("running version %s build %lld\n", qPrintable(installedPackage().version),
                    static_cast<long long>(installedPackage().buildNumber));
        std::fflush(stdout);
        reportFirstContentFrame(*m_window, scope.read(appRouterProvider));
    }

    // The root's files are read and its types registered on the engine's loader thread while this
    // thread's event loop takes the start's first steps: the stored preferences, language and session
    // come from the system's secret store in several round trips, each continued in a turn of this loop,
    // which a root loaded in one go would hold up. The root is made once its types are in, and the
    // window shown once the router has left the splash (nearly always within moments), so that its
    // first frame is the page itself; a slow read (a locked keyring, say) shows the splash after a wait.
    // (Making the root only once the session was read measured slower on the benchmark's second start:
    // 1.44x against 1.29x the floor page.)
    const bool desktop = scope.read(platformCapabilitiesProvider).isDesktop();
    // Started in the background, the window waits for the tray icon to bring it; a desktop without a
    // notification area shows it at once, or the program would run out of reach.
    m_showWhenReady = !m_background || (desktop && !scope.read(desktopTrayAvailabilityProvider).now());
    m_rootComponent =
        new QQmlComponent(m_window->engine(), velloquinRootUrl(), QQmlComponent::Asynchronous, m_window.get());
    if (m_rootComponent->isLoading()) {
        QObject::connect(m_rootComponent, &QQmlComponent::statusChanged, m_window.get(),
                         [this](QQmlComponent::Status status) {
                             if (status != QQmlComponent::Loading)
                                 proceed();
                         });
    }
    // The files the root's loaders ask for on every start (the layout of this kind of device and the
    // routed page in it) are loaded on the loader thread too, right after the root's own, while the
    // event loop reads the session: the root's loaders then wait less for them.
    for (const QString &file :
         {QString::fromLatin1(desktop ? "DesktopLayout.qml" : "PhoneLayout.qml"), QStringLiteral("RoutedPage.qml")}) {
        m_preloaded.push_back(new QQmlComponent(m_window->engine(), velloquinRootUrl().resolved(QUrl(file)),
                                                QQmlComponent::Asynchronous, m_window.get()));
    }
    whenPastSplash(*m_window, scope.read(appRouterProvider), scope.read(clockProvider), [this] {
        m_pastSplash = true;
        proceed();
    });
    proceed();
}

void VelloquinApplication::proceed()
{
    if (m_failed || m_rootComponent->isLoading())
        return;
    if (!m_window->rootObject()) {
        std::unique_ptr<QObject> root(m_rootComponent->isReady() ? m_rootComponent->create() : nullptr);
        if (!root || !qobject_cast<QQuickItem *>(root.get())) {
            for (const QQmlError &error : m_rootComponent->errors())
                qWarning().noquote() << error.toString();
            m_failed = true;
            // Outside the event loop (a root made at once) the entry point sees failed() instead.
            QCoreApplication::exit(1);
            return;
        }
        m_window->setContent(velloquinRootUrl(), m_rootComponent, root.release());
        // The root's loaders hold their own components of these files now.
        for (QQmlComponent *component : std::exchange(m_preloaded, {}))
            component->deleteLater();
    }
    if (m_pastSplash && m_showWhenReady && !m_shown) {
        m_shown = true;
        m_window->show();
        m_window->requestActivate();
    }
}

void whenPastSplash(QObject &context, AppRouter &router, Clock &clock, std::function<void()> then)
{
    QPointer<QObject> target(&context);
    auto done = std::make_shared<bool>(false);
    const auto once = [target, done, then = std::move(then)] {
        if (*done || !target)
            return;
        *done = true;
        then();
    };
    if (router.location() != QLatin1String("/splash")) {
        once();
        return;
    }
    auto *watch = new QObject(&context);
    QObject::connect(&router, &AppRouter::locationChanged, watch, [watch, &router, once] {
        if (router.location() == QLatin1String("/splash"))
            return;
        watch->deleteLater();
        once();
    });
    clock.schedule(splashWait, once);
}

void afterFirstFrame(QQuickWindow &window, std::function<void()> work)
{
    // The frame is swapped on the render thread; the work runs on this one, once.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, std::move(work),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void reportFirstContentFrame(QQuickWindow &window, AppRouter &router)
{
    // Checked while the scene is synchronised (the GUI thread waits then), printed when the frame that
    // holds it has been swapped to the screen.
    struct Progress {
        std::atomic<bool> content{false};
        std::atomic<bool> printed{false};
    };
    auto progress = std::make_shared<Progress>();
    QQuickView *view = qobject_cast<QQuickView *>(&window);
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window,
        [progress, view, &router] {
            if (progress->content || !view || !view->rootObject())
                return;
            const auto *page = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("routedPage"));
            if (page && page->property("page").value<QQuickItem *>() && router.location() != QLatin1String("/splash"))
                progress->content = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [progress] {
            if (progress->content && !progress->printed.exchange(true)) {
#ifdef Q_OS_UNIX
                // The process's CPU time so far, so that a busy machine cannot hide what the start cost.
                timespec cpu{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::printf("first content frame (cpu %.1f ms)\n",
                            double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
#else
                std::fputs("first content frame\n", stdout);
#endif
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
}

VelloquinApplication::~VelloquinApplication()
{
    m_window.reset();
    m_scope.reset();
}

QQuickItem *VelloquinApplication::root() const { return m_window->rootObject(); }

} // namespace vq
