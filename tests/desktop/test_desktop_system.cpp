// The desktop system over its ports as this host provides them: the registry file, freedesktop
// notices on the test's own notification server, and the system's file opener; the chat-notice
// gateway over it; the macOS form over a fake native channel.
#include "core/testing/wait_for.h"
#include "desktop/desktop_chat_push_gateway.h"
#include "desktop/desktop_file_gateway.h"
#include "desktop/system/file_openers.h"
#include "desktop/system/freedesktop_notice_service.h"
#include "desktop/system/mac_desktop_system.h"
#include "desktop/system/windows_desktop_system.h"
#include "desktop/url_scheme/url_scheme_registry.h"
#include "notification_server.h"

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs the Windows and macOS forms of the desktop system on this host and reads their effects back
// from the other side. The Windows form sits on a registry kept in a JSON file, freedesktop
// notices and Qt's file opener; the macOS form talks to a recording channel. Calls return tasks,
// which waitFor runs to their result, while notice clicks come back as signals and are polled for.
// In the notice tests the notification server has to stand before the desktop shows anything. The
// tests share one registry path, emptied before each of them.
Q_DECLARE_METATYPE(vq::RegistryValue)

using namespace vq;

namespace {

// The scheme is three values: the default value (empty name) and "URL Protocol" under this key,
// and the default value under the command key.
const QString schemeKey = QStringLiteral("Software\\Classes\\velloquin");
const QString commandKey = QStringLiteral("Software\\Classes\\velloquin\\shell\\open\\command");

// The registry file with its writes counted, and a write that fails on request.
class CountingRegistry final : public UserRegistry {
public:
    // Two objects over the same path stand for two runs of the program: the second finds what the
    // first saved.
    explicit CountingRegistry(const QString &path)
        : m_file(path)
    {
    }
    void openKey(const QString &key) override { m_file.openKey(key); }
    // Reads are neither counted nor refused, so a test can still look at the values while
    // failWrites is set.
    std::optional<RegistryValue> read(const QString &key, const QString &name) override
    {
        return m_file.read(key, name);
    }
    void writeString(const QString &key, const QString &name, const QString &value) override
    {
        // Refused before the count and before the file is touched, so a failed write leaves both
        // as they were.
        if (failWrites)
            throw RegistryException("refused");
        ++writes;
        m_file.writeString(key, name, value);
    }
    // Obeys failWrites like a write but does not add to the count.
    void remove(const QString &key, const QString &name) override
    {
        if (failWrites)
            throw RegistryException("refused");
        m_file.remove(key, name);
    }
    // The way around the count and the refusal: tests use it to plant values of types that
    // writeString does not offer, and to remove a value as a user would by hand.
    FileUserRegistry &file() { return m_file; }

    // Counts accepted writeString calls since the object was made or a test last set it to 0.
    int writes = 0;
    bool failWrites = false;

private:
    FileUserRegistry m_file;
};

// Stands in for the native side in both directions: it records each call and returns the preset
// answer, and a test emits its called signal to speak as native code.
class FakeChannel final : public NativeChannel {
public:
    struct Call {
        QString method;
        QVariant arguments;
    };
    // The arguments are taken by value because a coroutine keeps its own copies of such
    // parameters; references could outlive the caller's temporaries.
    Task<QVariant> invoke(QString method, QVariant arguments) override
    {
        calls.push_back({method, arguments});
        co_return answer;
    }
    // In call order, so tests can pick out a call by its index.
    std::vector<Call> calls;
    // Left unset it is an invalid QVariant, which plays a native side that gives no usable result.
    QVariant answer;
};

// Receives the URLs that QDesktopServices would otherwise hand to the host's programs.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds this slot by the text "open" at run time, so renaming it breaks the
    // test without a compile error.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class DesktopSystemTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

    QString registryPath() const { return m_folder.filePath(QStringLiteral("user-registry.json")); }

    // Builds the Windows form over this host's services. A test that passes its own registry keeps
    // a handle on the one the desktop uses; otherwise a new one is opened on the shared path.
    std::shared_ptr<WindowsDesktopSystem> system(std::shared_ptr<UserRegistry> registry = {})
    {
        if (!registry)
            registry = std::make_shared<FileUserRegistry>(registryPath());
        // The program path has forward slashes and a space on purpose: the expected registry
        // values show it with backslashes and in quotes.
        return std::make_shared<WindowsDesktopSystem>(registry, std::make_shared<FreedesktopNoticeService>(),
                                                      std::make_shared<DesktopServicesFileOpener>(),
                                                      QStringLiteral("C:/Program Files/Velloquin/Velloquin.exe"));
    }

private Q_SLOTS:
    // QTest calls this before each test function and each data row, so no row sees values left by
    // the one before.
    void init() { QFile::remove(registryPath()); }

