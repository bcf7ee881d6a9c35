// The call views against real peers, as a user drives them: the phone layout (dialer, call screen,
// transfer sheet, call strip) and the desktop's "/call" page (transfer pages, Sound), over the
// application's own root. The line runs our SIP engine through Kamailio on a line provisioned by the
// PBX simulator, and tools/vq-peer plays the colleagues 202 and 203.

#include "../kit/kit_scene.h"
#include "../phone/vq_peer_process.h"
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "core/open_replies.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/dialer/call_views.h"
#include "features/phone/media/media_session.h"
#include "features/phone/phone_controller.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "sim_session.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// The application's root in the phone or the desktop layout, signed in as 201 on the test's line.
struct CallApp {
    SystemClock sipClock;
    std::shared_ptr<SipUaPhoneEngine> engine;
    std::unique_ptr<test::KitScene> scene;

    void begin(test::PbxSimFixture &sim, const test::SipServerFixture &sip, AppOs os, QSize size)
    {
        SipUaPhoneEngineOptions options;
        options.sipDomain = sip.domain();
        options.media.audio = media::AudioEndpoints::Test;
        options.media.loopbackOnlyForTests = true;
        engine = std::make_shared<SipUaPhoneEngine>(sipClock, options);
        test::KitSceneOptions scene;
        scene.os = os;
        scene.size = size;
        scene.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            overrides.addValue(
                secureKeyValueStorageProvider,
                std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        };
        scene.prepare = [&sim](Scope &scope) { test::storeSimSession(scope, sim); };
        this->scene = std::make_unique<test::KitScene>("VelloquinApp {}", scene);
    }
    PhoneController &phone() { return scene->scope.read(phoneControllerProvider); }
    const PhoneState &state() { return phone().state(); }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }

    // The shown item of that name anywhere in the window (pages, sheets, dialogs), or none.
    QQuickItem *item(const QString &name) { return findShown(scene->view.contentItem(), name); }
    static QQuickItem *findShown(QQuickItem *from, const QString &name) { return test::KitScene::shownIn(from, name); }
    bool shows(const QString &name) { return item(name) != nullptr; }
    // Whether a popup (dialog, sheet, menu) still lies over the window.
    bool modalOpen()
    {
        QQuickItem *root = scene->view.contentItem();
        const auto children = root->parentItem() ? root->parentItem()->childItems() : root->childItems();
        for (QQuickItem *overlay : children + root->childItems()) {
            if (!overlay->inherits("QQuickOverlay"))
                continue;
            for (QQuickItem *popup : overlay->childItems()) {
                if (popup->isVisible())
                    return true;
            }
        }
        return false;
    }
    QString text(const QString &name)
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Waits for the control, scrolls it into view and taps its middle.
    bool tap(const QString &name)
    {
        QQuickItem *target = nullptr;
        if (!QTest::qWaitFor([&] { return (target = item(name)) && target->isEnabled(); }, 10000)) {
            qWarning() << "no enabled" << name << "on" << router().visibleLocation() << int(state().status)
                       << (state().error ? int(*state().error) : -1);
            return false;
        }
        // Positions follow a change on the next polish (a keypad that just opened is still laid out
        // where it was hidden).
        if (!QQuickTest::qWaitForPolish(&scene->view))
            return false;
        // Scrolls every flickable around it so that it is in view.
        for (QQuickItem *up = target->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            auto *content = up->property("contentItem").value<QQuickItem *>();
            const QRectF inContent = target->mapRectToItem(content, target->boundingRect());
            const qreal y = up->property("contentY").toReal();
            if (inContent.bottom() > y + up->height())
                up->setProperty("contentY", inContent.bottom() - up->height());
            if (inContent.top() < up->property("contentY").toReal())
                up->setProperty("contentY", inContent.top());
        }
        if (!QQuickTest::qWaitForPolish(&scene->view))
            return false;
        const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {}, middle.toPoint());
        return true;
    }
    bool dialFromTheDialer(const QString &number)
    {
        router().go(QStringLiteral("/dialer"));
        for (const QChar digit : number) {
            if (!tap(QStringLiteral("key") + digit))
                return false;
        }
        if (text(QStringLiteral("dialerNumber")) != number)
            return false;
        return tap(QStringLiteral("dialerCallButton"));
    }
    bool settled()
    {
        return QTest::qWaitFor([&] { return state().status == PhoneStatus::Ready; }, 15000);
    }
};

} // namespace

