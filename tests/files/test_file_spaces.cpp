// The space list and the folder controllers against the simulated PBX over pinned TLS: when they load,
// what a failure leaves, refusals of the transport reported to the link, the order of spaces, the
// attachment space, paging, a trash the PBX refuses, and the thumbnail cache.

#include "features/files/file_spaces.h"
#include "features/files/thumbnails.h"

#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_link.h"

#include "../core/failure_of.h"
#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"
#include "transfer_rig.h"

#include <QJsonArray>
#include <QTest>

using namespace vq;

namespace {

// Armed failures, delays and request counts are all built on this prefix, so a wrong value would
// show up as faults that miss and counts of 0, not as a build error.
const QString files = QStringLiteral("/api/v1/mobile/files");

// The title doubles as the id, so a row of order_data() needs just a kind and one string for a
// space.
FileSpace space(SpaceKind kind, const QString &title)
{
    FileSpace s;
    s.id = title;
    s.kind = kind;
    s.title = title;
    return s;
}

// Comparing the titles as a list checks the order as well as the content, and a mismatch prints
// readable strings.
QStringList titles(const QList<FileSpace> &spaces)
{
    QStringList out;
    for (const FileSpace &s : spaces)
        out << s.title;
    return out;
}

// A folder that has not loaded and a loaded empty folder both give an empty list. A test that must
// tell them apart waits for items.has_value() first.
QStringList names(const std::optional<QList<FileNode>> &nodes)
{
    QStringList out;
    for (const FileNode &n : nodes.value_or(QList<FileNode>()))
        out << n.name;
    return out;
}

} // namespace

// The tests share one simulator, while the session, collaboration, link, API and revision objects
// are rebuilt for each test. The controllers watch those objects through raw pointers, so a test
// drives them by setting a new value in one of the sources and then reading state(). Changes that
// need an answer from the PBX are polled with the QTRY macros; changes that must show at once are
// checked directly.
class FileSpacesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    std::shared_ptr<SystemClock> m_clock = std::make_shared<SystemClock>();
    QString m_token;
    std::unique_ptr<CollabSession> m_session;
    std::unique_ptr<test::TestCollaboration> m_collaboration;
    std::unique_ptr<CollaborationLinkController> m_link;
    // Holds no files client until linkReady() sets one, which is the state
    // withoutClientOperationsFail() and the start of thumbnails() depend on.
    std::unique_ptr<Observable<std::shared_ptr<FilesApi>>> m_api;
    std::unique_ptr<FilesRevision> m_revision;
    std::unique_ptr<FileSpacesController> m_spaces;

    // Reads m_token, so it may be called once init() has issued the session, not before.
    ApiClient client()
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        const QString token = m_token;
        // The captured token lives in the lambda object, not in the coroutine frame, so the stored
        // function has to outlive the task it returned. Capturing a copy instead of this also
        // keeps the client on the token it was built with.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = m_clock;
        return ApiClient(options);
    }
    // Publishes one client in two places: as LinkReady on the link and wrapped in a FilesApi for
    // the controllers. Called before startSpaces(), it lets the list load from the start; called
    // after it, it is the event that ends the waiting for the link.
    void linkReady()
    {
        auto c = std::make_shared<ApiClient>(client());
        m_link->set(LinkReady{c, false});
        m_api->set(std::make_shared<FilesApi>(c));
    }
    // The controller gets raw pointers, so the five sources have to exist now and stay alive until
    // m_spaces is gone.
    void startSpaces()
    {
        FileSpacesController::Dependencies deps;
        deps.session = m_session.get();
        deps.collaboration = m_collaboration.get();
        deps.link = m_link.get();
        deps.api = m_api.get();
        deps.revision = m_revision.get();
        m_spaces = std::make_unique<FileSpacesController>(deps);
    }
    // A folder depends on the API and the revision alone, not on the link or the session. The
    // tests keep the result in a local, so it is destroyed before cleanup() resets what it points
    // to.
    std::unique_ptr<FolderController> folder(FolderKey key)
    {
        return std::make_unique<FolderController>(std::move(key),
                                                  FolderController::Dependencies{m_api.get(), m_revision.get()});
    }
    // Changes the simulator through its control path instead of the files API under test. An
    // answer that is not a JSON object becomes an empty object, so a value looked up in it reads
    // as empty.
    QJsonObject simFiles(const QString &path, const QJsonObject &body = {})
    {
        return m_sim->control("POST", QStringLiteral("/_sim/files/") + path, body).json().toObject();
    }
    // The cast to int lets the count be compared with plain int values.
    int requestsTo(const QString &path) { return int(m_sim->requests(path, "GET").size()); }

