// The files screens' models driven headless against the PBX simulator over pinned HTTPS, in the whole
// application scope: the root's spaces and trash row, a folder's breadcrumbs, renames (the same name
// sends nothing; a stale version is refused, reloaded and then accepted), trash with Undo, a space
// waiting for its handover, sending into a conversation, the add menu's note off the company network,
// paging, an upload from a picker, the trash screen, and the node browser.

#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/secure_key_value_storage.h"
#include "core/secure_session_store.h"
#include "core/testing/canned_transport.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/auth/auth_controller.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/files/file_pickers.h"
#include "features/files/files_screens.h"
#include "features/files/node_browser.h"
#include "features/files/transfer_views.h"
#include "sim_session.h"

#include "../contacts/end_scope.h"
#include "pbx_sim_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;

namespace {

// Runs the screens' models against a live simulator and compares what they show with what the
// simulator holds. Every case builds a World and calls BEGIN, which starts the simulator, puts
// test doubles into the application's scope, signs in and waits for the files API. A model then
// gets its ids first and its inputs last, and its answers arrive later through the event loop, so
// most checks poll with a timeout. The control routes under /_sim change or read the PBX's data
// behind the model's back, which is how stale versions and changed limits come about.
const QString filesPath = QStringLiteral("/api/v1/mobile/files");

// Records what the screens send into conversations.
class RecordingChat final : public ChatActions {
public:
    struct Sent {
        QString conversationId;
        QList<OutboxAttachment> attachments;
    };
    QList<Sent> sent;
    // The files screens under test only need send() to leave a trace; the other answers are empty
    // placeholders that satisfy the interface.
    Task<Conversation> openDirect(QString) override { co_return Conversation{}; }
    Task<> send(QString conversationId, QList<OutboxAttachment> attachments, std::optional<QString>) override
    {
        sent.append({conversationId, attachments});
        co_return;
    }
    QList<Conversation> conversations() const override { return {}; }
    QList<Person> people() const override { return {}; }
};

// Hands out the files it was given.
class FixedPickers final : public FilePickers {
public:
    QList<PickedFile> picked;
    // Answers with a copy, so the list stays filled and a second call hands out the same files
    // again.
    Task<QList<PickedFile>> files() override { co_return QList<PickedFile>(picked); }
    Task<QList<PickedFile>> photos(bool) override { co_return QList<PickedFile>(picked); }
};

// Keeps the order of the rows, so comparing with a list checks the sorting too. A row without a
// name gives an empty text rather than being left out.
QStringList names(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value("name").toString();
    return out;
}

// The scope is declared last because members are destroyed in reverse order: what it uses, the
// simulator above all, must outlive it. Models belong after the World in a test for the same
// reason, so that they go before the scope they read from.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Shared between the transport, which counts, and the destructor, which hands the counts to
    // endScope.
    std::shared_ptr<testing::WatchedTransport::Counts> requests = std::make_shared<testing::WatchedTransport::Counts>();
    std::shared_ptr<RecordingChat> chat = std::make_shared<RecordingChat>();
    std::shared_ptr<FixedPickers> pickers = std::make_shared<FixedPickers>();
    std::unique_ptr<Scope> scope;

