// The call views: what the call screen, the strip and the transfer picker show for each phone state
// (as tables, without drawing), every call state drawn in both forms and themes without a warning, and
// the dialer and the picker as a user meets them, over the directory of the PBX simulator.

#include "../kit/kit_scene.h"
#include "../phone/fake_phone_engine.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/dialer/call_view_rules.h"
#include "features/dialer/call_views.h"
#include "l10n/app_localizations.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QQuickStyle>
#include <QTest>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// Shared origin for the call and consultation times, so that expected durations can be worked out
// exactly as offsets from it.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1700000000000LL);

// A call with Anna Nowak at 202. Several tests depend on that number: the picker has to recognise
// 202 as the person already on the line.
PhoneState call(PhoneStatus status)
{
    PhoneState s;
    s.status = status;
    s.remoteName = QStringLiteral("Anna Nowak");
    s.remoteNumber = QStringLiteral("202");
    // A connection time exists just for a connected call; the other states have no duration to
    // show.
    if (status == PhoneStatus::InCall)
        s.connectedAt = kStart;
    return s;
}

// A second leg on top of a connected call: either a consultation before a transfer or a person
// being added. It starts from call(), so the first party is still Anna Nowak at 202, while Ewa
// Nowak is the target.
PhoneState leg(TransferStatus status, ConsultationPurpose purpose)
{
    return call(PhoneStatus::InCall).copyWith([&](PhoneState &s) {
        s.transferStatus = status;
        s.consultationPurpose = purpose;
        s.transferTarget = QStringLiteral("Ewa Nowak");
        // The first party waits on hold during a transfer consultation, but not while a person is
        // being added.
        s.isHeld = purpose == ConsultationPurpose::Transfer;
        s.consultationStartedAt = kStart;
        // The target answers five seconds after the leg starts. The difference lets statusTexts
        // tell whether the duration runs from the answer or from the start of dialing.
        if (status == TransferStatus::Consulting)
            s.consultationConnectedAt = kStart.addSecs(5);
    });
}

// The subscriber id is derived from the number, so members of one list need different numbers to
// stay distinct.
TeamMember member(const QString &name, const QString &number, TeamPresence presence = TeamPresence::available,
                  bool self = false)
{
    TeamMember m;
    m.subscriberId = QStringLiteral("sub-") + number;
    m.displayName = name;
    m.primaryNumber = number;
    m.presence = presence;
    m.self = self;
    return m;
}

// Flattens the rows into short texts, so one list comparison checks their order, their kind and
// the mark on the person already in the call. A row without a member is the typed number itself.
QStringList titles(const TargetList &list)
{
    QStringList out;
    for (const auto &row : list.rows)
        out.append(row.member ? row.name + (row.onThisCall ? QStringLiteral(" (on call)") : QString())
                              : QStringLiteral("Number ") + row.number);
    return out;
}

// A signed-in scene against the simulator whose SIP side is a fake engine; preview: the call drawn.
struct CallScene {
    explicit CallScene(test::PbxSimFixture &simulator)
        : sim(simulator)
    {
    }
    // Held by reference: the simulator has to outlive the scene. The test class owns it and lends
    // it to one scene after another.
    test::PbxSimFixture &sim;
    // Declared before the scene, so it is destroyed after it; the scope of the scene also gets a
    // share through the override.
    std::shared_ptr<test::FakePhoneEngine> engine = std::make_shared<test::FakePhoneEngine>();
    std::unique_ptr<test::KitScene> scene;

