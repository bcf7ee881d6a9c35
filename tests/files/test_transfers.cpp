// The transfer queue against the simulated PBX over pinned TLS, with a real SQLite store and real
// upload and download folders: prechecks, numbered names, chunked uploads that resume from what the
// PBX holds, restarts, stored rows, ranged downloads that never take a cut body for the whole file,
// and the retry delays on a fake clock.

#include "features/files/files_api.h"
#include "features/files/transfers.h"

#include "features/chat/data/chat_records.h"

#include "core/testing/wait_for.h"
#include "pbx_sim_fixture.h"
#include "transfer_rig.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;

namespace {

// The common start of the file endpoints; the tests append to it to pick requests out of the
// simulator's log and to place delays and failures.
const QString files = QStringLiteral("/api/v1/mobile/files");

// The free space is quotaBytes minus usedBytes. The default of 1 GiB with nothing used leaves room
// for the files the tests really send; prechecks passes its own figures.
FileSpace personal(qint64 quota = 1073741824, qint64 used = 0)
{
    FileSpace s;
    s.id = QStringLiteral("sp-personal");
    s.kind = SpaceKind::personal;
    s.title = QStringLiteral("My files");
    s.quotaBytes = quota;
    s.usedBytes = used;
    return s;
}

// Byte i is (i * 13 + seed) % 251, so the contents repeat every 251 bytes, which divides neither
// chunk size used here. With seed 1, byte 0 is 1 and byte 1000 is 200, so chunks swapped or sent
// twice change the digest. Another seed gives other contents of the same length.
QByteArray pattern(qint64 size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed) % 251);
    return bytes;
}

// toHex writes lower-case digits, the form in which the digests are compared below.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// One simulator serves the whole class, while the folder, the fake clock and the rig are made anew
// for each test. The tests arrange the simulator and any stored rows first, then call start, and
// then wait on the job's status. Network traffic runs in real time, but the queue's own timers
// move when a test advances m_clock.
class TransfersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    // A real clock for the HTTP client, kept apart from m_clock, so that moving the queue's fake
    // time does not touch the client's own timing.
    std::shared_ptr<SystemClock> m_netClock = std::make_shared<SystemClock>();
    // Holds the picked files and the rig's folders, and therefore has to outlive the rig.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<test::TransferRig> m_rig;
    QString m_token;

    ApiClient client()
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration());
        // Copied by value into the lambda, so a client keeps the token that was current when it
        // was made and does not refer back to the test object.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = m_netClock;
        return ApiClient(options);
    }
    // Talks to the PBX directly, past the queue, to prepare sessions that the queue is then
    // expected to find.
    FilesApi api() { return FilesApi(std::make_shared<ApiClient>(client())); }

    // Passing std::nullopt stands for a collaboration status that is not known yet. What a test
    // wants the queue to find at its start, such as stored rows or a background state, is put in
    // place before this call.
    void start(std::optional<CollaborationStatus> status = test::filesOn()) { m_rig->start(status); }
    // Posts to the simulator's control endpoints, not to the API under test, and returns the
    // answer as an object, which is empty if the answer is none.
    QJsonObject simFiles(const QString &path, const QJsonObject &body = {})
    {
        return m_sim->control("POST", QStringLiteral("/_sim/files/") + path, body).json().toObject();
    }
    QJsonObject simState() { return m_sim->control("GET", "/_sim/files/state").json().toObject(); }
    // Writes a real file, because the queue makes a private copy of what it is given. qFatal is
    // used on failure, since QVERIFY returns without a value and cannot stand in a function that
    // returns a PickedFile.
    PickedFile picked(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(QStringLiteral("picked-") + name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return {path, name, bytes.size(), mimeForName(name)};
    }
    // The index must exist: at() does not tolerate an empty list.
    Transfer job(int index = 0) const { return m_rig->transfers->transfers().at(index); }
    // Returns a copy, so the result stays as it was whatever later happens to the list. It is
    // empty once the job has left the list, so callers dereference it just where the job is known
    // to be there.
    std::optional<Transfer> byId(const QString &id) const
    {
        const Transfer *t = m_rig->transfers->find(id);
        return t ? std::optional<Transfer>(*t) : std::nullopt;
    }
    // Runs the event loop until the job has the status and looks the job up anew on each try. A
    // job that has left the list does not count as having reached it. Done jobs can still be seen
    // because their removal waits for the fake clock. The timeout is in real milliseconds.
    bool reaches(const QString &id, TransferJobStatus status, int timeout = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                const Transfer *t = m_rig->transfers->find(id);
                return t && t->status == status;
            },
            timeout);
    }
    QList<QJsonObject> storedRows() { return testing::waitFor(m_rig->store->transfers()); }
    // Returns the first node with the name, or an empty object, whose values then read as empty
    // strings and zeros, so it can be polled before the node exists.
    QJsonObject nodeNamed(const QString &name)
    {
        for (const auto &n : simState().value("nodes").toArray()) {
            if (n.toObject().value("name").toString() == name)
                return n.toObject();
        }
        return {};
    }
    // Lists the chunk indexes in the order the PBX received them since the log was last cleared,
    // taking the number after the last slash. A chunk sent twice appears twice, which shows
    // resends.
    QList<int> chunksSent()
    {
        QList<int> out;
        for (const auto &r : m_sim->requests({}, "PUT")) {
            const QString path = r.toObject().value("path").toString();
            if (path.contains("/chunks/"))
                out << path.section('/', -1).toInt();
        }
        return out;
    }