    // The order matters. The overrides have to be complete before the scope is made, and the
    // session must be stored before the auth controller is first read, so that it finds one and
    // signs in by itself. Any wait that runs out gives false, and BEGIN then ends the test.
    bool begin()
    {
        if (!sim.isRunning() && !sim.start())
            return false;
        Scope::Overrides overrides;
        overrides.addValue(httpClientAdapterProvider,
                           std::make_shared<std::shared_ptr<HttpTransport>>(std::make_shared<testing::WatchedTransport>(
                               std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration()), requests)));
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(chatActionsProvider, std::static_pointer_cast<ChatActions>(chat));
        overrides.addValue(filePickersProvider, std::static_pointer_cast<FilePickers>(pickers));
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        test::storeSimSession(*scope, sim);
        // The expected texts in this file are English, so the language must not depend on the
        // machine's.
        testing::waitFor(scope->read(localeControllerProvider).select(QStringLiteral("en")));
        auto &auth = scope->read(authControllerProvider);
        if (!QTest::qWaitFor([&] { return std::holds_alternative<AuthSignedIn>(auth.state()); }, 10000))
            return false;
        auto &collaboration = scope->read(collaborationProvider);
        // The notice is accepted only once a status has arrived. The files API is waited for last,
        // as its value can still be null at this point.
        if (!QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 15000))
            return false;
        testing::waitFor(collaboration.acceptNotice());
        auto &api = scope->read(filesApiProvider);
        return QTest::qWaitFor([&] { return api.value() != nullptr; }, 15000);
    }
    // Also runs when a failed check leaves the test early, so the scope is ended properly in that
    // case too.
    ~World() { test::endScope(scope, *requests); }

    FilesScreenInputs inputs() { return FilesScreenInputs::of(*scope); }
    // The depth is the number of folder pages beneath this one, which decides how a breadcrumb
    // goes back. The caller owns the model and must let it go before the World.
    std::unique_ptr<FolderScreenModel> folder(const QString &space, const QString &folderId = {}, int depth = 0)
    {
        auto model = std::make_unique<FolderScreenModel>();
        model->setSpaceId(space);
        model->setFolderId(folderId);
        model->setDepth(depth);
        model->setInputs(inputs());
        return model;
    }
    // Waits but asserts nothing, so a caller has to check the result or a timeout goes unnoticed.
    static bool shows(NodeListModel &model, const QString &what)
    {
        return QTest::qWaitFor([&] { return model.shows() == what; }, 15000);
    }
    // Asks the simulator anew on each call, so it gives the PBX's present state and not the
    // model's. The first node with the name wins, in whatever space it lies, and an unknown name
    // gives an empty object, which id() turns into an empty text.
    QJsonObject node(const QString &name)
    {
        for (const QJsonValue &n : sim.control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray()) {
            if (n.toObject().value("name").toString() == name)
                return n.toObject();
        }
        return {};
    }
    QString id(const QString &name) { return node(name).value("id").toString(); }
    QJsonObject addNode(const QJsonObject &body)
    {
        return sim.control("POST", "/_sim/files/node", body).json().toObject();
    }
    // Changes the status for the simulated number and then has the app read it again; without the
    // refresh, models would go on with the old one until the app next asked.
    bool status(const QJsonObject &fields)
    {
        QJsonObject body = fields;
        body.insert("number", sim.number());
        if (sim.control("POST", "/_sim/chat/status", body).status != 200)
            return false;
        testing::waitFor(scope->read(collaborationProvider).refresh());
        return true;
    }
};

// A macro because QVERIFY2 leaves the function it stands in: within a helper it would leave only
// the helper, and the test would run on without a session.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

class FilesScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rootListsSpacesAndTheTrash()
    {
        World world;
        BEGIN(world);
        FilesRootModel root;
        root.setInputs(world.inputs());
        QTRY_COMPARE_WITH_TIMEOUT(root.kind(), QStringLiteral("ready"), 15000);
        // The spaces come in two groups, and the order within each is part of what is checked.
        QStringList yours, shared;
        for (const QVariant &row : root.yours())
            yours << row.toMap().value("title").toString();
        for (const QVariant &row : root.shared())
            shared << row.toMap().value("title").toString();
        QCOMPARE(yours, QStringList{"My files"});
        QCOMPARE(shared, (QStringList{"Reception", "Project Alpha", "Warehouse"}));
        QCOMPARE(root.shared().first().toMap().value("label").toString(),
                 QStringLiteral("Reception, Number 200, Shared number, 0 B"));
        // Polled on its own, since the count may come after the page has turned ready.
        QTRY_COMPARE_WITH_TIMEOUT(root.trash().value("label").toString(), QStringLiteral("Trash, 1 item"), 15000);
    }

    void breadcrumbs_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("popped");
        QTest::addColumn<bool>("wentToA");
        // The target, Reports, lies two levels above Q4. With two pages beneath, popping both gets
        // there; with none there is nothing to pop, and the screen has to open the folder instead.
        QTest::newRow("pushed twice: pops back") << 2 << 2 << false;
        QTest::newRow("reached directly: goes to A") << 0 << 0 << true;
    }
    void breadcrumbs()
    {
        QFETCH(int, depth);
        QFETCH(int, popped);
        QFETCH(bool, wentToA);
        World world;
        // The simulator's sample files don't go deep enough, so the third level is added before
        // the model is made.
        BEGIN(world);
        // A is Reports, B its folder 2025, C a folder in B.
        const QJsonObject c = world.addNode(
            {{"spaceId", "sp-personal"}, {"parentId", world.id("2025")}, {"kind", "folder"}, {"name", "Q4"}});
        auto folder = world.folder("sp-personal", c.value("id").toString(), depth);
        QTRY_COMPARE_WITH_TIMEOUT(folder->title(), QStringLiteral("Q4"), 15000);
        // The first crumb names the space, known once the space list has come too.
        const auto labels = [&] {
            QStringList out;
            for (const QVariant &crumb : folder->crumbs())
                out << crumb.toMap().value("label").toString();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(labels(), (QStringList{"My files", "Reports", "2025"}), 15000);
        // The usage belongs to a space's top level and stays empty further down.
        QVERIFY(folder->usage().isEmpty());
        QVERIFY(!folder->atTop());
        QSignalSpy pops(folder.get(), &FolderScreenModel::popPages);
        QSignalSpy goes(folder.get(), &FolderScreenModel::goToFolder);
        // The crumb answers with its distance in levels, not its index in the list, and that
        // distance is what crumb() takes.
        folder->crumb(folder->crumbs().at(1).toMap().value("levels").toInt());
        // One signal or the other is expected: the pop carries the number of pages, and goToFolder
        // the space and the folder's id.
        QCOMPARE(pops.isEmpty() ? 0 : pops.first().first().toInt(), popped);
        QCOMPARE(!goes.isEmpty(), wentToA);
        if (wentToA)
            QCOMPARE(goes.first(), (QVariantList{"sp-personal", world.id("Reports")}));
    }

    void renames()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-personal");
        QVERIFY(World::shows(*folder, "rows"));
        // The title and the usage come with the space list, which may arrive after the rows.
        QTRY_COMPARE(folder->title(), QStringLiteral("My files"));
        QTRY_VERIFY(!folder->usage().isEmpty());
        const QString notes = world.id("notes.txt");
        const QString patch = filesPath + "/nodes/" + notes;
        // Empties the simulator's log, so the check below sees only what the rename itself sends.
        QVERIFY(world.sim.clearRequests());
        // Blanks around the name are trimmed before it is compared, so this is the old name and no
        // PATCH goes out. An empty answer means success; otherwise the text is the message for the
        // user.
        QCOMPARE(testing::waitFor(folder->renameNode(notes, "  notes.txt ")), QString());
        QVERIFY(world.sim.requests(patch, "PATCH").isEmpty());
        // Someone else changes the file: the screen's version is stale.
        QCOMPARE(world.sim.control("POST", "/_sim/files/change", {{"id", notes}, {"text", "new"}}).status, 200);
        QCOMPARE(testing::waitFor(folder->renameNode(notes, "todo.txt")),
                 QStringLiteral("Someone changed this in the meantime. The view was refreshed, try again."));
        // The list was read again, so the second attempt carries the new version.
        const qint64 version = world.node("notes.txt").value("version").toInteger();
        // Looks up the version the model holds now, or -1 while the node isn't in its list. The
        // wait for it is needed: a second rename sent before the reload would carry the stale
        // version and be refused again.
        const auto shownVersion = [&] {
            for (const FileNode &n : folder->folder()->state().items.value_or(QList<FileNode>()))
                if (n.id == notes)
                    return n.version;
            return qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownVersion(), version, 15000);
        QCOMPARE(testing::waitFor(folder->renameNode(notes, "todo.txt")), QString());
        QTRY_COMPARE_WITH_TIMEOUT(folder->nodeName(notes), QStringLiteral("todo.txt"), 15000);
    }

    void trashWithUndo()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-personal");
        QVERIFY(World::shows(*folder, "rows"));
        const QString notes = world.id("notes.txt");
        QSignalSpy messages(folder.get(), &FolderScreenModel::message);
        folder->trash(notes);
        // Checked without waiting: the row goes at once, before the PBX has answered. The message
        // follows later.
        QVERIFY(!names(folder->rows()).contains("notes.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Moved to trash: notes.txt"));
        QCOMPARE(messages.first().at(1).toString(), QStringLiteral("Undo"));
        QVERIFY(world.node("notes.txt").value("trashed").toBool());
        // The message's fourth argument is the key that undo() needs to find what to bring back.
        folder->undo(messages.first().at(3).toString());
        QTRY_VERIFY_WITH_TIMEOUT(names(folder->rows()).contains("notes.txt"), 15000);
        // The list alone could be put back locally, so the PBX's own record is checked as well.
        QVERIFY(!world.node("notes.txt").value("trashed").toBool());
    }

    void handoverSpaceTakesNoChanges()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-warehouse");
        QVERIFY(World::shows(*folder, "rows"));
        // Polled because the rows can be there before the space's state is known.
        QTRY_VERIFY_WITH_TIMEOUT(!folder->writable(), 15000);
        QStringList actions;
        for (const QVariant &a : folder->nodeMenu(world.id("inventory.csv")).toMap().value("actions").toList())
            actions << a.toMap().value("value").toString();
        // Rename, move and trash are missing from the menu. What only reads the file stays
        // possible during the handover.
        QCOMPARE(actions, (QStringList{"open", "send"}));
        QCOMPARE(folder->emptyBody(), QStringLiteral("This place is waiting for a handover, so nothing can be added."));
    }

    void sendsIntoAConversation()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-personal");
        QVERIFY(World::shows(*folder, "rows"));
        QSignalSpy messages(folder.get(), &FolderScreenModel::message);
        folder->send(world.id("notes.txt"), "c-1", "Anna");
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Sent to: Anna"));
        QCOMPARE(messages.first().at(2).toString(), QStringLiteral("conversation"));
        QCOMPARE(world.chat->sent.size(), 1);
        const OutboxAttachment sent = world.chat->sent.first().attachments.first();
        // The file already lies on the PBX, so the attachment names the node and no transfer has
        // to run first.
        QVERIFY(!sent.transferId);
        QCOMPARE(sent.nodeId, world.id("notes.txt"));
        QCOMPARE(sent.sizeBytes, 19);
        QCOMPARE(sent.mime, QStringLiteral("text/plain"));
        // A file the PBX lists without size and type.
        const QString bare =
            world.addNode({{"spaceId", "sp-personal"}, {"name", "scan"}, {"bare", true}}).value("id").toString();
        // The node was added behind the model's back. The list is read again so that the model
        // knows the id before it sends.
        testing::waitFor(folder->folder()->load());
        folder->send(bare, "c-1", "Anna");
        QTRY_COMPARE_WITH_TIMEOUT(world.chat->sent.size(), 2, 15000);
        // A size or type the PBX doesn't give must not stop the sending: they become 0 and
        // application/octet-stream.
        QCOMPARE(world.chat->sent.last().attachments.first().sizeBytes, 0);
        QCOMPARE(world.chat->sent.last().attachments.first().mime, QStringLiteral("application/octet-stream"));
    }

    void addMenuNoteOffTheCompanyNetwork()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-personal");
        QVERIFY(folder->addNote().isEmpty());
        // Outside the network remoteMaxFileBytes counts: 10485760 / 1024 / 1024 gives the 10 MB in
        // the note, not the 100 MB of maxFileBytes.
        QVERIFY(world.status({{"onCompanyNetwork", false},
                              {"limits",
                               QJsonObject{{"maxMessageBytes", 4000},
                                           {"maxFileBytes", 104857600},
                                           {"remoteMaxFileBytes", 10485760},
                                           {"maxGroupMembers", 50},
                                           {"chunkBytes", 4194304}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            folder->addNote(), QStringLiteral("Outside the company network you can upload files up to 10 MB."), 15000);
    }

    void pagesNearTheEnd()
    {
        World world;
        BEGIN(world);
        auto folder = world.folder("sp-personal", world.id("Archive"));
        QVERIFY(World::shows(*folder, "rows"));
        // The folder holds 60 files, and the first page brings 50 of them.
        QCOMPARE(folder->rows().size(), 50);
        bool sawSpinner = false;
        // The spinner shows only while the page is on its way, so polling might miss it. Listening
        // to each change from before loadMore() catches it.
        connect(folder.get(), &FilesScreenModel::changed, folder.get(), [&] { sawSpinner |= folder->loadingMore(); });
        folder->loadMore();
        QTRY_COMPARE_WITH_TIMEOUT(folder->rows().size(), 60, 15000);
        QVERIFY(sawSpinner);
        QVERIFY(!folder->loadingMore());
        // The new page is appended, so its last file is the last row.
        QCOMPARE(names(folder->rows()).last(), QStringLiteral("scan-060.pdf"));
    }

    void uploadsPickedFiles()
    {
        World world;
        BEGIN(world);
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "b.pdf"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello");
            file.close();
            // Goes through the real picker's own conversion, so the model gets the same
            // description of a file as from a dialog.
            world.pickers->picked.append(NativeFilePickers::pickedOf(file.fileName()));
        }
        auto folder = world.folder("sp-personal");
        QVERIFY(World::shows(*folder, "rows"));
        // The usage comes with the space list, so a text here shows that the list has arrived
        // before the upload starts.
        QTRY_VERIFY_WITH_TIMEOUT(!folder->usage().isEmpty(), 15000);
        TransfersStripModel strip;
        // The strip reads the same transfer controller as the folder's screen, which is how it
        // learns of the uploads without being told.
        strip.setInputs(world.scope->read(transferControllerProvider), world.scope->read(textsProvider), true);
        testing::waitFor(folder->uploadPicked("file"));
        const auto statuses = [&] {
            QStringList out;
            for (const QVariant &row : strip.rows())
                out << row.toMap().value("name").toString() + ": " + row.toMap().value("status").toString();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(statuses(), (QStringList{"a.txt: Uploaded", "b.pdf: Uploaded"}), 30000);
        // Nothing here reloads the folder: the finished uploads must bring their rows into the
        // open list by themselves.
        QTRY_VERIFY_WITH_TIMEOUT(names(folder->rows()).contains("a.txt") && names(folder->rows()).contains("b.pdf"),
                                 15000);
    }

    void trashScreen()
    {
        World world;
        BEGIN(world);
        TrashScreenModel trash;
        trash.setSpaceId("sp-personal");
        trash.setInputs(world.inputs());
        QCOMPARE(trash.lead(), QStringLiteral("Files in the trash are deleted after 30 days."));
        QVERIFY(World::shows(trash, "rows"));
        QCOMPARE(names(trash.rows()), QStringList{"old-draft.docx"});
        QSignalSpy messages(&trash, &FilesScreenModel::message);
        trash.restore(world.id("old-draft.docx"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Restored: old-draft.docx"));
        // The restored file was the only one, so its row goes and the screen changes to its empty
        // form.
        QVERIFY(World::shows(trash, "empty"));
        // The number of days comes from the status, and one day needs the singular text.
        QVERIFY(world.status({{"trashDays", 1}}));
        QTRY_COMPARE_WITH_TIMEOUT(trash.lead(), QStringLiteral("Files in the trash are deleted after 1 day."), 15000);
    }

    void folderPicker()
    {
        World world;
        BEGIN(world);
        NodeBrowserModel browser;
        // The folder being moved. Offering it as its own destination would let a folder be put
        // into itself.
        browser.setProperty("excludedId", world.id("2025"));
        browser.setProperty("pickerTitle", "Move: 2025");
        browser.setInputs(NodeBrowserModel::inputsOf(*world.scope));
        QTRY_VERIFY_WITH_TIMEOUT(!browser.spaceRows().isEmpty(), 15000);
        QCOMPARE(browser.shows(), QStringLiteral("spaces"));
        QCOMPARE(browser.title(), QStringLiteral("Move: 2025"));
        // The list of spaces is no place to move to, so there is nothing to confirm until a space
        // is opened.
        QVERIFY(!browser.buttonEnabled());
        browser.openSpace("sp-personal");
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        // Folders only.
        QCOMPARE(names(browser.rows()), QStringList{"Reports"});
        // An empty parentId stands for the top level of the space.
        QCOMPARE(browser.target(), (QVariantMap{{"spaceId", "sp-personal"}, {"parentId", ""}}));
        browser.tap(world.id("Reports"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        // The moved folder is never offered.
        QCOMPARE(names(browser.rows()), QStringList{"Archive"});
        QCOMPARE(browser.title(), QStringLiteral("Reports"));
        QCOMPARE(browser.target().value("parentId").toString(), world.id("Reports"));
        // One step leads from Reports to the top of the space, the next to the list of spaces.
        browser.back();
        browser.back();
        QCOMPARE(browser.shows(), QStringLiteral("spaces"));
    }

    void nodeFilePickerKeepsTheSelectionOrder()
    {
        World world;
        BEGIN(world);
        NodeBrowserModel browser;
        browser.setProperty("pickingFiles", true);
        browser.setInputs(NodeBrowserModel::inputsOf(*world.scope));
        // It opens the personal space by itself.
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        QCOMPARE(browser.title(), QStringLiteral("Attach from my files"));
        QVERIFY(browser.showsBack());
        QCOMPARE(browser.buttonLabel(), QStringLiteral("Choose files"));
        // A tap on a file selects it, while a tap on a folder opens it. The selection outlives the
        // change of folder, so the three files can come from three places.
        browser.tap(world.id("notes.txt"));
        browser.tap(world.id("Reports"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        browser.tap(world.id("q1.pdf"));
        browser.tap(world.id("Archive"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        // The search trims blanks and ignores case, so this text finds "scan-002.pdf".
        browser.search("  SCAN-002 ");
        QCOMPARE(names(browser.rows()), QStringList{"scan-002.pdf"});
        browser.tap(world.id("scan-002.pdf"));
        QCOMPARE(browser.buttonLabel(), QStringLiteral("Add 3 files"));
        // The files stand in the order they were tapped, not sorted by name or folder.
        QCOMPARE(names(browser.chosen()), (QStringList{"notes.txt", "q1.pdf", "scan-002.pdf"}));
        QVERIFY(browser.total().endsWith(" in total. The conversation gets a copy, your files stay as they are."));
        // Leaving the folder empties the search.
        browser.back();
        QTRY_COMPARE_WITH_TIMEOUT(browser.shows(), QStringLiteral("rows"), 15000);
        QCOMPARE(names(browser.rows()), (QStringList{"2025", "Archive", "q1.pdf"}));
    }
};

QTEST_MAIN(FilesScreensTest)
#include "test_files_screens.moc"
