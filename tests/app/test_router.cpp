// The router: locations through the redirect, parameters decoded after matching, the pushed stack,
// refresh triggers, the call screen round trip and the redirect limit.
#include "app/root/composition.h"
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "features/phone/call_minimised.h"
#include "app/root/app_routing.h"
#include "app/root/redirect.h"
#include "app/root/route_tables.h"
#include "desktop/desktop_routes.h"
#include "desktop/location/desktop_location.h"
#include "features/session_views/screen_model.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/phone/phone_controller.h"
#include "features/phone/phone_engine.h"

#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

// States set by the test, one trigger per change.
class SetSources final : public RouterSources {
public:
    // Writing this field directly changes what the next snapshot returns but emits nothing. The
    // tests therefore set it directly only before the router is built, and go through change()
    // afterwards.
    RedirectInput input;
    RedirectInput snapshot() const override { return input; }
    // Edits the input and then announces it once, however many fields the callback touches. The
    // tests read the router right after this returns, so they rely on the signal being handled
    // synchronously.
    template <typename F>
    void change(F &&f)
    {
        // The edit has to come before the signal: a listener that takes its snapshot while the
        // signal is delivered would otherwise still see the old state.
        f(input);
        Q_EMIT refreshNeeded();
    }
};

// The first using-declaration inherits the constructors, the second makes publish callable from
// the test, so a state can be put in place directly instead of coming from a status request.
class TestCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    using CollaborationController::publish;
};

// An engine that only reports the events the test gives it.
class QuietPhoneEngine final : public PhoneEngine {
public:
    // As a coroutine it must contain a co_return; the task finishes without registering anywhere,
    // which agrees with isRegistered() below.
    vq::Task<> start(PhoneCredentials, QString, std::optional<QSslConfiguration>) override { co_return; }
    void stop() override {}
    void updateCredentials(const PhoneCredentials &) override {}
    vq::Task<bool> dial(QString, bool) override { co_return false; }
    void answer(const QString &) override {}
    void terminate(const QString &, bool) override {}
    bool hold(const QString &, std::function<void()>) override { return false; }
    bool unhold(const QString &) override { return false; }
    bool isLocallyHeld(const QString &) const override { return false; }
    void setMuted(const QString &, bool) override {}
    void setSpeaker(bool) override {}
    void sendDtmf(const QString &, const QString &) override {}
    // Reports failure before returning, so a caller that waits for the outcome of a transfer gets
    // one. The onFailed callback must be set, since calling an empty std::function throws.
    void transfer(const QString &, std::function<void()>, std::function<void()> onFailed, const QString &,
                  std::optional<QString>) override
    {
        onFailed();
    }
    std::optional<QString> sipCallId(const QString &) const override { return std::nullopt; }
    bool isRegistered() const override { return false; }
};

// Builds a state from the values the trigger test varies. For example (true, false, 2, 1) means
// chat on, files off, notice version 2 current and version 1 accepted, so the current notice is
// still unaccepted.
CollaborationState withStatus(bool chat, bool files, int notice, int accepted)
{
    CollaborationState state;
    state.status = CollaborationStatus{chat, files, std::nullopt, CollaborationNotice{notice}};
    state.acceptedNoticeVersion = accepted;
    return state;
}

} // namespace

class RouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks one router from the untouched input through signed out to signed in. Each change() is
    // followed by checks without a wait, so the redirect must have run by the time change()
    // returns.
    void startsOnTheSplashAndFollowsTheAuthState()
    {
        Scope scope(withApplicationBindings());
        // Declared before the router so that it is destroyed after it: the router goes on reading
        // and listening to this object for as long as it lives.
        SetSources sources;
        AppRouter router(sources, true, desktopRoutes(), redirect);
        QCOMPARE(router.location(), QStringLiteral("/splash"));
        QCOMPARE(router.page(), QStringLiteral("SplashScreen"));

        // The spy starts after construction, so the arrival on the splash is not counted and the
        // move to /connect must be exactly one signal.
        QSignalSpy moved(&router, &AppRouter::locationChanged);
        sources.change([](RedirectInput &in) { in.auth = RedirectAuth::SignedOut; });
        QCOMPARE(router.location(), QStringLiteral("/connect"));
        QCOMPARE(router.page(), QStringLiteral("DesktopFirstRunScreen"));
        QCOMPARE(router.refreshCount(), 1);
        QCOMPARE(moved.count(), 1);

        // While signed out, the redirect lets the pages below /connect stand and does not pull
        // them back to /connect.
        router.go(QStringLiteral("/connect/address"));
        QCOMPARE(router.page(), QStringLiteral("AddressScreen"));
        // The desktop has no scanner: its location leads back to the first-run page.
        router.go(QStringLiteral("/connect/scan"));
        QCOMPARE(router.location(), QStringLiteral("/connect"));

        // Signing in moves the router off the connect page by itself; no go() is needed. The
        // history is shown inside the shell, and the move there is not animated.
        sources.change([](RedirectInput &in) { in.auth = RedirectAuth::SignedIn; });
        QCOMPARE(router.location(), QStringLiteral("/history"));
        QVERIFY(router.inShell());
        QVERIFY(!router.animated());
    }

    // The desktop's pages that need an extra never show without one of the right type; the call pages
    // need a call on screen; a folder's id reaches the shell's location intact.
    void desktopPagesThatNeedMore_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<QString>("page");
        // Both extras are default-constructed, because these rows turn on the type held by the
        // QVariant and not on its content.
        const QVariant link = QVariant::fromValue(PbxLink{});
        const QVariant payload = QVariant::fromValue(PairingPayload{});
        QTest::newRow("scan") << false << "/connect/scan" << QVariant() << "/connect"
                              << "DesktopFirstRunScreen";
        QTest::newRow("login, no extra") << false << "/login" << QVariant() << "/connect"
                                         << "DesktopFirstRunScreen";
        // The wrong type is treated like no extra at all: a payload given to /login and a link
        // given to /connect/confirm both land on /connect.
        QTest::newRow("login, a payload") << false << "/login" << payload << "/connect"
                                          << "DesktopFirstRunScreen";
        QTest::newRow("login, a link") << false << "/login" << link << "/login"
                                       << "DesktopLoginScreen";
        QTest::newRow("confirm, no extra") << false << "/connect/confirm" << QVariant() << "/connect"
                                           << "DesktopFirstRunScreen";
        QTest::newRow("confirm, a link") << false << "/connect/confirm" << link << "/connect"
                                         << "DesktopFirstRunScreen";
        QTest::newRow("confirm, a payload") << false << "/connect/confirm" << payload << "/connect/confirm"
                                            << "ConfirmPairingScreen";
        // The input of this row has no call screen showing, so a signed-in user who pushes
        // /call/add ends on the history.
        QTest::newRow("add without a call") << true << "/call/add" << QVariant() << "/history"
                                            << "DesktopPanePage";
        // The id f/2 is written as f%2F2. The landing has to keep that escaped form, since
        // decoding it in the location would put a bare slash into the folder value.
        QTest::newRow("folder") << true << "/files/space/s1?folder=f%2F2" << QVariant()
                                << "/files/space/s1?folder=f%2F2"
                                << "DesktopPanePage";
    }
    // The state is complete before the router is built, so a single push with its extra decides
    // the landing. An unsuitable extra must end in a redirect and not in an error, hence the check
    // that error() is empty.
    void desktopPagesThatNeedMore()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QString, landing);
        QFETCH(QString, page);

        Scope scope(withApplicationBindings());
        SetSources sources;
        sources.input.auth = signedIn ? RedirectAuth::SignedIn : RedirectAuth::SignedOut;
        sources.input.filesEnabled = true;
        AppRouter router(sources, true, desktopRoutes(), redirect);
        router.push(location, extra);
        // visibleLocation() is compared and not location(), because a page that was pushed leaves
        // location() on the page beneath it.
        QCOMPARE(router.visibleLocation(), landing);
        QCOMPARE(router.page(), page);
        QVERIFY(router.error().isEmpty());
        // Only the folder row has this prefix. It checks the other half of the round trip: the
        // shell's own parser turns f%2F2 back into f/2 and finds the space s1.
        if (location.startsWith(QLatin1String("/files/space/"))) {
            const DesktopLocation parsed = DesktopLocation::parse(router.visibleLocation());
            QCOMPARE(parsed.spaceId, QStringLiteral("s1"));
            QCOMPARE(parsed.folder, QStringLiteral("f/2"));
        }
    }

    // The locations come from the AppRoutes builders, so each row tests escaping and matching
    // together. Most ids hold characters that would change the structure of the location if they
    // were put in unescaped.
    void parametersAreDecodedAfterMatching_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QVariantMap>("query");
        QTest::newRow("plain conversation") << AppRoutes::conversation(QStringLiteral("42")) << "/chat/c/:id"
                                            << QVariantMap{{"id", "42"}} << QVariantMap{};
        // Unescaped, this would read /chat/c/7/details and match the details pattern with the id
        // 7. Escaped, the slash stays inside one segment and the id comes back as 7/details.
        QTest::newRow("id holding a slash") << AppRoutes::conversation(QStringLiteral("7/details")) << "/chat/c/:id"
                                            << QVariantMap{{"id", "7/details"}} << QVariantMap{};
        // A bare ? would start the query and a bare # the fragment, cutting the id down to a.
        QTest::newRow("details of an odd id") << AppRoutes::conversationDetails(QStringLiteral("a?b#c")) << "/chat/c/:id/details"
                                              << QVariantMap{{"id", "a?b#c"}} << QVariantMap{};
        // The root id holds a literal %20 besides a real space. It must be decoded exactly once: a
        // second pass would turn the %20 into a space too.
        QTest::newRow("thread") << AppRoutes::thread(QStringLiteral("x/y"), QStringLiteral("r%20 1"))
                                << "/chat/c/:id/thread/:rootId" << QVariantMap{{"id", "x/y"}, {"rootId", "r%20 1"}} << QVariantMap{};
        QTest::newRow("folder") << AppRoutes::folder(QStringLiteral("7"), QStringLiteral("9")) << "/files/space/:spaceId"
                                << QVariantMap{{"spaceId", "7"}} << QVariantMap{{"folder", "9"}};
        // A bare & would end the value at 9 and begin a second folder parameter with the value 1.
        QTest::newRow("folder id holding a query") << AppRoutes::folder(QStringLiteral("s p"), QStringLiteral("9&folder=1"))
                                                   << "/files/space/:spaceId" << QVariantMap{{"spaceId", "s p"}}
                                                   << QVariantMap{{"folder", "9&folder=1"}};
        // Unescaped, the location would be /files/space/a/trash/trash, one segment more than the
        // pattern has.
        QTest::newRow("trash of a slashed space") << AppRoutes::trash(QStringLiteral("a/trash")) << "/files/space/:spaceId/trash"
                                                  << QVariantMap{{"spaceId", "a/trash"}} << QVariantMap{};
    }
    void parametersAreDecodedAfterMatching()
    {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(QVariantMap, params);
        QFETCH(QVariantMap, query);

        Scope scope(withApplicationBindings());
        SetSources sources;
        sources.input.auth = RedirectAuth::SignedIn;
        // Both areas are switched on because the rows include chat locations as well as files
        // locations.
        sources.input.chatEnabled = sources.input.filesEnabled = true;
        AppRouter router(sources, true, desktopRoutes(), redirect);
        router.go(location);
        // The location stays exactly as the builder wrote it, escapes included, while params() and
        // query() below hold decoded values. Decoding before matching would break this for ids
        // with a slash.
        QCOMPARE(router.location(), location);
        QCOMPARE(router.pattern(), pattern);
        QCOMPARE(router.params(), params);
        QCOMPARE(router.query(), query);
        QVERIFY(router.error().isEmpty());
    }

    // Follows the stack of pushed pages: what a push adds, what a redirect takes away again, and
    // what pop does with nothing left to remove.
    void pushedPagesAndTheirRedirect()
    {
        Scope scope(withApplicationBindings());
        SetSources sources;
        sources.input.auth = RedirectAuth::SignedIn;
        sources.input.filesEnabled = true;
        AppRouter router(sources, false, phoneRoutes(), redirect);
        router.go(QStringLiteral("/files"));
        // The push leaves location() at /files and changes only visibleLocation(). The extra
        // travels with the pushed page and is read back as a QVariant holding 1.
        router.push(AppRoutes::folder(QStringLiteral("7"), QStringLiteral("9")), 1);
        QCOMPARE(router.location(), QStringLiteral("/files"));
        QCOMPARE(router.visibleLocation(), QStringLiteral("/files/space/7?folder=9"));
        QCOMPARE(router.extra(), QVariant(1));
        QVERIFY(router.canPop());

        // The link became unavailable: the folder falls back to the area's first page.
        sources.change([](RedirectInput &in) { in.linkUnavailable = true; });
        QCOMPARE(router.visibleLocation(), QStringLiteral("/files"));
        // The redirect removed the pushed folder instead of stacking /files on top of it, so there
        // is nothing to go back to.
        QVERIFY(!router.canPop());

        // Cleared before the next push, because with the link unavailable a page inside a space
        // would not be left standing.
        sources.change([](RedirectInput &in) { in.linkUnavailable = false; });
        router.push(AppRoutes::trash(QStringLiteral("7")));
        router.pop();
        QCOMPARE(router.visibleLocation(), QStringLiteral("/files"));
        // Nothing is pushed any more at this point. A pop on the bottom page must do nothing and
        // leave the location at /files.
        router.pop();
        QCOMPARE(router.visibleLocation(), QStringLiteral("/files"));
    }

    // The call screen replaces whatever is shown, so the router has to remember where the user
    // was. That is the visible, pushed folder with its query, not the /files page beneath it.
    void phoneCallScreenReturnsToTheFolder()
    {
        Scope scope(withApplicationBindings());
        SetSources sources;
        sources.input.auth = RedirectAuth::SignedIn;
        sources.input.filesEnabled = true;
        AppRouter router(sources, false, phoneRoutes(), redirect);
        router.go(QStringLiteral("/files"));
        router.push(QStringLiteral("/files/space/7?folder=9"));

        sources.change([](RedirectInput &in) { in.showsCallScreen = true; });
        QCOMPARE(router.location(), QStringLiteral("/call"));
        QCOMPARE(router.rememberedLocation(), std::optional<QString>(QStringLiteral("/files/space/7?folder=9")));

        sources.change([](RedirectInput &in) { in.showsCallScreen = false; });
        // The folder was pushed before the call but comes back as location() itself. The query has
        // to survive the round trip, and the remembered location is cleared once it has been used.
        QCOMPARE(router.location(), QStringLiteral("/files/space/7?folder=9"));
        QCOMPARE(router.query().value(QStringLiteral("folder")).toString(), QStringLiteral("9"));
        QCOMPARE(router.rememberedLocation(), std::optional<QString>());

        // A call arriving on the history returns there.
        router.go(QStringLiteral("/history"));
        sources.change([](RedirectInput &in) { in.showsCallScreen = true; });
        QCOMPARE(router.location(), QStringLiteral("/call"));
        // showsCallScreen stays true here, so the minimised flag alone is enough to leave /call
        // while the call goes on.
        sources.change([](RedirectInput &in) { in.callMinimised = true; });
        QCOMPARE(router.location(), QStringLiteral("/history"));
    }

    // Uses a small table of its own, in which /a and /b redirect to each other without end. Both
    // an unknown location and the circle must be reported through error(), and the circle must
    // stop at the limit instead of looping.
    void unknownLocationsAndRedirectCircles()
    {
        Scope scope(withApplicationBindings());
        SetSources sources;
        sources.input.auth = RedirectAuth::SignedIn;
        Route a;
        a.segment = QStringLiteral("/a");
        a.redirectTo = QStringLiteral("/b");
        Route b;
        b.segment = QStringLiteral("/b");
        b.redirectTo = QStringLiteral("/a");
        Route history;
        history.segment = QStringLiteral("/history");
        history.page = QStringLiteral("HistoryScreen");
        AppRouter router(sources, true, {a, b, history}, redirect);

        router.go(QStringLiteral("/nowhere"));
        QVERIFY(router.error().contains(QLatin1String("/nowhere")));
        router.go(QStringLiteral("/a"));
        QVERIFY(router.error().contains(QLatin1String("too many redirects")));
        // An error does not stick: the next navigation that finds a page clears it.
        router.go(QStringLiteral("/history"));
        QVERIFY(router.error().isEmpty());
    }

    // Takes the router from the scope, so its triggers come from the application's own sources.
    // The local count is raised where a change must re-run the redirect and left alone where it
    // must not, so an extra refresh fails the test just as a missing one does.
    void triggersOfTheRealSources()
    {
        Scope scope(withApplicationBindings(Scope::Overrides()
                        .add(collaborationProvider, [](Scope &) { return std::make_shared<TestCollaboration>(); })
                        .add(phoneEngineProvider, [](Scope &) { return std::make_shared<QuietPhoneEngine>(); })));
        AppRouter &router = scope.read(appRouterProvider);
        QVERIFY(router.isDesktop());
        QCOMPARE(router.location(), QStringLiteral("/splash"));

        // Nothing is stored: restoring ends signed out.
        QTRY_COMPARE(router.location(), QStringLiteral("/connect"));
        // Taken only after restoring has ended, so that refreshes during startup do not enter the
        // comparisons below.
        int refreshes = router.refreshCount();

        // The cast is valid because the override above makes the provider create a
        // TestCollaboration.
        auto &collaboration = static_cast<TestCollaboration &>(scope.read(collaborationProvider));
        collaboration.publish(withStatus(true, false, 2, 1));
        QCOMPARE(router.refreshCount(), ++refreshes);
        // A status refresh that changes nothing in the triple does not re-run the redirect.
        collaboration.publish(withStatus(true, false, 3, 1));
        QCOMPARE(router.refreshCount(), refreshes);
        // Version 1 fell short of notice 2 and equally of notice 3, so the previous publish made
        // no difference. Accepting version 3 settles the notice, and that is a change the redirect
        // must see.
        collaboration.publish(withStatus(true, false, 3, 3));
        QCOMPARE(router.refreshCount(), ++refreshes);

        auto &link = scope.read(collaborationLinkProvider);
        // A link that is ready does not count as a trigger; only the step to unavailable below
        // does.
        link.set(LinkReady{});
        QCOMPARE(router.refreshCount(), refreshes);
        link.set(LinkUnavailable{PbxLinkFailure::certificateRejected});
        QCOMPARE(router.refreshCount(), ++refreshes);

        // The phone's call screen: only a change of showsCallScreen counts.
        auto &engine = scope.read(phoneEngineProvider);
        // The engine's events reach the router by way of this controller, which turns them into
        // showsCallScreen. Starting the call raises the flag; confirming it leaves the flag up and
        // so must not refresh.
        auto &phone = scope.read(phoneControllerProvider);
        Q_EMIT engine.event(EngineCallStarted{QStringLiteral("call-1"), true, QStringLiteral("Anna"), QStringLiteral("201")});
        QVERIFY(phone.showsCallScreen());
        QCOMPARE(router.refreshCount(), ++refreshes);
        Q_EMIT engine.event(EngineCallConfirmed{QStringLiteral("call-1")});
        QVERIFY(phone.showsCallScreen());
        QCOMPARE(router.refreshCount(), refreshes);

        // Minimising the connected call, and the flag dropping by itself when the call ends.
        auto &minimised = scope.read(callMinimisedProvider);
        minimised.minimise();
        QVERIFY(minimised.value());
        QCOMPARE(router.refreshCount(), ++refreshes);
        Q_EMIT engine.event(EngineCallEnded{QStringLiteral("call-1"), CallEndReason::Normal});
        QVERIFY(!phone.showsCallScreen());
        QVERIFY(!minimised.value());
        // Ending the call drops two inputs, showsCallScreen and the minimised flag, and each one
        // triggers its own refresh.
        refreshes += 2;
        QCOMPARE(router.refreshCount(), refreshes);
        // Nobody is signed in during this test, so the call never takes the router away from
        // /connect for good, however often the redirect runs.
        QCOMPARE(router.location(), QStringLiteral("/connect"));
    }
};

// The test class with Q_OBJECT is declared in this source file, so the generated moc code has to
// be included after it.
QTEST_MAIN(RouterTest)
#include "test_router.moc"
