// The phone tab shell: its tabs and switch, the status line's texts and grace, and the shell drawn
// around a page under the phone platform.
#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/shell/phone_status_line.h"
#include "app/shell/shell_tabs.h"
#include "app/theme/pbx_icons.h"
#include "core/detached_task.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/chat/calls/calls_timeline.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"
#include "pbx_sim_fixture.h"
#include "settled_clock.h"
#include "sim_session.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickStyle>
#include <QTest>

#include <algorithm>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// With known set to false the status stays empty and the other two arguments have no effect. This
// differs from a known status with both switches off.
CollaborationState collaboration(bool chat, bool files, bool known = true)
{
    CollaborationState state;
    if (known)
        state.status = CollaborationStatus{.chatEnabled = chat, .filesEnabled = files};
    return state;
}

// Note the order: withoutCall() takes the error first and the status second, the reverse of this
// helper, which puts the status first so that the error can be left out.
PhoneState phone(PhoneStatus status, std::optional<PhoneError> error = std::nullopt)
{
    return PhoneState::withoutCall(error, status);
}

// Fills in the primary number and nothing else. That is enough for describePhoneLine(), but the
// result is no session to send requests with.
AuthState signedIn(const QString &number)
{
    AuthSignedIn in;
    in.identity.primaryNumber = number;
    return in;
}

// Collects the message keys in tab order, not the translated texts, so the comparison covers both
// which tabs there are and how they are sorted.
QStringList labels(const QList<ShellTab> &tabs)
{
    QStringList out;
    for (const ShellTab &tab : tabs)
        out.append(tab.labelKey);
    return out;
}

// A collaboration controller whose state the test sets.
class SetCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    // Makes the base class's publish() callable from a test. A later call changes the state of a
    // shell already on screen, which tabBarFollowsTheCollaborationSwitches() relies on.
    void set(CollaborationState state) { publish(std::move(state)); }
};

// A phone with a signed-in session against the simulator, whose SIP side is a fake engine, showing the
// shell at a location.
struct ShellLine {
    // Members are destroyed in reverse order: the scene goes first, while the engine and the
    // simulator it uses are still there. Keep the scene last. The destructor's body runs before
    // any of them goes.
    test::PbxSimFixture sim;
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<test::KitScene> scene;

    // The recent calls a session reads at its start are read before the scene goes: a read still
    // waiting for its answer then is never resumed (and its frames leak).
    ~ShellLine()
    {
        // There is nothing to wait for when begin() failed before making a scene, or when no
        // session ever came and so there is no client to read with.
        if (!scene || !scene->scope.read(collabSessionProvider).client())
            return;
        const RecentCallsController &recent = scene->scope.read(recentCallsProvider);
        // Both conditions are needed: a list that was never asked for is not refreshing either,
        // and only its calls show that a read has ended. The wait therefore counts on the
        // simulator having recent calls.
        if (!QTest::qWaitFor([&] { return !recent.state().calls.isEmpty() && !recent.refreshing(); }, 10000))
            qWarning("The recent calls were not read within 10 s");
    }

