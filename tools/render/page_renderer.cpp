#include "page_renderer.h"

#include "sample_data.h"
#include "sim_session.h"
#include "update_sample.h"
#include "video_sample.h"

#include "app/kit/qml_network_guard.h"
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/root/velloquin_application.h"
#include "app/router/app_router.h"
#include "app/text/locale_controller.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "core/detached_task.h"
#include "core/platform_capabilities.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/fake_secure_storage.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_link_status.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <tuple>

namespace vq::render {

namespace {

class FixedSources final : public RouterSources {
public:
    explicit FixedSources(RedirectInput input)
        : m_input(std::move(input))
    {
    }
    RedirectInput snapshot() const override { return m_input; }

private:
    RedirectInput m_input;
};

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// A left click at the item's centre, as the window gets it; false when no such item is visible.
bool click(QQuickView &view, const QString &name)
{
    QQuickItem *item = findItem(view.contentItem(), name);
    if (!item || !item->isVisible())
        return false;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = view.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    return true;
}

// Runs the event loop for a while, asleep between events (a loop of processEvents() would take a
// core from the threads that draw and read).
void turnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until the page has settled: for two looks running, no request of the sample
// went out or ended and no frame was drawn. The sample's scripted answers, the chat's reads from its
// store on its worker thread and the pages' transitions all end that way; a page that never stops
// moving (a spinner) is taken as it is after `capMs`.
void settle(QQuickView &view, const testing::WatchedTransport::Counts *requests, int capMs)
{
    QElapsedTimer settling;
    settling.start();
    int frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
    const auto activity = [&] {
        return std::tuple{frames, requests ? requests->sent : 0, requests ? requests->finished : 0};
    };
    auto seen = activity();
    int quiet = 0;
    while (quiet < 2 && settling.elapsed() < capMs) {
        turnFor(100);
        const auto now = activity();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    QObject::disconnect(counting);
}

} // namespace

std::optional<CallPreview> callMoment(const QString &name, bool minimised)
{
    const QDateTime now = QDateTime::currentDateTime();
    PhoneState s;
    s.status = PhoneStatus::InCall;
    s.remoteName = QStringLiteral("Anna Nowak");
    s.remoteNumber = QStringLiteral("600100200");
    s.connectedAt = now.addSecs(-462);
    if (name == QLatin1String("incoming")) {
        s.status = PhoneStatus::Incoming;
        s.connectedAt.reset();
    } else if (name == QLatin1String("answering")) {
        s.status = PhoneStatus::Answering;
        s.connectedAt.reset();
    } else if (name == QLatin1String("muted")) {
        s.isMuted = true;
    } else if (name == QLatin1String("calling")) {
        s.status = PhoneStatus::Calling;
        s.connectedAt.reset();
    } else if (name == QLatin1String("held")) {
        s.isHeld = true;
        s.isMuted = true;
    } else if (name == QLatin1String("consulting") || name == QLatin1String("completing")
               || name == QLatin1String("adding") || name == QLatin1String("merging")) {
        const bool adding = name == QLatin1String("adding") || name == QLatin1String("merging");
        s.consultationPurpose = adding ? ConsultationPurpose::Conference : ConsultationPurpose::Transfer;
        s.transferStatus = name == QLatin1String("consulting") ? TransferStatus::Consulting
            : name == QLatin1String("adding")                  ? TransferStatus::Dialing
                                                               : TransferStatus::Completing;
        s.transferTarget = QStringLiteral("Ewa Nowak");
        s.isHeld = !adding;
        if (name == QLatin1String("consulting")) {
            s.consultationStartedAt = now.addSecs(-75);
            s.consultationConnectedAt = now.addSecs(-64);
        }
    } else if (name == QLatin1String("failed")) {
        s.transferError = TransferError::HoldFailed;
    } else if (name == QLatin1String("dialled")) {
        // A number typed in the dialler: the line gives no name; the directory may know one (--sim).
        s.remoteName.reset();
        s.remoteNumber = QStringLiteral("202");
    } else if (name != QLatin1String("incall")) {
        return std::nullopt;
    }
    return CallPreview{s, minimised, QStringLiteral("201")};
}

QUrl kitSampleUrl() { return QUrl(QStringLiteral("qrc:/vq-render/KitSample.qml")); }

QUrl chatViewsSampleUrl() { return QUrl(QStringLiteral("qrc:/vq-render/ChatViewsSample.qml")); }

QUrl conversationFormsSampleUrl() { return QUrl(QStringLiteral("qrc:/vq-render/ConversationFormsSample.qml")); }

QUrl filesSampleUrl() { return QUrl(QStringLiteral("qrc:/vq-render/FilesSample.qml")); }

Rendered renderPage(const RenderOptions &options)
{
    loadPbxFonts();
    const RedirectInput states = options.states;
    const bool dark = options.dark;
    const AppOs os = options.phone ? AppOs::android : AppOs::windows;
    const auto call = std::make_shared<std::optional<CallPreview>>(options.call);
    Scope::Overrides overrides;
    overrides.addValue(callPreviewProvider, call)
        .add(routerSourcesProvider, [states](Scope &) { return std::make_shared<FixedSources>(states); })
        .add(systemDarkModeProvider, [dark](Scope &) { return std::make_shared<Observable<bool>>(dark); })
        .add(platformCapabilitiesProvider,
             [os](Scope &) { return std::make_shared<PlatformCapabilities>(PlatformCapabilities{os}); })
        .addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{options.language}));
    std::shared_ptr<const testing::WatchedTransport::Counts> requests;
    if (options.sample)
        requests = addSampleData(overrides, options.limitedDevice);
    Rendered rendered;
    if (!options.sim.isEmpty() && !addSimSession(overrides, options.sim, rendered.errors))
        return rendered;
    if (options.chatOffline)
        overrides.addValue(chatLinkProvider, std::make_shared<Observable<ChatLink>>(ChatLink::offline));
    if (options.noSecretStore) {
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        storage->missing = true;
        overrides.addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage));
    }
    std::shared_ptr<VideoSample> video;
    if (!options.video.isEmpty())
        video = addVideoSample(overrides);
    std::shared_ptr<SampleUpdater> updater;
    if (!options.update.isEmpty())
        updater = addUpdateSample(overrides, options.update);
    auto owned = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
    Scope &scope = *owned;
    if (video)
        playVideoMoment(scope, *video, options.video);
    if (updater)
        playUpdateMoment(scope, *updater, options.update);
    AppRouter &router = scope.read(appRouterProvider);
    if (!options.link.isEmpty())
        sendSampleLink(scope, options.link);
    router.go(options.location, options.sample ? sampleExtra(options.location) : QVariant());
    scope.read(pbxThemeProvider).finishTransition();

    {
        QQuickView view;
        guardQmlNetwork(*view.engine());
        scope.attach(*view.engine());
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // A warning while drawing counts as an error of the page.
        QObject::connect(view.engine(), &QQmlEngine::warnings, [&rendered](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                rendered.errors += warning.toString() + QLatin1Char('\n');
        });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(options.size);
        view.setSource(options.component.isEmpty() ? velloquinRootUrl() : options.component);
        for (const QQmlError &error : view.errors())
            rendered.errors += error.toString() + QLatin1Char('\n');
        view.show();
        QCoreApplication::processEvents();
        // The sample's scripted answers arrive over a few turns of the event loop; the chat reads its
        // status, list and messages in a few more steps.
        if (options.sample)
            settle(view, requests.get(), options.location.startsWith(QLatin1String("/chat")) ? 4000 : 2000);
        QElapsedTimer settling;
        settling.start();
        // The simulator answers over the network: its session, team, chat and files load in turn. The
        // drawing shows what a user sees past the first-use notice of chat and files, accepted here.
        bool accepting = false;
        while (!options.sim.isEmpty() && settling.elapsed() < 5000) {
            CollaborationController &collaboration = scope.read(collaborationProvider);
            if (!accepting && collaboration.state().noticeUnseen()) {
                accepting = true;
                runDetached(collaboration.acceptNotice(), "Accepting the notice for the drawing");
            }
            turnFor(20);
        }
        for (const QString &name : options.press) {
            if (!click(view, name))
                rendered.errors += QStringLiteral("Nothing named %1 to press\n").arg(name);
            settle(view, requests.get(), 600);
        }
        if (updater && options.form == QLatin1String("update")) {
            auto *entry = view.rootObject()
                ? view.rootObject()->findChild<QObject *>(QStringLiteral("desktop-update-rail"))
                : nullptr;
            if (!entry)
                rendered.errors += QStringLiteral("The rail's update entry is not on the page\n");
            else
                QMetaObject::invokeMethod(entry, "clicked");
            settle(view, requests.get(), 600);
        } else if (!options.form.isEmpty() && view.rootObject()) {
            QMetaObject::invokeMethod(view.rootObject(), "openForm", Q_ARG(QVariant, options.form));
            // Lets the form's opening transition finish, and over the simulator its own loads.
            if (options.sim.isEmpty())
                settle(view, requests.get(), 600);
            else
                turnFor(3000);
        }
        rendered.image = view.grabWindow();
    }
    rendered.location = router.visibleLocation();
    // The scope's end aborts what is still waiting (the chat's event stream, late reads); the frames of
    // those requests end over the next turns of the event loop, once their replies are let go.
    owned.reset();
    QElapsedTimer draining;
    draining.start();
    while (requests && requests->released < requests->sent && draining.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return rendered;
}

} // namespace vq::render
