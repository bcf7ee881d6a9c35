// The collaboration notice view rendered headless in both themes: its lines for chat only, files only
// and a link trusted at first use, the plural of the retention in Polish, nothing without a status, and
// "I understand" storing the accepted version.

#include "../kit/kit_scene.h"

#include "app/theme/theme_mode.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/data/sqlite_collab_store.h"

#include <QTemporaryDir>

using namespace vq;
using namespace vq::test;

namespace {

// A status controller that holds what the test sets, with a real store for the accepted version.
class HeldCollaboration final : public CollaborationController {
public:
    // Only the store is supplied. With the other dependencies empty there is no client to ask and
    // no timer to run, so the status is whatever set() last gave.
    explicit HeldCollaboration(std::shared_ptr<CollabStore> store)
        : CollaborationController(Dependencies{{}, std::move(store), nullptr, nullptr})
    {
    }
    void set(std::optional<CollaborationStatus> status)
    {
        // Copies the current state and replaces the status alone, so an accepted version survives;
        // publishing it is what lets the view follow.
        publish(state().copyWith([&status](CollaborationState &s) { s.status = status; }));
    }
};

// The version is fixed at 3, the number that the storing test expects to read back.
CollaborationStatus status(bool chat, bool files, ChatRetention retention, AdminFileAccess access)
{
    CollaborationStatus s;
    s.chatEnabled = chat;
    s.filesEnabled = files;
    s.notice.version = 3;
    s.notice.chatRetention = retention;
    s.notice.adminFileAccess = access;
    return s;
}

} // namespace