    // Replaces the phone engine and the call preview, stores a session, waits for sign-in and
    // keeps the scene that draws the QML. Without a preview the scene has no prepared call, as in
    // the dialer test. The two callbacks capture this object.
    void show(const QByteArray &qml, AppOs os, QSize size, std::optional<CallPreview> preview = std::nullopt)
    {
        test::KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this, preview](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(engine));
            // The provider gets a pointer that is not null even without a preview; the optional
            // inside it is then empty.
            overrides.addValue(callPreviewProvider, std::make_shared<std::optional<CallPreview>>(preview));
        };
        options.prepare = [this](Scope &scope) {
            // The session has to be in the store before the auth controller is read on the next
            // line, and the wait of up to 10 s then gives the sign-in time to finish. The
            // controller is held by reference, so each poll sees its current state.
            test::storeSimSession(scope, sim);
            auto &auth = scope.read(authControllerProvider);
            QVERIFY(QTest::qWaitFor([&] { return isSignedIn(auth.state()); }, 10000));
        };
        scene = std::make_unique<test::KitScene>(qml, options);
    }
    QQuickItem *item(const QString &name) { return findIn(scene->view.contentItem(), name); }
    // Searches depth first through the visual children and returns the first match, or null when
    // there is none. Hidden items are found too, which is why visible() checks them separately. If
    // two items share an object name, the one met first in this order is used.
    static QQuickItem *findIn(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }
    QString text(const QString &name)
    {
        auto *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    // False for a hidden item and also for one that does not exist. A check that something is not
    // visible therefore holds in both cases, for example when a view creates the item later.
    bool visible(const QString &name)
    {
        auto *found = item(name);
        return found && found->isVisible();
    }
    // Clicks the middle of the item, turned into scene coordinates because the mouse event goes to
    // the window. A 72 by 72 key is hit at (36, 36) from its own corner. The event takes the
    // normal input path, so an item lying on top would receive it.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void press(const QString &name, std::chrono::milliseconds hold)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        // The point is worked out once, so the release lands where the press did even if the item
        // moves or changes during the hold.
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mousePress(&scene->view, Qt::LeftButton, {}, at);
        // qWait keeps the event loop running, which lets the long-press timer fire between press
        // and release. A blocking sleep would not.
        QTest::qWait(int(hold.count()));
        QTest::mouseRelease(&scene->view, Qt::LeftButton, {}, at);
    }
};

} // namespace

// The table tests call the rule functions directly with states built by call() and leg(). The
// later tests draw real views through CallScene, over one simulator that the whole class shares.
// That simulator has to be running before a scene signs in, and init() puts it back between runs.
class TestCallScreens : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    // The expected texts are the English ones, whatever the language of the machine.
    const AppLocalizationsEn m_en;

