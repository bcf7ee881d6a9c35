// The workspace's layout from a location and a width: the 760 and 1180 thresholds, the chat area's
// middle and third panes, the narrow layout with a call covering it, the detail screens with their
// keys, and the rail's badge.
#include "desktop/shell/desktop_shell_layout.h"

#include <QTest>

#include <limits>

using namespace vq;

// Checks the desktop shell's layout functions as plain calculations: a location string and a width
// or a call flag go in, and a small result value comes out to be compared. Each slot ending in
// _data fills a table, and Qt Test then runs the slot of the same name once per row, fetching the
// columns by name. Location strings pass through DesktopLocation::parse first, so the tables also
// depend on how it reads paths and queries. The metatype declarations let the result structs
// travel as table columns. No state is shared between rows.
Q_DECLARE_METATYPE(vq::DesktopChatLayout)
Q_DECLARE_METATYPE(vq::DesktopNarrowLayout)
Q_DECLARE_METATYPE(vq::DesktopDetail)

namespace {

// Every ordered comparison with NaN is false, so rows using it show which way a threshold test
// falls when the width is unusable.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Qt Test pairs a test with its table by name alone, so a slot and its _data partner must be
// renamed together.
class DesktopShellLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thresholds_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("thirdPane");
        // Cells must match the column's type exactly, hence 759.0 and not 759 for a double column.
        QTest::newRow("759") << 759.0 << false << false;
        // A fractional width is not rounded up: 759.5 stays narrow.
        QTest::newRow("759.5") << 759.5 << false << false;
        QTest::newRow("760") << 760.0 << true << false;
        QTest::newRow("1179") << 1179.0 << true << false;
        QTest::newRow("1180") << 1180.0 << true << true;
        // NaN counts as wide but gets no third pane, so the two thresholds cannot share one form
        // of comparison: "width >= limit" would give false for both.
        QTest::newRow("not a number") << notANumber << true << false;
    }
    void thresholds()
    {
        QFETCH(double, width);
        QFETCH(bool, wide);
        QFETCH(bool, thirdPane);
        QCOMPARE(desktopIsWide(width), wide);
        QCOMPARE(desktopHasThirdPane(width), thirdPane);
    }

    void chat_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<double>("width");
        QTest::addColumn<DesktopChatLayout>("layout");
        QTest::newRow("the list") << "/chat" << 1280.0 << DesktopChatLayout{false, "empty", false};
        // The only row whose first flag is set: search takes the whole area, even at 1280 where a
        // third pane would fit.
        QTest::newRow("search fills the area") << "/chat/search" << 1280.0 << DesktopChatLayout{true, "search", false};
        QTest::newRow("new group") << "/chat/new-group" << 900.0 << DesktopChatLayout{false, "newGroup", false};
        QTest::newRow("conversation") << "/chat/c/7" << 900.0 << DesktopChatLayout{false, "conversation", false};
        // One pixel decides this pair: at 1179 the middle pane becomes "detail", while at 1180 it
        // stays "conversation" and the last flag opens the third pane.
        QTest::newRow("details at 1179 replace it")
            << "/chat/c/7/details" << 1179.0 << DesktopChatLayout{false, "detail", false};
        QTest::newRow("details at 1180 beside it")
            << "/chat/c/7/details" << 1180.0 << DesktopChatLayout{false, "conversation", true};
        QTest::newRow("thread at 1179") << "/chat/c/7/thread/r1" << 1179.0 << DesktopChatLayout{false, "detail", false};
        QTest::newRow("thread at 1280") << "/chat/c/7/thread/r1" << 1280.0
                                        << DesktopChatLayout{false, "conversation", true};
        // Same outcome as at 1179, in line with NaN giving no third pane.
        QTest::newRow("a width not a number")
            << "/chat/c/7/details" << notANumber << DesktopChatLayout{false, "detail", false};
    }
    void chat()
    {
        QFETCH(QString, location);
        QFETCH(double, width);
        QFETCH(DesktopChatLayout, layout);
        // Compares the whole struct through its operator==, so a wrong value in any compared field
        // fails the row.
        QCOMPARE(desktopChatLayout(DesktopLocation::parse(location), width), layout);
    }

    void narrow_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("call");
        QTest::addColumn<DesktopNarrowLayout>("layout");
        QTest::newRow("chat") << "/chat" << false << DesktopNarrowLayout{"tabs", "/chat", "ChatListScreen"};
        // The call flag wins over tabs and details alike, and the tab path and screen name are
        // then empty.
        QTest::newRow("a call covers chat") << "/chat" << true << DesktopNarrowLayout{"call", {}, {}};
        QTest::newRow("a call covers a conversation") << "/chat/c/1" << true << DesktopNarrowLayout{"call", {}, {}};
        QTest::newRow("conversation") << "/chat/c/1" << false << DesktopNarrowLayout{"detail", {}, {}};
        QTest::newRow("search") << "/chat/search" << false << DesktopNarrowLayout{"detail", {}, {}};
        // Only the section's root is a tab page: /files gives "tabs", a space below it "detail".
        QTest::newRow("a space") << "/files/space/s1" << false << DesktopNarrowLayout{"detail", {}, {}};
        QTest::newRow("files") << "/files" << false << DesktopNarrowLayout{"tabs", "/files", "FilesRootScreen"};
        QTest::newRow("contacts") << "/contacts" << false << DesktopNarrowLayout{"tabs", "/contacts", "ContactsScreen"};
        QTest::newRow("history") << "/history" << false << DesktopNarrowLayout{"tabs", "/history", "HistoryScreen"};
        QTest::newRow("voicemail") << "/voicemail" << false
                                   << DesktopNarrowLayout{"tabs", "/voicemail", "VoicemailScreen"};
        QTest::newRow("queues") << "/queues" << false << DesktopNarrowLayout{"tabs", "/queues", "QueuesScreen"};
        QTest::newRow("conferences") << "/conferences" << false
                                     << DesktopNarrowLayout{"tabs", "/conferences", "ConferencesScreen"};
        QTest::newRow("dialer") << "/dialer" << false << DesktopNarrowLayout{"tabs", "/dialer", "DialerScreen"};
        QTest::newRow("account") << "/account" << false
                                 << DesktopNarrowLayout{"tabs", "/account", "DesktopSettingsScreen"};
        // The location alone is enough here: the call flag is false and the result is still
        // "call".
        QTest::newRow("the call page") << "/call" << false << DesktopNarrowLayout{"call", {}, {}};
        // Transfer and add must be decided before the call flag, which would otherwise turn both
        // into "call".
        QTest::newRow("transfer") << "/call/transfer" << true << DesktopNarrowLayout{"transfer", {}, {}};
        QTest::newRow("add") << "/call/add" << true << DesktopNarrowLayout{"transfer", {}, {}};
    }
    void narrow()
    {
        QFETCH(QString, location);
        QFETCH(bool, call);
        QFETCH(DesktopNarrowLayout, layout);
        QCOMPARE(desktopNarrowLayout(DesktopLocation::parse(location), call), layout);
    }

    void detail_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<DesktopDetail>("detail");
        QTest::newRow("conversation") << "/chat/c/7" << DesktopDetail{"ConversationScreen", "7"};
        // Shares the key "7" with the conversation, so only the screen name tells the two apart.
        QTest::newRow("details") << "/chat/c/7/details" << DesktopDetail{"ConversationDetailsScreen", "7"};
        QTest::newRow("thread keyed by its root") << "/chat/c/7/thread/r1" << DesktopDetail{"ThreadScreen", "r1"};
        QTest::newRow("new group") << "/chat/new-group" << DesktopDetail{"NewGroupScreen", {}};
        QTest::newRow("search") << "/chat/search" << DesktopDetail{"ChatSearchScreen", {}};
        // The key is the space id, a slash and the folder id; with no folder the slash remains,
        // giving "s1/".
        QTest::newRow("a space's top") << "/files/space/s1" << DesktopDetail{"FolderScreen", "s1/"};
        // The query's %2F is decoded before the key is built, so f%2F2 becomes f/2 and the key
        // s1/f/2.
        QTest::newRow("a folder, its id decoded")
            << "/files/space/s1?folder=f%2F2" << DesktopDetail{"FolderScreen", "s1/f/2"};
        // Trash is keyed by the bare space id, without the slash a folder key has.
        QTest::newRow("trash") << "/files/space/s1/trash" << DesktopDetail{"TrashScreen", "s1"};
        // A default-constructed value stands for a location with no detail screen.
        QTest::newRow("the list") << "/chat" << DesktopDetail{};
        QTest::newRow("history") << "/history" << DesktopDetail{};
    }
    void detail()
    {
        QFETCH(QString, location);
        QFETCH(DesktopDetail, detail);
        QCOMPARE(desktopDetailFor(DesktopLocation::parse(location)), detail);
    }

    void railBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        // Zero gives an empty text, not "0".
        QTest::newRow("0") << 0 << "";
        QTest::newRow("5") << 5 << "5";
        QTest::newRow("99") << 99 << "99";
        // 99 is the last count shown as it is; 100 becomes "99+".
        QTest::newRow("100") << 100 << "99+";
    }
    void railBadge()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        QCOMPARE(desktopRailBadge(count), badge);
    }
};

// Runs on a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(DesktopShellLayoutTest)
#include "test_desktop_shell_layout.moc"
