// Calls in the real desktop window on a virtual display, from a real peer: tools/vq-peer plays the
// colleagues 202 and 203 through Kamailio, the PBX simulator provisions the line, the application's SIP
// engine runs WebRTC on loopback, the call notices reach a notification server on the test's own bus
// and the ringtone plays into a PulseAudio null sink of the test's own sound server. Checked: the card
// over a window kept in the tray, answering from the notice, the mini call window and the window put
// back when the caller hangs up; the preference against the mini window; a lost focus and closing
// during a call; closing when idle (hidden, or the end of the program); and transfers, tones and
// adding a person from the call dock.
#include "../phone/signed_in_app.h"
#include "../phone/vq_peer_process.h"
#include "app/root/app_routing.h"
#include "app/root/velloquin_application.h"
#include "app/text/locale_controller.h"
#include "app/theme/pbx_icons.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/window/desktop_window.h"
#include "notification_server.h"
#include "replies_ended.h"
#include "sim_session.h"
#include "sound_server.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace vq;
using namespace std::chrono_literals;

using vq::test::sinksPlayedInto;

namespace {

// The application as the entry point starts it, signed in with a session stored before the start, its
// SIP engine on loopback with test audio and its controllers' timers on a fake clock.
struct DesktopApp {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    SystemClock sipClock;
    std::shared_ptr<SipUaPhoneEngine> engine;
    std::unique_ptr<VelloquinApplication> app;

    DesktopApp() = default;
    DesktopApp(const DesktopApp &) = delete;
    DesktopApp &operator=(const DesktopApp &) = delete;
    ~DesktopApp()
    {
        app.reset();
        vq::test::awaitOpenRepliesEnded();
    }

    bool begin(test::PbxSimFixture &sim, const test::SipServerFixture &sip, bool background,
               const DesktopPreferencesChange &preferences)
    {
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        {
            Scope seed(Scope::Overrides().addValue(secureKeyValueStorageProvider,
                                                   std::static_pointer_cast<SecureKeyValueStorage>(storage)));
            test::storeSimSession(seed, sim);
        }
        SipUaPhoneEngineOptions options;
        options.sipDomain = sip.domain();
        options.media.audio = media::AudioEndpoints::Test;
        options.media.loopbackOnlyForTests = true;
        engine = std::make_shared<SipUaPhoneEngine>(sipClock, options);
        Scope::Overrides overrides;
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock))
            .addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine))
            .addValue(secureKeyValueStorageProvider, std::static_pointer_cast<SecureKeyValueStorage>(storage))
            .addValue(systemLanguagesProvider,
                      std::make_shared<Observable<QStringList>>(QStringList{QStringLiteral("en-GB")}))
            // A desktop with a notification area, whose icon brings the hidden window back.
            .addValue(desktopTrayAvailabilityProvider,
                      std::make_shared<DesktopTrayAvailability>(DesktopTrayAvailability{[] { return true; }}));
        app = std::make_unique<VelloquinApplication>(
            background ? QStringList{QStringLiteral("--background")} : QStringList{}, nullptr, std::move(overrides));
        testing::waitFor(app->scope().read(desktopPreferencesProvider).update(preferences));
        return QTest::qWaitFor([&] { return router().location() == QLatin1String("/history"); }, 20000)
            && QTest::qWaitFor([&] { return state().status == PhoneStatus::Ready; }, 20000);
    }
    QQuickView &window() { return app->window(); }
    AppRouter &router() { return app->scope().read(appRouterProvider); }
    PhoneController &phone() { return app->scope().read(phoneControllerProvider); }
    const PhoneState &state() { return phone().state(); }
    QString mode() { return app->scope().read(desktopCallPresenterProvider).modeName(); }
    bool onTop() { return window().flags().testFlag(Qt::WindowStaysOnTopHint); }
    QRect available() { return window().screen()->availableGeometry(); }
    QRect card() { return {available().right() + 1 - 384, available().top(), 384, 204}; }
    QRect mini() { return {available().right() + 1 - 340, available().bottom() + 1 - 206, 340, 206}; }

    // Through the items drawn, the panel layer's included.
    QQuickItem *shown(const QString &name) { return shownIn(window().contentItem(), name); }
    static QQuickItem *shownIn(QQuickItem *from, const QString &name)
    {
        if (!from->isVisible())
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = shownIn(child, name))
                return found;
        }
        return nullptr;
    }
    QString text(const QString &name)
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }
    bool clickable(const QString &name)
    {
        QQuickItem *target = shown(name);
        return target && target->isEnabled();
    }
    bool click(const QString &name)
    {
        QQuickItem *target = shown(name);
        if (!target || !target->isEnabled())
            return false;
        QTest::mouseClick(&window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&window(), c.toLatin1());
    }
};

