// The desktop's tables and texts: locations of the router's paths, the shortcut table, the title
// bar's call status and the tray's tooltip and menu.
#include "core/testing/wait_for.h"
#include "desktop/chrome/title_bar_status.h"
#include "desktop/desktop_device_identity.h"
#include "desktop/location/desktop_location.h"
#include "desktop/shortcuts/desktop_menu_bar.h"
#include "desktop/shortcuts/desktop_shortcuts.h"
#include "desktop/tray/tray_entries.h"
#include "l10n/app_localizations.h"

#include <QKeySequence>
#include <QTest>

#include <algorithm>

using namespace vq;

// Checks plain functions and lookup tables by comparing their results with literal expectations,
// so no window is opened. Slots that have a partner ending in _data run once per row of that
// partner, fetching the columns by name; the other slots build their inputs themselves. The
// helpers up front make locations, phone states and signed-in sessions from defaults plus the few
// fields a case cares about. Slots share no state and can run in any order. The metatype
// declaration lets a location travel as a column of a data table.
Q_DECLARE_METATYPE(vq::DesktopLocation)

namespace {

const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &polish() { return lookupAppLocalizations(u"pl"); }

// Starts from a default location and lets the callback change it, so a row names just the fields
// that differ and the defaults are part of what is compared. The parameter is a plain function
// pointer, so the lambdas passed in must not capture anything.
DesktopLocation location(void (*change)(DesktopLocation &))
{
    DesktopLocation value;
    change(value);
    return value;
}

// Fields other than status and error keep their defaults; titleBar() adds the connection time and
// the transfer state afterwards.
PhoneState phone(PhoneStatus status, std::optional<PhoneError> error = std::nullopt)
{
    PhoneState state;
    state.status = status;
    state.error = error;
    return state;
}

// The number is fixed because the cases vary just the owner; std::nullopt stands for a number that
// has no person attached.
AuthSignedIn signedIn(std::optional<NumberOwner> person)
{
    AuthSignedIn auth;
    auth.identity.primaryNumber = QStringLiteral("+48221234567");
    auth.identity.person = std::move(person);
    return auth;
}

// Turns a menu into a flat list where a separator reads "-", so a single comparison covers the
// entries, their order and the places of the dividers. The key of a separator is ignored.
QStringList keysOf(const std::vector<DesktopTrayEntry> &entries)
{
    QStringList keys;
    for (const DesktopTrayEntry &entry : entries)
        keys << (entry.separator ? QStringLiteral("-") : entry.key);
    return keys;
}

} // namespace