    void urlSchemeWrittenOnlyWhereItDiffers()
    {
        const QString exe = QStringLiteral("C:/Program Files/Velloquin/Velloquin.exe");
        {
            // The inner scope ends this registry before the next is made, so what the second one
            // reads can only have come from the file.
            CountingRegistry registry(registryPath());
            registerWindowsUrlScheme(registry, exe);
            QCOMPARE(registry.writes, 3);
        }
        // A restart reads what the first start wrote, and writes nothing.
        CountingRegistry registry(registryPath());
        for (const UrlSchemeEntry &entry : windowsUrlSchemeEntries(exe))
            QCOMPARE(registry.read(entry.key, entry.name), (RegistryValue{RegistryValueType::string, entry.value, 0}));
        // The path is quoted because of its space, and "%1" is where Windows puts the link that
        // was opened, quoted so that it stays one argument.
        QCOMPARE(registry.readString(commandKey, QString()),
                 std::optional<QString>(QStringLiteral("\"C:\\Program Files\\Velloquin\\Velloquin.exe\" \"%1\"")));
        registerWindowsUrlScheme(registry, exe);
        QCOMPARE(registry.writes, 0);

        // The program moved: only the command is written.
        registerWindowsUrlScheme(registry, QStringLiteral("D:/Apps/Velloquin.exe"));
        // The count goes from 0 to 1: the two values under the scheme key do not name the program,
        // so they still match.
        QCOMPARE(registry.writes, 1);
        QCOMPARE(registry.readString(commandKey, QString()),
                 std::optional<QString>(QStringLiteral("\"D:\\Apps\\Velloquin.exe\" \"%1\"")));
        // Key paths and names compare without case.
        QCOMPARE(registry.readString(commandKey.toUpper(), QString()), registry.readString(commandKey, QString()));
    }

    void urlSchemeValueTypes_data()
    {
        QTest::addColumn<QString>("name");
        // A custom type can be a column only because it is declared as a metatype above.
        QTest::addColumn<RegistryValue>("planted");
        QTest::addColumn<int>("writes");
        // A number is not accepted in place of a text, so it is written again.
        QTest::newRow("URL Protocol as a number")
            << QStringLiteral("URL Protocol") << RegistryValue{RegistryValueType::dword, {}, 1} << 1;
        // Only the text is compared among the string types: the same text in an expandable string
        // counts as equal and keeps its type.
        QTest::newRow("default as an equal expandable string")
            << QString() << RegistryValue{RegistryValueType::expandString, QStringLiteral("URL:Velloquin"), 0} << 0;
        QTest::newRow("default as an equal link")
            << QString() << RegistryValue{RegistryValueType::link, QStringLiteral("URL:Velloquin"), 0} << 0;
        // Here the text differs, so the value is replaced, and by a plain string.
        QTest::newRow("default as another expandable string")
            << QString() << RegistryValue{RegistryValueType::expandString, QStringLiteral("%APP%"), 0} << 1;
    }
    // Registers once so that all values are right, spoils one, then registers again: any write in
    // the second round is due to the planted value.
    void urlSchemeValueTypes()
    {
        QFETCH(QString, name);
        QFETCH(RegistryValue, planted);
        QFETCH(int, writes);
        const QString exe = QStringLiteral("C:/Velloquin.exe");
        CountingRegistry registry(registryPath());
        registerWindowsUrlScheme(registry, exe);
        // Planted through the inner file, since the type has to be chosen here.
        registry.file().put(schemeKey, name, planted);
        // Drops the three writes of the first registration from the count.
        registry.writes = 0;
        registerWindowsUrlScheme(registry, exe);
        QCOMPARE(registry.writes, writes);
        // A rewritten value must have become a plain string; one left alone must be the planted
        // one in full, type included.
        if (writes == 1)
            QCOMPARE(registry.read(schemeKey, name)->type, RegistryValueType::string);
        else
            QCOMPARE(*registry.read(schemeKey, name), planted);
    }

