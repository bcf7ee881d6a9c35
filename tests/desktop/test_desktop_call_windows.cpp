// The two compact call windows drawn over a call of each kind: the incoming card (its line, title,
// buttons off while answering, the answer hint on Windows and macOS, "Silence the ring" stopping only
// the sound) and the mini call window (status while muted or held, the mute banner, the time empty
// before the call connects, keypad and transfer only bringing the main window back).
#include "../kit/kit_scene.h"
#include "app/theme/pbx_icons.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "features/dialer/call_views.h"
#include "testsupport.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

namespace {

// Stands in for the ringtone without making a sound. Only stop requests are counted, which is what
// silenceTheRing() needs to tell one stop from two.
class CountingRingtone final : public DesktopRingtone {
public:
    int stops = 0;
    void start() override { }
    void stop() override { ++stops; }
};

// Stands in for the main window and notes, in order, when it is asked to leave compact mode or
// come to the front. The other operations finish at once and leave no trace in the list.
class CountingWindow final : public DesktopWindow {
public:
    QStringList done;
    Task<> bringToFront() override
    {
        done.append(QStringLiteral("front"));
        co_return;
    }
    Task<> hide() override { co_return; }
    Task<> minimize() override { co_return; }
    Task<> toggleMaximize() override { co_return; }
    Task<> requestClose() override { co_return; }
    Task<> quit() override { co_return; }
    Task<> enterCompact(QSize, Qt::Alignment) override { co_return; }
    Task<> leaveCompact() override
    {
        done.append(QStringLiteral("leave"));
        co_return;
    }
    // The window reports itself focused and visible throughout, so focus changes on the test
    // machine play no part.
    bool isFocused() const override { return true; }
    bool isVisible() const override { return true; }
};

// Builds the phone state that the window under test draws. Without a name only the number is left
// to identify the caller.
PhoneState call(PhoneStatus status, bool named = true)
{
    PhoneState s;
    s.status = status;
    if (named)
        s.remoteName = QStringLiteral("Anna Nowak");
    s.remoteNumber = QStringLiteral("600100200");
    // Only a connected call gets a start time. In the other states it stays unset, which is why
    // the mini window has no running time to show while calling.
    if (status == PhoneStatus::InCall)
        s.connectedAt = QDateTime::currentDateTime();
    return s;
}

struct Windows {
    std::shared_ptr<CountingRingtone> ringtone = std::make_shared<CountingRingtone>();
    std::shared_ptr<CountingWindow> window = std::make_shared<CountingWindow>();
    std::unique_ptr<test::KitScene> scene;

    void show(const QByteArray &qml, PhoneState state, QSize size, AppOs os = AppOs::windows)
    {
        test::KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this, state](Scope::Overrides &overrides) {
            overrides.addValue(callPreviewProvider,
                               std::make_shared<std::optional<CallPreview>>(CallPreview{state, false, "201"}));
            overrides.addValue(desktopRingtoneProvider, std::static_pointer_cast<DesktopRingtone>(ringtone));
            overrides.addValue(desktopWindowProvider, std::static_pointer_cast<DesktopWindow>(window));
        };
        scene = std::make_unique<test::KitScene>(qml, options);
    }
    QQuickItem *item(const QString &name) const { return scene->find(name); }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    // False covers both an item that doesn't exist and one that is hidden, whether by itself or
    // through a parent.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Clicks the middle of the item through the view, in scene coordinates, so the event takes the
    // usual route and a disabled button doesn't react to it.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
};

} // namespace

class DesktopCallWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any Qt Quick Controls type is loaded, so it is set
        // here, once, ahead of all scenes.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    // Qt Test runs init() before every test function and every data row, so the check on warnings
    // is renewed for each of them.
    void init() { vq::test::failOnWarnings(); }

    // The "buttons" column is the enabled state shared by Answer and Decline. "headerX" is the
    // header's left offset, which grows from 14 to 58 on macOS.
    void card_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<double>("headerX");

        QTest::newRow("ringing") << int(PhoneStatus::Incoming) << true << false << "Anna Nowak" << true
                                 << "Answer: Ctrl Shift A" << 14.0;
        // Only the buttons differ from the ringing row: title and hint stay as they were while the
        // answer is under way.
        QTest::newRow("answering: both buttons off")
            << int(PhoneStatus::Answering) << true << false << "Anna Nowak" << false << "Answer: Ctrl Shift A" << 14.0;
        QTest::newRow("number only") << int(PhoneStatus::Incoming) << false << false << "600 100 200" << true
                                     << "Answer: Ctrl Shift A" << 14.0;
        QTest::newRow("macOS") << int(PhoneStatus::Incoming) << true << true << "Anna Nowak" << true
                               << "Answer: Cmd Shift A" << 58.0;
    }
    // Draws the card for one row and checks its texts, its buttons and the place of its header.
    void card()
    {
        QFETCH(int, status);
        QFETCH(bool, named);
        QFETCH(bool, mac);

        Windows windows;
        windows.show("DesktopIncomingCard {}", call(PhoneStatus(status), named), QSize(384, 204),
                     mac ? AppOs::macos : AppOs::windows);
        QTEST(windows.text(QStringLiteral("desktopCardTitle")), "title");
        // A caller with a name has the formatted number below it.
        QStringList details;
        // Walks the whole item tree, because a lookup by name yields one item while this must also
        // notice a second detail line. It is a std::function so that the lambda can call itself.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("desktopCardDetail"))
                details.append(item->property("text").toString());
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(windows.scene->root.get());
        // Without a name the formatted number is already the title, so no detail line may repeat
        // it.
        QCOMPARE(details, named ? QStringList{QStringLiteral("600 100 200")} : QStringList{});
        QCOMPARE(windows.text(QStringLiteral("desktopCardLine")), QStringLiteral("Incoming call to 201"));
        QTEST(windows.item(QStringLiteral("desktopCardAnswer"))->isEnabled(), "buttons");
        QTEST(windows.item(QStringLiteral("desktopCardDecline"))->isEnabled(), "buttons");
        QTEST(windows.text(QStringLiteral("desktopCardHint")), "hint");
        // The header is found by going up three parents from the line label. Wrapping the label in
        // another item, or taking a level away, moves this check to a different item.
        QTEST(windows.item(QStringLiteral("desktopCardLine"))->parentItem()->parentItem()->parentItem()->x(),
              "headerX");
    }

    // "Silence the ring" stops the sound once and turns itself off; Answer and Decline stay.
    void silenceTheRing()
    {
        Windows windows;
        windows.show("DesktopIncomingCard {}", call(PhoneStatus::Incoming), QSize(384, 204));
        QVERIFY(windows.item(QStringLiteral("desktopCardSilence"))->isEnabled());
        windows.click(QStringLiteral("desktopCardSilence"));
        QCOMPARE(windows.ringtone->stops, 1);
        QVERIFY(!windows.item(QStringLiteral("desktopCardSilence"))->isEnabled());
        // The second click lands on the disabled button, so the count has to stay at 1.
        windows.click(QStringLiteral("desktopCardSilence"));
        QCOMPARE(windows.ringtone->stops, 1);
        QVERIFY(windows.item(QStringLiteral("desktopCardAnswer"))->isEnabled());
        QVERIFY(windows.item(QStringLiteral("desktopCardDecline"))->isEnabled());
    }

    // "moment" is only a key that mini() turns into a phone state. The other columns are what the
    // window must show for it, and "timed" says whether a running time appears.
    void mini_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("muteActive");
        QTest::addColumn<bool>("holdActive");
        QTest::addColumn<bool>("timed");

        QTest::newRow("connected") << "connected"
                                   << "Connected" << true << false << false << false << true;
        // Muting leaves the status text and the dot alone and adds the banner and the active
        // button.
        QTest::newRow("muted") << "muted"
                               << "Connected" << true << true << true << false << true;
        // On hold the status reads "Resume" and the dot disappears, but the time is still shown
        // because the call keeps its start time.
        QTest::newRow("held") << "held"
                              << "Resume" << false << false << false << true << true;
        QTest::newRow("calling") << "calling"
                                 << "Calling..." << false << false << false << false << false;
    }
    void mini()
    {
        QFETCH(QString, moment);
        // Muted and held calls are both connected ones with a single flag set, so a row shows the
        // effect of that flag alone.
        PhoneState state = call(moment == QLatin1String("calling") ? PhoneStatus::Calling : PhoneStatus::InCall);
        state.isMuted = moment == QLatin1String("muted");
        state.isHeld = moment == QLatin1String("held");

        Windows windows;
        windows.show("DesktopMiniCall {}", state, QSize(340, 206));
        QTEST(windows.text(QStringLiteral("desktopMiniStatus")), "status");
        QTEST(windows.shown(QStringLiteral("desktopMiniDot")), "dot");
        QTEST(windows.shown(QStringLiteral("desktopMiniMuted")), "banner");
        QTEST(windows.item(QStringLiteral("desktopMiniMute"))->property("active").toBool(), "muteActive");
        QTEST(windows.item(QStringLiteral("desktopMiniHold"))->property("active").toBool(), "holdActive");
        QFETCH(bool, timed);
        // The text itself depends on the clock, so only its presence is checked.
        QCOMPARE(windows.text(QStringLiteral("desktopMiniElapsed")).isEmpty(), !timed);
        QCOMPARE(windows.text(QStringLiteral("desktopMiniLine")), QStringLiteral("Line 201"));
    }

    // The header keeps clear of the system's window buttons on macOS: 74 from the left, 46 from the right.
    void miniHeaderInsets_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::newRow("Windows") << false << 14.0 << 14.0;
        QTest::newRow("macOS") << true << 74.0 << 46.0;
    }
    // Measures the header from both window edges, for the same call on both systems.
    void miniHeaderInsets()
    {
        QFETCH(bool, mac);
        QFETCH(double, left);
        QFETCH(double, right);
        Windows windows;
        windows.show("DesktopMiniCall {}", call(PhoneStatus::InCall), QSize(340, 206),
                     mac ? AppOs::macos : AppOs::windows);
        QQuickItem *line = windows.item(QStringLiteral("desktopMiniLine"));
        QQuickItem *open = windows.item(QStringLiteral("desktopMiniOpenMain"));
        QVERIFY(line && open);
        // Mapped to the scene, since the item's own x counts from its parent and not from the
        // window's edge.
        QCOMPARE(line->mapToScene(QPointF(0, 0)).x(), left);
        // 340 is the window width passed to show(). On macOS the button's right edge must lie at
        // 294, which leaves 46; on Windows at 326, which leaves 14.
        QCOMPARE(340.0 - open->mapToScene(QPointF(open->width(), 0)).x(), right);
    }

    // Keypad and transfer only bring the main window back (the call dock has them).
    void keypadAndTransferOpenTheMainWindow()
    {
        Windows windows;
        windows.show("DesktopMiniCall {}", call(PhoneStatus::InCall), QSize(340, 206));
        // Read from the scene's own scope, so the mode is set and checked on the presenter that
        // serves the window under test.
        auto &presenter = windows.scene->scope.read(desktopCallPresenterProvider);
        for (const char *button : {"desktopMiniKeypad", "desktopMiniTransfer", "desktopMiniOpenMain"}) {
            // The click before left the mode at normal, so each round goes back to mini first. The
            // list is cleared after that and holds only what the click causes.
            presenter.setMode(DesktopWindowMode::mini);
            windows.window->done.clear();
            windows.click(QString::fromLatin1(button));
            QCOMPARE(presenter.mode(), DesktopWindowMode::normal);
            // The order counts as well: the window leaves its compact form before it comes to the
            // front.
            QCOMPARE(windows.window->done, (QStringList{QStringLiteral("leave"), QStringLiteral("front")}));
        }
    }
};

QTEST_MAIN(DesktopCallWindowsTest)
#include "test_desktop_call_windows.moc"