private Q_SLOTS:
    // Starting the simulator once is enough, since init resets its state before each test.
    void initTestCase()
    {
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    // The order matters: the reset comes first, then the session, then the clearing of the request
    // log. The client copies m_token, so the token has to be issued before the rig is built.
    void init()
    {
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        QVERIFY(m_sim->clearRequests());
        // Small chunks keep the files small: 2500 bytes already make chunks of 1000, 1000 and 500.
        simFiles("uploads", {{"chunkBytes", 1000}});
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FakeClock>();
        m_rig = std::make_unique<test::TransferRig>(client(), m_dir->path(), m_clock);
    }
    void cleanup()
    {
        // The rig is null if init stopped before making it. The controller goes first, so that it
        // no longer uses the store while the store is wiped; the folder goes last, after
        // everything that was built on it.
        if (m_rig) {
            m_rig->transfers.reset();
            testing::waitFor(m_rig->store->wipe());
        }
        m_rig.reset();
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    // No status means that the limits are not known. The call then gives back no job at all,
    // unlike a failed precheck, which leaves a failed job in the list.
    void unknownStatusQueuesNothing()
    {
        start(std::nullopt);
        QVERIFY(!testing::waitFor(m_rig->transfers->upload(picked("a.txt", "abc"), personal())));
        QVERIFY(m_rig->transfers->transfers().isEmpty());
    }

    // The last two columns are the figures the failure carries: required is the size of the file,
    // available is what the broken limit would have let through. An empty code means that the
    // upload is accepted.
    void prechecks_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("companyNetwork");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("required");
        QTest::addColumn<qint64>("available");
        // 14000000 minus 10000000 leaves 4000000 free, less than the 10000000 asked for.
        QTest::newRow("10 MB into 4 MB free") << qint64(10000000) << qint64(14000000) << qint64(10000000) << true
                                              << "FILES_QUOTA_EXCEEDED" << qint64(10000000) << qint64(4000000);
        // 100 minus 150 would be -50; the space available is reported as 0, not as a negative
        // number.
        QTest::newRow("quota already exceeded")
            << qint64(10) << qint64(100) << qint64(150) << true << "FILES_QUOTA_EXCEEDED" << qint64(10) << qint64(0);
        // The same size passes in the next row, where the device is on the company network, so the
        // limit of 5000000 applies just to remote use.
        QTest::newRow("6 MB off the company network") << qint64(6000000) << qint64(1000000000) << qint64(0) << false
                                                      << "FILES_REMOTE_TOO_LARGE" << qint64(6000000) << qint64(5000000);
        QTest::newRow("6 MB on the company network")
            << qint64(6000000) << qint64(1000000000) << qint64(0) << true << "" << qint64(0) << qint64(0);
        // One byte over the limit. The next valid row has exactly 100000000 and passes, so the
        // limit itself is still allowed.
        QTest::newRow("over the general limit") << qint64(100000001) << qint64(1000000000) << qint64(0) << true
                                                << "FILES_TOO_LARGE" << qint64(100000001) << qint64(100000000);
        QTest::newRow("exactly at the limit")
            << qint64(100000000) << qint64(1000000000) << qint64(0) << true << "" << qint64(0) << qint64(0);
        // 60 used plus 40 new is exactly the quota of 100, and that fits.
        QTest::newRow("exactly filling the space")
            << qint64(40) << qint64(100) << qint64(60) << true << "" << qint64(0) << qint64(0);
    }
    void prechecks()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, quota);
        QFETCH(qint64, used);
        QFETCH(bool, companyNetwork);
        QFETCH(QString, code);
        // In the background nothing is sent: the job stays as the precheck left it.
        m_rig->foreground.set(false);
        CollaborationStatus status = test::filesOn();
        status.onCompanyNetwork = companyNetwork;
        start(status);
        PickedFile file = picked("big.bin", "x");
        // The file on disk has one byte; the checks go by the size stated in PickedFile, so no
        // file of 100 MB has to be written.
        file.sizeBytes = size;
        const std::optional<Transfer> made = testing::waitFor(m_rig->transfers->upload(file, personal(quota, used)));
        QVERIFY(made);
        QCOMPARE(m_rig->transfers->transfers().size(), 1);
        // An accepted upload leaves three things: the queued job, its stored row and a private
        // copy. The copy is 1 byte long because it is made from the real file, not from the stated
        // size.
        if (code.isEmpty()) {
            QCOMPARE(made->status, TransferJobStatus::queued);
            QCOMPARE(storedRows().size(), 1);
            QVERIFY(m_rig->files->lengthOf(*made->localPath) == 1);
            return;
        }
        QCOMPARE(made->status, TransferJobStatus::failed);
        QCOMPARE(made->failure->code, code);
        // QTEST compares with the data column of that name, so the figures are checked for refused
        // files alone.
        QTEST(*made->failure->requiredBytes, "required");
        QTEST(*made->failure->availableBytes, "available");
        // A refused file leaves its failed job in memory only: no row that would survive a
        // restart, and no copy that a retry could send.
        QVERIFY(storedRows().isEmpty());
        QVERIFY(!made->localPath);
    }

    // The whole road of an upload: chunks, a lower-case digest, the node, the revision, then the job,
    // its row and its private copy go.
    void uploadCompletes()
    {
        start();
        const QByteArray bytes = pattern(2500);
        const PickedFile file = picked("report.pdf", bytes);
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(file, personal()));
        // The row was written before the job came back.
        QCOMPARE(storedRows().size(), 1);
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        // 2500 bytes in chunks of 1000 make three, sent in order and once each.
        QCOMPARE(chunksSent(), (QList<int>{0, 1, 2}));
        const QJsonObject node = nodeNamed("report.pdf");
        QCOMPARE(node.value("sha256").toString(), sha256(bytes));
        QCOMPARE(byId(made.id)->nodeId, node.value("id").toString());
        // Looks at the digest in the completion request itself, so what the client sent is checked
        // apart from what the PBX shows on the node.
        const QJsonArray completions = m_sim->requests({}, "POST");
        QString sent;
        for (const auto &r : completions) {
            if (r.toObject().value("path").toString().endsWith("/complete"))
                sent = r.toObject().value("json").toObject().value("sha256").toString();
        }
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(sent).hasMatch());
        QVERIFY(m_rig->revision.value() >= 1);
        // The user's own file stays; the one that goes away below is the private copy.
        QVERIFY(QFile::exists(file.path));
        // The row and the copy may go shortly after the status has turned to done, so both are
        // waited for. lengthOf gives -1 for a file that is not there.
        QTRY_VERIFY(storedRows().isEmpty());
        QTRY_COMPARE(m_rig->files->lengthOf(*made.localPath), -1);
        // A done job stays in the list for removalDelay on the fake clock. Until the test moves
        // the clock it remains, which is what lets reaches see the done status at all.
        m_clock->advance(TransferController::removalDelay);
        QVERIFY(m_rig->transfers->transfers().isEmpty());
    }

    // An uploaded image gets a thumbnail; one that cannot be made leaves the upload done without one.
    void thumbnails_data()
    {
        QTest::addColumn<bool>("image");
        QTest::newRow("an image") << true;
        QTest::newRow("not decodable") << false;
    }
    void thumbnails()
    {
        QFETCH(bool, image);
        // Sent as "p.png" like the real picture, so the name and the mime type promise an image
        // and just the decoding tells the two rows apart.
        QByteArray bytes("not a picture at all");
        if (image) {
            QImage picture(320, 200, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            // The buffer writes from its beginning, so the PNG replaces the text placed there
            // before.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "PNG"));
        }
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("p.png", bytes), personal()));
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        // The thumbnail may arrive after the upload is done, so it is waited for; the status is
        // then read again, because its outcome must not move the job out of done.
        QTRY_COMPARE(nodeNamed("p.png").value("thumbnailBytes").toInt() > 0, image);
        QCOMPARE(byId(made.id)->status, TransferJobStatus::done);
    }

    // Progress goes into the list at most once per 120 ms: on a clock that does not move, once.
    void progressIsThrottled()
    {
        start();
        // A set of the distinct progress values seen while the job runs. 8000 bytes make eight
        // chunks, so without the throttle up to eight values could turn up.
        QSet<qint64> shown;
        connect(m_rig->transfers.get(), &TransferController::changed, this, [&] {
            for (const Transfer &t : m_rig->transfers->transfers()) {
                // Other states are left out, because a finished job may show its full size without
                // that being a progress step.
                if (t.status == TransferJobStatus::running)
                    shown.insert(t.doneBytes);
            }
        });
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("p.bin", pattern(8000)), personal()));
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        // Zero is the state before the first chunk and not progress. What remains is the one value
        // let through before the interval began to hold back the rest.
        shown.remove(0);
        QCOMPARE(shown.size(), 1);
        m_clock->advance(TransferController::progressInterval);
    }

    // An attachment, marked by the last argument, differs from the plain upload above: after
    // removalDelay it keeps its place in the list, its row and its private copy.
    void attachmentStaysDone()
    {
        start();
        const Transfer made =
            *testing::waitFor(m_rig->transfers->upload(picked("a.png", pattern(10)), personal(), {}, true));
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        m_clock->advance(TransferController::removalDelay);
        QCOMPARE(m_rig->transfers->transfers().size(), 1);
        QTRY_COMPARE(Transfer::fromJson(storedRows().value(0)).status, TransferJobStatus::done);
        QCOMPARE(m_rig->files->lengthOf(*made.localPath), 10);
        // Taking the attachment back trashes its node.
        m_rig->transfers->cancel(made.id);
        QTRY_VERIFY(nodeNamed("a.png").value("trashed").toBool());
    }

    // With two names taken, the forms for 0 and 1 exist and the upload ends as "report (2).pdf".
    // An empty name marks the row in which the queue gives up.
    void takenNames_data()
    {
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("name");
        QTest::newRow("the name and one numbered form") << 2 << "report (2).pdf";
        QTest::newRow("twenty taken") << 20 << "";
    }
    void takenNames()
    {
        QFETCH(int, taken);
        QFETCH(QString, name);
        // uniqueFileName is the function the numbered names are built with here, so the names
        // taken are just the ones to be tried first.
        for (int i = 0; i < taken; ++i)
            simFiles("node", {{"spaceId", "sp-personal"}, {"name", uniqueFileName("report.pdf", i)}, {"size", 3}});
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("report.pdf", "abc"), personal()));
        if (name.isEmpty()) {
            QVERIFY(reaches(made.id, TransferJobStatus::failed));
            QCOMPARE(byId(made.id)->failure->code, QStringLiteral("FILES_NAME_CONFLICT"));
            // After giving up, the job shows the name the user chose and not the last numbered
            // form tried.
            QCOMPARE(byId(made.id)->name, QStringLiteral("report.pdf"));
            return;
        }
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        QCOMPARE(byId(made.id)->name, name);
        QVERIFY(!nodeNamed(name).isEmpty());
    }

    // After a restart, a stored upload whose session holds chunks 0, 1 and 3 of 5 sends only 2 and 4.
    void resumesFromTheChunksHeld()
    {
        // 4500 bytes in chunks of 1000 make five, the last of 500 bytes. Chunks 0, 1 and 3 leave a
        // gap, so resuming from the highest index held would miss chunk 2.
        const QByteArray bytes = pattern(4500);
        FilesApi a = api();
        const UploadTicket ticket = testing::waitFor(a.createUpload("sp-personal", {}, "big.bin", 4500, "x/y", false));
        QCOMPARE(ticket.chunkCount, 5);
        for (const int i : {0, 1, 3})
            testing::waitFor(a.putChunk(ticket.uploadId, i, bytes.mid(i * 1000, 1000), {}, {}));
        QVERIFY(QDir().mkpath(m_dir->filePath("collab-uploads")));
        // Stands for the private copy that an earlier process would have left behind; the stored
        // row points to it.
        const QString copy = m_dir->filePath("collab-uploads/copy");
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        // Closing writes out what is buffered, so the queue reads the whole copy.
        out.close();
        Transfer stored;
        stored.id = QStringLiteral("11111111-1111-4111-8111-111111111111");
        stored.name = QStringLiteral("big.bin");
        stored.sizeBytes = 4500;
        stored.mime = QStringLiteral("x/y");
        // A process that ended in the middle of an upload leaves its row in this state, and the
        // queue has to take it up again by itself after start.
        stored.status = TransferJobStatus::running;
        stored.spaceId = QStringLiteral("sp-personal");
        stored.localPath = copy;
        // The session id lets the queue ask the PBX which chunks it holds. The chunk size and
        // count have to match the session, since they turn an index into a position in the file.
        stored.uploadId = ticket.uploadId;
        stored.chunkBytes = 1000;
        stored.chunkCount = 5;
        testing::waitFor(m_rig->store->saveTransfer(stored.id, stored.toJson()));
        // Drops the three chunks sent by hand from the log, so chunksSent lists just those of the
        // resumed job.
        QVERIFY(m_sim->clearRequests());

        QList<qint64> shown;
        start();
        connect(m_rig->transfers.get(), &TransferController::changed, this, [&] {
            if (const Transfer *t = m_rig->transfers->find(stored.id); t && t->status == TransferJobStatus::running)
                shown << t->doneBytes;
        });
        QVERIFY(reaches(stored.id, TransferJobStatus::done));
        QCOMPARE(chunksSent(), (QList<int>{2, 4}));
        // Once the zeros are gone, the first value shown must be 3000: the three chunks of 1000
        // bytes already held count as progress before a new one is finished.
        shown.removeAll(0);
        QCOMPARE(shown.value(0), 3000);
        QCOMPARE(nodeNamed("big.bin").value("sha256").toString(), sha256(bytes));
    }

    // 1500 bytes make two chunks. A mismatch throws the whole session away, so a single one gives
    // the sequence 0, 1, 0, 1, and the third ends the job.
    void checksumMismatch_data()
    {
        QTest::addColumn<int>("mismatches");
        QTest::addColumn<bool>("done");
        QTest::newRow("one mismatch starts a new session") << 1 << true;
        QTest::newRow("the third in a row fails") << 3 << false;
    }
    void checksumMismatch()
    {
        QFETCH(int, mismatches);
        QFETCH(bool, done);
        simFiles("mismatch", {{"times", mismatches}});
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("m.bin", pattern(1500)), personal()));
        if (done) {
            QVERIFY(reaches(made.id, TransferJobStatus::done));
            QCOMPARE(chunksSent(), (QList<int>{0, 1, 0, 1}));
        } else {
            QVERIFY(reaches(made.id, TransferJobStatus::failed));
            QCOMPARE(byId(made.id)->failure->code, QStringLiteral("FILES_CHECKSUM_MISMATCH"));
            // With the session id cleared, a later retry cannot go back to a session that has been
            // given up.
            QCOMPARE(byId(made.id)->uploadId, std::nullopt);
        }
        // Each session given up was cancelled on the PBX.
        int uploadsMade = 0;
        for (const auto &r : m_sim->requests(files + "/uploads", "POST"))
            uploadsMade += r.isObject() ? 1 : 0;
        // One mismatch makes min(1, 2) + 1 = 2 sessions, the first and its replacement. Three make
        // min(3, 2) + 1 = 3, so no fourth session is opened after the last failure.
        QCOMPARE(uploadsMade, std::min(mismatches, 2) + 1);
        QTRY_VERIFY(simState().value("uploads").toArray().isEmpty());
    }

    // One unreadable row does not hide the others, and it is removed.
    void badRowIsSkipped()
    {
        Transfer good;
        good.name = QStringLiteral("a.txt");
        good.mime = QStringLiteral("text/plain");
        // A failed job is loaded but not sent, so both good rows stay in the list and in the store
        // for the counts below.
        good.status = TransferJobStatus::failed;
        good.failure = TransferFailure{QStringLiteral("FILES_TOO_LARGE")};
        good.localPath = m_dir->filePath("collab-uploads/none");
        for (const char *id : {"g1", "g2"}) {
            good.id = QString::fromLatin1(id);
            testing::waitFor(m_rig->store->saveTransfer(good.id, good.toJson()));
        }
        // Copied from a good row and changed in its id and its status alone, so the unknown status
        // "paused" is what makes it unreadable.
        QJsonObject bad = good.toJson();
        bad.insert("id", "bad");
        bad.insert("status", "paused");
        testing::waitFor(m_rig->store->saveTransfer("bad", bad));
        start();
        // Three rows were stored. Two jobs in the list show that loading went past the bad row,
        // and two rows left in the store show that it was removed.
        QTRY_COMPARE(m_rig->transfers->transfers().size(), 2);
        QTRY_COMPARE(storedRows().size(), 2);
    }

    // A job cancelled while its session is being created is not stored again by the late session.
    void cancelledJobStaysGone()
    {
        // Keeps the creation of the session unanswered for 800 ms, which opens the gap in which
        // the job is cancelled.
        QVERIFY(m_sim->delay("POST", files + "/uploads", 800));
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("c.txt", "abc"), personal()));
        // The cancel has to come after the request has reached the PBX; otherwise no session would
        // be made and there would be nothing to give up.
        QTRY_VERIFY(m_sim->requests(files + "/uploads", "POST").size() == 1);
        m_rig->transfers->cancel(made.id);
        QVERIFY(m_rig->transfers->transfers().isEmpty());
        // The session the PBX made meanwhile is given up, and nothing stores the job again.
        QTRY_VERIFY_WITH_TIMEOUT(!m_sim->requests({}, "DELETE").isEmpty(), 10000);
        QTRY_VERIFY(simState().value("uploads").toArray().isEmpty());
        QVERIFY(storedRows().isEmpty());
    }

    void retryDelays()
    {
        // With times at 0 the failure keeps being given, so each attempt in the loop below ends in
        // another wait.
        QVERIFY(m_sim->fail({{"method", "POST"},
                             {"path", files + "/uploads"},
                             {"status", 503},
                             {"times", 0},
                             {"code", "BUSY"},
                             {"message", "busy"}}));
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("r.txt", "abc"), personal()));
        // The bounds are 20 percent around steps of 2, 4, 8, 16 and 30 seconds: 2000 ms gives 1600
        // to 2400, and 30000 ms gives 24000 to 36000. The last pair is repeated, because the delay
        // stops growing at 30 seconds. The upper bound is exclusive.
        const QList<std::pair<int, int>> ranges{{1600, 2400},   {3200, 4800},   {6400, 9600},
                                                {12800, 19200}, {24000, 36000}, {24000, 36000}};
        for (int i = 0; i < ranges.size(); ++i) {
            // Switches the random source between nearly its largest value and zero, so that both
            // ends of the spread are used.
            m_rig->random = i % 2 ? 0 : 0xfffffffeu;
            QVERIFY(reaches(made.id, TransferJobStatus::waiting));
            // A single timer may be pending; a second one would mean that an older retry had been
            // left behind.
            QCOMPARE(m_clock->pending(), 1);
            const qint64 due = m_clock->nextDue().count();
            QVERIFY2(due >= ranges[i].first && due < ranges[i].second, qPrintable(QString::number(due)));
            // The last wait is not run out, so the job is still held by a delay of at least 24
            // seconds when the network changes.
            if (i + 1 < ranges.size())
                m_clock->advance(m_clock->nextDue());
        }
        // A change of the network wakes the queue and starts the steps again.
        Q_EMIT m_rig->session.networkChanged();
        QVERIFY(reaches(made.id, TransferJobStatus::running));
        QVERIFY(reaches(made.id, TransferJobStatus::waiting));
        QCOMPARE(m_clock->pending(), 1);
        // Below 2400 ms is the range of the first step, so the row of failures was forgotten; had
        // it gone on, the delay would be 24000 or more.
        QVERIFY(m_clock->nextDue().count() < 2400);
    }

    // A refusal such as 403 would be the same next time and ends the job, while 429 and 503 may
    // pass and lead to a retry.
    void answerClasses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<TransferJobStatus>("expected");
        QTest::newRow("403 fails") << 403 << TransferJobStatus::failed;
        QTest::newRow("429 waits") << 429 << TransferJobStatus::waiting;
        QTest::newRow("503 waits") << 503 << TransferJobStatus::waiting;
    }
    void answerClasses()
    {
        QFETCH(int, status);
        // The body carries a code and two figures, which have to arrive in the job's failure
        // unchanged, even though the client does not know the code.
        QVERIFY(m_sim->fail({{"method", "POST"},
                             {"path", files + "/uploads"},
                             {"status", status},
                             {"json",
                              QJsonObject{{"code", "SOME_CODE"},
                                          {"message", "no"},
                                          {"details", QJsonObject{{"requiredBytes", 120}, {"availableBytes", 80}}}}}}));
        start();
        const Transfer made = *testing::waitFor(m_rig->transfers->upload(picked("r.txt", "abc"), personal()));
        QFETCH(TransferJobStatus, expected);
        QVERIFY(reaches(made.id, expected));
        if (expected == TransferJobStatus::failed) {
            QCOMPARE(byId(made.id)->failure, (TransferFailure{"SOME_CODE", 120, 80}));
            // Unlike a file refused by the precheck, a job the PBX refused keeps its row, now with
            // the status failed.
            QTRY_COMPARE(Transfer::fromJson(storedRows().value(0)).status, TransferJobStatus::failed);
        }
    }

    // A call screen stops a running upload; it goes on from the chunks held once the call ends.
    void callScreenPausesUploads()
    {
        // Holds back each chunk by 400 ms, so that the call screen comes up while chunks of the
        // upload are still to be sent.
        QVERIFY(m_sim->delay("PUT", files + "/uploads/*", 400, 0));
        start();
        const Transfer made =
            *testing::waitFor(m_rig->transfers->upload(picked("call.bin", pattern(3000)), personal()));
        QTRY_VERIFY(chunksSent().size() >= 1);
        m_rig->callScreen.set(true);
        // The job goes back to queued and not to waiting: it is held by the call screen, not by a
        // retry timer, so the fake clock is not touched here.
        QVERIFY(reaches(made.id, TransferJobStatus::queued));
        // Gives the event loop a turn, in which a queue that ignored the call screen would start
        // the job again.
        QTest::qWait(0);
        QCOMPARE(byId(made.id)->status, TransferJobStatus::queued);
        m_rig->callScreen.set(false);
        QVERIFY(reaches(made.id, TransferJobStatus::done));
        QCOMPARE(nodeNamed("call.bin").value("sha256").toString(), sha256(pattern(3000)));
    }

    // -- downloads ---------------------------------------------------------------------------------

    void downloadWritesAnOwnerOnlyFile()
    {
        start();
        const QJsonObject node = nodeNamed("notes.txt");
        // The size is that of the contents checked below: "Call the supplier." and its line break
        // are 19 bytes.
        const NodeRef ref{node.value("id").toString(), "notes.txt", 19, "text/plain", false};
        testing::waitFor(m_rig->transfers->download(ref, 1, false));
        // Asking again for a file whose download is already in the list adds no second job.
        testing::waitFor(m_rig->transfers->download(ref, 1, false));
        QCOMPARE(m_rig->transfers->transfers().size(), 1);
        const QString id = job().id;
        QVERIFY(reaches(id, TransferJobStatus::done));
        const QString target = *byId(id)->localPath;
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Call the supplier.\n"));
        // Qt reports the current user's rights next to the owner's, so the two user flags are
        // masked out. Equality with owner read and write then means that group and others have no
        // rights.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Both helper files, the partial bytes and the tag, are gone once the file is complete.
        QVERIFY(!QFile::exists(partialPath(target)));
        QVERIFY(!QFile::exists(partialTagPath(target)));
        m_clock->advance(TransferController::removalDelay);
        QVERIFY(m_rig->transfers->transfers().isEmpty());
        // Already there: nothing is fetched again.
        QVERIFY(m_sim->clearRequests());
        testing::waitFor(m_rig->transfers->download(ref, 1, false));
        QVERIFY(m_rig->transfers->transfers().isEmpty());
        QVERIFY(m_sim->requests().isEmpty());
    }

    // A body cut at 3 MiB that ends like a whole one is never taken for the file: the next attempt
    // asks for the rest from the bytes held, on the condition that the file is still the same.
    void cutDownloadResumes_data()
    {
        // The value of then selects what happens between the two attempts: nothing, new contents
        // under the same node, or a refusal of the range.
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("status");
        QTest::newRow("206 appends") << "" << 206;
        QTest::newRow("200 after a change starts over") << "change" << 200;
        QTest::newRow("416 refetches from the start") << "refuse" << 200;
    }
    void cutDownloadResumes()
    {
        QFETCH(QString, then);
        const qint64 size = 5000000;
        const QJsonObject node = simFiles("node", {{"spaceId", "sp-personal"}, {"name", "big.bin"}, {"size", size}});
        const QString nodeId = node.value("id").toString();
        // Read before a possible change, because the resumed request has to name the version the
        // held bytes came from.
        const QString firstEtag = nodeNamed("big.bin").value("etag").toString();
        simFiles("content", {{"cutAfter", 3145728}});
        start();
        testing::waitFor(
            m_rig->transfers->download({nodeId, "big.bin", size, "application/octet-stream", false}, 1, false));
        const QString id = job().id;
        QVERIFY(reaches(id, TransferJobStatus::waiting));
        const QString target = *byId(id)->localPath;
        // 3145728 bytes are 3 times 1048576. They stay in the partial file, and nothing stands
        // under the final name until the download is complete.
        QCOMPARE(m_rig->files->lengthOf(target + ".part"), 3145728);
        QCOMPARE(m_rig->files->lengthOf(target), -1);
        if (then == "change")
            simFiles("change", {{"id", nodeId}, {"size", size}});
        if (then == "refuse")
            QVERIFY(m_sim->failWithCode("GET", files + "/nodes/" + nodeId + "/content", 416, "FILES_RANGE", "no"));
        // Done after the changes above, so the first request in the log is the resumed one.
        QVERIFY(m_sim->clearRequests());
        // The job waits for its retry timer on the fake clock, and moving to the next due time
        // starts the second attempt.
        m_clock->advance(m_clock->nextDue());
        QVERIFY(reaches(id, TransferJobStatus::done, 60000));
        const QJsonArray asked = m_sim->requests(files + "/nodes/" + nodeId + "/content");
        const QJsonObject resumed = asked.first().toObject().value("headers").toObject();
        // Bytes 0 to 3145727 are held, so the range begins at 3145728. If-Range makes the server
        // send the whole file instead if its tag no longer matches.
        QCOMPARE(resumed.value("range").toString(), QStringLiteral("bytes=3145728-"));
        QCOMPARE(resumed.value("if-range").toString(), firstEtag);
        // The refused range costs one more request, and that one must not carry a range, or it
        // would be refused for the same reason.
        if (then == "refuse") {
            QCOMPARE(asked.size(), 2);
            QVERIFY(!asked.last().toObject().value("headers").toObject().contains("range"));
        }
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The digest is read from the node now, so in the row with the change it is that of the
        // new contents. Old bytes joined to new ones would not match it.
        QCOMPARE(sha256(file.readAll()), nodeNamed("big.bin").value("sha256").toString());
    }

    // A 206 that does not continue where the partial file ends is not stitched on.
    void misplacedRangeStartsOver()
    {
        const QJsonObject node = simFiles("node", {{"spaceId", "sp-personal"}, {"name", "s.bin"}, {"size", 300000}});
        const QString nodeId = node.value("id").toString();
        simFiles("content", {{"cutAfter", 100000}});
        start();
        testing::waitFor(
            m_rig->transfers->download({nodeId, "s.bin", 300000, "application/octet-stream", false}, 1, false));
        const QString id = job().id;
        QVERIFY(reaches(id, TransferJobStatus::waiting));
        // The partial file holds 100000 bytes, so a fitting answer would begin at byte 100000.
        // This one says 0-9, although its status 206 looks right.
        QVERIFY(m_sim->fail({{"method", "GET"},
                             {"path", files + "/nodes/" + nodeId + "/content"},
                             {"status", 206},
                             {"headers", QJsonObject{{"Content-Range", "bytes 0-9/300000"}}},
                             {"body", "0123456789"}}));
        m_clock->advance(m_clock->nextDue());
        QVERIFY(reaches(id, TransferJobStatus::waiting));
        // The held bytes are dropped along with the misplaced ones, so the attempt after this
        // starts from nothing and fetches all 300000.
        QCOMPARE(m_rig->files->lengthOf(*byId(id)->localPath + ".part"), -1);
        m_clock->advance(m_clock->nextDue());
        QVERIFY(reaches(id, TransferJobStatus::done));
        QCOMPARE(m_rig->files->lengthOf(*byId(id)->localPath), 300000);
    }

    // Five downloads: the first with a 300-character Polish name (325 bytes, more than a file name
    // holds here), the second answering with another size than its listing; a chat attachment upload
    // behind them. The first finishes under a name shortened to fit, the second fails for good after
    // its broken attempts and can be retried, and none of them holds back the jobs behind it.
    void brokenJobsDoNotHoldBackTheQueue()
    {
        QString stem;
        // Each piece has 12 characters, and 24 of them make 288; the 12 of the ending bring it to
        // 300. A piece takes 13 bytes in UTF-8, as does the ending, so 25 times 13 gives 325
        // bytes.
        while (stem.size() < 288)
            stem += QStringLiteral("Plan żniwa, ");
        const QString longName = stem + QStringLiteral("Ułamki x.pdf");
        QCOMPARE(longName.size(), 300);
        QCOMPARE(longName.toUtf8().size(), 325);
        QList<NodeRef> refs;
        QHash<QString, QByteArray> contents;
        // The size is what the simulator will really send, listed is what the client is told
        // beforehand. For "liar.pdf" they are 30000 and 50000; for the others they agree.
        const auto add = [&](const QString &name, qint64 size, qint64 listed) {
            const QJsonObject node = simFiles("node", {{"spaceId", "sp-personal"}, {"name", name}, {"size", size}});
            refs << NodeRef{node.value("id").toString(), name, listed, "application/pdf", false};
        };
        add(longName, 40000, 40000);
        add("liar.pdf", 30000, 50000);
        for (const char *name : {"c.pdf", "d.pdf", "e.pdf"})
            add(QString::fromLatin1(name), 20000, 20000);
        start();
        // The last state of every job, also of those that left the list once done.
        QHash<QString, Transfer> last;
        connect(m_rig->transfers.get(), &TransferController::changed, this, [&] {
            for (const Transfer &t : m_rig->transfers->transfers())
                last.insert(t.id, t);
        });
        // Looks in the recorded states and not in the list, since finished downloads leave the
        // list while the clock is moved on below.
        const auto downloadOf = [&](const NodeRef &ref) {
            for (const Transfer &t : std::as_const(last)) {
                if (t.kind == TransferKind::download && t.nodeId == ref.id)
                    return t;
            }
            return Transfer();
        };
        for (const NodeRef &ref : std::as_const(refs))
            testing::waitFor(m_rig->transfers->download(ref, 1, false));
        const Transfer attachment =
            *testing::waitFor(m_rig->transfers->upload(picked("voice.m4a", pattern(5000)), personal(), {}, true));

        // Settled means that nothing can go on without the clock: each job in the list is waiting,
        // failed or done.
        const auto settled = [&] {
            return std::none_of(
                m_rig->transfers->transfers().cbegin(), m_rig->transfers->transfers().cend(), [](const Transfer &t) {
                    return t.status == TransferJobStatus::queued || t.status == TransferJobStatus::running;
                });
        };
        const auto waiting = [&] {
            return std::any_of(m_rig->transfers->transfers().cbegin(), m_rig->transfers->transfers().cend(),
                               [](const Transfer &t) { return t.status == TransferJobStatus::waiting; });
        };
        // Each round lets the network work come to rest and then moves the clock to its next
        // timer, which may be a retry or the removal of a done job. The limit of 20 rounds makes a
        // job that keeps waiting fail the test instead of holding it forever.
        for (int round = 0; round < 20; ++round) {
            QVERIFY(QTest::qWaitFor(settled, 30000));
            if (!waiting())
                break;
            m_clock->advance(m_clock->nextDue());
        }
        QVERIFY(settled() && !waiting());

        for (const NodeRef &ref : std::as_const(refs)) {
            const Transfer job = downloadOf(ref);
            if (ref.name == QStringLiteral("liar.pdf"))
                continue;
            QCOMPARE(job.status, TransferJobStatus::done);
            // The file is checked through the path in the recorded job. It stays on disk after the
            // job has gone, and the long one has another name there than on the PBX.
            QFile file(*job.localPath);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(*job.localPath));
            QCOMPARE(sha256(file.readAll()), nodeNamed(ref.name).value("sha256").toString());
        }
        QCOMPARE(last.value(attachment.id).status, TransferJobStatus::done);

        // The long name lost whole characters from the end of its stem and kept its extension.
        const QString shortened = QFileInfo(*downloadOf(refs.at(0)).localPath).fileName();
        QVERIFY(shortened.endsWith(QStringLiteral(".pdf")));
        QVERIFY(shortened.size() < longName.size());
        // Without its last four characters, ".pdf", the short name has to be a beginning of the
        // long one, so nothing was replaced or cut inside a character.
        QVERIFY(longName.startsWith(shortened.chopped(4)));
        // The limit is counted in bytes, not characters, and the 5 bytes are for ".part", so the
        // partial file fits into 255 as well.
        QVERIFY(shortened.toUtf8().size() + 5 <= 255);

        // The liar failed after its broken attempts, each one request, and stays for Retry.
        const Transfer liar = downloadOf(refs.at(1));
        QCOMPARE(liar.status, TransferJobStatus::failed);
        QCOMPARE(liar.failure->code, QStringLiteral("CLIENT_ANSWER_MISMATCH"));
        // A retry needs the job to be still in the list with its local path.
        QVERIFY(byId(liar.id) && byId(liar.id)->localPath);
        // The count equals brokenLimit exactly: no attempt asked twice, and none followed once the
        // job had failed.
        QCOMPARE(m_sim->requests(files + "/nodes/" + refs.at(1).id + "/content").size(),
                 TransferController::brokenLimit);
        // Nothing waits for a timer any more.
        m_clock->advance(TransferController::removalDelay);
        QCOMPARE(m_clock->pending(), 0);

        // Retry asks again.
        QVERIFY(m_sim->clearRequests());
        m_rig->transfers->retry(liar.id);
        // The retried job is expected to wait after one more broken answer and not to fail at
        // once, so the count of broken attempts began again.
        QVERIFY(reaches(liar.id, TransferJobStatus::waiting));
        QCOMPARE(m_sim->requests(files + "/nodes/" + refs.at(1).id + "/content").size(), 1);
    }

    // A download whose process was killed once 1.6 MB had arrived goes on after the restart from the
    // bytes of its partial file, under the entity tag of the answer that began it.
    void downloadResumesAfterARestart()
    {
        const qint64 size = 4000000;
        const QJsonObject node = simFiles("node", {{"spaceId", "sp-personal"}, {"name", "big.bin"}, {"size", size}});
        const QString nodeId = node.value("id").toString();
        const QString etag = nodeNamed("big.bin").value("etag").toString();
        // The simulator stalls at the first block boundary of its 64 KiB blocks from 1.6 MB on.
        const qint64 stallAt = (1600000 + 65535) / 65536 * 65536;
        simFiles("content", {{"stallAfter", 1600000}, {"stallMs", 30000}});
        // The child works in the same folder as this test's rig, so the partial file it leaves is
        // the one the rig will look for.
        const QJsonObject config{
            {"folder", m_dir->path()},
            {"apiUrl", m_sim->apiUrl()},
            {"caFile", m_sim->caPath()},
            {"token", m_token},
            {"downloads", QJsonArray{QJsonObject{{"id", nodeId}, {"name", "big.bin"}, {"size", size}}}}};
        // The target path is worked out here before the rig has been started, so the child's
        // partial file can be watched from outside.
        const QString target = testing::waitFor(m_rig->files->downloadTarget(nodeId, 1, "big.bin"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The macro holds the path of a helper program, which takes its whole setup as one JSON
        // argument.
        child.start(QStringLiteral(VQ_TRANSFER_CHILD),
                    {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return m_rig->files->lengthOf(partialPath(target)) == stallAt; }, 60000));
        // The child gets no chance to tidy up or write anything more, so what is on disk now is
        // all that the next process has.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // The tag has to be on disk while the download is still going on; without it the held
        // bytes could not be used after the restart.
        QCOMPARE(m_rig->files->readTag(partialTagPath(target)), std::optional<QString>(etag));
        QVERIFY(m_sim->clearRequests());

        // The rig's queue starts when the child is gone, so two processes do not work on the same
        // files at once.
        start();
        testing::waitFor(
            m_rig->transfers->download({nodeId, "big.bin", size, "application/octet-stream", false}, 1, false));
        QVERIFY(reaches(job().id, TransferJobStatus::done, 60000));
        const QJsonArray asked = m_sim->requests(files + "/nodes/" + nodeId + "/content");
        // A single request shows that the rest was fetched in one go and the first 1638400 bytes
        // were not asked for again.
        QCOMPARE(asked.size(), 1);
        const QJsonObject headers = asked.first().toObject().value("headers").toObject();
        QCOMPARE(headers.value("range").toString(), QStringLiteral("bytes=%1-").arg(stallAt));
        QCOMPARE(headers.value("if-range").toString(), etag);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(sha256(file.readAll()), nodeNamed("big.bin").value("sha256").toString());
        QVERIFY(!QFile::exists(partialPath(target)));
        QVERIFY(!QFile::exists(partialTagPath(target)));
    }

    // Bytes held without a tag cannot be known to belong to the file as it is now: the download asks
    // for the whole file and replaces them.
    void partialWithoutATagStartsOver()
    {
        const QJsonObject node = simFiles("node", {{"spaceId", "sp-personal"}, {"name", "p.bin"}, {"size", 200000}});
        const QString nodeId = node.value("id").toString();
        const QString target = testing::waitFor(m_rig->files->downloadTarget(nodeId, 1, "p.bin"));
        QFile stale(partialPath(target));
        // Shorter than the file and made with another seed, so bytes kept by mistake would spoil
        // the digest checked at the end.
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write(pattern(70000, 9)) == 70000);
        stale.close();
        start();
        testing::waitFor(
            m_rig->transfers->download({nodeId, "p.bin", 200000, "application/octet-stream", false}, 1, false));
        QVERIFY(reaches(job().id, TransferJobStatus::done));
        const QJsonArray asked = m_sim->requests(files + "/nodes/" + nodeId + "/content");
        QCOMPARE(asked.size(), 1);
        // Without a tag there is no condition to send with a range, so the request has none and
        // the answer replaces the partial file.
        QVERIFY(!asked.first().toObject().value("headers").toObject().contains("range"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(sha256(file.readAll()), nodeNamed("p.bin").value("sha256").toString());
    }

    // A process killed with SIGKILL while the second of its three uploads sends chunks: a new process
    // on the same store and folders completes all three once each, the second in the session the
    // killed one began.
    void killedProcessResumes()
    {
        // 400000 bytes in chunks of 65536 make seven: six full ones and a last one of 6784 bytes.
        simFiles("uploads", {{"chunkBytes", 65536}});
        // Slows each chunk by 40 ms, which leaves time to notice the second upload in progress and
        // kill the process before it ends.
        QVERIFY(m_sim->delay("PUT", files + "/uploads/*", 40, 0));
        QJsonArray paths;
        QHash<QString, QByteArray> contents;
        for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
            // The seeds are 3, 4 and 5, as the map grows by one each time, so the three files have
            // different digests and cannot be taken for one another.
            const QByteArray bytes = pattern(400000, int(contents.size()) + 3);
            QVERIFY(QDir().mkpath(m_dir->filePath("mine")));
            QFile file(m_dir->filePath(QStringLiteral("mine/") + QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            paths.append(file.fileName());
            contents.insert(QString::fromLatin1(name), bytes);
        }
        const QJsonObject config{{"folder", m_dir->path()},
                                 {"apiUrl", m_sim->apiUrl()},
                                 {"caFile", m_sim->caPath()},
                                 {"token", m_token},
                                 {"files", paths}};
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VQ_TRANSFER_CHILD),
                    {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
        QVERIFY(child.waitForStarted(10000));
        QByteArray heard;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Output can arrive in pieces, so it is gathered and the whole of it is searched.
                // The line for "c.bin" tells that the last of the three uploads is in the queue
                // before the process is killed.
                heard += child.readAllStandardOutput();
                return heard.contains("queued c.bin\n");
            },
            20000));
        QString killedSession;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &u : simState().value("uploads").toArray()) {
                    const QJsonObject upload = u.toObject();
                    // Takes the session of "b.bin" once it holds at least one chunk, so that there
                    // is something to go on from after the kill.
                    if (upload.value("name") == QStringLiteral("b.bin")
                        && !upload.value("receivedChunks").toArray().isEmpty())
                        killedSession = upload.value("uploadId").toString();
                }
                return !killedSession.isEmpty();
            },
            30000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // Confirms that the child was cut off and had not ended by itself.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(m_sim->clearRequests());

        start();
        // The simulator keeps its list of completions across the kill and the clearing of the
        // request log, so the three include whatever the child had already finished.
        QTRY_COMPARE_WITH_TIMEOUT(simState().value("completions").toArray().size(), 3, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(storedRows().isEmpty(), 10000);
        const QJsonArray completions = simState().value("completions").toArray();
        QStringList names;
        for (const auto &c : completions) {
            const QJsonObject done = c.toObject();
            names << done.value("name").toString();
            QCOMPARE(done.value("sha256").toString(), sha256(contents.value(done.value("name").toString())));
            if (done.value("name") == QStringLiteral("b.bin"))
                QCOMPARE(done.value("uploadId").toString(), killedSession);
        }
        names.sort();
        QCOMPARE(names, (QStringList{"a.bin", "b.bin", "c.bin"}));
        int nodes = 0;
        // A second copy under a numbered name would also end in ".bin" and push the count above
        // three.
        for (const auto &n : simState().value("nodes").toArray())
            nodes += n.toObject().value("name").toString().endsWith(".bin") ? 1 : 0;
        QCOMPARE(nodes, 3);
        // The second went on from what the PBX held: fewer than its seven chunks were sent again.
        int resent = 0;
        // The log was cleared after the kill, so this counts the chunk requests of the old session
        // made by the new process alone.
        for (const auto &r : m_sim->requests({}, "PUT"))
            resent += r.toObject().value("path").toString().contains(killedSession) ? 1 : 0;
        QVERIFY2(resent < 7, qPrintable(QString::number(resent)));
    }
};

QTEST_MAIN(TransfersTest)
#include "test_transfers.moc"
