// The update views in a headless scene over the real controller and a fake updater, in every phase,
// both themes and both languages: the rail entry, the offer and countdown card, the update dialog and
// the settings row. With VQ_RENDER_DIR set, each scene is also drawn to a picture there.
#include "../kit/kit_scene.h"
#include "app/theme/pbx_theme.h"
#include "desktop/updates/desktop_update_controller.h"
#include "desktop/updates/update_settings.h"
#include "fake_updater.h"
#include "testsupport.h"

#include <QDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using vq::test::FakeUpdater;
using vq::test::KitScene;
using vq::test::KitSceneOptions;

namespace {

// The property form keeps the opened dialog reachable, so draw() can watch its opacity; it stays
// null until openDialog() is called by name from C++. The card's position depends on its own
// height: its lower edge stays 96 above the bottom of the scene, so a taller card grows upwards.
const QByteArray sceneQml = R"(
Item {
    id: scene
    property var form: null
    function openDialog() {
        form = PbxDialogs.open("qrc:/qt/qml/Velloquin/desktop/updates/DesktopUpdateDialog.qml", scene, {})
    }
    Column {
        x: 8
        y: 8
        spacing: 16
        DesktopUpdateRailItem {}
        DesktopUpdateSettingsRows { width: 560 }
    }
    DesktopUpdateNudge {
        x: 96
        y: scene.height - 96 - height
    }
}
)";

// The size is exactly 1 MB as the dialog shows it, and it also serves as the total for the
// progress percentage. Changing it changes the expected texts in several tests.
const DesktopUpdateOffer offer{QStringLiteral("1.4.0"), QStringLiteral("- Faster start\n* Quieter ring"), 1'048'576};

// One scene with its own updater, call state and controller. The scene is declared last, so it is
// created after the objects it uses and destroyed before them. Tests steer it through the
// updater's events and the call flag, then read the result from the items by name.
struct Views {
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<Observable<bool>> call = std::make_shared<Observable<bool>>(false);
    std::unique_ptr<KitScene> scene;