class TestCallScreensEndToEnd : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    std::unique_ptr<test::PeerProcess> m_peer;
    std::unique_ptr<CallApp> m_app;

    bool connected()
    {
        return !m_peer->waitFor(QStringLiteral("confirmed 202")).isEmpty()
            && QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::InCall; }, 15000);
    }
    bool callFrom202()
    {
        m_peer->send(QStringLiteral("call 202 201"));
        return m_app->tap(QStringLiteral("answerButton")) && connected();
    }
    // Tones typed on the call screen's keypad reach the peer and stay above the keys.
    void tones()
    {
        QVERIFY(m_app->tap(QStringLiteral("control-keypad")));
        for (const auto *key : {"key1", "key2", "key#"})
            QVERIFY(m_app->tap(QString::fromLatin1(key)));
        QCOMPARE(m_app->text(QStringLiteral("typedDigits")), QStringLiteral("12#"));
        for (const auto *tone : {"tone 202 1", "tone 202 2", "tone 202 #"})
            QVERIFY(!m_peer->waitFor(QString::fromLatin1(tone)).isEmpty());
        QVERIFY(m_app->tap(QStringLiteral("hideKeypadButton")));
        QVERIFY(m_app->tap(QStringLiteral("control-keypad")));
        QCOMPARE(m_app->text(QStringLiteral("typedDigits")), QStringLiteral("12#"));
        QVERIFY(m_app->tap(QStringLiteral("hideKeypadButton")));
    }
    void hold()
    {
        const int invites = m_sip.seenRequests(QStringLiteral("INVITE")).size();
        QVERIFY(m_app->tap(QStringLiteral("control-hold")));
        QTRY_COMPARE(m_app->item(QStringLiteral("callStateChip"))->property("visible").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(m_sip.seenRequests(QStringLiteral("INVITE")).size(), invites + 1, 10000);
        // The line takes the next change of hold once the peer's answer to this one is applied.
        QTRY_VERIFY_WITH_TIMEOUT(locallyHeld(), 10000);
    }
    bool locallyHeld() const
    {
        const QStringList calls = m_app->engine->callIds();
        return calls.size() == 1 && m_app->engine->isLocallyHeld(calls.first());
    }
    void resume()
    {
        QVERIFY(m_app->tap(QStringLiteral("control-hold")));
        QTRY_VERIFY(!m_app->state().isHeld);
        QTRY_VERIFY_WITH_TIMEOUT(!locallyHeld(), 10000);
    }
    // Picks 203 on the open picker and presses one of its buttons.
    void pick203(const QString &button)
    {
        QVERIFY(m_app->tap(QStringLiteral("target-203")));
        QVERIFY(m_app->tap(button));
    }
    void blindTransfer()
    {
        QVERIFY(m_app->tap(QStringLiteral("control-transfer")));
        pick203(QStringLiteral("transferNowButton"));
        QCOMPARE(m_app->state().transferStatus, TransferStatus::Completing);
        // A transfer that never reports back can still be hung up.
        QTRY_VERIFY(m_app->shows(QStringLiteral("endCallButton")));
        QVERIFY(m_peer->waitFor(QStringLiteral("refer 202 ")).startsWith(QStringLiteral("refer 202 sip:203@")));
        QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
        QVERIFY(m_app->settled());
        QVERIFY(!m_app->state().transferError);
    }
    void attendedTransfer()
    {
        QVERIFY(m_app->tap(QStringLiteral("control-transfer")));
        pick203(QStringLiteral("talkFirstButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().transferStatus, TransferStatus::Consulting, 15000);
        QTRY_COMPARE(m_app->text(QStringLiteral("consultationTarget")), QStringLiteral("Ewa Nowak"));
        QVERIFY(!m_app->shows(QStringLiteral("endCallButton")));
        QVERIFY(!m_app->shows(QStringLiteral("control-transfer")));
        QVERIFY(m_app->tap(QStringLiteral("connectToClientButton")));
        QVERIFY(!m_peer->waitFor(QStringLiteral("replaced 203 ")).isEmpty());
        QVERIFY(m_app->settled());
        QVERIFY(!m_app->state().transferError);
    }
    void add203()
    {
        QVERIFY(m_app->tap(QStringLiteral("control-add")));
        pick203(QStringLiteral("callAndAddButton"));
        QVERIFY(!m_peer->waitFor(QStringLiteral("confirmed 203")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->state().transferStatus, TransferStatus::Idle, 15000);
        QVERIFY(!m_app->state().transferError);
        QTRY_COMPARE(m_app->text(QStringLiteral("callPartyName")), QStringLiteral("Conference"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        QVERIFY2(m_sip.start(m_sim, {{m_sim.sipUsername(), m_sim.sipPassword()}, {"202", "pw-202"}, {"203", "pw-203"}}),
                 qPrintable(m_sip.errorString()));
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));
    }
    void init()
    {
        // QML warnings fail; the engine's own reports of a call torn down mid-offer do not.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(qrc:|file:|QML|<Unknown File>)")));
        m_peer = std::make_unique<test::PeerProcess>();
        QVERIFY(m_peer->start(m_sim, m_sip, {{"202", "pw-202"}, {"203", "pw-203"}}));
    }
    void cleanup()
    {
        m_app.reset();
        // Reads the app began late (the history after a call) end once the simulator answered them.
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_peer.reset();
    }

    void phoneLayout()
    {
        m_app = std::make_unique<CallApp>();
        m_app->begin(m_sim, m_sip, AppOs::android, QSize(390, 844));
        QVERIFY(QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready; }, 15000));

        // A call that is not answered yet folds into the strip, which reads "Connecting...".
        m_peer->send(QStringLiteral("mode 202 silent"));
        QVERIFY(m_app->dialFromTheDialer(QStringLiteral("202")));
        QTRY_COMPARE(m_app->router().visibleLocation(), QStringLiteral("/call"));
        QTRY_COMPARE(m_app->text(QStringLiteral("callStatus")), QStringLiteral("Connecting..."));
        QVERIFY(m_app->tap(QStringLiteral("minimiseButton")));
        QTRY_VERIFY(m_app->shows(QStringLiteral("callStrip")));
        QCOMPARE(m_app->text(QStringLiteral("callStripStatus")), QStringLiteral("Connecting..."));
        QVERIFY(m_app->router().visibleLocation() != QStringLiteral("/call"));
        QVERIFY(m_app->tap(QStringLiteral("callStrip")));
        QTRY_COMPARE(m_app->router().visibleLocation(), QStringLiteral("/call"));
        QVERIFY(m_app->tap(QStringLiteral("endCallButton")));
        QVERIFY(m_app->settled());
        m_peer->send(QStringLiteral("mode 202 answer"));

        // Dial 202: the talk time counts on the injected clock.
        QVERIFY(m_app->dialFromTheDialer(QStringLiteral("202")));
        QVERIFY(connected());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->text(QStringLiteral("callStatus")), QStringLiteral("Connected, 00:00"), 10000);
        m_app->scene->clock->advance(1s);
        QTRY_COMPARE(m_app->text(QStringLiteral("callStatus")), QStringLiteral("Connected, 00:01"));
        tones();
        hold();
        // Held and minimised: an amber dot and "Call on hold" in the strip.
        QVERIFY(m_app->tap(QStringLiteral("minimiseButton")));
        QTRY_VERIFY(m_app->shows(QStringLiteral("callStrip")));
        QCOMPARE(m_app->text(QStringLiteral("callStripStatus")), QStringLiteral("Call on hold"));
        const QColor amber = m_app->scene->scope.read(pbxThemeProvider).colors()->nightWarning();
        QCOMPARE(m_app->item(QStringLiteral("callStripDot"))->property("color").value<QColor>(), amber);
        QVERIFY(m_app->tap(QStringLiteral("callStrip")));
        resume();
        blindTransfer();

        // A call from 202, transferred after talking to 203 first.
        QVERIFY(callFrom202());
        attendedTransfer();

        // 203 added into a conference; then 202 hangs up while the call is minimised: the strip goes,
        // the page under it stays the same page.
        QVERIFY(m_app->dialFromTheDialer(QStringLiteral("202")));
        QVERIFY(connected());
        add203();
        QVERIFY(m_app->tap(QStringLiteral("minimiseButton")));
        QTRY_VERIFY(m_app->shows(QStringLiteral("callStrip")));
        QQuickItem *page = m_app->item(QStringLiteral("routedPage"));
        QVERIFY(page);
        m_peer->send(QStringLiteral("hangup 202"));
        QVERIFY(m_app->settled());
        QTRY_VERIFY(!m_app->shows(QStringLiteral("callStrip")));
        QCOMPARE(m_app->item(QStringLiteral("routedPage")), page);
    }

    void desktopCallPage()
    {
        m_app = std::make_unique<CallApp>();
        m_app->begin(m_sim, m_sip, AppOs::windows, QSize(1280, 800));
        QVERIFY(QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready; }, 15000));

        // The desktop never forces "/call": the dialer stays while the call is placed.
        QVERIFY(m_app->dialFromTheDialer(QStringLiteral("202")));
        QVERIFY(connected());
        QCOMPARE(m_app->router().visibleLocation(), QStringLiteral("/dialer"));
        QVERIFY(m_app->item(QStringLiteral("dialerCallButton")));
        m_app->router().go(QStringLiteral("/call"));
        QVERIFY(!m_app->shows(QStringLiteral("minimiseButton")));
        QVERIFY(!m_app->shows(QStringLiteral("control-speaker")));
        // Sound opens the sound and devices dialog.
        QVERIFY(m_app->tap(QStringLiteral("control-sound")));
        QVERIFY(m_app->tap(QStringLiteral("soundDevicesClose")));
        QTRY_VERIFY(!m_app->shows(QStringLiteral("soundDevicesDialog")));
        // The dialog's modal layer takes taps until its closing transition ends.
        QTRY_VERIFY(!m_app->modalOpen());
        tones();
        hold();
        resume();
        // Transfer opens as a page of at most 560 pixels, then returns to the call.
        QVERIFY(m_app->tap(QStringLiteral("control-transfer")));
        QTRY_COMPARE(m_app->router().visibleLocation(), QStringLiteral("/call/transfer"));
        QVERIFY(m_app->item(QStringLiteral("transferSearch"))->width() <= 560 - 40);
        pick203(QStringLiteral("transferNowButton"));
        QTRY_VERIFY(m_app->shows(QStringLiteral("endCallButton")));
        QVERIFY(m_peer->waitFor(QStringLiteral("refer 202 ")).startsWith(QStringLiteral("refer 202 sip:203@")));
        QVERIFY(m_app->settled());

        // A call from 202, taken on the call page and transferred after talking to 203.
        m_peer->send(QStringLiteral("call 202 201"));
        QTRY_VERIFY(m_app->state().status == PhoneStatus::Incoming);
        m_app->router().go(QStringLiteral("/call"));
        QVERIFY(m_app->tap(QStringLiteral("answerButton")));
        QVERIFY(connected());
        attendedTransfer();

        // 203 added into a conference from the add page.
        QVERIFY(m_app->dialFromTheDialer(QStringLiteral("202")));
        QVERIFY(connected());
        m_app->router().go(QStringLiteral("/call"));
        add203();
        QVERIFY(m_app->tap(QStringLiteral("endCallButton")));
        QVERIFY(m_app->settled());
    }
    // Calling back from the calls area's history table and from a call's details rings the peer.
    void desktopCallBackFromHistory()
    {
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/calls"),
                              {{"calls", QJsonArray{}},
                               {"add",
                                QJsonArray{QJsonObject{{"counterparty", "202"},
                                                       {"direction", "inbound"},
                                                       {"disposition", "answered"},
                                                       {"minutesAgo", 5},
                                                       {"billableSeconds", 65}}}}})
                     .status,
                 200);
        m_app = std::make_unique<CallApp>();
        m_app->begin(m_sim, m_sip, AppOs::windows, QSize(1280, 800));
        QVERIFY(QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready; }, 15000));
        m_app->router().go(QStringLiteral("/history"));
        QQuickItem *row = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (row = m_app->item(QStringLiteral("historyCallRow"))) != nullptr; }, 15000));

        // The row's call-back shows on hover and rings 202.
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        QTest::mouseMove(&m_app->scene->view, row->mapToScene(QPointF(60, row->height() / 2)).toPoint());
        QVERIFY(m_app->tap(QStringLiteral("historyCallBack")));
        QVERIFY(connected());
        QCOMPARE(m_app->state().remoteNumber.value_or(QString()), QStringLiteral("202"));
        m_app->phone().hangUp();
        QVERIFY(m_app->settled());

        // The same from the call's details.
        QVERIFY(m_app->tap(QStringLiteral("historyCallRow")));
        QVERIFY(m_app->tap(QStringLiteral("callDetailCall")));
        QVERIFY(connected());
        m_app->phone().hangUp();
        QVERIFY(m_app->settled());
        QCOMPARE(m_sim.control("DELETE", QStringLiteral("/_sim/calls")).status, 200);
    }
};

QTEST_MAIN(TestCallScreensEndToEnd)
#include "test_call_screens_end_to_end.moc"