// The test runner finds the private slots through the meta-object, which is why the class needs
// Q_OBJECT and the moc include at the end. A _data slot must keep the exact name of its test plus
// the suffix, or the test runs without rows.
class DesktopTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        // Names and types here must match the QFETCH calls in parse(), and each row must stream
        // its values in the order the columns are added.
        QTest::addColumn<QString>("path");
        QTest::addColumn<DesktopLocation>("expected");
        QTest::addColumn<QString>("listRoute");
        // The root gives the untouched default location, whose list is the call history.
        QTest::newRow("root") << QStringLiteral("/") << DesktopLocation() << QStringLiteral("/history");
        // The list route goes up one level: from a thread it leads to conversation 42, not to the
        // list of chats.
        QTest::newRow("thread") << QStringLiteral("/chat/c/42/thread/7") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.conversationId = QStringLiteral("42");
            l.threadRootId = QStringLiteral("7");
        }) << QStringLiteral("/chat/c/42");
        // Without an id after it, the thread segment is dropped. The result equals the plain
        // conversation, so the list route is already /chat.
        QTest::newRow("thread without root") << QStringLiteral("/chat/c/42/thread") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.conversationId = QStringLiteral("42");
        }) << QStringLiteral("/chat");
        QTest::newRow("details") << QStringLiteral("/chat/c/42/details") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.conversationId = QStringLiteral("42");
            l.details = true;
        }) << QStringLiteral("/chat/c/42");
        // The path has to be split before the id is decoded: a%2Fb stays one segment and then
        // becomes a/b. Decoding first would yield two segments and the id "a".
        QTest::newRow("encoded id") << QStringLiteral("/chat/c/a%2Fb") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.conversationId = QStringLiteral("a/b");
        }) << QStringLiteral("/chat");
        // A missing conversation id still opens the chat section, with no conversation chosen.
        QTest::newRow("chat c only") << QStringLiteral("/chat/c")
                                     << location([](DesktopLocation &l) { l.section = DesktopSection::chat; })
                                     << QStringLiteral("/chat");
        QTest::newRow("new group") << QStringLiteral("/chat/new-group") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.newGroup = true;
        }) << QStringLiteral("/chat");
        QTest::newRow("search") << QStringLiteral("/chat/search") << location([](DesktopLocation &l) {
            l.section = DesktopSection::chat;
            l.search = true;
        }) << QStringLiteral("/chat");
        // The folder comes from the query and is kept next to the trash flag. The list route drops
        // both and returns to space 9.
        QTest::newRow("space trash") << QStringLiteral("/files/space/9/trash?folder=3")
                                     << location([](DesktopLocation &l) {
                                            l.section = DesktopSection::files;
                                            l.spaceId = QStringLiteral("9");
                                            l.folder = QStringLiteral("3");
                                            l.trash = true;
                                        })
                                     << QStringLiteral("/files/space/9");
        // Decoding must not disturb the structure here either: %3F does not start a query and %26
        // does not start a second parameter. With a folder but no trash, the list route is /files,
        // not the space.
        QTest::newRow("encoded space and folder")
            << QStringLiteral("/files/space/a%3Fb?folder=c%26d") << location([](DesktopLocation &l) {
                   l.section = DesktopSection::files;
                   l.spaceId = QStringLiteral("a?b");
                   l.folder = QStringLiteral("c&d");
               })
            << QStringLiteral("/files");
        // Trash counts only inside a space; without one the segment is ignored and the flag keeps
        // its default.
        QTest::newRow("files trash") << QStringLiteral("/files/trash")
                                     << location([](DesktopLocation &l) { l.section = DesktopSection::files; })
                                     << QStringLiteral("/files");
        QTest::newRow("contacts") << QStringLiteral("/contacts")
                                  << location([](DesktopLocation &l) { l.section = DesktopSection::contacts; })
                                  << QStringLiteral("/contacts");
        // The section is called settings while its route is /account, so the two names must not be
        // derived from each other.
        QTest::newRow("account") << QStringLiteral("/account")
                                 << location([](DesktopLocation &l) { l.section = DesktopSection::settings; })
                                 << QStringLiteral("/account");
        QTest::newRow("call transfer") << QStringLiteral("/call/transfer") << location([](DesktopLocation &l) {
            l.section = DesktopSection::call;
            l.transfer = true;
        }) << QStringLiteral("/call");
        // Adding a person sets the transfer flag as well as its own, so code that tests transfer
        // alone also matches this path.
        QTest::newRow("call add") << QStringLiteral("/call/add") << location([](DesktopLocation &l) {
            l.section = DesktopSection::call;
            l.transfer = true;
            l.add = true;
        }) << QStringLiteral("/call");
        // Queues and the dialer are views within the default section, so just callsView changes
        // and both lead back to /history.
        QTest::newRow("queues") << QStringLiteral("/queues")
                                << location([](DesktopLocation &l) { l.callsView = DesktopCallsView::queues; })
                                << QStringLiteral("/history");
        QTest::newRow("dialer") << QStringLiteral("/dialer")
                                << location([](DesktopLocation &l) { l.callsView = DesktopCallsView::dialer; })
                                << QStringLiteral("/history");
        // Matching is case-sensitive, and an unknown path falls back to the same default location
        // as the root instead of failing.
        QTest::newRow("case matters") << QStringLiteral("/Chat") << DesktopLocation() << QStringLiteral("/history");
    }
    void parse()
    {
        QFETCH(QString, path);
        QFETCH(DesktopLocation, expected);
        QFETCH(QString, listRoute);
        const DesktopLocation parsed = DesktopLocation::parse(path);
        // Compares whole locations, so a stray flag fails the row too. A failure names the row but
        // not the field that differs.
        QVERIFY(parsed == expected);
        QCOMPARE(parsed.listRoute(), listRoute);
    }

    // The row column is a zero-based index into desktopShortcuts(), so inserting or moving an
    // entry in that table means renumbering the rows here.
    void shortcutKeys_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("dial") << 8 << false << QStringList{"Ctrl", "D"} << QStringLiteral("Dial a number: Ctrl D");
        QTest::newRow("answer") << 9 << false << QStringList{"Ctrl", "Shift", "A"}
                                << QStringLiteral("Answer: Ctrl Shift A");
        // Same entry as the row above: the flag swaps Ctrl for ⌘ and Shift for ⇧, while the letter
        // and the label stay.
        QTest::newRow("answer mac") << 9 << true << QStringList{"⌘", "⇧", "A"} << QStringLiteral("Answer: ⌘ ⇧ A");
        QTest::newRow("settings") << 6 << false << QStringList{"Ctrl", ","} << QStringLiteral("Settings: Ctrl ,");
        QTest::newRow("list") << 7 << true << QStringList{"⌘", "/"} << QStringLiteral("Keyboard shortcuts: ⌘ /");
        QTest::newRow("chat") << 2 << false << QStringList{"Ctrl", "1"} << QStringLiteral("Chat: Ctrl 1");
        // Sending needs no modifier, so the list holds a single key.
        QTest::newRow("send") << 13 << false << QStringList{"Enter"} << QStringLiteral("Send the message: Enter");
        QTest::newRow("new line") << 14 << false << QStringList{"Shift", "Enter"}
                                  << QStringLiteral("New line: Shift Enter");
        QTest::newRow("new line mac") << 14 << true << QStringList{"⇧", "Enter"} << QStringLiteral("New line: ⇧ Enter");
    }
    void shortcutKeys()
    {
        QFETCH(int, row);
        QFETCH(bool, mac);
        QFETCH(QStringList, keys);
        QFETCH(QString, accessible);
        const DesktopShortcut &shortcut = desktopShortcuts().at(size_t(row));
        QCOMPARE(shortcut.keys(mac), keys);
        // The accessible text is the label, a colon and the keys joined by spaces: Answer with
        // Ctrl, Shift and A reads "Answer: Ctrl Shift A".
        QCOMPARE(desktopShortcutAccessibleLabel(shortcut.label(english()), shortcut.keys(mac)), accessible);
    }

    void shortcutTable()
    {
        const auto &rows = desktopShortcuts();
        // Fifteen rows make 14 the last valid index, which the new line cases of shortcutKeys()
        // use.
        QCOMPARE(rows.size(), size_t(15));
        for (const DesktopShortcut &row : rows) {
            // Every row of general and calls needs the primary modifier; the chat rows never do; in the calls
            // group only dial goes without Shift.
            QCOMPARE(row.primary, row.group != DesktopShortcutGroup::chat);
            // A row takes its text from exactly one source: it has a command or a label id of its
            // own, never both and never neither.
            QCOMPARE(row.command.has_value(), row.labelId == nullptr);
            if (row.group == DesktopShortcutGroup::calls)
                QCOMPARE(row.shift, row.command != DesktopCommand::dial);
            QVERIFY(!row.label(english()).isEmpty());
            // Equal texts in both languages would point to a missing translation; "Enter" is
            // exempt because it may read the same in both.
            QVERIFY(row.label(english()) != row.label(polish()) || row.label(english()) == QStringLiteral("Enter"));
        }
        // The activator states the primary modifier as Qt's Control, with no platform flag to
        // pass, unlike keys().
        QCOMPARE(desktopShortcutOf(DesktopCommand::answer).activator(),
                 QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A));
        QCOMPARE(desktopShortcutOf(DesktopCommand::dial).activator(), QKeyCombination(Qt::ControlModifier, Qt::Key_D));
        QCOMPARE(desktopShortcuts().at(13).activator(), QKeyCombination(Qt::NoModifier, Qt::Key_Enter));
        QCOMPARE(desktopCommandLabel(polish(), DesktopCommand::endCall), QStringLiteral("Odrzuć albo zakończ"));
        QCOMPARE(desktopShortcutGroupLabel(english(), DesktopShortcutGroup::general), QStringLiteral("General"));
        QCOMPARE(desktopShortcutGroupLabel(polish(), DesktopShortcutGroup::calls), QStringLiteral("Połączenia"));
    }

    // Enums travel as int, which QTest can store without further metatype declarations; titleBar()
    // casts them back.
    void titleBar_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("connectedSecondsAgo");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("expected");
        // Marks a call that has no connection time. Zero and negative numbers cannot serve, since
        // both are real inputs in the rows below.
        const qint64 none = std::numeric_limits<qint64>::min();
        const int idle = int(TransferStatus::Idle);
        const int forTransfer = int(ConsultationPurpose::Transfer);
        QTest::newRow("no call") << int(PhoneStatus::Ready) << none << idle << forTransfer << QString();
        QTest::newRow("ringing") << int(PhoneStatus::Incoming) << none << idle << forTransfer
                                 << QStringLiteral("Incoming call");
        // A placed call that is not connected yet shows the word without a timer.
        QTest::newRow("placed") << int(PhoneStatus::Calling) << none << idle << forTransfer << QStringLiteral("Call");
        QTest::newRow("connected") << int(PhoneStatus::InCall) << qint64(0) << idle << forTransfer
                                   << QStringLiteral("Call, 00:00");
        // 187 seconds are 3 * 60 + 7, shown with two digits for each part.
        QTest::newRow("3:07") << int(PhoneStatus::InCall) << qint64(187) << idle << forTransfer
                              << QStringLiteral("Call, 03:07");
        // Minutes are not carried into hours: 6000 / 60 gives 100, and the field simply grows to
        // three digits.
        QTest::newRow("100 minutes") << int(PhoneStatus::InCall) << qint64(6000) << idle << forTransfer
                                     << QStringLiteral("Call, 100:00");
        // The timer stops at 99 hours, 59 minutes and 59 seconds, which is 5999:59. Without the
        // cap, 400000 seconds would read 6666:40.
        QTest::newRow("over 99 hours") << int(PhoneStatus::InCall) << qint64(400000) << idle << forTransfer
                                       << QStringLiteral("Call, 5999:59");
        // A negative age puts the connection 30 seconds after now, as a clock set back could do;
        // the timer shows zero rather than a negative time.
        QTest::newRow("in the future") << int(PhoneStatus::InCall) << qint64(-30) << idle << forTransfer
                                       << QStringLiteral("Call, 00:00");
        QTest::newRow("consultation") << int(PhoneStatus::InCall) << qint64(61) << int(TransferStatus::Consulting)
                                      << forTransfer << QStringLiteral("Consultation, 01:01");
        QTest::newRow("dialing the consultation")
            << int(PhoneStatus::InCall) << qint64(5) << int(TransferStatus::Dialing) << forTransfer
            << QStringLiteral("Consultation, 00:05");
        // The purpose decides the word: dialing for a transfer reads "Consultation" in the row
        // above, while the same dialing for a conference stays "Call".
        QTest::newRow("adding a person") << int(PhoneStatus::InCall) << qint64(5) << int(TransferStatus::Dialing)
                                         << int(ConsultationPurpose::Conference) << QStringLiteral("Call, 00:05");
    }
    void titleBar()
    {
        QFETCH(int, status);
        QFETCH(qint64, connectedSecondsAgo);
        QFETCH(int, transfer);
        QFETCH(int, purpose);
        QFETCH(QString, expected);
        // A fixed time in UTC keeps the expected timers independent of the machine's clock and
        // time zone.
        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
        PhoneState state = phone(PhoneStatus(status));
        // With the marker value connectedAt is left untouched; the marker must not reach addSecs,
        // where negating it would overflow.
        if (connectedSecondsAgo != std::numeric_limits<qint64>::min())
            state.connectedAt = now.addSecs(-connectedSecondsAgo);
        state.transferStatus = TransferStatus(transfer);
        state.consultationPurpose = ConsultationPurpose(purpose);
        const std::optional<QString> shown = titleBarStatus(english(), state, now);
        // An absent status and an empty one look alike in this comparison; the next check tells
        // them apart by tying has_value() to titleBarShowsCall().
        QCOMPARE(shown.value_or(QString()), expected);
        QCOMPARE(titleBarShowsCall(state.status), shown.has_value());
    }

    void deviceIdentity_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("expected");
        // QTest stores a plain literal as a QString, so it fits the column without a conversion.
        QTest::newRow("plain") << false << "DESK-7"
                               << "DESK-7";
        // Only the ends are trimmed; the apostrophe and the space inside the name stay.
        QTest::newRow("trimmed") << true << "  Anna's MacBook \n"
                                 << "Anna's MacBook";
        // U+0007 is a control character and U+200B an invisible format character. Both vanish
        // without leaving a gap, so the word closes up again.
        QTest::newRow("controls and format characters") << false << QString("Re\u0007cep\u200Btion") << "Reception";
        QTest::newRow("private use") << false << QString("Desk\uE000") << "Desk";
        // With no usable name, the platform's name stands in.
        QTest::newRow("empty, Windows") << false << ""
                                        << "Windows";
        // The fallback has to be chosen after the cleaning: the input is not empty, but nothing of
        // it remains.
        QTest::newRow("only controls, Mac") << true << QString("\u0001\u0002") << "Mac";
        // The input has 79 + 4 = 83 characters. Cutting to 80 leaves the 79 letters and a space,
        // so a trim must follow the cut to end at 79.
        QTest::newRow("cut to 80, trimmed") << false << QString(79, u'a') + QStringLiteral(" bcd") << QString(79, u'a');
        // This emoji takes two UTF-16 units, and the filter for unwanted characters must keep
        // both.
        QTest::newRow("emoji kept") << true << QString::fromUtf8("Ola \xF0\x9F\x8C\xB8")
                                    << QString::fromUtf8("Ola \xF0\x9F\x8C\xB8");
    }
    void deviceIdentity()
    {
        QFETCH(bool, mac);
        QFETCH(QString, computer);
        QFETCH(QString, expected);
        // The name source is passed in as a callback, so the real computer name plays no part. The
        // lambda holds its own copy of the string, and waitFor() turns the asynchronous result
        // into a plain value.
        const DeviceIdentity identity = testing::waitFor(desktopDeviceIdentity(
            mac, [computer] { return computer; }, QStringLiteral("1.4.0")));
        QCOMPARE(identity.deviceName, expected);
        // The platform follows the flag, not the system running the test, so both variants can be
        // checked on one machine.
        QCOMPARE(identity.platform, mac ? DevicePlatform::macos : DevicePlatform::windows);
        QCOMPARE(identity.appVersion, QStringLiteral("1.4.0"));
    }

    void trayStatusLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        // A call outranks an error: the incoming call sets the text although the phone also
        // reports a lost connection.
        QTest::newRow("call over error") << int(PhoneStatus::Incoming) << true << QStringLiteral("Call in progress")
                                         << QStringLiteral("Rozmowa w toku");
        // An error in turn outranks the status, so Ready does not read "Ready for calls" here.
        QTest::newRow("error") << int(PhoneStatus::Ready) << true << QStringLiteral("The phone cannot reach the PBX")
                               << QStringLiteral("Telefon nie łączy się z centralą");
        QTest::newRow("ready") << int(PhoneStatus::Ready) << false << QStringLiteral("Ready for calls")
                               << QStringLiteral("Gotowy do rozmów");
        QTest::newRow("off") << int(PhoneStatus::Idle) << false << QStringLiteral("Phone is off")
                             << QStringLiteral("Telefon wyłączony");
        QTest::newRow("connecting") << int(PhoneStatus::Connecting) << false
                                    << QStringLiteral("Connecting to the PBX...")
                                    << QStringLiteral("Łączenie z centralą...");
    }
    void trayStatusLine()
    {
        QFETCH(int, status);
        QFETCH(bool, error);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        const PhoneState state =
            phone(PhoneStatus(status), error ? std::optional(PhoneError::ConnectionLost) : std::nullopt);
        // The fetched columns named english and polish hide the helper functions, so the leading
        // :: is needed to reach them.
        QCOMPARE(trayStatus(::english(), state), english);
        QCOMPARE(trayStatus(::polish(), state), polish);
    }

    void trayMenu()
    {
        // Signed out with the phone off.
        const auto signedOut = desktopTrayEntries(english(), AuthSignedOut{}, phone(PhoneStatus::Idle));
        // Signed out, the menu offers nothing tied to an account: no owner, status, dialing or
        // settings.
        QCOMPARE(keysOf(signedOut), (QStringList{"open", "-", "quit"}));
        // The tooltip is the application name followed by the same status text that
        // trayStatusLine() checks.
        QCOMPARE(trayToolTip(english(), phone(PhoneStatus::Idle)), QStringLiteral("Velloquin, Phone is off"));
        QVERIFY(signedOut.at(1) == DesktopTrayEntry::divider());

        // Without an owner: no availability and one separator above dial.
        const auto noOwner = desktopTrayEntries(english(), signedIn(std::nullopt), phone(PhoneStatus::Ready));
        QCOMPARE(keysOf(noOwner), (QStringList{"who", "status", "-", "dial", "open", "settings", "-", "quit"}));
        // The line naming the number's owner is a caption and cannot be clicked, whereas dialing
        // at index 3 is available when the phone is ready.
        QVERIFY(!noOwner.at(0).enabled);
        QVERIFY(noOwner.at(3).enabled);

        NumberOwner owner{QStringLiteral("p1"), QStringLiteral("Anna Nowak"), EmployeeAvailability::onBreak};
        // An owner adds the three availability entries and a second separator after them, which
        // moves dial from index 3 to 7; the indexes below rely on that.
        const auto full = desktopTrayEntries(english(), signedIn(owner), phone(PhoneStatus::InCall));
        QCOMPARE(keysOf(full),
                 (QStringList{"who", "status", "-", "availability:available", "availability:onBreak",
                              "availability:offline", "-", "dial", "open", "settings", "-", "quit"}));
        QVERIFY(full.at(0).label.startsWith(QStringLiteral("Anna Nowak, ")));
        QCOMPARE(full.at(1).label, QStringLiteral("Call in progress"));
        // Just the owner's current availability, onBreak, is ticked. The other two hold false
        // rather than no value, which keeps them checkable entries.
        QCOMPARE(full.at(3).checked, std::optional(false));
        QCOMPARE(full.at(4).checked, std::optional(true));
        QCOMPARE(full.at(4).label, QStringLiteral("Break"));
        QCOMPARE(full.at(5).checked, std::optional(false));
        // No dialling during a call, nor with the phone off.
        QVERIFY(!full.at(7).enabled);
        QVERIFY(!desktopTrayEntries(english(), signedIn(owner), phone(PhoneStatus::Idle)).at(7).enabled);
        // Connecting does not block dialing, unlike a phone that is off.
        QVERIFY(desktopTrayEntries(english(), signedIn(owner), phone(PhoneStatus::Connecting)).at(7).enabled);

        // Reads the availability back from an entry's key. The suffix must be the enumerator's
        // name: "break", close to the visible label, gives no value, and neither does a key
        // without the prefix.
        QCOMPARE(trayAvailabilityOf(QStringLiteral("availability:onBreak")),
                 std::optional(EmployeeAvailability::onBreak));
        QCOMPARE(trayAvailabilityOf(QStringLiteral("availability:break")), std::optional<EmployeeAvailability>());
        QCOMPARE(trayAvailabilityOf(QStringLiteral("open")), std::optional<EmployeeAvailability>());
    }

    // The macOS menu bar: five menus in order, every command once with its row's keys (Command is
    // Qt's Control on macOS), the system items where macOS puts them, the labels in the language.
    void macMenuBar()
    {
        const std::vector<DesktopMenu> menus = desktopMenuBar(polish());
        QStringList titles;
        for (const DesktopMenu &menu : menus)
            titles << menu.title;
        QCOMPARE(titles, (QStringList{"Velloquin", "Widok", "Rozmowa", "Okno", "Pomoc"}));
        QList<int> commands;
        // Holds one string per menu, with commas between items and bars between groups, so one
        // comparison covers the whole layout. For example, "Ctrl+D,Ctrl+N|..." is a group of two
        // followed by another group.
        QStringList shape;
        for (const DesktopMenu &menu : menus) {
            QStringList groups;
            for (const auto &group : menu.groups) {
                QStringList items;
                for (const DesktopMenuItem &item : group) {
                    if (item.command) {
                        commands << int(*item.command);
                        QCOMPARE(item.shortcut, desktopShortcutOf(*item.command).activator());
                        // Portable text spells the keys the same way on each platform; native text
                        // would turn into symbols on macOS and break the comparison.
                        items << QKeySequence(*item.shortcut).toString(QKeySequence::PortableText);
                    } else {
                        // An item without a command carries no label of its own, and the layout
                        // records it just as "system".
                        QVERIFY(item.label.isEmpty());
                        items << QStringLiteral("system");
                    }
                }
                groups << items.join(u',');
            }
            shape << groups.join(u'|');
        }
        QCOMPARE(shape,
                 (QStringList{"system|Ctrl+,|system,system,system|system", "Ctrl+1,Ctrl+2,Ctrl+3,Ctrl+4|Ctrl+K|system",
                              "Ctrl+D,Ctrl+N|Ctrl+Shift+A,Ctrl+Shift+E,Ctrl+Shift+M,Ctrl+Shift+H",
                              "system,system,system", "Ctrl+/"}));
        // Menu order differs from enum order, so the commands are sorted first. Equality with the
        // run from search to hold then proves that none is missing or repeated. A command added
        // after hold needs a new end for the loop.
        std::sort(commands.begin(), commands.end());
        QList<int> all;
        for (int c = int(DesktopCommand::search); c <= int(DesktopCommand::hold); ++c)
            all << c;
        QCOMPARE(commands, all);
        // Group 1 of the first menu holds the Ctrl+, item seen in the layout above, so this ties a
        // label to its position.
        QCOMPARE(menus[0].groups[1][0].label, QStringLiteral("Ustawienia..."));
        // The menu uses the same words as desktopCommandLabel() gives for endCall in
        // shortcutTable().
        QCOMPARE(menus[2].groups[1][1].label, QStringLiteral("Odrzuć albo zakończ"));
        QCOMPARE(desktopMenuBar(english())[1].groups[0][0].label, QStringLiteral("Chat"));
    }
};

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class lives in a source file, not a header.
QTEST_MAIN(DesktopTablesTest)
#include "test_desktop_tables.moc"