    // configured: a build with an update host and a release key; without them it checks for nothing.
    Views(bool dark, const QString &language, int width, bool configured = true)
    {
        // The options must be complete before the scene is made at the end of the constructor,
        // because they are handed over there and the items read the overridden providers.
        KitSceneOptions options;
        options.size = QSize(width, 800);
        options.systemLanguages = {language};
        options.configure = [this, dark, configured](Scope::Overrides &overrides) {
            // The updater is cast to its interface type to match what the provider holds, while
            // the test keeps the fake one. Both pointers share one object, so events sent by the
            // test reach the controller.
            overrides.addValue(systemDarkModeProvider, std::make_shared<Observable<bool>>(dark))
                .addValue(desktopUpdaterProvider, std::static_pointer_cast<DesktopUpdater>(updater))
                .addValue(desktopCallActiveProvider, call)
                .add(desktopUpdateClockProvider,
                     [](Scope &) {
                         // A fixed clock makes the settings row predictable: a check finished
                         // under it reads "Checked at 14:05." on every run.
                         return std::make_shared<std::function<QDateTime()>>(
                             [] { return QDateTime(QDate(2026, 12, 15), QTime(14, 5)); });
                     })
                .add(desktopUpdateSettingsProvider, [configured](Scope &) {
                    auto settings = std::make_shared<DesktopUpdateSettings>();
                    // Host and key are set together or not at all. Without them the controller
                    // must ignore even a check asked for by the user, which
                    // unconfiguredBuildSaysSo relies on.
                    if (configured) {
                        settings->updateHost = QStringLiteral("https://updates.example.test");
                        settings->releasePublicKey = QByteArrayLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
                    }
                    // Set in both cases. The expected texts naming version 1.3.0 come from here.
                    settings->installedVersion = QStringLiteral("1.3.0");
                    return settings;
                });
        };
        scene = std::make_unique<KitScene>(sceneQml, options);
    }
    // Read from the scene's own scope, so this controller works with the overridden updater, call
    // state, clock and settings.
    DesktopUpdateController &controller() { return scene->scope.read(desktopUpdateControllerProvider); }
    // A missing item gives a marker text and not an empty one, so a failed comparison shows
    // whether the item was absent or merely blank.
    QString text(const QString &name) const
    {
        QObject *item = scene->find<QObject>(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Counts a missing item as not shown. The visibility asked for is the effective one, so an
    // item inside a hidden parent is not shown either.
    bool shown(const QString &name) const
    {
        QQuickItem *item = scene->find(name);
        return item && item->isVisible();
    }
    // Leads the controller into the phase through the updater's events and the user's operations.
    void enter(const QString &phase, const QString &failure)
    {
        // The offer must arrive before update() is called, since that call accepts it and starts
        // the download. The later phases build on this step.
        const auto found = [this] {
            updater->send(DesktopUpdateFound{offer});
            controller().update();
        };
        // The phase idle matches no branch, so the controller stays as it was created.
        if (phase == u"upToDate") {
            updater->send(DesktopUpdateNotFound{});
        } else if (phase == u"checkFailed") {
            // The failure follows a check here, so it is reported as a failed check. The same
            // event after an accepted offer leads to the phase failed, as in the last branch.
            controller().checkNow();
            updater->send(DesktopUpdateFailed{DesktopUpdateFailure::network});
        } else if (phase == u"available") {
            updater->send(DesktopUpdateFound{offer});
        } else if (phase == u"downloading") {
            found();
            // No total is reported, so the percentage has to come from the offer's size: 440000 of
            // 1048576 is 41.96 percent, shown as 42%.
            updater->send(DesktopUpdateProgress{440'000, std::nullopt});
        } else if (phase == u"waitingForCall" || phase == u"countdown" || phase == u"ready") {
            // The call must be active before the updater reports ready. Without a call that event
            // leads straight to installing, and none of these three phases would be reached.
            call->set(true);
            found();
            updater->send(DesktopUpdateReady{});
            // Ending the call is what starts the countdown, so waitingForCall keeps the call
            // active.
            if (phase != u"waitingForCall")
                call->set(false);
            // Stopping the countdown keeps the downloaded update and leaves it waiting for the
            // user, which is the phase ready.
            if (phase == u"ready")
                controller().stopCountdown();
        } else if (phase == u"installing") {
            // No call is active, so the ready event goes on to the installation without a
            // countdown.
            found();
            updater->send(DesktopUpdateReady{});
        } else if (phase == u"failed") {
            found();
            // Any text other than the two named kinds becomes the general failure, so a misspelt
            // kind in a row would test that case.
            const DesktopUpdateFailure kind = failure == u"signature" ? DesktopUpdateFailure::signature
                : failure == u"network"                               ? DesktopUpdateFailure::network
                                                                      : DesktopUpdateFailure::other;
            updater->send(DesktopUpdateFailed{kind});
        }
    }
    // Does nothing unless the folder is set, so ordinary runs write no files and do not wait for
    // the fade.
    void draw(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VQ_RENDER_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // The dialog fades in: draw it once it is fully shown.
        if (auto *form = scene->root->property("form").value<QObject *>())
            QTRY_COMPARE(form->property("opacity").toReal(), 1.0);
        // Reached only when the dialog is fully opaque or none was opened. If the wait above runs
        // out, the macro fails the test and returns first, so no half-faded picture is saved.
        scene->view.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace

class UpdateViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every row, so the setting is made anew for each one and not just
    // once for the class.
    void init() { vq::test::failOnWarnings(); }

    void everyPhase_data()
    {
        // An empty rail or nudge means that the item must not be visible. In the body column the
        // text <hidden> means the same for the dialog's body.
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("rail");
        QTest::addColumn<QString>("nudge");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("settings");
        // Used for the dialog's body while no update is on offer, and in the idle row for the
        // settings text as well.
        const QString about = QStringLiteral("Velloquin checks for new versions itself and asks before downloading "
                                             "anything. It restarts after the download, never during a call.");
        // Shared by countdown and ready: stopping the countdown changes the title but not this
        // explanation.
        const QString checked =
            QStringLiteral("Version 1.4.0 is downloaded and checked. If someone calls, the countdown stops.");
        QTest::newRow("idle") << "idle"
                              << ""
                              << "en"
                              << ""
                              << ""
                              << "App updates" << about << about;
        // The time comes from the fixed clock given to the scene. Only the settings row reports
        // the check; the dialog reads the same as in idle.
        QTest::newRow("upToDate") << "upToDate"
                                  << ""
                                  << "en"
                                  << ""
                                  << ""
                                  << "App updates" << about << "You have the latest version. Checked at 14:05.";
        // A failed check is mentioned in the settings row alone. The rail entry and the card stay
        // hidden, as there is no offer to act on.
        QTest::newRow("checkFailed") << "checkFailed"
                                     << ""
                                     << "en"
                                     << ""
                                     << ""
                                     << "App updates" << about << "Could not check. Try again later.";
        // The dialog's body is hidden in this phase. The version line and the buttons are checked
        // in availableDialogTellsTheVersionAndTheCall.
        QTest::newRow("available") << "available"
                                   << ""
                                   << "en"
                                   << "Update"
                                   << "Version 1.4.0 is available"
                                   << "Velloquin 1.4.0 update"
                                   << "<hidden>"
                                   << "Version 1.4.0 is available.";
        QTest::newRow("available pl") << "available"
                                      << ""
                                      << "pl"
                                      << "Aktualizuj"
                                      << "Dostępna wersja 1.4.0"
                                      << "Aktualizacja Velloquin 1.4.0"
                                      << "<hidden>"
                                      << "Dostępna wersja 1.4.0.";
        // The card goes away once the download starts and the rail entry shows the percentage. The
        // settings text stays as it was when the offer arrived, and does so through the later
        // phases too.
        QTest::newRow("downloading") << "downloading"
                                     << ""
                                     << "en"
                                     << "42%"
                                     << ""
                                     << "Downloading Velloquin 1.4.0"
                                     << "You can keep working. The restart happens on its own."
                                     << "Version 1.4.0 is available.";
        // The file is complete, so the rail entry goes back to its caption; the restart is held
        // until the call ends.
        QTest::newRow("waitingForCall") << "waitingForCall"
                                        << ""
                                        << "en"
                                        << "Update"
                                        << ""
                                        << "Update after the call"
                                        << "Version 1.4.0 is downloaded. Velloquin restarts once you hang up."
                                        << "Version 1.4.0 is available.";
        // The countdown is read just after it starts, so the card and the title are expected to
        // show its first value, 8.
        QTest::newRow("countdown") << "countdown"
                                   << ""
                                   << "en"
                                   << "Update"
                                   << "Velloquin restarts in 8 s"
                                   << "Velloquin restarts in 8 s" << checked << "Version 1.4.0 is available.";
        QTest::newRow("countdown pl") << "countdown"
                                      << ""
                                      << "pl"
                                      << "Aktualizuj"
                                      << "Velloquin uruchomi się ponownie za 8 s"
                                      << "Velloquin uruchomi się ponownie za 8 s"
                                      << "Wersja 1.4.0 jest pobrana i sprawdzona. Jeśli ktoś zadzwoni, odliczanie się "
                                         "zatrzyma."
                                      << "Dostępna wersja 1.4.0.";
        // The card disappears when the countdown is stopped, but the rail entry stays, so the user
        // can still get back to the update.
        QTest::newRow("ready") << "ready"
                               << ""
                               << "en"
                               << "Update"
                               << ""
                               << "Version 1.4.0 is waiting for a restart" << checked << "Version 1.4.0 is available.";
        QTest::newRow("installing") << "installing"
                                    << ""
                                    << "en"
                                    << "Update"
                                    << ""
                                    << "Restarting"
                                    << "Installing version 1.4.0. Velloquin opens again in a moment."
                                    << "Version 1.4.0 is available.";
        // The rail entry remains after a failure. The body names the version that keeps running,
        // which is the installed 1.3.0 and not the offered 1.4.0.
        QTest::newRow("failed network")
            << "failed"
            << "network"
            << "en"
            << "Update"
            << ""
            << "The update could not be downloaded"
            << "The update server could not be reached. Check the internet and try again. Velloquin keeps running "
               "version 1.3.0."
            << "Version 1.4.0 is available.";
        // A rejected signature has its own title and advice, since the connection is not the cause
        // and the file was removed.
        QTest::newRow("failed signature")
            << "failed"
            << "signature"
            << "en"
            << "Update"
            << ""
            << "Update rejected"
            << "The downloaded file has no valid Velloquin signature, so it was removed and nothing was installed. "
               "Try later. If it happens again, tell your administrator."
            << "Version 1.4.0 is available.";
        QTest::newRow("failed other pl")
            << "failed"
            << "other"
            << "pl"
            << "Aktualizuj"
            << ""
            << "Nie udało się pobrać aktualizacji"
            << "Coś przerwało aktualizację. Spróbuj ponownie. Velloquin działa dalej na wersji 1.3.0."
            << "Dostępna wersja 1.4.0.";
    }
    // Runs each row in four scenes, two themes by two widths. Every combination gets a new Views,
    // so no phase, dialog or call state is carried over from the one before.
    void everyPhase()
    {
        QFETCH(QString, phase);
        QFETCH(QString, failure);
        QFETCH(QString, language);
        QFETCH(QString, rail);
        QFETCH(QString, nudge);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, settings);
        for (const bool dark : {false, true}) {
            for (const int width : {1280, 700}) {
                Views views(dark, language, width);
                // The phase is entered before the dialog is opened, so the dialog must show the
                // right state from the start and not only follow later changes.
                views.enter(phase, failure);
                // Visibility is compared in both directions, so a rail entry that appears in the
                // wrong phase fails just like a missing one.
                QCOMPARE(views.shown(QStringLiteral("desktop-update-rail")), !rail.isEmpty());
                if (!rail.isEmpty())
                    QCOMPARE(views.text(QStringLiteral("desktop-update-rail-caption")), rail);
                QCOMPARE(views.shown(QStringLiteral("desktop-update-nudge")), !nudge.isEmpty());
                QCOMPARE(views.text(QStringLiteral("desktopUpdateSettingsBody")), settings);
                views.scene->call("openDialog");
                // The dialog's items may not exist at once after the call, so the test waits for
                // the title before reading anything else from it.
                QTRY_VERIFY(views.scene->find(QStringLiteral("desktopUpdateTitle")));
                QCOMPARE(views.text(QStringLiteral("desktopUpdateTitle")), title);
                QCOMPARE(views.shown(QStringLiteral("desktopUpdateBody"))
                             ? views.text(QStringLiteral("desktopUpdateBody"))
                             : QStringLiteral("<hidden>"),
                         body);
                // Layout is finished in the polish step. Drawing before it could catch items at
                // old sizes or positions.
                QQuickTest::qWaitForPolish(&views.scene->view);
                // The name carries everything that varies, so pictures do not overwrite each
                // other. The network failure in the dark theme gives
                // update-failed-network-en-dark-1280; rows without a failure kind leave that part
                // out.
                views.draw(QStringLiteral("update-%1%2-%3-%4-%5")
                               .arg(phase, failure.isEmpty() ? QString() : QStringLiteral("-") + failure, language,
                                    dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::number(width)));
            }
        }
    }

    // A release built without an update host or key says so instead of offering a check that must fail.
    void unconfiguredBuildSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("settings");
        QTest::newRow("en") << "en"
                            << "Updates are not configured in this build: it does not look for new versions.";
        QTest::newRow("pl")
            << "pl"
            << "Aktualizacje nie są skonfigurowane w tej kompilacji: Velloquin nie sprawdza, czy są nowe wersje.";
    }
    // Builds the scenes without host and key and enters no phase, so whatever is shown comes from
    // the settings alone.
    void unconfiguredBuildSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(QString, settings);
        for (const bool dark : {false, true}) {
            for (const int width : {1280, 700}) {
                Views views(dark, language, width, false);
                // Creating the controller and the views must not have reached the updater at all,
                // not even to start it.
                QVERIFY(views.updater->calls.isEmpty());
                QCOMPARE(views.text(QStringLiteral("desktopUpdateSettingsBody")), settings);
                QVERIFY(!views.shown(QStringLiteral("desktopUpdateSettingsButton")));
                QVERIFY(!views.shown(QStringLiteral("desktop-update-rail")));
                // A check asked for directly, past the hidden button, must leave the state equal
                // to a newly made one. The guard is therefore in the controller and not just in
                // the view.
                views.controller().checkNow();
                QCOMPARE(views.controller().state(), DesktopUpdateState{});
                QQuickTest::qWaitForPolish(&views.scene->view);
                views.draw(QStringLiteral("update-unconfigured-%1-%2-%3")
                               .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                    QString::number(width)));
            }
        }
    }

    void availableDialogTellsTheVersionAndTheCall()
    {
        Views views(false, QStringLiteral("en"), 1280);
        views.enter(QStringLiteral("available"), {});
        // The call begins after the offer has arrived, so the dialog has to combine two
        // independent sources: the offer and the call state.
        views.call->set(true);
        views.scene->call("openDialog");
        QTRY_VERIFY(views.scene->find(QStringLiteral("desktopUpdateVersionLine")));
        // The size is the offer's 1048576 bytes written as 1 MB, and the installed version comes
        // from the settings.
        QCOMPARE(views.text(QStringLiteral("desktopUpdateVersionLine")),
                 QStringLiteral("You have version 1.3.0. Download: 1 MB."));
        QCOMPARE(views.text(QStringLiteral("desktopUpdatePrimary")), QStringLiteral("Update after the call"));
        // The notice may be absent, but if it exists it must be visible. A leftover hidden item
        // would fail here.
        QVERIFY(views.text(QStringLiteral("desktopUpdateNotice")) == QStringLiteral("<none>")
                || views.shown(QStringLiteral("desktopUpdateNotice")));
        // Drops the calls made while the scene was being set up, so the comparison below sees only
        // what the click causes.
        views.updater->calls.clear();
        QQuickTest::qWaitForPolish(&views.scene->view);
        // Emits the signal by name and sends no mouse event, so the result does not depend on
        // where the button lies or what covers it.
        QMetaObject::invokeMethod(views.scene->find(QStringLiteral("desktopUpdatePrimary")), "clicked");
        // The download starts although a call is active. The call only holds back the restart, as
        // the button's caption says.
        QCOMPARE(views.updater->calls, QStringList{QStringLiteral("download")});
        QCOMPARE(views.controller().state().phase, DesktopUpdatePhase::downloading);
        QCOMPARE(views.text(QStringLiteral("desktopUpdateTitle")), QStringLiteral("Downloading Velloquin 1.4.0"));
        // No progress has been reported yet, so the received part is zero and the total is taken
        // from the offer.
        QCOMPARE(views.text(QStringLiteral("desktopUpdateBytes")), QStringLiteral("0 B of 1 MB"));
    }

    // Dismissing the card is tied to the version: the same offer sent again keeps it hidden, and a
    // different version brings it back.
    void laterHidesTheCardForThatVersion()
    {
        Views views(false, QStringLiteral("en"), 1280);
        views.enter(QStringLiteral("available"), {});
        QVERIFY(views.shown(QStringLiteral("desktop-update-nudge")));
        QQuickTest::qWaitForPolish(&views.scene->view);
        // Emits the click of the card's second button, which puts the offer off without refusing
        // it.
        QMetaObject::invokeMethod(views.scene->find(QStringLiteral("desktop-update-nudge-secondary")), "clicked");
        QVERIFY(!views.shown(QStringLiteral("desktop-update-nudge")));
        // Only the card is dismissed. The rail entry remains as the way to the update.
        QVERIFY(views.shown(QStringLiteral("desktop-update-rail")));
        // A repeated check reports the same version again, and that must not undo the user's
        // choice.
        views.updater->send(DesktopUpdateFound{offer});
        QVERIFY(!views.shown(QStringLiteral("desktop-update-nudge")));
        views.updater->send(DesktopUpdateFound{DesktopUpdateOffer{QStringLiteral("1.5.0"), QString(), 10}});
        QVERIFY(views.shown(QStringLiteral("desktop-update-nudge")));
    }

    // Covers a call that begins once the update is already waiting. In ready nothing restarts by
    // itself, so the button is the only thing the call has to block.
    void restartNowIsDisabledInReadyDuringACall()
    {
        Views views(false, QStringLiteral("en"), 1280);
        // Entering this phase ends with the call inactive, so the call set next is a new one and
        // not the one that delayed the restart.
        views.enter(QStringLiteral("ready"), {});
        views.call->set(true);
        views.scene->call("openDialog");
        // Waits until the button exists; the next line uses the found item without checking it for
        // null.
        QTRY_VERIFY(views.scene->find(QStringLiteral("desktopUpdatePrimary")));
        QVERIFY(!views.scene->find(QStringLiteral("desktopUpdatePrimary"))->isEnabled());
    }
};

// The generated moc file has to follow in this source file, because the Q_OBJECT class is declared
// here and not in a header.
QTEST_MAIN(UpdateViewsTest)
#include "test_update_views.moc"