private Q_SLOTS:
    // Runs once before the other tests; if it fails, Qt Test does not run them.
    void initTestCase()
    {
        // The controls style has to be chosen before the first QML that imports Qt Quick Controls
        // is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }
    // Runs before every test and every table row. Warnings count as failures, which is what gives
    // statesDraw its meaning. The team answer and the failures live in the shared simulator, so
    // without this step the ones set by dialer or pickerFailsThenReads would reach later tests.
    void init()
    {
        test::failOnWarnings();
        QVERIFY(m_sim.control("DELETE", QStringLiteral("/_sim/team")).status == 200);
        QVERIFY(m_sim.clearFailures());
    }

    // Each expected text lists the flags that are on, in the order of the array in layout(). A
    // ringing call can be neither minimised nor ended with the end button; after a call that
    // button is all that is left. During a consultation cancel takes the place of end, while
    // adding a person shows cancelAdding beside it.
    void layout_data()
    {
        QTest::addColumn<PhoneState>("state");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("shown");
        QTest::newRow("incoming") << call(PhoneStatus::Incoming) << false << "incoming";
        QTest::newRow("calling") << call(PhoneStatus::Calling) << false << "minimise end";
        QTest::newRow("in call") << call(PhoneStatus::InCall) << false << "inCall minimise end";
        QTest::newRow("keypad in a call") << call(PhoneStatus::InCall) << true << "inCall minimise end";
        QTest::newRow("dialing the consultation") << leg(TransferStatus::Dialing, ConsultationPurpose::Transfer)
                                                  << false << "inCall consultation cancel minimise";
        QTest::newRow("consulting") << leg(TransferStatus::Consulting, ConsultationPurpose::Transfer) << false
                                    << "inCall consultation connect cancel minimise";
        // With the keypad open, connect and cancel disappear, compared with the row above; the
        // consultation itself is still shown.
        QTest::newRow("keypad while consulting")
            << leg(TransferStatus::Consulting, ConsultationPurpose::Transfer) << true << "inCall consultation minimise";
        // Once the transfer is completing it can no longer be cancelled or connected, and the end
        // button comes back.
        QTest::newRow("transfer completing") << leg(TransferStatus::Completing, ConsultationPurpose::Transfer) << false
                                             << "inCall consultation minimise end";
        QTest::newRow("adding") << leg(TransferStatus::Dialing, ConsultationPurpose::Conference) << false
                                << "inCall adding cancelAdding minimise end";
        QTest::newRow("merging") << leg(TransferStatus::Completing, ConsultationPurpose::Conference) << false
                                 << "inCall adding minimise end";
        QTest::newRow("after the call") << PhoneState::withoutCall(PhoneError::Busy, PhoneStatus::Ready) << false
                                        << "end";
    }
    void layout()
    {
        QFETCH(PhoneState, state);
        QFETCH(bool, keypad);
        const CallScreenLayout l = callScreenLayout(state, false, keypad);
        QStringList shown;
        // The order here fixes the order of the words in the table, so a flag added in the middle
        // changes where its word belongs in the rows.
        const std::pair<bool, const char *> flags[] = {{l.incoming, "incoming"},
                                                       {l.inCall, "inCall"},
                                                       {l.inConsultation, "consultation"},
                                                       {l.addingPerson, "adding"},
                                                       {l.connectShown, "connect"},
                                                       {l.cancelConsultationShown, "cancel"},
                                                       {l.cancelAddingShown, "cancelAdding"},
                                                       {l.canMinimise, "minimise"},
                                                       {l.endCallShown, "end"}};
        for (const auto &[on, name] : flags) {
            if (on)
                shown.append(QString::fromLatin1(name));
        }
        // QTEST compares with the "shown" column of the current row, so that column needs no
        // QFETCH.
        QTEST(shown.join(u' '), "shown");
        // With the second argument true, minimising is not offered in any of the states of the
        // table.
        QVERIFY(!callScreenLayout(state, true, keypad).canMinimise);
    }

    void statusTexts()
    {
        // 3 h 5 min 7 s is 11107 s, or 185 minutes and 7 seconds. The status line has to show
        // 185:07, the same unrolled minutes as elapsedText.
        const QDateTime now = kStart.addSecs(3 * 3600 + 5 * 60 + 7);
        QCOMPARE(callStatusLine(m_en, call(PhoneStatus::InCall), now).text, QStringLiteral("Connected, 185:07"));
        // A connected call is marked live, the state in which its text changes with the time.
        QVERIFY(callStatusLine(m_en, call(PhoneStatus::InCall), now).live);
        QCOMPARE(callStatusLine(m_en, call(PhoneStatus::Calling), now).text, QStringLiteral("Connecting..."));
        QCOMPARE(callStatusLine(m_en, call(PhoneStatus::Answering), now).text, QStringLiteral("Answering..."));
        // Without a call or an error the line is empty, not a placeholder.
        QCOMPARE(callStatusLine(m_en, PhoneState::withoutCall(std::nullopt, PhoneStatus::Ready), now).text, QString());
        QCOMPARE(callStripStatus(m_en, call(PhoneStatus::Calling), now), QStringLiteral("Connecting..."));
        QCOMPARE(callStripStatus(m_en, call(PhoneStatus::InCall), kStart.addSecs(462)), QStringLiteral("07:42"));
        // Hold takes precedence over the duration: the strip has one text, and for a held call it
        // is not the time.
        QCOMPARE(callStripStatus(m_en, call(PhoneStatus::InCall).copyWith([](PhoneState &s) { s.isHeld = true; }), now),
                 QStringLiteral("Call on hold"));
        QCOMPARE(consultationStatusLine(m_en, leg(TransferStatus::Dialing, ConsultationPurpose::Transfer), now).text,
                 QStringLiteral("Calling..."));
        // 65 s after the leg started but 60 s after the target answered, so 01:00. A duration
        // counted from the start of dialing would read 01:05.
        QCOMPARE(consultationStatusLine(m_en, leg(TransferStatus::Consulting, ConsultationPurpose::Transfer),
                                        kStart.addSecs(65))
                     .text,
                 QStringLiteral("Connected, 01:00"));
        QCOMPARE(consultationStatusLine(m_en, leg(TransferStatus::Completing, ConsultationPurpose::Transfer), now).text,
                 QStringLiteral("Transferring..."));
        // The same phase reads differently by purpose: dialing is "Calling..." for a transfer, but
        // names the person when one is being added.
        QCOMPARE(addingStatusText(m_en, leg(TransferStatus::Dialing, ConsultationPurpose::Conference)),
                 QStringLiteral("Adding Ewa Nowak..."));
        QCOMPARE(addingStatusText(m_en, leg(TransferStatus::Completing, ConsultationPurpose::Conference)),
                 QStringLiteral("Merging into a conference..."));
        QCOMPARE(transferErrorText(m_en, TransferError::HoldFailed),
                 QStringLiteral("The call could not be held, so the consultation did not start."));
        QCOMPARE(transferErrorText(m_en, TransferError::ConferenceFailed),
                 QStringLiteral("Could not merge into a conference."));
        // This state carries neither a name nor a number, so the view falls back to a fixed text.
        QCOMPARE(callPartyName(m_en, PhoneState::withoutCall(std::nullopt, PhoneStatus::Incoming)),
                 QStringLiteral("Unknown number"));
    }

    // The labels are listed in the order the buttons appear. The mobile form says "Speaker" where
    // the desktop says "Sound", and mute and hold change their label once they are on.
    void controls_data()
    {
        QTest::addColumn<PhoneState>("state");
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<bool>("consultation");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("desktop call") << call(PhoneStatus::InCall) << false << false << false
                                      << QStringList{"Mute", "Sound", "Keypad", "Hold", "Transfer", "Add person"};
        QTest::newRow("phone call, muted and held") << call(PhoneStatus::InCall).copyWith([](PhoneState &s) {
            s.isMuted = true;
            s.isHeld = true;
        }) << true << false << false << QStringList{"Muted", "Speaker", "Keypad", "Resume", "Transfer", "Add person"};
        // During a consultation, hold, transfer and adding a person are withdrawn. The row below
        // keeps hold but still offers no second transfer or person.
        QTest::newRow("consultation") << call(PhoneStatus::InCall) << false << true << false
                                      << QStringList{"Mute", "Sound", "Keypad"};
        QTest::newRow("adding a person") << call(PhoneStatus::InCall) << true << false << true
                                         << QStringList{"Mute", "Speaker", "Keypad", "Hold"};
    }
    void controls()
    {
        QFETCH(PhoneState, state);
        QFETCH(bool, mobile);
        QFETCH(bool, consultation);
        QFETCH(bool, adding);
        QStringList labels;
        // Labels are collected in order, so a missing, extra or moved button fails the comparison.
        for (const auto &c : callControls(m_en, state, mobile, consultation, adding))
            labels.append(c.label);
        QTEST(labels, "labels");
    }

    void targets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("noResults");
        // The spaces around the number are dropped, and the number itself comes first. Jan Lis
        // follows because his number 41234 contains 123.
        QTest::newRow("a number first") << " 123 " << QStringList{"Number 123", "Jan Lis"} << false;
        // The caller's own number is not offered as a number to dial; what remains is the
        // colleague's row, marked as being on this call.
        QTest::newRow("the caller's number") << "202" << QStringList{"Anna Nowak (on call)"} << false;
        QTest::newRow("a service code") << "*88#" << QStringList{"Number *88#"} << false;
        // A space inside the text keeps it from being a number, and it matches no name either, so
        // noResults is set.
        QTest::newRow("a space is no number") << "12 34" << QStringList{} << true;
        // Names are matched without regard to case.
        QTest::newRow("a name") << "jan" << QStringList{"Jan Lis"} << false;
        QTest::newRow("no match") << "Zofia" << QStringList{} << true;
    }
    void targets()
    {
        QFETCH(QString, typed);
        const auto team = AsyncValue<QList<TeamMember>>::data(
            {member(QStringLiteral("Me"), QStringLiteral("201"), TeamPresence::available, true),
             member(QStringLiteral("Anna Nowak"), QStringLiteral("202")),
             member(QStringLiteral("Jan Lis"), QStringLiteral("41234"), TeamPresence::busy)});
        // The typed text goes through pickerQuery first, as the list expects a prepared query. The
        // last argument, the chosen number, is empty because nothing is selected yet.
        const TargetList list = transferTargets(m_en, team, pickerQuery(typed), call(PhoneStatus::InCall),
                                                ConsultationPurpose::Transfer, {});
        // A search that finds nobody still shows the rows view, with noResults set; failed and
        // loading are separate views.
        QCOMPARE(list.shows, TargetList::Shows::rows);
        QTEST(titles(list), "rows");
        QTEST(list.noResults, "noResults");
    }

    // Being busy has a different effect by purpose. A person being added gets a note on their row,
    // while a transfer leaves the row without one and explains itself in the hint under the list.
    void busyColleagueIsAnnouncedFirst()
    {
        const auto team = AsyncValue<QList<TeamMember>>::data(
            {member(QStringLiteral("Anna Nowak"), QStringLiteral("203"), TeamPresence::busy)});
        const QString number = QStringLiteral("203");
        const TargetList adding =
            transferTargets(m_en, team, QString(), call(PhoneStatus::InCall), ConsultationPurpose::Conference, number);
        // The empty query lists the whole team, here one colleague, so there is a first row to
        // read. It is selected because its number equals the last argument.
        QVERIFY(adding.rows.first().busy && adding.rows.first().selected);
        // The note uses the first name, Anna, taken from the display name Anna Nowak.
        QCOMPARE(adding.rows.first().note,
                 QStringLiteral("Anna is on a call. They hear a second call and decide whether to answer."));
        const TargetList transfer =
            transferTargets(m_en, team, QString(), call(PhoneStatus::InCall), ConsultationPurpose::Transfer, number);
        QCOMPARE(transfer.rows.first().note, QString());
        QCOMPARE(transferHint(m_en, ConsultationPurpose::Transfer, true),
                 QStringLiteral("This number is on a call. Announce the call first to transfer it."));
        // A failed directory without an earlier list offers nothing to choose; one still loading neither.
        const auto failed = AsyncValue<QList<TeamMember>>{}.failed(ApiException::unavailableError());
        // The query 123 would give a number row if the directory had been read, as the targets
        // table shows. Here the failure decides the view in spite of it.
        QCOMPARE(transferTargets(m_en, failed, QStringLiteral("123"), call(PhoneStatus::InCall),
                                 ConsultationPurpose::Transfer, {})
                     .shows,
                 TargetList::Shows::failed);
        QCOMPARE(transferTargets(m_en, AsyncValue<QList<TeamMember>>{}, QStringLiteral("123"),
                                 call(PhoneStatus::InCall), ConsultationPurpose::Transfer, {})
                     .shows,
                 TargetList::Shows::loading);
    }

    // Every state of the call screen, the strip and the picker, in both forms and themes.
    void statesDraw_data()
    {
        QTest::addColumn<PhoneState>("state");
        QTest::addColumn<QByteArray>("qml");
        // statesDraw recognises the call screen by the start of this text. A snippet for that
        // screen has to begin with "CallScreen", or its extra checks are silently left out.
        const QByteArray screen = "CallScreen { anchors.fill: parent }";
        const QByteArray keypad = "CallScreen { anchors.fill: parent; keypadShown: true }";
        // The strip is drawn over the dialer, because the frame shows it together with the page
        // under it.
        const QByteArray strip = "MinimisedCallFrame { anchors.fill: parent; DialerScreen { anchors.fill: parent } }";
        const QByteArray picker = "TransferScreen { anchors.fill: parent; purpose: PhoneEnums.Conference }";
        QTest::newRow("incoming") << call(PhoneStatus::Incoming) << screen;
        QTest::newRow("unknown caller") << PhoneState::withoutCall(std::nullopt, PhoneStatus::Incoming) << screen;
        QTest::newRow("answering") << call(PhoneStatus::Answering) << screen;
        QTest::newRow("calling") << call(PhoneStatus::Calling) << screen;
        // Hold, mute and a conference are set together, so one row draws all three marks side by
        // side.
        QTest::newRow("in call, held and muted") << call(PhoneStatus::InCall).copyWith([](PhoneState &s) {
            s.isHeld = true;
            s.isMuted = true;
            s.conference = CallConference{QStringLiteral("*88012345"), true};
        }) << screen;
        QTest::newRow("keypad") << call(PhoneStatus::InCall) << keypad;
        QTest::newRow("consulting") << leg(TransferStatus::Consulting, ConsultationPurpose::Transfer) << screen;
        QTest::newRow("keypad while consulting")
            << leg(TransferStatus::Consulting, ConsultationPurpose::Transfer) << keypad;
        QTest::newRow("transfer completing")
            << leg(TransferStatus::Completing, ConsultationPurpose::Transfer) << screen;
        QTest::newRow("adding") << leg(TransferStatus::Dialing, ConsultationPurpose::Conference) << screen;
        // Two different errors at once on a running call: one from the transfer, one from the
        // phone itself. The screen has to draw with both present.
        QTest::newRow("failed merge") << call(PhoneStatus::InCall).copyWith([](PhoneState &s) {
            s.transferError = TransferError::ConferenceFailed;
            s.error = PhoneError::MediaLost;
        }) << screen;
        QTest::newRow("after the call") << PhoneState::withoutCall(PhoneError::Busy, PhoneStatus::Ready) << screen;
        QTest::newRow("strip") << call(PhoneStatus::InCall) << strip;
        QTest::newRow("picker") << call(PhoneStatus::InCall) << picker;
    }
    // Draws a row four times, in two forms and two themes, each in a new scene with its own
    // sign-in. Most rows pass simply by drawing without a warning, since init() turns warnings
    // into failures; the checks at the end apply to some states.
    void statesDraw()
    {
        QFETCH(PhoneState, state);
        QFETCH(QByteArray, qml);
        for (const AppOs os : {AppOs::windows, AppOs::android}) {
            for (const bool dark : {false, true}) {
                CallScene scene{m_sim};
                // The form and the window size change together: a wide desktop window for Windows
                // and a small portrait one for Android.
                scene.show(qml, os, os == AppOs::windows ? QSize(1280, 800) : QSize(360, 640),
                           CallPreview{state, true, QStringLiteral("201")});
                // The theme is switched after the scene exists, so the drawing also passes through
                // the change of a live view.
                scene.scene->scope.read(systemDarkModeProvider).set(dark);
                // Ends the colour transition at once; otherwise the picture could be taken halfway
                // between the themes.
                scene.scene->scope.read(pbxThemeProvider).finishTransition();
                QCOMPARE(scene.scene->scope.read(pbxThemeProvider).dark(), dark);
                // Grabbing the window forces a real render, so problems that appear only while
                // drawing come out here.
                QVERIFY(scene.scene->view.grabWindow().width() > 0);
                if (state.status == PhoneStatus::Incoming && qml.startsWith("CallScreen"))
                    QCOMPARE(scene.text(QStringLiteral("callPartyName")),
                             state.remoteName ? QStringLiteral("Anna Nowak") : QStringLiteral("Unknown number"));
                // In a plain connected call the minimise button belongs to the small form. States
                // with a transfer or an added person under way are left out of this check.
                if (qml.startsWith("CallScreen") && state.status == PhoneStatus::InCall
                    && state.transferStatus == TransferStatus::Idle)
                    QCOMPARE(scene.visible(QStringLiteral("minimiseButton")), os == AppOs::android);
            }
        }
    }

    // The top line with the user's own number is absent while the call rings and appears once it
    // is answered. Two separate scenes stand for the two moments; no live call changes state here.
    void incomingBecomesLine()
    {
        CallScene scene{m_sim};
        auto preview = CallPreview{call(PhoneStatus::Incoming), false, QStringLiteral("201")};
        scene.show("CallScreen { anchors.fill: parent }", AppOs::windows, QSize(1280, 800), preview);
        QVERIFY(!scene.visible(QStringLiteral("callTopLine")));
        CallScene answered{m_sim};
        // show() took its own copy of the preview, so this change does not reach the first scene.
        preview.state = call(PhoneStatus::InCall);
        answered.show("CallScreen { anchors.fill: parent }", AppOs::windows, QSize(1280, 800), preview);
        // The 201 comes from the last value of the preview, the user's own line, not from the
        // caller's 202.
        QCOMPARE(answered.text(QStringLiteral("callTopLine")), QStringLiteral("Line 201"));
    }

    // Follows one user through the dialer: an empty page, a colleague's number, clearing it, then
    // a client's outside number. The steps build on each other, as every key press adds to the
    // number left by the one before. The team answer is set before the scene opens, so that its
    // directory read finds the colleague.
    void dialer()
    {
        // A colleague 101, and the simulator's client book with +48 600-100-200.
        QVERIFY(m_sim
                    .control("POST", QStringLiteral("/_sim/team"),
                             {{"answer",
                               QJsonArray{QJsonObject{{"subscriberId", "s-101"},
                                                      {"displayName", "Piotr Zieliński"},
                                                      {"primaryNumber", "101"},
                                                      {"numbers", QJsonArray{}},
                                                      {"presence", "available"},
                                                      {"availability", "available"},
                                                      {"self", false}}}}})
                    .status
                == 200);
        CallScene scene{m_sim};
        scene.show("DialerScreen { anchors.fill: parent }", AppOs::android, QSize(360, 600));
        QCOMPARE(scene.text(QStringLiteral("dialerNumber")), QStringLiteral("Enter a number"));
        QVERIFY(!scene.visible(QStringLiteral("dialerDeleteButton")));
        // With no number there is nothing to call; the button exists but is disabled, unlike the
        // delete button, which is not shown.
        QVERIFY(!scene.item(QStringLiteral("dialerCallButton"))->isEnabled());
        // The key size follows the page height: 600 allows the full 72, and the 420 page at the
        // end allows 52. The width of 360 has room for more than both.
        QCOMPARE(scene.item(QStringLiteral("key1"))->width(), 72.0);

        for (const auto *key : {"key1", "key0", "key1"})
            scene.click(QString::fromLatin1(key));
        // The directory arrives from the simulator some time after the scene, so the name is
        // awaited and not compared at once.
        QTRY_COMPARE(scene.text(QStringLiteral("dialerOwner")), QStringLiteral("Piotr Zieliński"));
        QVERIFY(!scene.visible(QStringLiteral("dialerOutside")));
        // Long-pressing delete empties the number.
        scene.press(QStringLiteral("dialerDeleteButton"), 1000ms);
        QCOMPARE(scene.text(QStringLiteral("dialerNumber")), QStringLiteral("Enter a number"));

        // Long-pressing 0 types "+"; long-pressing 5 types nothing.
        scene.press(QStringLiteral("key0"), 1000ms);
        // Nothing visible follows from this step. Its check is the comparison of the whole number
        // further down, where a stray 5 would show.
        scene.press(QStringLiteral("key5"), 1000ms);
        for (const auto *key : {"key4", "key8", "key6", "key0", "key0", "key1", "key0", "key0", "key2", "key0", "key0"})
            scene.click(QString::fromLatin1(key));
        // The plus comes from the long press on 0. The exact comparison also proves that the hold
        // did not type a 0 as well.
        QCOMPARE(scene.scene->root->property("number").toString(), QStringLiteral("+48600100200"));
        // The client book stores the number with spaces and dashes; the match is made on the
        // digits.
        QTRY_COMPARE(scene.text(QStringLiteral("dialerOwner")), QStringLiteral("Marta Wiśniewska, client"));
        // Eleven digits reach outside, whereas the three of 101 above did not.
        QVERIFY(scene.visible(QStringLiteral("dialerOutside")));

        // A lower page has smaller keys.
        CallScene low{m_sim};
        low.show("DialerScreen { anchors.fill: parent }", AppOs::android, QSize(360, 420));
        QCOMPARE(low.item(QStringLiteral("key1"))->width(), 52.0);
    }

    // Takes the picker through a failed read, a second try and the choice of a busy colleague. The
    // presence of 203 and the failure are both set before the scene opens, so that its first read
    // already meets them.
    void pickerFailsThenReads()
    {
        QVERIFY(m_sim
                    .control("POST", QStringLiteral("/_sim/presence"),
                             {{"number", "203"}, {"presence", "busy"}, {"availability", "available"}})
                    .status
                == 200);
        // Every read fails until Try again (a read of an earlier test still under way cannot take the
        // failure away).
        QVERIFY(m_sim.failWithCode(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/team"), 500,
                                   QStringLiteral("MOBILE_INTERNAL"), QStringLiteral("no"), 1000));
        CallScene scene{m_sim};
        scene.show("TransferScreen { anchors.fill: parent; purpose: PhoneEnums.Transfer }", AppOs::android,
                   QSize(360, 640), CallPreview{call(PhoneStatus::InCall), false, QStringLiteral("201")});
        QTRY_VERIFY(scene.visible(QStringLiteral("transferListFailed")));
        QCOMPARE(scene.item(QStringLiteral("transferListFailed"))->property("message").toString(),
                 QStringLiteral("Could not read the list."));
        // The failure has to be lifted before the click, or the new read would fail like the
        // first.
        QVERIFY(m_sim.clearFailures());
        scene.click(QStringLiteral("transferTryAgain"));
        // Waiting for the row of 203 shows that the list was read, so the row of 202 can then be
        // looked up without waiting.
        QTRY_VERIFY(scene.visible(QStringLiteral("target-203")));
        // The caller's colleague is on this call and cannot be chosen.
        QVERIFY(!scene.item(QStringLiteral("target-202"))->property("choosable").toBool());

        // A busy colleague may be consulted first, not transferred at once.
        QTRY_VERIFY(scene.item(QStringLiteral("target-203"))->property("entry").toMap().value("busy").toBool());
        // The click comes after the row is known to be busy, so the buttons are judged for a busy
        // colleague and not for one still shown as free.
        scene.click(QStringLiteral("target-203"));
        QTRY_VERIFY(scene.item(QStringLiteral("talkFirstButton"))->isEnabled());
        // Checked after the other button has become enabled. By then a target is chosen, so this
        // one is disabled because of the busy colleague and not for want of a choice.
        QVERIFY(!scene.item(QStringLiteral("transferNowButton"))->isEnabled());
        QCOMPARE(scene.text(QStringLiteral("transferHint")),
                 QStringLiteral("This number is on a call. Announce the call first to transfer it."));
    }
};

// The views need a GUI application to draw, unlike the tests of the plain rules.
QTEST_MAIN(TestCallScreens)
#include "test_call_screens.moc"