    // Starts the simulator if need be, then builds the scene. Left without a collaboration state,
    // the real controller is used and asks the simulator; with one, the switches are fixed by the
    // test. In this function the two parameter names hide the helper functions collaboration() and
    // signedIn().
    bool begin(const QString &path, std::optional<CollaborationState> collaboration = std::nullopt,
               bool signedIn = true)
    {
        // A test may start the simulator itself to prepare data before the shell appears; it is
        // then used as it is. On false no scene exists, so a caller must stop there, as the
        // QVERIFY2 around begin() does.
        if (!sim.isRunning() && !sim.start())
            return false;
        test::KitSceneOptions options;
        options.os = AppOs::android;
        options.size = QSize(360, 640);
        options.configure = [this, collaboration](Scope::Overrides &overrides) {
            // The engine is shared with the scope, so the test can send events through its own
            // pointer and see them reach the controller. The cast is there because the provider
            // deals in the base type.
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            if (collaboration) {
                // The state is set inside the factory, before the controller is handed out, so
                // whoever reads it first already sees the wanted switches.
                overrides.add(collaborationProvider, [collaboration](Scope &scope) {
                    auto controller = std::make_shared<SetCollaboration>();
                    controller->set(*collaboration);
                    return controller;
                });
            }
        };
        // The session is put into the store by this hook. Without it the shell starts with nobody
        // signed in, and a test can store a session and restore it later.
        if (signedIn)
            options.prepare = [this](Scope &scope) { test::storeSimSession(scope, sim); };
        // The path is pasted into QML source between quotes, so it must contain no quote or
        // backslash.
        scene = std::make_unique<test::KitScene>("AppShell { path: \"" + path.toUtf8() + "\" }", options);
        return true;
    }
    PhoneController &phone() { return scene->scope.read(phoneControllerProvider); }
    QString statusText() const
    {
        // The banner may not exist yet. An empty text in that case lets QTRY_COMPARE go on polling
        // instead of reading from a null pointer.
        auto *banner = scene->find(QStringLiteral("phoneStatusBanner"));
        return banner ? banner->property("message").toString() : QString();
    }
    // Waits for the engine's n-th start and reports the line as registered.
    bool registers(int n)
    {
        // The list grows over the engine's whole life, so n counts from the first start: after one
        // restart it is 2. The size must match exactly, and a start too many makes this time out.
        if (!QTest::qWaitFor([&] { return engine->starts.size() == n; }, 10000))
            return false;
        engine->emitRegistered();
        // Read without running the event loop again, so the controller has to take up the
        // registration as the engine reports it.
        return phone().state().status == PhoneStatus::Ready;
    }
};

} // namespace

