// The desktop application as a keyboard user and a screen reader meet it, signed in against the
// simulator (its SIP side a fake engine), read through Qt's accessibility interface as the platform's
// bridge reads it. Per area (conversations, calls, contacts, files, settings): the page opens with the
// focus on its first element, Tab goes round the whole window and back without falling on nothing, the
// list is one stop whose rows the arrows, Home, End and the page keys walk with the view following,
// Enter opens the row, and the search dialog closed by Escape gives the focus back to the row. The tree:
// every element the keyboard stops at is named and has a role that says what it does; the rail's and the
// calls area's current entries are checked tabs from the first display on, and their press action
// navigates. Events: an incoming call, its answer, mute, hold and end reach assistive technology as
// notifications naming the caller. "Dial a number" works by keyboard alone.
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "desktop_app.h"
#include "testsupport.h"

#include <QAccessible>
#include <QPointer>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace vq;

namespace {

// What the platform's bridge would receive: each event's kind, and the role and name of its element.
struct SpokenEvent {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
QList<SpokenEvent> &spoken()
{
    static QList<SpokenEvent> events;
    return events;
}
void record(QAccessibleEvent *event)
{
    // Only what is shown is read: an element being destroyed has no role or name to ask for.
    if (event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    spoken().append({event->type(), iface ? iface->role() : QAccessible::NoRole,
                     iface ? iface->text(QAccessible::Name) : QString()});
}
// The notifications shown, in order.
QStringList notifications()
{
    QStringList out;
    for (const SpokenEvent &e : spoken()) {
        if (e.type == QAccessible::ObjectShow && e.role == QAccessible::Notification)
            out << e.name;
    }
    return out;
}

// Roles of elements a keyboard user acts on.
bool actionRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::PageTab:
    case QAccessible::RadioButton:
    case QAccessible::CheckBox:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

struct A11yApp : test::DesktopApp {
    QQuickItem *focused() const { return scene->view.activeFocusItem(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&scene->view, k, modifiers);
    }
    static QAccessibleInterface *iface(QQuickItem *item)
    {
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
    // A sensible focus: shown, enabled, and a stop of the Tab order (or what such a focus scope gave
    // it to) or a text field.
    static bool useful(const QQuickItem *item)
    {
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return true;
        for (const QQuickItem *i = item; i; i = i->parentItem()) {
            if (i->activeFocusOnTab())
                return true;
            if (i->isFocusScope())
                return false;
        }
        return false;
    }
    static QString describe(QQuickItem *item)
    {
        if (!item)
            return QStringLiteral("<nothing>");
        QAccessibleInterface *i = iface(item);
        return QStringLiteral("%1 '%2' (%3)")
            .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                 i ? i->text(QAccessible::Name) : QString());
    }
    // The focus after each Tab (or Shift+Tab) until it is back where it started; fails when it falls on
    // nothing or does not come back within limit presses.
    QList<QPointer<QQuickItem>> round(bool forward, int limit = 200)
    {
        QList<QPointer<QQuickItem>> out;
        // A page that takes keys itself (the voicemail page's key scope) holds the focus without being a
        // stop: the round starts at the stop Tab goes to from there.
        if (!useful(focused()))
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QQuickItem *start = focused();
        for (int i = 0; i < limit; ++i) {
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab);
            // A list read again remakes its rows: the focus is given back within a turn of the events.
            static_cast<void>(QTest::qWaitFor([&] { return useful(focused()); }, 1000));
            QQuickItem *now = focused();
            if (!useful(now)) {
                qWarning("Tab %d left the focus on %s", i + 1, qPrintable(describe(now)));
                return {};
            }
            if (now == start && i == 0) {
                qWarning("Tab did not move from %s", qPrintable(describe(start)));
                return {};
            }
            if (now == start)
                return out;
            out.append(now);
        }
        qWarning("Tab never came back to %s", qPrintable(describe(start)));
        return {};
    }
    QQuickItem *list(const QString &name) const { return shown(name); }
    // Tabs on until the focus is inside that list.
    bool tabInto(QQuickItem *list)
    {
        for (int i = 0; i < 200; ++i) {
            if (focused() && list->isAncestorOf(focused()))
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
};

} // namespace

class DesktopAccessibilityTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    std::unique_ptr<A11yApp> m_app;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    QProcess m_bus;

    // Sets the session's "a screen reader runs" switch, as a screen reader does when it starts.
    static bool screenReaderOn()
    {
        QProcess send;
        send.setStandardOutputFile(QProcess::nullDevice());
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                    QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                    QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:ScreenReaderEnabled"),
                    QStringLiteral("variant:boolean:true")});
        return send.waitForFinished() && send.exitCode() == 0;
    }