DesktopPreferences unchanged(const DesktopPreferences &p) { return p; }
DesktopPreferences withoutMini(const DesktopPreferences &p)
{
    DesktopPreferences next = p;
    next.miniWindowDuringCall = false;
    return next;
}

} // namespace

class DesktopCallEndToEndTest : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    test::SoundServer m_sound{{QStringLiteral("sink_name=ring")}};
    std::unique_ptr<testing::NotificationServer> m_notices;
    std::unique_ptr<test::PeerProcess> m_peer;
    std::unique_ptr<DesktopApp> m_app;

    QString own() const { return m_sim.sipUsername(); }
    // 202 calls the application; true once it rings there.
    bool rings()
    {
        m_peer->send(QStringLiteral("call 202 ") + own());
        return QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Incoming; }, 15000);
    }
    bool connected()
    {
        return !m_peer->waitFor(QStringLiteral("confirmed 202")).isEmpty()
            && QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::InCall; }, 15000);
    }
    bool settled()
    {
        return QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready; }, 15000);
    }
    // The call notice shown now, if exactly one is open.
    std::optional<testing::ReceivedNotice> callNotice()
    {
        const auto open = m_notices->openNotices();
        return open.size() == 1 ? std::optional(open.front()) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QVERIFY(m_sound.start());
        test::endWithParent(m_sound.process());

        m_notices = std::make_unique<testing::NotificationServer>();
        QVERIFY(m_notices->isRegistered());
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        QVERIFY2(m_sip.start(m_sim, {{m_sim.sipUsername(), m_sim.sipPassword()}, {"202", "pw-202"}, {"203", "pw-203"}}),
                 qPrintable(m_sip.errorString()));
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));
    }
    void init()
    {
        vq::test::failOnWarnings();
        m_peer = std::make_unique<test::PeerProcess>();
        QVERIFY(m_peer->start(m_sim, m_sip, {{"202", "pw-202"}, {"203", "pw-203"}}));
        m_app = std::make_unique<DesktopApp>();
    }
    void cleanup()
    {
        m_app.reset();
        m_peer.reset();
        QVERIFY(m_sim.clearFailures());
    }
    void cleanupTestCase() { m_sound.stop(); }

    // A window kept in the tray: the card on top at the top right, the silent call notice, the
    // ringtone. Answered from the notice: the mini window at the bottom right, the ringtone stopped.
    // The caller hangs up: the former bounds, hidden again.
    void theCardOverTheTrayAnsweredFromTheNotice()
    {
        QVERIFY(m_app->begin(m_sim, m_sip, true, unchanged));
        QVERIFY(m_app->app->scope().read(desktopPreferencesProvider).state().incomingOverOtherWindows);
        QVERIFY(!m_app->window().isVisible());
        const QRect former = m_app->window().geometry();

        QVERIFY(rings());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("incoming"));
        QTRY_VERIFY(m_app->window().isVisible());
        QTRY_COMPARE(m_app->window().geometry(), m_app->card());
        QVERIFY(m_app->onTop());
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopIncomingCard")));
        QTRY_VERIFY(callNotice());
        const testing::ReceivedNotice notice = *callNotice();
        QCOMPARE(notice.summary, QStringLiteral("Incoming call"));
        QVERIFY2(notice.body.startsWith(QStringLiteral("Colleague 202")), qPrintable(notice.body));
        QVERIFY(notice.actions.contains(QStringLiteral("Answer")));
        QVERIFY(notice.actions.contains(QStringLiteral("Decline")));
        QVERIFY(notice.actions.indexOf(QStringLiteral("Answer")) < notice.actions.indexOf(QStringLiteral("Decline")));
        QCOMPARE(notice.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList{QStringLiteral("ring")}, 20000);

        m_notices->invoke(notice.id, QStringLiteral("answer"));
        QVERIFY(connected());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("mini"));
        QTRY_COMPARE(m_app->window().geometry(), m_app->mini());
        QVERIFY(m_app->window().isVisible());
        QVERIFY(m_app->onTop());
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopMiniCall")));
        QTRY_COMPARE_WITH_TIMEOUT(sinksPlayedInto(), QStringList(), 20000);
        QTRY_VERIFY(m_notices->openNotices().empty());

        m_peer->send(QStringLiteral("hangup 202"));
        QVERIFY(settled());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("normal"));
        QTRY_VERIFY(!m_app->window().isVisible());
        QCOMPARE(m_app->window().geometry(), former);
        QVERIFY(!m_app->onTop());
    }

    // Without the mini window, a call answered on the card gives the former window back, shown and in
    // front.
    void answeredWithoutTheMiniWindow()
    {
        QVERIFY(m_app->begin(m_sim, m_sip, true, withoutMini));
        const QRect former = m_app->window().geometry();
        QVERIFY(rings());
        QTRY_COMPARE(m_app->window().geometry(), m_app->card());
        QTRY_VERIFY(callNotice());
        m_notices->invoke(callNotice()->id, QStringLiteral("answer"));
        QVERIFY(connected());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("normal"));
        QTRY_COMPARE(m_app->window().geometry(), former);
        QVERIFY(m_app->window().isVisible());
        QVERIFY(!m_app->onTop());
        QTRY_VERIFY(m_app->window().isActive());
        m_app->phone().hangUp();
        QVERIFY(settled());
        QVERIFY(m_app->window().isVisible());
    }

    // A call connected in the ordinary window shrinks to the mini window when another window takes the
    // focus.
    void aConnectedCallShrinksWhenTheFocusGoes()
    {
        QVERIFY(m_app->begin(m_sim, m_sip, false, unchanged));
        m_app->window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        QVERIFY(rings());
        // The focused window takes the call itself: no card.
        QCOMPARE(m_app->mode(), QStringLiteral("normal"));
        QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopDockAnswer")));
        QVERIFY(m_app->click(QStringLiteral("desktopDockAnswer")));
        QVERIFY(connected());
        QCOMPARE(m_app->mode(), QStringLiteral("normal"));

        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(m_app->mode(), QStringLiteral("mini"));
        QTRY_COMPARE(m_app->window().geometry(), m_app->mini());
        m_peer->send(QStringLiteral("hangup 202"));
        QVERIFY(settled());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("normal"));
        QVERIFY(m_app->window().isVisible());
    }

    // Closing the window while a call rings, is placed or is connected keeps it in the mini window,
    // also with the mini window turned off; closing it idle hides it.
    void closingDuringACall_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("miniPreference");
        QTest::newRow("ringing") << "ringing" << false;
        QTest::newRow("calling") << "calling" << false;
        QTest::newRow("connected") << "connected" << false;
        QTest::newRow("connected, mini window on") << "connected" << true;
    }
    void closingDuringACall()
    {
        QFETCH(QString, stage);
        QFETCH(bool, miniPreference);
        QVERIFY(m_app->begin(m_sim, m_sip, false, miniPreference ? unchanged : withoutMini));
        m_app->window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        if (stage == u"calling") {
            m_peer->send(QStringLiteral("mode 202 silent"));
            m_app->phone().placeCall(QStringLiteral("202"));
            QVERIFY(!m_peer->waitFor(QStringLiteral("incoming 202")).isEmpty());
            QCOMPARE(m_app->state().status, PhoneStatus::Calling);
        } else {
            QVERIFY(rings());
            if (stage == u"connected") {
                m_app->phone().answerCall();
                QVERIFY(connected());
            }
        }
        m_app->window().close();
        QTRY_COMPARE(m_app->mode(), QStringLiteral("mini"));
        QTRY_COMPARE(m_app->window().geometry(), m_app->mini());
        QVERIFY(m_app->window().isVisible());
        m_app->phone().hangUp();
        QVERIFY(settled());
        QTRY_COMPARE(m_app->mode(), QStringLiteral("normal"));

        // Idle, with the default of keeping in the background: hidden.
        m_app->window().close();
        QTRY_VERIFY(!m_app->window().isVisible());
    }

    // Idle, without keeping in the background: closing ends the event loop with 0, so the program's
    // exec() returns 0 and it ends.
    void idleClosingQuits()
    {
        QVERIFY(m_app->begin(m_sim, m_sip, false, [](const DesktopPreferences &p) {
            DesktopPreferences next = p;
            next.keepInBackground = false;
            return next;
        }));
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [this] { m_app->window().close(); });
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(!m_app->window().isVisible());
    }

    // From the call dock of the ordinary window: tones, and the three ways of handing the caller on.
    void fromTheDock_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("talk first, then connect") << "talk first";
        QTest::newRow("transfer now") << "transfer now";
        QTest::newRow("call and add") << "call and add";
    }
    void fromTheDock()
    {
        QFETCH(QString, way);
        QVERIFY(m_app->begin(m_sim, m_sip, false, unchanged));
        m_app->window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&m_app->window()));
        QVERIFY(rings());
        QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopDockAnswer")));
        QVERIFY(m_app->click(QStringLiteral("desktopDockAnswer")));
        QVERIFY(connected());
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockDot")));

        if (way == u"talk first") {
            // Keys of the keypad panel reach the caller as tones.
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopDockKeypad")));
            QVERIFY(m_app->click(QStringLiteral("desktopDockKeypad")));
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopKeypadPanel")));
            for (const char *key : {"key1", "key2", "key#"})
                QVERIFY(m_app->click(QString::fromLatin1(key)));
            QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 1")).isEmpty());
            QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 2")).isEmpty());
            QVERIFY(!m_peer->waitFor(QStringLiteral("tone 202 #")).isEmpty());
            QTest::keyClick(&m_app->window(), Qt::Key_Escape);
            QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopKeypadPanel")));
        }

        const bool adding = way == u"call and add";
        if (adding)
            QVERIFY(m_sim.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/mobile/calls/merge"), 3000));
        QVERIFY(m_app->click(adding ? QStringLiteral("desktopDockAdd") : QStringLiteral("desktopDockTransfer")));
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopTransferPanel")));
        QVERIFY(m_app->click(QStringLiteral("desktopTransferSearch")));
        m_app->type(QStringLiteral("203"));
        QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopTarget-203")));
        QVERIFY(m_app->click(QStringLiteral("desktopTarget-203")));

        if (way == u"talk first") {
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopTalkFirst")));
            QVERIFY(m_app->click(QStringLiteral("desktopTalkFirst")));
            QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopTransferPanel")));
            QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockConsultation")));
            QTRY_COMPARE(m_app->shown(QStringLiteral("desktopDockConsulted"))->property("subtitle").toString(),
                         QStringLiteral("You are talking, the client cannot hear you"));
            QVERIFY(m_app->state().isHeld);
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopDockConnect")));
            QVERIFY(m_app->click(QStringLiteral("desktopDockConnect")));
            QVERIFY(!m_peer->waitFor(QStringLiteral("refer 202 ")).isEmpty());
            QVERIFY(!m_peer->waitFor(QStringLiteral("replaced 203 ")).isEmpty());
            QVERIFY(settled());
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopPhoneDock")));
        } else if (way == u"transfer now") {
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopTransferNow")));
            QVERIFY(m_app->click(QStringLiteral("desktopTransferNow")));
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockConsultation")));
            QCOMPARE(m_app->shown(QStringLiteral("desktopDockConsulted"))->property("subtitle").toString(),
                     QStringLiteral("Transferring..."));
            QVERIFY(!m_app->shown(QStringLiteral("desktopDockBackToClient")));
            QVERIFY(m_peer->waitFor(QStringLiteral("refer 202 ")).startsWith(QStringLiteral("refer 202 sip:203@")));
            QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
            QVERIFY(settled());
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopPhoneDock")));
        } else {
            // Adding shows Cancel; merging does not; merged, the call goes on as the conference.
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopTalkFirst")));
            QVERIFY(m_app->click(QStringLiteral("desktopTalkFirst")));
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockAdding")));
            QVERIFY(m_app->shown(QStringLiteral("desktopDockCancelAdding")));
            QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
            QTRY_COMPARE(m_app->state().transferStatus, TransferStatus::Completing);
            QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockAdding")));
            QVERIFY(!m_app->shown(QStringLiteral("desktopDockCancelAdding")));
            QTRY_COMPARE_WITH_TIMEOUT(m_app->state().transferStatus, TransferStatus::Idle, 15000);
            QVERIFY(!m_app->state().transferError);
            QVERIFY(m_app->state().remoteNumber->startsWith(QStringLiteral("*88")));
            QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopDockAdding")));
            QVERIFY(m_app->shown(QStringLiteral("desktopDockCall")));
            QTRY_VERIFY(m_app->clickable(QStringLiteral("desktopDockEnd")));
            QVERIFY(m_app->click(QStringLiteral("desktopDockEnd")));
            QVERIFY(settled());
        }
    }
};

int main(int argc, char *argv[])
{
    // Under the sanitizers: xkbcommon copies the X server's key names with strndup() from replies that
    // are not NUL-terminated, which the strict string check reports whenever no zero byte happens to
    // follow the reply on the heap (the tray test's program runs the same way). With a sound server
    // running, two 56-byte blocks allocated with calloc() from C code without frame pointers are
    // reported at exit with no stack to match the suppressions against. This program alone starts
    // itself again without those two checks; the other checks stay, and the application's own leaks
    // are checked by the scene tests that run it offscreen.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    if (!sanitizer.isEmpty() && !sanitizer.endsWith(":strict_string_checks=0:detect_leaks=0")) {
        qputenv("ASAN_OPTIONS", sanitizer + ":strict_string_checks=0:detect_leaks=0");
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    DesktopCallEndToEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_call_end_to_end.moc"