// Makes the type known to Qt's meta-type system, through which addColumn() and QFETCH pass their
// values. The macro has to stand outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(vq::CollaborationState)

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls fixes its style when the first QML that imports it is loaded, so this
        // has to come before any scene is made.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void tabs_data()
    {
        QTest::addColumn<CollaborationState>("state");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("chat off, files on")
            << collaboration(false, true) << QStringList{"tabCalls", "tabContacts", "tabFiles", "tabAccount"};
        // Both switches are passed as on, but the status is unknown, so neither Chat nor Files may
        // be offered: a tab appears only once the PBX has said that it is enabled.
        QTest::newRow("status not known")
            << collaboration(true, true, false) << QStringList{"tabCalls", "tabContacts", "tabAccount"};
        // Chat goes in front of Calls, which moves the other tabs by one place. Code that
        // remembers a tab by its index must allow for that.
        QTest::newRow("both on") << collaboration(true, true)
                                 << QStringList{"tabChat", "tabCalls", "tabContacts", "tabFiles", "tabAccount"};
    }
    void tabs()
    {
        QFETCH(CollaborationState, state);
        QFETCH(QStringList, tabs);
        // The two zeros are the counts handed to the tabs, and have no part in which tabs appear.
        QCOMPARE(labels(shellTabs(state, 0, 0)), tabs);
    }

    void selection_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tab");
        QTest::newRow("/dialer") << "/dialer"
                                 << "tabCalls";
        // Several pages share one tab: the queues, like the dialer, belong to Calls. Pages further
        // down a path, such as /files/space/1, keep their section's tab.
        QTest::newRow("/queues") << "/queues"
                                 << "tabCalls";
        QTest::newRow("/account") << "/account"
                                  << "tabAccount";
        QTest::newRow("/files/space/1") << "/files/space/1"
                                        << "tabFiles";
        // A path that only begins with the same letters as a known page still has to give a valid
        // tab. Calls is at index 0 of the list used here.
        QTest::newRow("/callsomething") << "/callsomething"
                                        << "tabCalls";
    }
    void selection()
    {
        QFETCH(QString, path);
        QFETCH(QString, tab);
        const QList<ShellTab> tabs = shellTabs(collaboration(false, true), 0, 0);
        // selectedTab() gives an index into the very list it was passed, so the list must not be
        // rebuilt in between. The title is worked out from the same list and has to agree with the
        // tab.
        QCOMPARE(tabs[selectedTab(tabs, path)].labelKey, tab);
        QCOMPARE(shellTitleKey(tabs, path), tab);
    }

    void queuesSegmentFollowsTheUserOrThePage()
    {
        // Four segments are the usual set. The queues come in as the fifth when the page shown is
        // /queues or when the flag says that the user has them, so a user on that page never sees
        // a switch without it.
        QCOMPARE(callSegments(QStringLiteral("/history"), false, 0).size(), 4);
        QCOMPARE(callSegments(QStringLiteral("/queues"), false, 0).last().location, QStringLiteral("/queues"));
        QCOMPARE(callSegments(QStringLiteral("/history"), true, 0).size(), 5);
        // The count passed in lands on the fourth segment, at index 3, which is there whether or
        // not the queues are shown.
        QCOMPARE(callSegments(QStringLiteral("/history"), false, 3)[3].count, 3);
    }

    void statusLine_data()
    {
        QTest::addColumn<PhoneState>("state");
        QTest::addColumn<bool>("grace");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("retry");
        QTest::newRow("ready") << phone(PhoneStatus::Ready) << false << "Ready for calls, number 201"
                               << "ready" << false;
        // Same state as the next row, and only the grace differs: while it lasts, a line that is
        // reconnecting is still described as ready, with its number.
        QTest::newRow("in grace") << phone(PhoneStatus::Connecting) << true << "Ready for calls, number 201"
                                  << "ready" << false;
        QTest::newRow("connecting") << phone(PhoneStatus::Connecting) << false << "Connecting to the PBX..."
                                    << "pending" << false;
        QTest::newRow("off") << phone(PhoneStatus::Idle) << false << "Phone is off"
                             << "idle" << true;
        // Shares its text with the connecting row. What tells them apart is the broken tone and
        // the offer to try again.
        QTest::newRow("down without error") << phone(PhoneStatus::Error) << false << "Connecting to the PBX..."
                                            << "broken" << true;
        // The registration is fine and only the last call failed. The error takes the place of the
        // ready text, but there is no retry, since restarting the line would not help with a busy
        // number.
        QTest::newRow("busy number") << phone(PhoneStatus::Ready, PhoneError::Busy) << false << "The number is busy."
                                     << "broken" << false;
        QTest::newRow("in a call") << phone(PhoneStatus::InCall) << false << "Connected"
                                   << "ready" << false;
        QTest::newRow("calling") << phone(PhoneStatus::Calling) << false << "Calling..."
                                 << "pending" << false;
    }
    void statusLine()
    {
        QFETCH(PhoneState, state);
        QFETCH(bool, grace);
        const PhoneStatusLine line =
            describePhoneLine(state, grace, signedIn(QStringLiteral("201")),
                              lookupAppLocalizations(QStringLiteral("en")), PlatformCapabilities{AppOs::windows});
        // QTEST compares with the column of the current row by its name, so the expected values
        // need no QFETCH of their own.
        QTEST(line.label, "label");
        QTEST(line.tone, "tone");
        QTEST(line.retry, "retry");
        // Desktop layouts have no detail line.
        QCOMPARE(line.detail, QString());
    }

    // A microphone or speaker that could not be opened: the line says so and offers the sound devices;
    // other errors do not.
    void soundDeviceFailureOffersTheSoundDevices()
    {
        // The line is ready in both uses and only the error changes, so any difference in the
        // result comes from the kind of error.
        const auto describe = [](PhoneError error) {
            return describePhoneLine(phone(PhoneStatus::Ready, error), false, signedIn(QStringLiteral("201")),
                                     lookupAppLocalizations(QStringLiteral("en")),
                                     PlatformCapabilities{AppOs::windows});
        };
        const PhoneStatusLine line = describe(PhoneError::AudioDevice);
        QCOMPARE(
            line.label,
            QStringLiteral("The microphone or speaker could not be opened. Check the sound devices, then call again."));
        QCOMPARE(line.tone, QStringLiteral("broken"));
        QVERIFY(line.soundDevices);
        // Restarting the phone line would not open a microphone, so the sound devices are offered
        // in place of a retry and not beside it.
        QVERIFY(!line.retry);
        QVERIFY(!describe(PhoneError::MediaLost).soundDevices);
    }

    void readyWithoutNumberOutsideASession()
    {
        // AuthOffline carries no identity, so there is no number to name and the text ends after
        // "Ready for calls". The phone layout adds the detail line that desktop layouts leave
        // empty.
        const PhoneStatusLine line =
            describePhoneLine(phone(PhoneStatus::Ready), false, AuthOffline{},
                              lookupAppLocalizations(QStringLiteral("en")), PlatformCapabilities{AppOs::android});
        QCOMPARE(line.label, QStringLiteral("Ready for calls"));
        QCOMPARE(line.detail, QStringLiteral("You can take calls while the app is open."));
    }

    void graceKeepsReadyThroughAShortDrop()
    {
        FakeClock clock;
        // The grace is built from a ready state, which is what entitles it to cover the drop that
        // follows. It gets its time from the fake clock, so no real time passes.
        PhoneLineGrace grace(clock, phone(PhoneStatus::Ready));
        grace.update(phone(PhoneStatus::Connecting), true);
        QVERIFY(grace.inGrace(phone(PhoneStatus::Connecting)));
        clock.advance(1500ms);
        grace.update(phone(PhoneStatus::Ready), true);
        // Coming back must cancel the running timer. One left over from the first drop would fire
        // 500 ms into the second and cut its grace short.
        QCOMPARE(clock.pending(), 0);
        // Dropping again later starts a fresh 2 seconds, which run out.
        grace.update(phone(PhoneStatus::Connecting), true);
        // The end is tested to the millisecond: still in grace at 1999 ms and out of it at 2000
        // ms, counted from the second drop and not from the first.
        clock.advance(1999ms);
        QVERIFY(grace.inGrace(phone(PhoneStatus::Connecting)));
        clock.advance(1ms);
        QVERIFY(!grace.inGrace(phone(PhoneStatus::Connecting)));
    }

    void graceEndsOnAnErrorAndLastsInTheBackground()
    {
        FakeClock clock;
        PhoneLineGrace grace(clock, phone(PhoneStatus::Ready));
        // With false as the second argument, for an app in the background, the 2 seconds do not
        // run: an hour later the line still counts as in grace.
        grace.update(phone(PhoneStatus::Idle), false);
        clock.advance(1h);
        QVERIFY(grace.inGrace(phone(PhoneStatus::Idle)));
        grace.update(phone(PhoneStatus::Connecting, PhoneError::ConnectionLost), false);
        // Asked about a state without an error, so the answer does not come from the argument. The
        // error passed to update() has ended the grace itself, even in the background.
        QVERIFY(!grace.inGrace(phone(PhoneStatus::Connecting)));
        // A line that was never ready has no grace.
        PhoneLineGrace fresh(clock, phone(PhoneStatus::Connecting));
        fresh.update(phone(PhoneStatus::Connecting), true);
        QVERIFY(!fresh.inGrace(phone(PhoneStatus::Connecting)));
    }

    void problemBannerOnlyForProblems()
    {
        QVERIFY(!phoneProblemShown(phone(PhoneStatus::Ready)));
        // A line that is connecting is no problem yet, so pages outside the calls show no banner
        // for it. A line that is off, or one with an error, is.
        QVERIFY(!phoneProblemShown(phone(PhoneStatus::Connecting)));
        QVERIFY(phoneProblemShown(phone(PhoneStatus::Idle)));
        QVERIFY(phoneProblemShown(phone(PhoneStatus::Ready, PhoneError::Busy)));
    }

    void shellAroundTheDialer()
    {
        test::KitSceneOptions options;
        options.os = AppOs::android;
        options.size = QSize(360, 640);
        test::KitScene s(R"(
AppShell {
    path: "/dialer"
    Item { objectName: "page"; anchors.fill: parent }
})",
                         options);
        auto *header = s.find(QStringLiteral("shellHeader"));
        QVERIFY(header);
        QCOMPARE(header->property("title").toString(), QStringLiteral("Calls"));
        auto *calls = s.find(QStringLiteral("callsSwitch"));
        QCOMPARE(calls->property("selected").toString(), QStringLiteral("/dialer"));
        // Polled, as the status banner need not be there as soon as the scene is built.
        QTRY_VERIFY(s.find(QStringLiteral("phoneStatusBanner")));
        auto *bar = s.find(QStringLiteral("appTabBar"));
        const QVariantList tabs = bar->property("items").toList();
        // Goes through the selected index to the label, which checks that the index fits the list
        // the bar really shows.
        QCOMPARE(tabs[bar->property("selected").toInt()].toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Calls"));
        // The page fills the room between the header and the tab bar.
        auto *page = s.find(QStringLiteral("page"));
        // A page squeezed to nothing could still end at the right place, so its height is checked
        // first. The bottom edge is then compared in scene coordinates: the scene is 640 high,
        // less the height of the tab bar.
        QVERIFY(page->height() > 200);
        QCOMPARE(page->mapToScene(QPointF(0, page->height())).y(), 640.0 - bar->height());
    }

    void tabBarFollowsTheCollaborationSwitches()
    {
        ShellLine line;
        QVERIFY2(line.begin(QStringLiteral("/account"), collaboration(false, true)),
                 qPrintable(line.sim.errorString()));
        auto *bar = line.scene->find(QStringLiteral("appTabBar"));
        QStringList shown;
        for (const QVariant &tab : bar->property("items").toList())
            shown.append(tab.toMap().value(QStringLiteral("label")).toString());
        QCOMPARE(shown, (QStringList{"Calls", "Contacts", "Files", "Account"}));
        // Calls, Contacts, Files and Account have the indexes 0 to 3, so the account page is
        // number 3 until Chat is added in front and makes it 4.
        QCOMPARE(bar->property("selected").toInt(), 3);
        QCOMPARE(line.scene->find(QStringLiteral("shellHeader"))->property("title").toString(),
                 QStringLiteral("Account"));

        // Chat switched on while the shell is shown: the bar gains its tab and keeps the page selected.
        auto &switches = static_cast<SetCollaboration &>(line.scene->scope.read(collaborationProvider));
        switches.set(collaboration(true, true));
        QTRY_COMPARE(bar->property("items").toList().size(), 5);
        QCOMPARE(bar->property("selected").toInt(), 4);
    }

    // The calls summary is asked as the shell appears, which can be before a restored session's client
    // arrives (that read does nothing); it is read again when the session arrives, so a member of a
    // queue sees the Queues segment without opening it.
    void callsSummaryFollowsASessionThatArrivesLater()
    {
        ShellLine line;
        // The queues are set through the simulator's control address, which needs it running.
        // begin() finds it running below and does not start it again.
        QVERIFY(line.sim.start());
        const QJsonObject queue{
            {"id", "q1"},       {"name", "Sales"}, {"number", "501"}, {"mode", "dynamic"},
            {"loggedIn", true}, {"paused", false}, {"waiting", 0},    {"longestWaitingSince", QJsonValue::Null}};
        QCOMPARE(line.sim
                     .control("POST", QStringLiteral("/_sim/queues"),
                              {{"queues", QJsonArray{queue}}, {"pauseReasons", QJsonArray{}}})
                     .status,
                 200);
        QVERIFY2(line.begin(QStringLiteral("/history"), std::nullopt, false), qPrintable(line.sim.errorString()));
        auto *calls = line.scene->find(QStringLiteral("callsSwitch"));
        QVERIFY(calls);
        // Reads the options from the item on each call and keeps no copy, so QTRY_VERIFY sees the
        // segment when it is added.
        const auto showsQueues = [calls] {
            const QVariantList options = calls->property("options").toList();
            return std::any_of(options.begin(), options.end(), [](const QVariant &option) {
                return option.toMap().value(QStringLiteral("value")) == QStringLiteral("/queues");
            });
        };
        // The summary is asked with nobody signed in yet: that second ends once what it sent has been
        // answered; nothing was read, and the segment is not offered.
        QVERIFY(test::advanceSettled(*line.scene->clock, 1s));
        QVERIFY(line.sim.requests(QStringLiteral("/api/v1/mobile/queues")).isEmpty());
        // The user is already a member of a queue in the simulator, but the app cannot know that
        // yet, so the later appearance of the segment is due to the session alone.
        QVERIFY(!showsQueues());

        test::storeSimSession(line.scene->scope, line.sim);
        // Restoring reads the session stored one line above, so the order matters. The wait ends
        // with the restore, while the summary it sets off is still being read, hence the polling
        // below.
        testing::waitFor(line.scene->scope.read(authControllerProvider).restore());
        QTRY_VERIFY(showsQueues());
        // The switch gains an option while it is shown, and the page that was selected must stay
        // selected.
        QCOMPARE(calls->property("selected").toString(), QStringLiteral("/history"));
        // What the same sign-in started (the phone line, the chat switches) ends before the scene does.
        QVERIFY(line.registers(1));
        QTRY_VERIFY(line.scene->scope.read(collaborationProvider).state().status.has_value());
    }

    // A real phone line (fake SIP engine): a reconnection within 1.5 s keeps the ready text, one that
    // lasts 2 s shows that the line is connecting.
    void statusLineKeepsReadyThroughAShortReconnection()
    {
        ShellLine line;
        QVERIFY2(line.begin(QStringLiteral("/history")), qPrintable(line.sim.errorString()));
        QVERIFY(line.registers(1));
        const QString ready = QStringLiteral("Ready for calls, number 201");
        QTRY_COMPARE(line.statusText(), ready);

        runDetached(line.phone().start(), "Restarting the line");
        // start() sets the state before its first wait, so the controller is connecting already
        // while the text below still says ready.
        QCOMPARE(line.phone().state().status, PhoneStatus::Connecting);
        QCOMPARE(line.statusText(), ready);
        // The second start has to reach the engine before time is moved or a registration is
        // reported, or the event would belong to the old start.
        QTRY_COMPARE(line.engine->starts.size(), 2);
        line.scene->clock->advance(1500ms);
        QCOMPARE(line.statusText(), ready);
        line.engine->emitRegistered();
        QCOMPARE(line.statusText(), ready);

        // A second drop, and this time nothing reports a registration. The full 2000 ms pass, the
        // grace runs out, and the connecting text comes through.
        runDetached(line.phone().start(), "Restarting the line");
        QCOMPARE(line.statusText(), ready);
        line.scene->clock->advance(2000ms);
        QCOMPARE(line.statusText(), QStringLiteral("Connecting to the PBX..."));
        auto *banner = line.scene->find(QStringLiteral("phoneStatusBanner"));
        QVERIFY(banner->property("busy").toBool());
    }

    void busyErrorWithoutRetryAndNoBannerOutsideCallPages()
    {
        ShellLine line;
        QVERIFY2(line.begin(QStringLiteral("/history")), qPrintable(line.sim.errorString()));
        QVERIFY(line.registers(1));
        // The start and the end carry the same call id, which ties the busy ending to this call.
        line.engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("202"));
        line.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Busy);
        QCOMPARE(line.phone().state().error, std::optional<PhoneError>(PhoneError::Busy));
        QTRY_COMPARE(line.statusText(), QStringLiteral("The number is busy."));
        auto *banner = line.scene->find(QStringLiteral("phoneStatusBanner"));
        QCOMPARE(banner->property("tone").toString(), QStringLiteral("broken"));
        // An empty label means that the banner has no button, in line with the busy row of
        // statusLine_data().
        QCOMPARE(banner->property("actionLabel").toString(), QString());

        // Outside the call pages the line shows only while something is wrong.
        line.scene->root->setProperty("path", QStringLiteral("/contacts"));
        auto *problem = line.scene->find(QStringLiteral("phoneProblemBanner"));
        QVERIFY(problem->isVisible());
        line.scene->clock->advance(8000ms); // the busy error clears itself
        QVERIFY(!line.phone().state().error);
        QCOMPARE(line.phone().state().status, PhoneStatus::Ready);
        QVERIFY(!problem->isVisible());
        // Hiding is not enough: a hidden banner that kept its height would leave a gap above the
        // page.
        QCOMPARE(problem->height(), 0.0);
    }
};

// The scenes need a GUI application and not just an event loop, so the guiless main would not do
// here.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