// Each test loads the notice view into a scene whose providers are overridden with a held status,
// a link, a store and a theme, then changes the status or link and reads the visible lines.
// scene() hands the held controller and the link back to the test, so that the view is first seen
// without a status and then has to follow the changes. The table in lines_data() covers texts and
// languages, while the last test clicks the button and follows the accepted version into the
// store.
class CollaborationNoticeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<KitScene> scene(const QString &language, ThemeMode theme, std::shared_ptr<HeldCollaboration> &held,
                                    std::shared_ptr<CollaborationLinkController> &link)
    {
        const QString path = m_dir.filePath("collab-cache.sqlite");
        // All scenes of the class open the same file, so a version accepted in one would be found
        // by the next. The one test that accepts is declared last, and Qt Test runs them in that
        // order.
        auto store = std::make_shared<SqliteCollabStore>(windowsDatabaseFactory(), [path] { return path; });
        held = std::make_shared<HeldCollaboration>(store);
        link = std::make_shared<CollaborationLinkController>();
        KitSceneOptions options;
        options.systemLanguages = {language};
        // The lambda copies the shared pointers, so held and link have to be assigned before it is
        // made.
        options.configure = [held, link, store, theme](Scope::Overrides &o) {
            // The casts give each value the base type that readers of the provider ask for.
            o.addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(held))
                .addValue(collaborationLinkProvider, link)
                .addValue(collabStoreProvider, std::static_pointer_cast<CollabStore>(store))
                .addValue(chosenThemeModeProvider, std::make_shared<Observable<ThemeMode>>(theme));
        };
        return std::make_unique<KitScene>("CollaborationNoticeView { objectName: \"notice\"; width: 480; height: 640 }",
                                          options);
    }
    // Gives an empty string for an item that is missing, hidden or without text alike. isVisible()
    // also takes hidden parents into account, so a line inside a hidden section counts as absent.
    static QString line(KitScene &s, const QString &name)
    {
        QQuickItem *item = s.find(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    // The enums travel as int and are cast back in lines(), which spares declaring them as
    // metatypes.
    void lines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("retention");
        QTest::addColumn<bool>("firstUse");
        QTest::addColumn<QString>("retentionText");
        QTest::addColumn<QString>("filesText");
        QTest::addColumn<bool>("trust");
        QTest::newRow("chat only, light")
            << "en-GB" << int(ThemeMode::light) << true << false << int(ChatRetention::twelveMonths) << false
            << "Chats are kept for 12 months, then deleted."
            << "" << false;
        // Retention concerns chats alone, so with chat off its line is expected to be empty
        // although a value is set.
        QTest::newRow("files only, dark")
            << "en-GB" << int(ThemeMode::dark) << false << true << int(ChatRetention::keepForever) << false << ""
            << "The administrator can open your file only after giving a reason. Every such opening is written to a "
               "log."
            << false;
        // Polish has separate plural forms: 24 ends in 4 and takes "miesiące", while 12 belongs to
        // the exceptions 12 to 14 and takes "miesięcy" in the next row. Both rows are needed to
        // prove that the rule is applied.
        QTest::newRow("24 months in Polish, trusted at first use, dark")
            << "pl-PL" << int(ThemeMode::dark) << true << true << int(ChatRetention::twentyFourMonths) << true
            << "Czaty są przechowywane przez 24 miesiące, potem są usuwane."
            << "Administrator może otworzyć Twój plik tylko po podaniu powodu. Każde takie otwarcie jest zapisywane w "
               "dzienniku."
            << true;
        QTest::newRow("12 months in Polish")
            << "pl-PL" << int(ThemeMode::light) << true << false << int(ChatRetention::twelveMonths) << false
            << "Czaty są przechowywane przez 12 miesięcy, potem są usuwane."
            << "" << false;
        QTest::newRow("forever") << "en-GB" << int(ThemeMode::light) << true << false << int(ChatRetention::keepForever)
                                 << false << "Chats are kept with no time limit."
                                 << "" << false;
    }
    void lines()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        QFETCH(bool, chat);
        QFETCH(bool, files);
        QFETCH(int, retention);
        QFETCH(bool, firstUse);
        QFETCH(QString, retentionText);
        QFETCH(QString, filesText);
        QFETCH(bool, trust);
        std::shared_ptr<HeldCollaboration> held;
        std::shared_ptr<CollaborationLinkController> link;
        auto s = scene(language, ThemeMode(theme), held, link);
        // No status: nothing, and no button.
        QVERIFY(!s->root->isVisible());
        // The file access is the same in every row, so the files line depends on the files flag
        // and the language. The other kind of access is covered by the storing test.
        held->set(status(chat, files, ChatRetention(retention), AdminFileAccess::openWithReason));
        ApiClientOptions options;
        options.baseUrl = QStringLiteral("https://pbx.example.com/api");
        link->set(LinkReady{std::make_shared<ApiClient>(options), firstUse});
        QVERIFY(s->root->isVisible());
        QVERIFY(!line(*s, "noticeStorage").isEmpty());
        // Compares both ways: the line has to be there with chat on and be gone with chat off.
        QCOMPARE(line(*s, "noticeChatPrivacy").isEmpty(), !chat);
        QCOMPARE(line(*s, "noticeRetention"), retentionText);
        QCOMPARE(line(*s, "noticeFiles"), filesText);
        QCOMPARE(!line(*s, "noticeTrust").isEmpty(), trust);
        // The text is Polish because the one row that expects the trust line is. A further row
        // with trust in another language would need its own text here.
        if (trust)
            QVERIFY(line(*s, "noticeTrust").contains(QStringLiteral("Ten komputer")));
        // Draws a whole frame in the row's theme. The pixels are not compared; an image merely has
        // to come out.
        const QImage image = s->view.grabWindow();
        QVERIFY(!image.isNull());
    }

    void understandStoresTheVersion()
    {
        std::shared_ptr<HeldCollaboration> held;
        std::shared_ptr<CollaborationLinkController> link;
        auto s = scene("en-GB", ThemeMode::light, held, link);
        held->set(status(true, true, ChatRetention::sixMonths, AdminFileAccess::handoverOnly));
        QCOMPARE(line(*s, "noticeFiles"),
                 QStringLiteral("The administrator cannot see your files. They can only hand "
                                "them over to someone else when you leave the company."));
        QVERIFY(held->state().noticeUnseen());
        QQuickItem *button = s->find("noticeConfirm");
        // The point lies 20 by 10 pixels inside the button. It is mapped to the scene because the
        // event goes to the window, not to the item.
        QTest::mouseClick(&s->view, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 10)).toPoint());
        QTRY_VERIFY(!held->state().noticeUnseen());
        QCOMPARE(held->state().acceptedNoticeVersion, 3);
        // The store is taken from the scope and read directly, so the version is proved to be
        // written and not just held in the controller's state.
        CollabStore &store = s->scope.read(collabStoreProvider);
        QTRY_COMPARE(vq::testing::waitFor(store.read(collaborationNoticeVersionKey)), std::optional<QString>("3"));
    }
};

// The view needs a GUI application, which the guiless main of the other tests does not create.
QTEST_MAIN(CollaborationNoticeTest)
#include "test_collaboration_notice.moc"
