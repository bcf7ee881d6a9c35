// The files REST client against the simulated PBX over pinned TLS: the paths, queries, headers and
// bodies as they arrive, answers read into records, and ids from outside kept to one path segment.

#include "features/files/files_api.h"

#include "../core/failure_of.h"
#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace vq;

namespace {

// Expected paths are compared as the simulator logs them, still percent-encoded, so an id that was
// not escaped shows up as a different string.
const QString files = QStringLiteral("/api/v1/mobile/files");

// The defaults explain the expected values in requests_data(): n1 appears in the path and 3 as
// expectedVersion. The space matters to move(), which compares it with the target.
FileNode nodeIn(const QString &space, const QString &id = QStringLiteral("n1"), qint64 version = 3)
{
    FileNode node;
    node.id = id;
    node.spaceId = space;
    node.name = QStringLiteral("a.txt");
    node.version = version;
    return node;
}

} // namespace

// There are no controllers here: a test builds a FilesApi, makes a call, and then checks either
// the request the simulator logged or the record or exception that came back. The simulator is
// started once and reset before each test, so changes made by one test do not carry over to the
// next.
class FilesApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    std::shared_ptr<SystemClock> m_clock = std::make_shared<SystemClock>();
    QString m_token;

    // Builds a new client on each call, with the token of the current test. Successive calls
    // therefore share no client state, and what one call changes is visible to the next through
    // the PBX.
    FilesApi api()
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        // Copied to a local so that the lambda captures the string and not the test object.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = m_clock;
        return FilesApi(std::make_shared<ApiClient>(options));
    }
    // Has to be read right after the call under test, because a further API call would take its
    // place as the last entry. With an empty log the result is an empty object, so the comparisons
    // fail without a crash.
    QJsonObject lastRequest()
    {
        const QJsonArray all = m_sim->requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    QJsonObject simFiles(const QString &path, const QJsonObject &body = {})
    {
        return m_sim->control("POST", QStringLiteral("/_sim/files/") + path, body).json().toObject();
    }
    // A header that was not sent reads as an empty string, which is how contentRanges_data()
    // expects its absence. The lookup is case-sensitive, so names are given in lower case as the
    // log has them.
    QString header(const QJsonObject &request, const char *name)
    {
        return request.value("headers").toObject().value(QLatin1String(name)).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    // The log is cleared after the session is issued, so that lastRequest() cannot return
    // something left from the setup.
    void init()
    {
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        QVERIFY(m_sim->clearRequests());
    }
    void cleanupTestCase() { m_sim.reset(); }

    void requests_data()
    {
        // The API methods return different types; awaiting them inside a Task<> drops the result
        // and lets them share one column. The lambdas capture nothing and take the FilesApi by
        // value, so the copy lives in the coroutine frame for as long as the call runs.
        QTest::addColumn<std::function<Task<>(FilesApi)>>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("body");
        using Call = std::function<Task<>(FilesApi)>;
        // Undefined marks a row whose body is not compared. It is distinct from JSON null, which
        // is a real value in the move rows.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("root of a space") << Call([](FilesApi a) -> Task<> { co_await a.nodes("sp-personal"); }) << "GET"
                                         << files + "/nodes"
                                         << "spaceId=sp-personal" << none;
        QTest::newRow("trash of a space")
            << Call([](FilesApi a) -> Task<> { co_await a.nodes("sp-personal", {}, {}, true); }) << "GET"
            << files + "/nodes"
            << "spaceId=sp-personal&trashed=true" << none;
        // Unescaped, the & in s&1 would start a new parameter and cut the space id to s. As %26
        // and %3D both characters stay inside their values.
        QTest::newRow("folder with a cursor and odd ids")
            << Call([](FilesApi a) -> Task<> { co_await a.nodes("s&1", QStringLiteral("f=2"), QStringLiteral("50")); })
            << "GET" << files + "/nodes"
            << "spaceId=s%261&parentId=f%3D2&cursor=50" << none;
        // For a new folder at the root, parentId is left out altogether, unlike in a move, where
        // the root is an explicit null.
        QTest::newRow("folder at the root")
            << Call([](FilesApi a) -> Task<> { co_await a.createFolder("New", {}, "sp-personal"); }) << "POST"
            << files + "/folders"
            << "" << QJsonValue(QJsonObject{{"spaceId", "sp-personal"}, {"name", "New"}});
        // The version the caller last saw goes along as expectedVersion, which lets the PBX refuse
        // a change based on an old copy; staleVersionIsRefused() shows that refusal.
        QTest::newRow("rename") << Call([](FilesApi a) -> Task<> { co_await a.rename(nodeIn("s"), "b.txt"); })
                                << "PATCH" << files + "/nodes/n1"
                                << "" << QJsonValue(QJsonObject{{"name", "b.txt"}, {"expectedVersion", 3}});
        // The null has to be sent: it says that the node goes to the root. spaceId is left out
        // because the target is the space the node is already in.
        QTest::newRow("move to the root of the same space")
            << Call([](FilesApi a) -> Task<> { co_await a.move(nodeIn("s"), {}, "s"); }) << "PATCH"
            << files + "/nodes/n1"
            << "" << QJsonValue(QJsonObject{{"parentId", QJsonValue::Null}, {"expectedVersion", 3}});
        // The node is in s and the target is t, so this time spaceId is sent as well.
        QTest::newRow("move into another space")
            << Call([](FilesApi a) -> Task<> { co_await a.move(nodeIn("s"), QStringLiteral("f"), "t"); }) << "PATCH"
            << files + "/nodes/n1"
            << "" << QJsonValue(QJsonObject{{"parentId", "f"}, {"spaceId", "t"}, {"expectedVersion", 3}});
        QTest::newRow("trash") << Call([](FilesApi a) -> Task<> { co_await a.trash("n1"); }) << "DELETE"
                               << files + "/nodes/n1"
                               << "" << none;
        // Escaping turns the slash into %2F, so the id x/restore stays one segment and the real
        // restore segment follows it.
        QTest::newRow("id that would restore another node")
            << Call([](FilesApi a) -> Task<> { co_await a.restore("x/restore"); }) << "POST"
            << files + "/nodes/x%2Frestore/restore"
            << "" << none;
        // With plain slashes the .. would be a dot segment and could remove nodes from the path.
        // Dots need no escaping; once the slashes are %2F, the two dots are just part of a longer
        // segment.
        QTest::newRow("id that climbs to another area")
            << Call([](FilesApi a) -> Task<> { co_await a.trash("../voicemail/1"); }) << "DELETE"
            << files + "/nodes/..%2Fvoicemail%2F1"
            << "" << none;
        // The last argument, true, adds purpose to the body. With no parent given, parentId is
        // absent.
        QTest::newRow("upload for a chat attachment") << Call([](FilesApi a) -> Task<> {
            co_await a.createUpload("sp-personal", {}, "a.txt", 3, "text/plain", true);
        }) << "POST" << files + "/uploads"
                                                      << ""
                                                      << QJsonValue(QJsonObject{{"spaceId", "sp-personal"},
                                                                                {"name", "a.txt"},
                                                                                {"sizeBytes", 3},
                                                                                {"mime", "text/plain"},
                                                                                {"purpose", "attachment"}});
        // The counterpart of the row above: with false there is no purpose key at all, and the
        // given folder appears as parentId.
        QTest::newRow("upload into a folder") << Call([](FilesApi a) -> Task<> {
            co_await a.createUpload("sp-personal", QStringLiteral("f"), "a.txt", 3, "text/plain", false);
        }) << "POST" << files + "/uploads"
                                              << ""
                                              << QJsonValue(QJsonObject{{"spaceId", "sp-personal"},
                                                                        {"parentId", "f"},
                                                                        {"name", "a.txt"},
                                                                        {"sizeBytes", 3},
                                                                        {"mime", "text/plain"}});
        QTest::newRow("odd upload id") << Call([](FilesApi a) -> Task<> { co_await a.receivedChunks("u/../x"); })
                                       << "GET" << files + "/uploads/u%2F..%2Fx"
                                       << "" << none;
        // The digest is passed on as given; ab is no real SHA-256, and the client does not check
        // its length.
        QTest::newRow("complete") << Call([](FilesApi a) -> Task<> { co_await a.completeUpload("u1", "ab"); }) << "POST"
                                  << files + "/uploads/u1/complete"
                                  << "" << QJsonValue(QJsonObject{{"sha256", "ab"}});
        // An unescaped ? would end the path and turn the rest, with the chunk number, into a
        // query. The chunk is raw bytes, not JSON, so its body is not compared here.
        QTest::newRow("chunk") << Call([](FilesApi a) -> Task<> { co_await a.putChunk("u?1", 2, "abc", {}, {}); })
                               << "PUT" << files + "/uploads/u%3F1/chunks/2"
                               << "" << none;
        QTest::newRow("cancel upload") << Call([](FilesApi a) -> Task<> { co_await a.cancelUpload("u1"); }) << "DELETE"
                                       << files + "/uploads/u1"
                                       << "" << none;
    }
    void requests()
    {
        QFETCH(std::function<Task<>(FilesApi)>, call);
        // Ids such as n1 and u1 are made up, so a refusal is expected. The request has been logged
        // by then, and it is what the test checks. Other exception types are not caught.
        try {
            testing::waitFor(call(api()));
        } catch (const ApiException &) {
            // What the simulator answers does not matter here.
        }
        const QJsonObject request = lastRequest();
        QTEST(request.value("method").toString(), "method");
        QTEST(request.value("path").toString(), "path");
        QTEST(request.value("query").toString(), "query");
        QFETCH(QJsonValue, body);
        // QJsonObject compares without regard to key order, so the rows may list the keys in an
        // order that differs from the one sent.
        if (!body.isUndefined())
            QCOMPARE(request.value("json"), body);
    }

    // An id with a "/" reaches the PBX as one segment: it names no node there, and nothing is restored.
    void slashedIdStaysOneSegment()
    {
        // The simulator assigns the ids, so the test finds the node by name in the state it
        // reports. If the name were missing, the id would stay empty.
        const QJsonArray nodes = m_sim->control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray();
        QString reports;
        for (const auto &n : nodes) {
            if (n.toObject().value("name") == QStringLiteral("Reports"))
                reports = n.toObject().value("id").toString();
        }
        // The node has to be in the trash first. Otherwise a request that split into two segments
        // would have nothing to restore, and the last checks would prove nothing.
        testing::waitFor(api().trash(reports));
        const ApiException e = test::apiFailureOf(api().restore(reports + "/restore"));
        QCOMPARE(e.statusCode(), 404);
        QCOMPARE(e.code(), QStringLiteral("COLLABORATION_NOT_FOUND"));
        // The list is read back from the PBX, because the 404 alone does not show that the real
        // node was left in the trash.
        const NodePage trash = testing::waitFor(api().nodes("sp-personal", {}, {}, true));
        QStringList trashed;
        for (const auto &node : trash.items)
            trashed << node.id;
        QVERIFY2(trashed.contains(reports), qPrintable(trashed.join(' ')));
        QVERIFY(!trashed.contains(reports + "/restore"));
    }

    // Restoring from the trash sends no body at all (the PBX refuses one there, an empty JSON object
    // too), and the node comes back.
    void restoreSendsNoBody()
    {
        const QJsonArray nodes = m_sim->control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray();
        QString notes;
        for (const auto &n : nodes) {
            if (n.toObject().value("name") == QStringLiteral("notes.txt"))
                notes = n.toObject().value("id").toString();
        }
        testing::waitFor(api().trash(notes));
        testing::waitFor(api().restore(notes));
        // Taken before the trash is listed below, since that request would become the last one.
        // The checks cover the raw body and the content type, because an empty JSON object would
        // show in both.
        const QJsonObject request = lastRequest();
        QCOMPARE(request.value("path").toString(), files + "/nodes/" + notes + "/restore");
        QCOMPARE(request.value("body").toString(), QString());
        QVERIFY(!request.value("headers").toObject().contains("content-type"));
        const NodePage trash = testing::waitFor(api().nodes("sp-personal", {}, {}, true));
        for (const auto &node : trash.items)
            QVERIFY(node.id != notes);
    }

    // The PBX may answer with an object holding the spaces or with a bare array. Comparing the two
    // results in full shows that the form makes no difference to the records.
    void spacesInBothForms()
    {
        const QList<FileSpace> wrapped = testing::waitFor(api().spaces());
        simFiles("paging", {{"spacesAsList", true}});
        const QList<FileSpace> bare = testing::waitFor(api().spaces());
        QCOMPARE(bare, wrapped);
        QCOMPARE(wrapped.size(), 4);
        QCOMPARE(wrapped.at(1).kind, SpaceKind::sharedNumber);
        QCOMPARE(wrapped.at(1).numberLabel, QStringLiteral("200"));
    }

    void answersThatDoNotRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<std::function<Task<>(FilesApi)>>("call");
        using Call = std::function<Task<>(FilesApi)>;
        // Shared by the rows that differ only in the answer the simulator is told to give.
        const Call spaces = [](FilesApi a) -> Task<> { co_await a.spaces(); };
        QTest::newRow("spaces as a number") << files + "/spaces" << QJsonValue(3) << spaces;
        QTest::newRow("spaces without items") << files + "/spaces" << QJsonValue(QJsonObject{}) << spaces;
        QTest::newRow("a space without quota")
            << files + "/spaces" << QJsonValue(QJsonArray{QJsonObject{{"id", "s"}, {"title", "t"}, {"usedBytes", 1}}})
            << spaces;
        QTest::newRow("chunks as a list") << files + "/uploads/u1" << QJsonValue(QJsonArray{0})
                                          << Call([](FilesApi a) -> Task<> { co_await a.receivedChunks("u1"); });
        // The ticket has an id and a chunk size but no count. It must be refused as unreadable; a
        // default of 0 would look like an upload with nothing to send.
        QTest::newRow("ticket without chunk count")
            << files + "/uploads" << QJsonValue(QJsonObject{{"uploadId", "u"}, {"chunkBytes", 4}})
            << Call([](FilesApi a) -> Task<> { co_await a.createUpload("s", {}, "a", 1, "text/plain", false); });
    }
    void answersThatDoNotRead()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, answer);
        QFETCH(std::function<Task<>(FilesApi)>, call);
        // The rule names no method, so it serves both the GET rows and the POST that creates an
        // upload. With status 200 it injects a canned answer, not an HTTP error.
        QVERIFY(m_sim->fail({{"path", path}, {"status", 200}, {"json", answer}}));
        const ApiException e = test::apiFailureOf(call(api()));
        // The code tells an unreadable answer from a refusal by the PBX, while the status stays
        // the 200 that was received.
        QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
        QCOMPARE(e.statusCode(), 200);
    }

    void receivedChunksAsASet()
    {
        // The failure hook is used again to supply an answer, here one with a duplicate and a
        // fraction that a normal upload would not produce.
        QVERIFY(m_sim->fail({{"path", files + "/uploads/u1"},
                             {"status", 200},
                             {"json", QJsonObject{{"receivedChunks", QJsonArray{0, 2, 2, 1.9}}}}}));
        // 0, 2, 2, 1.9 becomes {0, 1, 2}: the set merges the two 2s, and 1.9 is cut to 1, not
        // rounded to 2.
        QCOMPARE(testing::waitFor(api().receivedChunks("u1")), (QSet<qint64>{0, 1, 2}));
    }

    void staleVersionIsRefused()
    {
        const NodePage root = testing::waitFor(api().nodes("sp-personal"));
        const FileNode notes = root.items.last();
        // Returns the new record and leaves notes untouched, so notes still carries the old
        // version. If that was v, the PBX is now at v + 1.
        const FileNode renamed = testing::waitFor(api().rename(notes, "memo.txt"));
        QCOMPARE(renamed.name, QStringLiteral("memo.txt"));
        QCOMPARE(renamed.version, notes.version + 1);
        // Sends the old v again as expectedVersion. The PBX answers 409, so the second rename
        // cannot overwrite the first unnoticed.
        const ApiException e = test::apiFailureOf(api().rename(notes, "again.txt"));
        QCOMPARE(e.statusCode(), 409);
        QCOMPARE(e.code(), QStringLiteral("COLLABORATION_CONFLICT"));
    }

    // Follows the order an upload needs: create it for a ticket, send the chunks under the
    // ticket's id, then complete it with the digest of the content.
    void uploadRoundTrip()
    {
        FilesApi a = api();
        const UploadTicket ticket =
            testing::waitFor(a.createUpload("sp-personal", {}, "hi.txt", 5, "text/plain", false));
        // Five bytes fit in one chunk, so index 0 is the whole upload. Chunks are counted from 0.
        QCOMPARE(ticket.chunkCount, 1);
        testing::waitFor(a.putChunk(ticket.uploadId, 0, "hello", {}, {}));
        QCOMPARE(testing::waitFor(a.receivedChunks(ticket.uploadId)), (QSet<qint64>{0}));
        // The digest covers the whole content, not a single chunk, and toHex() writes it in lower
        // case.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash("hello", QCryptographicHash::Sha256).toHex());
        const FileNode node = testing::waitFor(a.completeUpload(ticket.uploadId, digest));
        QCOMPARE(node.sizeBytes, 5);
        // Completing ends the upload: its id is unknown from then on, so progress can be asked for
        // only before that.
        QCOMPARE(test::apiFailureOf(a.receivedChunks(ticket.uploadId)).statusCode(), 404);
        // The name is taken by the file just stored. The conflict comes when the upload is
        // created, before any chunk has been sent.
        const ApiException taken =
            test::apiFailureOf(a.createUpload("sp-personal", {}, "hi.txt", 5, "text/plain", false));
        QCOMPARE(taken.code(), QStringLiteral("FILES_NAME_CONFLICT"));
    }

    void contentRanges_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<std::optional<QString>>("etag");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("ifRange");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Starting at 0 asks for the whole file, so neither Range nor If-Range is sent, even
        // though an etag is given.
        QTest::newRow("whole file, an etag is not sent") << qint64(0) << std::optional<QString>("\"x\"") << ""
                                                         << "" << 200 << QByteArray("Call the supplier.\n");
        // The five bytes of "Call " are skipped and the rest arrives with status 206. Without an
        // etag there is no If-Range, so the PBX is not asked to check that the file is still the
        // same.
        QTest::newRow("from 5 without etag") << qint64(5) << std::optional<QString>() << "bytes=5-"
                                             << "" << 206 << QByteArray("the supplier.\n");
        // If-Range makes the range conditional: the etag no longer matches, so the PBX sends the
        // whole file with 200. A caller resuming a download must look at the status and start
        // over, not append this body to what it has.
        QTest::newRow("from 5 with a stale etag") << qint64(5) << std::optional<QString>("\"old\"") << "bytes=5-"
                                                  << "\"old\"" << 200 << QByteArray("Call the supplier.\n");
    }
    void contentRanges()
    {
        QFETCH(qint64, from);
        QFETCH(std::optional<QString>, etag);
        const NodePage root = testing::waitFor(api().nodes("sp-personal"));
        FilesApi a = api();
        // The stream comes back with its status and headers available, and readAll() then collects
        // the body. The root is listed beforehand, so the content request is the last one logged.
        ApiByteStream stream = testing::waitFor(a.content(root.items.last().id, CancelToken::create(), from, etag));
        const QByteArray body = testing::waitFor(stream.readAll());
        const QJsonObject request = lastRequest();
        QTEST(header(request, "range"), "range");
        QTEST(header(request, "if-range"), "ifRange");
        QTEST(stream.statusCode(), "status");
        QTEST(body, "body");
        QVERIFY(stream.etag().has_value());
        // Both sides are bool: content-range must be there for a 206 and absent for a 200, so a
        // missing header on a partial answer fails as well as a stray one on a full answer.
        QCOMPARE(stream.header("content-range").has_value(), stream.statusCode() == 206);
    }

    // The file read here is the last one in the root, as in contentRanges(), and its text is 19
    // bytes long, so an offset of 500 lies past its end. The refusal arrives as an exception from
    // content(), not as a stream with an error status.
    void rangePastTheEnd()
    {
        const NodePage root = testing::waitFor(api().nodes("sp-personal"));
        const ApiException e = test::apiFailureOf(api().content(root.items.last().id, CancelToken::create(), 500));
        QCOMPARE(e.statusCode(), 416);
    }
};

// Needs no GUI, so a QCoreApplication is enough. The moc output is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(FilesApiTest)
#include "test_files_api.moc"