    void open(const QString &location)
    {
        m_app = std::make_unique<A11yApp>();
        m_app->begin(m_sim);
        // The pointer rests on the rail's empty foot, hovering no row.
        QTest::mouseMove(&m_app->scene->view, QPoint(2, m_app->scene->view.height() - 2));
        m_app->router().go(location);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->router().location(), location, 20000);
    }
    // Waits until the list shows rows and the page gave the focus to something inside the area.
    QQuickItem *listWithRows(const QString &name)
    {
        QQuickItem *list = nullptr;
        const bool ready = QTest::qWaitFor(
            [&] {
                list = m_app->list(name);
                return list && list->property("count").toInt() > 0;
            },
            20000);
        return ready ? list : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Warsaw");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        // The desktop's accessibility bus, and a screen reader saying it listens: the platform's bridge
        // turns accessibility on, as it does when the user runs one.
        m_bus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(screenReaderOn(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
        m_previousHandler = QAccessible::installUpdateHandler(record);
    }
    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(m_previousHandler);
        m_bus.terminate();
        m_bus.waitForFinished();
    }
    void init()
    {
        test::failOnWarnings();
        spoken().clear();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }
    void cleanup()
    {
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_sim.stop();
    }

    // Per area: the list's name, and the item whose appearance shows that Enter opened the row (or the
    // location's start that it goes to).
    void keyboard_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QString>("opens");
        QTest::newRow("conversations") << QStringLiteral("/chat") << QStringLiteral("conversationList")
                                       << QStringLiteral("location:/chat/");
        QTest::newRow("calls") << QStringLiteral("/history") << QStringLiteral("historyRows")
                               << QStringLiteral("item:callsDetailPane");
        QTest::newRow("contacts") << QStringLiteral("/contacts") << QStringLiteral("contactsRows")
                                  << QStringLiteral("item:contactDetailTitle");
        QTest::newRow("file places") << QStringLiteral("/files") << QStringLiteral("spacesEntries")
                                     << QStringLiteral("location:/files/");
        QTest::newRow("file rows") << QStringLiteral("/files") << QStringLiteral("folderTable")
                                   << QStringLiteral("selection");
    }
    void keyboard()
    {
        QFETCH(QString, location);
        QFETCH(QString, listName);
        QFETCH(QString, opens);
        open(location);
        QQuickItem *list = listWithRows(listName);
        QVERIFY2(list, qPrintable(listName));
        QQuickItem *area = m_app->shown(QStringLiteral("desktopArea"));
        QVERIFY(area);
        // The page gave the focus to its first element.
        QTRY_VERIFY2(A11yApp::useful(m_app->focused()) && area->isAncestorOf(m_app->focused()),
                     qPrintable(A11yApp::describe(m_app->focused())));

        // Tab goes round the whole window, through the rail and the list, and Shift+Tab the same way back.
        const QList<QPointer<QQuickItem>> forward = m_app->round(true);
        QVERIFY(!forward.isEmpty());
        QQuickItem *rail = m_app->shown(QStringLiteral("desktopRail"));
        QVERIFY(std::any_of(forward.begin(), forward.end(), [&](QQuickItem *i) { return i && rail->isAncestorOf(i); }));
        const auto inList = [&](QQuickItem *i) { return list->isAncestorOf(i); };
        // The list is one stop: one row of it (with what the row holds), besides its header and footer.
        QQuickItem *rows = list->property("contentItem").value<QQuickItem *>();
        QVERIFY(rows);
        QSet<QQuickItem *> reached;
        for (QQuickItem *item : forward) {
            if (!item)
                continue;
            QQuickItem *row = item;
            while (row && row->parentItem() != rows)
                row = row->parentItem();
            if (row && row != list->property("headerItem").value<QQuickItem *>()
                && row != list->property("footerItem").value<QQuickItem *>())
                reached.insert(row);
        }
        QCOMPARE(reached.size(), 1);
        // Shift+Tab goes round the other way through the same stops (a button that shows while the page
        // loads may add one).
        const QList<QPointer<QQuickItem>> backward = m_app->round(false);
        QVERIFY(!backward.isEmpty());
        for (QQuickItem *item : forward)
            QVERIFY2(!item || !A11yApp::useful(item) || backward.contains(item), qPrintable(A11yApp::describe(item)));

        // The arrows, Home, End and the page keys walk the rows; the focused row stays in sight.
        QVERIFY(m_app->tabInto(list));
        const int count = list->property("count").toInt();
        const auto visibleInList = [&](QQuickItem *row) {
            const QRectF inView = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            return inView.top() >= -0.5 && inView.bottom() <= list->height() + 0.5;
        };
        m_app->key(Qt::Key_End);
        QQuickItem *last = m_app->focused();
        QVERIFY(inList(last));
        QCOMPARE(list->property("currentIndex").toInt(), count - 1);
        QTRY_VERIFY(visibleInList(last));
        m_app->key(Qt::Key_Home);
        QVERIFY(inList(m_app->focused()));
        QTRY_VERIFY(visibleInList(m_app->focused()));
        const int home = list->property("currentIndex").toInt();
        if (count > home + 1) {
            m_app->key(Qt::Key_Down);
            QVERIFY(list->property("currentIndex").toInt() > home);
            QVERIFY(inList(m_app->focused()));
            m_app->key(Qt::Key_Up);
            QCOMPARE(list->property("currentIndex").toInt(), home);
            m_app->key(Qt::Key_PageDown);
            QVERIFY(list->property("currentIndex").toInt() > home);
            QTRY_VERIFY(visibleInList(m_app->focused()));
            m_app->key(Qt::Key_PageUp);
            QCOMPARE(list->property("currentIndex").toInt(), home);
        }
        QVERIFY(A11yApp::iface(m_app->focused()));
        QVERIFY(actionRole(A11yApp::iface(m_app->focused())->role()));
        QVERIFY(!A11yApp::iface(m_app->focused())->text(QAccessible::Name).isEmpty());

        // A dialog closed by Escape gives the focus back to the row it was opened from.
        QQuickItem *row = m_app->focused();
        m_app->key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopSearchField")));
        QTRY_VERIFY(m_app->focused() == m_app->shown(QStringLiteral("desktopSearchField")));
        m_app->key(Qt::Key_Escape);
        QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopSearchField")));
        QTRY_COMPARE(m_app->focused(), row);

        // Enter opens the row (a folder opens, a file shows its panel).
        const QString was = m_app->router().location();
        m_app->key(Qt::Key_Return);
        if (opens.startsWith(QLatin1String("location:"))) {
            QTRY_VERIFY2(m_app->router().location().startsWith(opens.mid(9)), qPrintable(m_app->router().location()));
        } else if (opens.startsWith(QLatin1String("item:"))) {
            QTRY_VERIFY(m_app->shown(opens.mid(5)));
        } else {
            QTRY_VERIFY(m_app->router().location() != was || m_app->shown(QStringLiteral("desktopNodePanel")));
        }
        // Wherever Enter took it, the focus is on something.
        QTRY_VERIFY2(A11yApp::useful(m_app->focused()), qPrintable(A11yApp::describe(m_app->focused())));
    }

    // Settings: the section list by Tab and Enter, the section checked, the focus kept.
    void settingsKeyboard()
    {
        open(QStringLiteral("/account"));
        QTRY_VERIFY(m_app->shown(QStringLiteral("sectionItem_sound"))
                    || m_app->shown(QStringLiteral("sectionItem_account")));
        QTRY_VERIFY2(A11yApp::useful(m_app->focused()), qPrintable(A11yApp::describe(m_app->focused())));
        const QList<QPointer<QQuickItem>> forward = m_app->round(true);
        QVERIFY(!forward.isEmpty());
        QList<QQuickItem *> sections;
        for (QQuickItem *item : forward) {
            if (item && item->objectName().startsWith(QLatin1String("sectionItem_")))
                sections << item;
        }
        QVERIFY(sections.size() >= 2);
        QQuickItem *second = sections.at(1);
        while (m_app->focused() != second)
            m_app->key(Qt::Key_Tab);
        QVERIFY(!A11yApp::iface(second)->state().checked);
        m_app->key(Qt::Key_Return);
        QTRY_VERIFY(A11yApp::iface(second)->state().checked);
        QCOMPARE(A11yApp::iface(second)->role(), QAccessible::PageTab);
        QTRY_VERIFY2(A11yApp::useful(m_app->focused()), qPrintable(A11yApp::describe(m_app->focused())));
        QVERIFY(!m_app->round(true).isEmpty());
    }

    // Every element the keyboard stops at, on every page of the workspace, is named and has a role of an
    // element one acts on.
    void namedWithRoles_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("listName");
        QTest::newRow("/history") << QStringLiteral("/history") << QStringLiteral("historyRows");
        QTest::newRow("/chat") << QStringLiteral("/chat") << QStringLiteral("conversationList");
        QTest::newRow("/contacts") << QStringLiteral("/contacts") << QStringLiteral("contactsRows");
        QTest::newRow("/files") << QStringLiteral("/files") << QStringLiteral("folderTable");
        QTest::newRow("/account") << QStringLiteral("/account") << QString();
        QTest::newRow("/voicemail") << QStringLiteral("/voicemail") << QString();
        QTest::newRow("/conferences") << QStringLiteral("/conferences") << QString();
    }
    void namedWithRoles()
    {
        QFETCH(QString, location);
        QFETCH(QString, listName);
        open(location);
        // The page's rows are read first: a list read again remakes them.
        if (!listName.isEmpty())
            QVERIFY2(listWithRows(listName), qPrintable(listName));
        QQuickItem *area = m_app->shown(QStringLiteral("desktopArea"));
        QVERIFY(area);
        // The page has the keyboard: on its first element, or on its own key scope.
        QTRY_VERIFY2(m_app->focused() && area->isAncestorOf(m_app->focused()),
                     qPrintable(A11yApp::describe(m_app->focused())));
        const QList<QPointer<QQuickItem>> stops = m_app->round(true);
        QVERIFY(stops.size() > 3);
        QStringList faults;
        for (QQuickItem *item : stops) {
            if (!item)
                continue; // a row made anew while Tab went round
            QAccessibleInterface *i = A11yApp::iface(item);
            if (!i || !actionRole(i->role()) || i->text(QAccessible::Name).trimmed().isEmpty())
                faults << QStringLiteral("%1 role %2").arg(A11yApp::describe(item)).arg(i ? int(i->role()) : -1);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The current rail and calls-area entries are checked tabs when the page first shows, the others
    // not; the press action of a tab goes to its page.
    void currentTabsChecked()
    {
        open(QStringLiteral("/history"));
        QTRY_VERIFY(m_app->shown(QStringLiteral("callsNavHistory")));
        const auto state = [&](const char *name) {
            QAccessibleInterface *i = A11yApp::iface(m_app->shown(QString::fromLatin1(name)));
            return i ? i->state() : QAccessible::State();
        };
        QCOMPARE(A11yApp::iface(m_app->shown(QStringLiteral("railCalls")))->role(), QAccessible::PageTab);
        QVERIFY(state("railCalls").checked);
        QVERIFY(!state("railContacts").checked);
        QVERIFY(state("callsNavHistory").checked);
        QVERIFY(!state("callsNavMissed").checked);

        QAccessibleInterface *contacts = A11yApp::iface(m_app->shown(QStringLiteral("railContacts")));
        QVERIFY(contacts->actionInterface());
        contacts->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_app->router().location(), QStringLiteral("/contacts"));
        QTRY_VERIFY(state("railContacts").checked);
        QVERIFY(!state("railCalls").checked);
        // The press took the focus into the page it opened.
        QQuickItem *area = m_app->shown(QStringLiteral("desktopArea"));
        QTRY_VERIFY2(m_app->focused() && area->isAncestorOf(m_app->focused()),
                     qPrintable(A11yApp::describe(m_app->focused())));
    }

    // "Dial a number" by keyboard alone: the digits typed, Tab to the call button, Enter calls.
    void dialerByKeyboard()
    {
        open(QStringLiteral("/dialer"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->engine->starts.size() == 1, 20000);
        m_app->engine->emitRegistered();
        QTRY_VERIFY(m_app->shown(QStringLiteral("dialerScreen")));
        for (const char digit : {'2', '0', '2'})
            QTest::keyClick(&m_app->scene->view, digit);
        QTRY_VERIFY(m_app->shown(QStringLiteral("dialerCallButton"))
                    && m_app->shown(QStringLiteral("dialerCallButton"))->isEnabled());
        for (int i = 0; i < 100 && m_app->focused() != m_app->shown(QStringLiteral("dialerCallButton")); ++i)
            m_app->key(Qt::Key_Tab);
        QCOMPARE(m_app->focused(), m_app->shown(QStringLiteral("dialerCallButton")));
        m_app->key(Qt::Key_Return);
        QTRY_COMPARE(m_app->engine->dials.size(), 1);
        QCOMPARE(m_app->engine->dials.first().number, QStringLiteral("202"));
    }

    // A call's moments reach assistive technology as notifications: the caller while it rings, the
    // answer, mute and unmute, hold and resume, and the end; the caller's name and the status are in
    // the tree as text.
    void callAnnounced()
    {
        open(QStringLiteral("/history"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->engine->starts.size() == 1, 20000);
        m_app->engine->emitRegistered();
        QTRY_COMPARE(m_app->scene->scope.read(phoneControllerProvider).state().status, PhoneStatus::Ready);
        spoken().clear();

        m_app->engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("600100200"));
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopDockIncoming")));
        QTRY_COMPARE(notifications().size(), 1);
        QVERIFY2(notifications().first().startsWith(QStringLiteral("Incoming call from ")),
                 qPrintable(notifications().first()));
        QVERIFY2(notifications().first().contains(QStringLiteral("600")), qPrintable(notifications().first()));
        // The caller as the dock shows it is in the tree as text.
        QQuickItem *title = m_app->shown(QStringLiteral("desktopCallTitle"));
        QVERIFY(title);
        QCOMPARE(A11yApp::iface(title)->role(), QAccessible::StaticText);
        QCOMPARE(A11yApp::iface(title)->text(QAccessible::Name), title->property("text").toString());

        auto &phone = m_app->scene->scope.read(phoneControllerProvider);
        phone.answerCall();
        m_app->engine->emitCallConfirmed(QStringLiteral("c1"));
        QTRY_COMPARE(notifications().size(), 2);
        QVERIFY2(notifications().at(1).startsWith(QStringLiteral("Call connected")), qPrintable(notifications().at(1)));
        phone.toggleMute();
        QTRY_COMPARE(notifications().size(), 3);
        QCOMPARE(notifications().at(2), QStringLiteral("Microphone muted"));
        phone.toggleMute();
        QTRY_COMPARE(notifications().size(), 4);
        QCOMPARE(notifications().at(3), QStringLiteral("Microphone on"));
        phone.toggleHold();
        m_app->engine->completeHolds();
        QTRY_COMPARE(notifications().size(), 5);
        QCOMPARE(notifications().at(4), QStringLiteral("Call on hold"));
        phone.toggleHold();
        m_app->engine->completeHolds();
        QTRY_COMPARE(notifications().size(), 6);
        QCOMPARE(notifications().at(5), QStringLiteral("Call resumed"));
        m_app->engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Normal);
        QTRY_COMPARE(notifications().size(), 7);
        QCOMPARE(notifications().at(6), QStringLiteral("Call ended"));
        // The end of the call leaves the focus on something.
        QTRY_VERIFY2(A11yApp::useful(m_app->focused()), qPrintable(A11yApp::describe(m_app->focused())));
    }
};

QTEST_MAIN(DesktopAccessibilityTest)
#include "test_desktop_accessibility.moc"