    void urlSchemeStopsAtTheFirstError()
    {
        CountingRegistry registry(registryPath());
        // The registry now throws on each write, yet the registration must return normally: an
        // exception coming out of it would fail the test.
        registry.failWrites = true;
        registerWindowsUrlScheme(registry, QStringLiteral("C:/Velloquin.exe"));
        QCOMPARE(registry.readString(schemeKey, QString()), std::optional<QString>());
        QCOMPARE(registry.readString(schemeKey, QStringLiteral("URL Protocol")), std::optional<QString>());
        QCOMPARE(registry.readString(commandKey, QString()), std::optional<QString>());
    }

    void registryFileIsTheUsersOnly()
    {
        FileUserRegistry registry(registryPath());
        // The file has to be written once before its permissions can be looked at.
        registry.writeString(schemeKey, QString(), QStringLiteral("x"));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(registryPath()) & others, QFile::Permissions());
        // A missing file reports no permissions and would pass the check above, so this one proves
        // that the file is there.
        QVERIFY(QFile::permissions(registryPath()) & QFile::WriteOwner);
    }

    void launchAtLogin()
    {
        // Kept as the counting type, so that the test can refuse writes in the very registry the
        // desktop uses.
        auto registry = std::make_shared<CountingRegistry>(registryPath());
        auto desktop = system(registry);
        // False means known to be off; an empty optional would mean that the state is not known,
        // as in macCalls.
        QCOMPARE(testing::waitFor(desktop->launchAtLogin()), std::optional<bool>(false));
        // Removing what is absent succeeds and writes nothing.
        QVERIFY(testing::waitFor(desktop->setLaunchAtLogin(false)));
        QCOMPARE(registry->read(launchAtLoginKey, launchAtLoginValue), std::optional<RegistryValue>());

        QVERIFY(testing::waitFor(desktop->setLaunchAtLogin(true)));
        // The quotes close before --background, so that it is passed as an argument and not read
        // as part of the path.
        QCOMPARE(*registry->read(launchAtLoginKey, launchAtLoginValue),
                 (RegistryValue{RegistryValueType::string,
                                QStringLiteral("\"C:\\Program Files\\Velloquin\\Velloquin.exe\" --background"), 0}));
        QCOMPARE(testing::waitFor(desktop->launchAtLogin()), std::optional<bool>(true));

        // Removed by hand.
        registry->file().remove(launchAtLoginKey, launchAtLoginValue);
        // The answer follows the registry each time: the desktop must not remember that it
        // switched the start on.
        QCOMPARE(testing::waitFor(desktop->launchAtLogin()), std::optional<bool>(false));

        // A value that cannot be written is a plain false.
        registry->failWrites = true;
        QVERIFY(!testing::waitFor(desktop->setLaunchAtLogin(true)));
        // Switching off fails too, although the value is already gone: the refusal comes before
        // the registry looks for it.
        QVERIFY(!testing::waitFor(desktop->setLaunchAtLogin(false)));
    }

    void openFile()
    {
        OpenedFiles opened;
        // From here on file URLs in this process go to the recorder and no program of the host is
        // started.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        auto desktop = system();
        // The space, the comma and the " -x" check that an awkward name arrives whole, not split
        // or read as an option.
        const QString path = m_folder.filePath(QStringLiteral("Q3 report, final -x.pdf"));
        QFile file(path);
        // Opening for writing creates the empty file; it has to exist, since opening an absent one
        // answers false.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(testing::waitFor(desktop->openFile(path, QStringLiteral("application/pdf"))));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(opened.urls.first().toLocalFile(), path);
        // Nothing to open: false, so that the user is told.
        QVERIFY(!testing::waitFor(desktop->openFile(m_folder.filePath(QStringLiteral("gone.pdf")), QString())));
        // Still the one URL from before: the missing file never reached the handler.
        QCOMPARE(opened.urls.size(), 1);
        // The shared files' gateway on desktops answers what the desktop system answers.
        DesktopFileGateway files(desktop);
        QVERIFY(testing::waitFor(files.open(path, QStringLiteral("application/pdf"))));
        QVERIFY(!testing::waitFor(files.open(m_folder.filePath(QStringLiteral("gone.pdf")), QString())));
        // One from the desktop and one through the gateway; the two missing files added none.
        QCOMPARE(opened.urls.size(), 2);
        // The handler holds for the whole process, so file URLs are given back to the host's
        // opener.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void callNoticeIsSilentWithTwoButtons()
    {
        // Made before the desktop, so that the notice service finds it on the bus.
        testing::NotificationServer server;
        QVERIFY(server.isRegistered());
        auto desktop = system();
        QSignalSpy events(desktop.get(), &DesktopSystem::noticeEvent);
        QVERIFY(testing::waitFor(desktop->prepareNotices()));
        // The last field asks for silence and is false here, yet the suppress-sound hint is
        // expected below: a call notice is silent whatever this field says.
        DesktopNotice notice{QStringLiteral("call-1"),
                             DesktopNoticeKind::call,
                             QStringLiteral("Incoming call"),
                             QStringLiteral("Anna Nowak"),
                             QStringLiteral("Answer"),
                             QStringLiteral("Decline"),
                             false};
        testing::waitFor(desktop->showNotice(notice));
        QCOMPARE(server.notices().size(), size_t(1));
        const testing::ReceivedNotice received = server.notices().front();
        QCOMPARE(received.appName, QStringLiteral("Velloquin"));
        QCOMPARE(received.summary, QStringLiteral("Incoming call"));
        QCOMPARE(received.body, QStringLiteral("Anna Nowak"));
        // Freedesktop actions are a flat list of key and label pairs. The pair "default" with an
        // empty label is the click on the notice itself, not a button.
        QCOMPARE(received.actions,
                 (QStringList{QStringLiteral("default"), QString(), QStringLiteral("answer"), QStringLiteral("Answer"),
                              QStringLiteral("decline"), QStringLiteral("Decline")}));
        QCOMPARE(received.hints.value(QStringLiteral("suppress-sound")), QVariant(true));

        server.invoke(received.id, QStringLiteral("answer"));
        // The click crosses the bus and arrives through the event loop, hence the polling.
        QTRY_COMPARE(events.size(), 1);
        // The event names the notice by the caller's id "call-1", not by the number the server
        // gave it.
        QCOMPARE(events.at(0).at(0).value<DesktopNoticeEvent>(),
                 (DesktopNoticeEvent{QStringLiteral("call-1"), DesktopNoticeAction::answer}));
        server.invoke(received.id, QStringLiteral("decline"));
        server.invoke(received.id, QStringLiteral("default"));
        // Both later clicks on the same notice are reported as well, making three events in the
        // order of the clicks.
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events.at(1).at(0).value<DesktopNoticeEvent>().action, DesktopNoticeAction::decline);
        QCOMPARE(events.at(2).at(0).value<DesktopNoticeEvent>().action, DesktopNoticeAction::open);

        // Closed by the caller's id; the notice service has to find the server's number for it.
        testing::waitFor(desktop->closeNotice(QStringLiteral("call-1")));
        QTRY_VERIFY(server.openNotices().empty());
    }

    // A server that reads bodies as markup gets a caller's name escaped; one that does not gets it as
    // it is. The summary is never markup.
    void noticeBodyMarkup_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        // Must stay the same text as the body shown in noticeBodyMarkup, because the plain row
        // expects it back unchanged.
        const QString name = QStringLiteral("<b>Anna</b> & <img src=\"http://127.0.0.1:9/x.png\"/>");
        QTest::newRow("body-markup") << true
                                     << QStringLiteral("&lt;b&gt;Anna&lt;/b&gt; &amp; &lt;img "
                                                       "src=&quot;http://127.0.0.1:9/x.png&quot;/&gt;");
        QTest::newRow("plain bodies") << false << name;
    }
    void noticeBodyMarkup()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        testing::NotificationServer server;
        // Set before the desktop prepares its notices, so that it learns the right capability when
        // it asks the server.
        server.setBodyMarkup(markup);
        QVERIFY(server.isRegistered());
        auto desktop = system();
        QVERIFY(testing::waitFor(desktop->prepareNotices()));
        testing::waitFor(
            desktop->showNotice({QStringLiteral("call-4"), DesktopNoticeKind::call, QStringLiteral("<i>Incoming</i>"),
                                 QStringLiteral("<b>Anna</b> & <img src=\"http://127.0.0.1:9/x.png\"/>"),
                                 QStringLiteral("Answer"), QStringLiteral("Decline"), false}));
        QCOMPARE(server.notices().size(), size_t(1));
        QCOMPARE(server.notices().front().body, body);
        // Holds in both rows: the tags in the summary arrive as typed even when the body is
        // escaped.
        QCOMPARE(server.notices().front().summary, QStringLiteral("<i>Incoming</i>"));
    }

    void serverWithoutActionsGetsNoButtons()
    {
        // False makes a server that does not offer actions.
        testing::NotificationServer server(false);
        QVERIFY(server.isRegistered());
        auto desktop = system();
        testing::waitFor(
            desktop->showNotice({QStringLiteral("call-2"), DesktopNoticeKind::call, QStringLiteral("t"),
                                 QStringLiteral("b"), QStringLiteral("Answer"), QStringLiteral("Decline"), false}));
        QCOMPARE(server.notices().size(), size_t(1));
        // Even the "default" pair is left out, not just Answer and Decline.
        QVERIFY(server.notices().front().actions.isEmpty());
    }

    void chatNotices()
    {
        testing::NotificationServer server;
        QVERIFY(server.isRegistered());
        auto desktop = system();
        // The gateway gets functions that read these two locals, so a change here takes effect
        // with the next message.
        bool quiet = false;
        bool sound = true;
        DesktopChatPushGateway gateway(
            desktop, [&quiet] { return quiet; }, [&sound] { return sound; });
        QSignalSpy opens(&gateway, &ChatPushGateway::openRequested);
        QVERIFY(testing::waitFor(gateway.requestPermission()));

        testing::waitFor(gateway.showMessage(QStringLiteral("Hi"), QStringLiteral("c1"), QStringLiteral("Anna")));
        QCOMPARE(server.notices().size(), size_t(1));
        const testing::ReceivedNotice first = server.notices().front();
        QCOMPARE(first.summary, QStringLiteral("Anna"));
        QCOMPARE(first.body, QStringLiteral("Hi"));
        // A message has no buttons, only the click on the notice itself.
        QCOMPARE(first.actions, (QStringList{QStringLiteral("default"), QString()}));
        QVERIFY(!first.hints.contains(QStringLiteral("suppress-sound")));

        // A second message of the conversation replaces the first notice.
        testing::waitFor(
            gateway.showMessage(QStringLiteral("Are you there?"), QStringLiteral("c1"), QStringLiteral("Anna")));
        QTRY_COMPARE(server.openNotices().size(), size_t(1));
        QCOMPARE(server.openNotices().front().body, QStringLiteral("Are you there?"));
        // The second message came under a new server number, and the notice with the first number
        // was closed.
        QVERIFY(!server.notice(first.id)->open);

        // Clicks the replacement, which must still lead to conversation c1.
        server.invoke(server.openNotices().front().id, QStringLiteral("default"));
        QTRY_COMPARE(opens.size(), 1);
        QCOMPARE(opens.at(0).at(0).value<ChatOpenRequest>().conversationId, QStringLiteral("c1"));

        // Chat sound off: silent.
        sound = false;
        testing::waitFor(gateway.showMessage(QStringLiteral("Quiet"), QStringLiteral("c2"), QStringLiteral("Team")));
        QCOMPARE(server.notices().back().hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        const uint older = server.notices().back().id;

        // Do-not-disturb: no notice; a click on the older one still opens its conversation.
        quiet = true;
        // The server's list also keeps closed notices, so an equal size shows that nothing new was
        // sent, not merely that nothing is open.
        const size_t before = server.notices().size();
        testing::waitFor(gateway.showMessage(QStringLiteral("Later"), QStringLiteral("c2"), QStringLiteral("Team")));
        QCOMPARE(server.notices().size(), before);
        server.invoke(older, QStringLiteral("default"));
        QTRY_COMPARE(opens.size(), 2);
        QCOMPARE(opens.at(1).at(0).value<ChatOpenRequest>().conversationId, QStringLiteral("c2"));
        // And again.
        server.invoke(older, QStringLiteral("default"));
        // A click does not use up the link between notice and conversation: the same notice opens
        // c2 a second time.
        QTRY_COMPARE(opens.size(), 3);

        // Clicks on other notices (calls) ask for nothing.
        testing::waitFor(
            desktop->showNotice({QStringLiteral("call-3"), DesktopNoticeKind::call, QStringLiteral("t"),
                                 QStringLiteral("b"), QStringLiteral("Answer"), QStringLiteral("Decline"), false}));
        QSignalSpy events(desktop.get(), &DesktopSystem::noticeEvent);
        server.invoke(server.notices().back().id, QStringLiteral("default"));
        // Waiting for the desktop's own event shows that the click has arrived; only then does the
        // unchanged 3 below mean that the gateway ignored it.
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(opens.size(), 3);
    }

    void macChannel_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<int>("action");
        // Builds the arguments as native code sends them, a map with the notice's id and the
        // action.
        const auto map = [](QVariant action) {
            return QVariant(
                QVariantMap{{QStringLiteral("id"), QStringLiteral("call-1")}, {QStringLiteral("action"), action}});
        };
        QTest::newRow("answer") << map(QStringLiteral("answer")) << true << int(DesktopNoticeAction::answer);
        QTest::newRow("decline") << map(QStringLiteral("decline")) << true << int(DesktopNoticeAction::decline);
        // An action that is not known counts as a plain click, so the notice still opens.
        QTest::newRow("other text") << map(QStringLiteral("snooze")) << true << int(DesktopNoticeAction::open);
        // The key is present with an empty value, which is treated like an unknown action.
        QTest::newRow("no action") << map(QVariant()) << true << int(DesktopNoticeAction::open);
        QTest::newRow("not a map") << QVariant(QStringLiteral("call-1")) << false << 0;
        // Without a text id there is no notice to name, so the call is dropped; the action column
        // is not read in such rows.
        QTest::newRow("id not a text") << QVariant(QVariantMap{{QStringLiteral("id"), 7}}) << false << 0;
    }
    void macChannel()
    {
        QFETCH(QVariant, arguments);
        QFETCH(bool, emitted);
        QFETCH(int, action);
        auto channel = std::make_shared<FakeChannel>();
        MacDesktopSystem desktop(channel);
        QSignalSpy events(&desktop, &DesktopSystem::noticeEvent);
        Q_EMIT channel->called(QStringLiteral("notice"), arguments);
        // The same arguments under another method name must add no event: a good row gives 1 and
        // not 2.
        Q_EMIT channel->called(QStringLiteral("other"), arguments);
        // Checked without polling, since the signal is handled directly within the emit.
        QCOMPARE(events.size(), emitted ? 1 : 0);
        if (emitted)
            QCOMPARE(events.at(0).at(0).value<DesktopNoticeEvent>(),
                     (DesktopNoticeEvent{QStringLiteral("call-1"), DesktopNoticeAction(action)}));
    }

    void macCalls()
    {
        auto channel = std::make_shared<FakeChannel>();
        MacDesktopSystem desktop(channel);
        // None from native code.
        QCOMPARE(testing::waitFor(desktop.launchAtLogin()), std::optional<bool>());
        QVERIFY(!testing::waitFor(desktop.setLaunchAtLogin(true)));
        QVERIFY(!testing::waitFor(desktop.openFile(QStringLiteral("/tmp/a b.pdf"), QStringLiteral("application/pdf"))));
        QVERIFY(!testing::waitFor(desktop.prepareNotices()));
        // From here each call is answered with true; the four calls above were answered with
        // nothing.
        channel->answer = true;
        QCOMPARE(testing::waitFor(desktop.launchAtLogin()), std::optional<bool>(true));
        testing::waitFor(desktop.showNotice({QStringLiteral("chat-1"), DesktopNoticeKind::message, QStringLiteral("t"),
                                             QStringLiteral("b"), std::nullopt, std::nullopt, true}));
        testing::waitFor(desktop.requestAttention(true));
        // Four calls without an answer, then launchAtLogin, showNotice and requestAttention: 4 + 3
        // = 7, at indexes 0 to 6.
        QCOMPARE(channel->calls.size(), size_t(7));
        QCOMPARE(channel->calls[1].arguments, QVariant(QVariantMap{{QStringLiteral("enabled"), true}}));
        // Only the path goes to native code; the content type given to openFile is not passed on.
        QCOMPARE(channel->calls[2].arguments,
                 QVariant(QVariantMap{{QStringLiteral("path"), QStringLiteral("/tmp/a b.pdf")}}));
        QCOMPARE(channel->calls[5].method, QStringLiteral("showNotice"));
        const QVariantMap shown = channel->calls[5].arguments.toMap();
        QCOMPARE(shown.value(QStringLiteral("kind")), QVariant(QStringLiteral("message")));
        QCOMPARE(shown.value(QStringLiteral("silent")), QVariant(true));
        // Absent buttons are sent as keys with a null value, not left out, so both conditions are
        // checked: a missing key would read as null too.
        QVERIFY(shown.contains(QStringLiteral("answer")) && shown.value(QStringLiteral("answer")).isNull());
        QCOMPARE(channel->calls[6].arguments, QVariant(QVariantMap{{QStringLiteral("on"), true}}));
    }
};

// The classes with Q_OBJECT are defined in this source file, so moc's output has to be included
// after them.
QTEST_MAIN(DesktopSystemTest)
#include "test_desktop_system.moc"