private Q_SLOTS:
    // Started once for the class. If the start fails, Qt Test does not run the test functions.
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        // Cleared after the session is issued, so that a check such as one request to a path
        // counts from zero.
        QVERIFY(m_sim->clearRequests());
        m_session = std::make_unique<CollabSession>();
        // Comes after issueSession(), because client() copies the token. The link and the API are
        // left unset here, so that a test can choose when they arrive.
        m_session->setClient(client());
        m_collaboration = std::make_unique<test::TestCollaboration>();
        m_collaboration->set(test::filesOn());
        m_link = std::make_unique<CollaborationLinkController>();
        m_api = std::make_unique<Observable<std::shared_ptr<FilesApi>>>();
        m_revision = std::make_unique<FilesRevision>();
    }
    // The spaces controller goes first because it holds pointers to the objects reset after it.
    void cleanup()
    {
        m_spaces.reset();
        m_api.reset();
        m_link.reset();
        m_collaboration.reset();
        m_session.reset();
        m_revision.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    void order_data()
    {
        QTest::addColumn<QList<FileSpace>>("spaces");
        QTest::addColumn<QStringList>("expected");
        // Sorted by title alone, this row would give a, m, z. The expected z, m, a shows that the
        // kind decides first: personal, then shared number, then group.
        QTest::newRow("kinds before titles")
            << QList<FileSpace>{space(SpaceKind::group, "a"), space(SpaceKind::personal, "z"),
                                space(SpaceKind::sharedNumber, "m")}
            << QStringList{"z", "m", "a"};
        QTest::newRow("titles within a kind")
            << QList<FileSpace>{space(SpaceKind::personal, "b"), space(SpaceKind::personal, "a")}
            << QStringList{"a", "b"};
        // Z is code unit 90 and a is 97, so Zeta comes first. A comparison by locale would put
        // alpha first.
        QTest::newRow("code units, not the locale")
            << QList<FileSpace>{space(SpaceKind::group, "alpha"), space(SpaceKind::group, "Zeta")}
            << QStringList{"Zeta", "alpha"};
    }
    void order()
    {
        QFETCH(QList<FileSpace>, spaces);
        QTEST(titles(orderSpaces(spaces)), "expected");
    }

    // The controller is started before the link exists, so it has to pick up the link's arrival by
    // itself; load() is not called here.
    void waitsForTheLinkThenLoads()
    {
        startSpaces();
        QVERIFY(m_spaces->state().waitingForLink);
        linkReady();
        QTRY_VERIFY(m_spaces->state().spaces.has_value());
        // Project Alpha comes before Reception by title, yet follows it here, because Reception is
        // a shared number and the kind is compared before the title.
        QCOMPARE(titles(*m_spaces->state().spaces),
                 (QStringList{"My files", "Reception", "Project Alpha", "Warehouse"}));
        QVERIFY(!m_spaces->state().waitingForLink);
        QCOMPARE(m_spaces->state().byId("sp-reception")->numberLabel, QStringLiteral("200"));
    }

    void filesOffOrSignedOutIsBlank()
    {
        linkReady();
        startSpaces();
        QTRY_VERIFY(m_spaces->state().spaces.has_value());
        // Turning files off blanks the list before set() returns, hence the direct check without
        // polling. waitingForLink must be false too: the list is blank because files are off, not
        // because the link is awaited.
        m_collaboration->set(std::nullopt);
        QVERIFY(!m_spaces->state().spaces && !m_spaces->state().waitingForLink);
        m_collaboration->set(test::filesOn());
        QTRY_VERIFY(m_spaces->state().spaces.has_value());
        m_session->setClient(std::nullopt);
        QVERIFY(!m_spaces->state().spaces);
    }

    void failures()
    {
        linkReady();
        // The armed failure is used up by the first load, so the retry below gets through without
        // disarming anything.
        QVERIFY(m_sim->failWithCode("GET", files + "/spaces", 503, "BUSY", "busy"));
        startSpaces();
        QTRY_VERIFY(m_spaces->state().error);
        QVERIFY(!m_spaces->state().spaces);
        QCOMPARE(m_spaces->state().apiError()->code(), QStringLiteral("BUSY"));
        // The retry shows loading first, then the spaces.
        bool blankSeen = false;
        // By the time waitFor() returns the spaces are back, so the loading state in between can
        // be seen only from the signal. The flag latches, so later signals cannot clear it.
        connect(m_spaces.get(), &FileSpacesController::stateChanged, this,
                [&] { blankSeen = blankSeen || (!m_spaces->state().spaces && !m_spaces->state().error); });
        testing::waitFor(m_spaces->load());
        QVERIFY(blankSeen);
        QVERIFY(m_spaces->state().spaces && !m_spaces->state().error);
        // A later failure keeps the spaces shown.
        QVERIFY(m_sim->failWithCode("GET", files + "/spaces", 500, "BROKEN", "broken"));
        testing::waitFor(m_spaces->load());
        // Error and spaces are set together here. A view therefore cannot take an error to mean
        // that there is no list to show.
        QCOMPARE(m_spaces->state().spaces->size(), 4);
        QCOMPARE(m_spaces->state().apiError()->code(), QStringLiteral("BROKEN"));
    }

    void transportRefusalsReachTheLink_data()
    {
        QTest::addColumn<bool>("otherAuthority");
        QTest::addColumn<PbxLinkFailure>("failure");
        // The two rows fail at different layers. With another authority the pinned TLS
        // configuration rejects the certificate, so no HTTP answer arrives; in the second row TLS
        // holds and the PBX itself answers 403 with a code.
        QTest::newRow("certificate rejected") << true << PbxLinkFailure::certificateChanged;
        QTest::newRow("insecure transport") << false << PbxLinkFailure::noCertificate;
    }
    void transportRefusalsReachTheLink()
    {
        QFETCH(bool, otherAuthority);
        linkReady();
        startSpaces();
        // The first load has to succeed, so that the link is known to work before the refusal
        // changes it.
        QTRY_VERIFY(m_spaces->state().spaces.has_value());
        if (otherAuthority)
            QVERIFY(m_sim->useOtherAuthority(true));
        else
            QVERIFY(m_sim->failWithCode("GET", files + "/spaces", 403, "COLLABORATION_INSECURE_TRANSPORT", "no"));
        testing::waitFor(m_spaces->load());
        // Put back before the checks, because a failing check returns at once and would skip this
        // line while the simulator is shared with later tests.
        QVERIFY(m_sim->useOtherAuthority(false));
        QVERIFY(std::holds_alternative<LinkUnavailable>(m_link->value()));
        QTEST(std::get<LinkUnavailable>(m_link->value()).failure, "failure");
    }

    // An answer that arrives after the session changed does not overwrite the new state.
    void staleAnswerIsDropped()
    {
        linkReady();
        QVERIFY(m_sim->delay("GET", files + "/spaces", 600));
        startSpaces();
        // Waits until the simulator has logged the request, so the session changes while an answer
        // is still due. The 600 ms delay leaves the time for that.
        QTRY_COMPARE(requestsTo(files + "/spaces"), 1);
        m_session->setClient(std::nullopt);
        // The delayed answer comes (well within 3 s) and goes; the list stays blank.
        QVERIFY(!QTest::qWaitFor([&] { return m_spaces->state().spaces.has_value(); }, 3000));
    }

    // The rows spell out the choice: a known id wins, even for a group; otherwise personal, then
    // shared number. A group is not picked by default, so groups alone give no space.
    void attachmentSpace_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only groups, no id") << QStringList{"group"} << ""
                                            << "";
        QTest::newRow("unknown id falls back") << QStringList{"group", "shared_number", "personal"} << "nope"
                                               << "personal";
        QTest::newRow("a group asked for by id") << QStringList{"group", "personal"} << "group"
                                                 << "group";
        QTest::newRow("shared number without personal") << QStringList{"group", "shared_number"} << ""
                                                        << "shared_number";
    }
    void attachmentSpace()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QString, asked);
        // Removes the sample spaces so that just the row's kinds exist. The kind then serves as id
        // and title, which lets the expected column name a kind.
        simFiles("clear");
        for (const QString &kind : kinds)
            simFiles("space", {{"id", kind}, {"kind", kind}, {"title", kind}});
        linkReady();
        startSpaces();
        std::optional<QString> id;
        if (!asked.isEmpty())
            id = asked;
        // Asked right after the start, without waiting for the list, so attachmentSpace() itself
        // has to await the load.
        const std::optional<FileSpace> chosen = testing::waitFor(m_spaces->attachmentSpace(id));
        QFETCH(QString, expected);
        // No space chosen is compared as an empty string.
        QCOMPARE(chosen ? chosen->id : QString(), expected);
    }

    void folderPagesAndReloads()
    {
        linkReady();
        // Five files at a page size of 2 give pages of 2, 2 and 1.
        for (int i = 0; i < 5; ++i)
            simFiles("node", {{"spaceId", "sp-reception"}, {"name", QStringLiteral("f%1.txt").arg(i)}, {"size", 1}});
        simFiles("paging", {{"pageSize", 2}});
        // The key holds the space id, the parent folder (nullopt for the root) and whether the
        // trash is listed.
        auto f = folder({"sp-reception", std::nullopt, false});
        QTRY_VERIFY(f->state().items.has_value());
        QCOMPARE(names(f->state().items), (QStringList{"f0.txt", "f1.txt"}));
        QCOMPARE(f->state().nextCursor, QStringLiteral("2"));
        // Holds the second page back long enough for another loadMore() to overlap it.
        QVERIFY(m_sim->delay("GET", files + "/nodes", 300));
        auto more = f->loadMore();
        QVERIFY(f->state().loadingMore);
        const int before = int(m_sim->requests(files + "/nodes").size());
        // A call made while a page is loading finishes without a request of its own, so the two
        // calls add one request and f2 and f3 are not appended twice.
        testing::waitFor(f->loadMore());
        testing::waitFor(std::move(more));
        QCOMPARE(int(m_sim->requests(files + "/nodes").size()), before + 1);
        QCOMPARE(names(f->state().items), (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt"}));
        // The third page brings f4 and no cursor. The loadMore() after it has nothing to ask for,
        // which is why the total stays at before + 2.
        testing::waitFor(f->loadMore());
        QCOMPARE(f->state().nextCursor, std::nullopt);
        QCOMPARE(f->state().items->size(), 5);
        testing::waitFor(f->loadMore());
        QCOMPARE(int(m_sim->requests(files + "/nodes").size()), before + 2);

        // A bump reloads every live folder and the space list.
        startSpaces();
        QTRY_VERIFY(m_spaces->state().spaces.has_value());
        auto trash = folder({"sp-reception", std::nullopt, true});
        QTRY_VERIFY(trash->state().items.has_value());
        // Two folders are alive at this point, f and trash, so the bump must add two node requests
        // and one for the spaces.
        const int nodes = int(m_sim->requests(files + "/nodes").size());
        const int spaces = requestsTo(files + "/spaces");
        m_revision->bump();
        QTRY_COMPARE(int(m_sim->requests(files + "/nodes").size()), nodes + 2);
        QTRY_COMPARE(requestsTo(files + "/spaces"), spaces + 1);
        // Back to the first page after a full load.
        QTRY_COMPARE(f->state().items->size(), 2);
    }

    void refusedTrashPutsTheNodeBack()
    {
        linkReady();
        auto f = folder({"sp-personal", std::nullopt, false});
        QTRY_VERIFY(f->state().items.has_value());
        const QStringList before = names(f->state().items);
        // A copy, because the list it comes from changes while the node is being trashed.
        const FileNode reports = f->state().items->first();
        QVERIFY(m_sim->failWithCode("DELETE", files + "/nodes/" + reports.id, 403, "COLLABORATION_FORBIDDEN", "no"));
        QStringList during;
        // Keeps the first non-empty list seen after the call, which is the one shown before the
        // PBX has answered. The signal for putting the node back must not overwrite it.
        connect(f.get(), &FolderController::stateChanged, this, [&] {
            if (during.isEmpty())
                during = names(f->state().items);
        });
        const ApiException e = test::apiFailureOf(f->trash(reports));
        QCOMPARE(e.code(), QStringLiteral("COLLABORATION_FORBIDDEN"));
        QVERIFY(!during.contains("Reports"));
        // Comparing the whole list shows that the node returns to its old position, not just to
        // the folder.
        QCOMPARE(names(f->state().items), before);
        // Accepted: it goes to the trash list.
        testing::waitFor(f->trash(reports));
        auto trash = folder({"sp-personal", std::nullopt, true});
        // The sample's trash already holds a draft.
        QTRY_COMPARE(names(trash->state().items), (QStringList{"Reports", "old-draft.docx"}));
        // Safe to take the first item, since the comparison above has just shown it to be Reports.
        testing::waitFor(trash->restore(trash->state().items->first()));
        QTRY_COMPARE(names(trash->state().items), QStringList{"old-draft.docx"});
        // Nothing is called on f after the restore. The two controllers share just the API and the
        // revision, and the change has to reach f through them.
        QTRY_VERIFY(names(f->state().items).contains("Reports"));
    }

    // No thumbnail before the files client; its coming tells the views made before it. One fetch per
    // node while an entry is held or kept; once the keep-alive is over and nothing holds it, a fresh
    // fetch. A node without a thumbnail is a failed entry, not fetched again while it lives. An entry
    // that goes takes its place in the cache with it.
    void thumbnails()
    {
        // Time for the cache moves only when advance() is called, so the end of the keep-alive is
        // exact. The fetches still take real time and are polled.
        auto clock = std::make_shared<FakeClock>();
        ThumbnailCache cache(*m_api, clock);
        QSignalSpy client(&cache, &ThumbnailCache::clientChanged);
        QVERIFY(!cache.entry(QStringLiteral("n-1")));
        linkReady();
        QCOMPARE(client.count(), 1);

        const QString node =
            simFiles("node", {{"spaceId", "sp-personal"}, {"name", "photo.jpg"}, {"text", "x"}}).value("id").toString();
        // The spaces after the escapes matter: a hex escape takes in as many hex digits as follow,
        // so an a right after \xd8 would become part of it.
        const QByteArray jpeg("\xff\xd8 a picture \xff\xd9");
        testing::waitFor(m_api->value()->putThumbnail(node, jpeg));
        const QString path = files + "/nodes/" + node + "/thumbnail";
        // Waits for either outcome, so an unexpected failure shows in the next check instead of
        // running into the timeout.
        const auto arrived = [](const std::shared_ptr<ThumbnailEntry> &e) { return e->bytes() || e->failed(); };

        auto held = cache.entry(node);
        QTRY_VERIFY_WITH_TIMEOUT(arrived(held), 15000);
        QCOMPARE(held->bytes().value_or(QByteArray()), jpeg);
        QCOMPARE(cache.entry(node), held);
        // Past the keep-alive the cache drops its own hold, but the entry is still found because
        // the test holds it.
        clock->advance(ThumbnailCache::keepAlive + std::chrono::seconds(1));
        QCOMPARE(cache.entry(node), held); // still held by a view
        QCOMPARE(requestsTo(path), 1);

        // The weak pointer shows that held was the last owner: had the cache kept a strong
        // reference after the keep-alive, the entry would survive the reset.
        std::weak_ptr<ThumbnailEntry> gone = held;
        held.reset();
        QVERIFY(gone.expired());
        // The entry went with its place in the cache.
        QCOMPARE(cache.size(), qsizetype(0));
        auto again = cache.entry(node);
        QTRY_VERIFY_WITH_TIMEOUT(arrived(again), 15000);
        QCOMPARE(requestsTo(path), 2);

        // No thumbnail is uploaded for this node, so its fetch settles as failed. Asking again
        // returns the same entry and the request count stays at 1.
        const QString bare =
            simFiles("node", {{"spaceId", "sp-personal"}, {"name", "bare.jpg"}, {"text", "y"}}).value("id").toString();
        auto none = cache.entry(bare);
        QTRY_VERIFY_WITH_TIMEOUT(arrived(none), 15000);
        QVERIFY(!none->bytes() || none->bytes()->isEmpty());
        QCOMPARE(cache.entry(bare), none);
        QCOMPARE(requestsTo(files + "/nodes/" + bare + "/thumbnail"), 1);

        // Past the keep-alive, one entry no longer held (dropped by its timer) and one held by a view until
        // after it: neither leaves its place behind.
        QCOMPARE(cache.size(), qsizetype(2));
        // Released within its keep-alive, so the cache still holds it until the clock moves on;
        // that takes the size from 2 to 1. The other entry goes at its own reset, from 1 to 0.
        none.reset();
        clock->advance(ThumbnailCache::keepAlive + std::chrono::seconds(1));
        QCOMPARE(cache.size(), qsizetype(1));
        again.reset();
        QCOMPARE(cache.size(), qsizetype(0));
    }

    void withoutClientOperationsFail()
    {
        auto f = folder({"sp-personal", std::nullopt, false});
        // An operation without a client throws, so its caller learns that nothing was done. load()
        // below finishes quietly instead and leaves the items unset.
        QCOMPARE(test::apiFailureOf(f->createFolder("x")).code(), QStringLiteral("API_UNAVAILABLE"));
        testing::waitFor(f->load());
        QVERIFY(!f->state().items);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FileSpacesTest)
#include "test_file_spaces.moc"
