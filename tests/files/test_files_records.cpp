// The records of the shared files read from the PBX's JSON, the stored form of a transfer job, and the
// local names: numbered names after a conflict, media types, and download targets that stay inside
// their folder whatever the PBX names a file or a node.

#include "features/files/file_gateway.h"
#include "features/files/files_records.h"

#include "core/api_exception.h"
#include "core/testing/wait_for.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace vq;

namespace {

// Checks how the JSON readers, the naming helpers and IoFileGateway treat good, odd and hostile
// input, without a GUI. Most cases come as a pair: the _data slot fills a table of rows, and the
// slot of the same name fetches one row per run. Refusals by the readers are tested through
// reads(), which turns a JsonFormatError into false, and refusals by the gateway through the
// exception it throws. The gateway cases make their own temporary folder and block on each task
// with testing::waitFor, so no files pass from one case to the next. In them downloadTarget comes
// before any write to its target, since it also creates the folder the file goes in.
QJsonObject parse(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The smallest node these tests rely on: nodeDefaults reads it as it stands. The refusal cases
// change one key of it, so a failure to read points at that key alone.
const char *const nodeJson = R"({"id":"n1","spaceId":"s1","name":"a.pdf","updatedAt":"2026-01-05T09:00:00Z"})";

// Only JsonFormatError counts as a refusal. Any other exception leaves this helper and fails the
// test, so a crash in a reader can't pass for a proper refusal.
bool reads(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonFormatError &) {
        return false;
    }
    return true;
}

// WriteOnly empties an existing file first, which tagsKeptBesidePartials uses to replace a tag's
// content. A short write counts as failure, and the file is flushed and closed when it leaves
// scope, so callers may read it straight away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A failed upload with its optional fields filled in, so that a field lost on the way to JSON and
// back shows up as a difference. The numbers agree with each other: 10000000 bytes in chunks of
// 4194304 make two full chunks and a rest of 1611392, so chunkCount is 3, and doneBytes stands
// after the first chunk. The fields version, open and etag are left alone on purpose, because
// storedJobReadsBack expects them not to be stored.
Transfer fullJob()
{
    Transfer t;
    t.id = QStringLiteral("0f1e2d3c-0000-4000-8000-000000000001");
    t.kind = TransferKind::upload;
    t.name = QStringLiteral("report.pdf");
    t.sizeBytes = 10000000;
    t.mime = QStringLiteral("application/pdf");
    t.status = TransferJobStatus::failed;
    t.doneBytes = 4194304;
    // The two numbers differ, so a reader that swaps them fails the comparison.
    t.failure = TransferFailure{QStringLiteral("FILES_QUOTA_EXCEEDED"), 120, 80};
    t.spaceId = QStringLiteral("s1");
    t.spaceTitle = QStringLiteral("Reception");
    t.quotaBytes = 500;
    t.parentId = QStringLiteral("f1");
    t.localPath = QStringLiteral("/up/x");
    t.uploadId = QStringLiteral("u1");
    t.chunkBytes = 4194304;
    t.chunkCount = 3;
    t.nodeId = QStringLiteral("n9");
    t.attachment = true;
    return t;
}

} // namespace

class FilesRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spaceEnums_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<SpaceKind>("kind");
        QTest::addColumn<SpaceState>("state");
        // The fragments put in for %1 bring their own leading comma, so that the row with an empty
        // fragment is still valid JSON.
        const QString base = QStringLiteral(R"({"id":"s","title":"T","usedBytes":1,"quotaBytes":2%1})");
        QTest::newRow("shared number, awaiting handover")
            << base.arg(R"(,"kind":"shared_number","state":"awaiting_handover")") << SpaceKind::sharedNumber
            << SpaceState::awaitingHandover;
        QTest::newRow("group, closed") << base.arg(R"(,"kind":"group","state":"closed")") << SpaceKind::group
                                       << SpaceState::closed;
        // A kind or state this client doesn't know must not make the space unreadable: it falls
        // back to personal and active, the same as when the keys are missing.
        QTest::newRow("unknown kind and state")
            << base.arg(R"(,"kind":"team","state":"frozen")") << SpaceKind::personal << SpaceState::active;
        QTest::newRow("missing kind and state") << base.arg("") << SpaceKind::personal << SpaceState::active;
        // A value of the wrong type gets the same fallback here. The readers of nodes and jobs are
        // stricter and refuse a wrong type.
        QTest::newRow("kind not a text") << base.arg(R"(,"kind":3)") << SpaceKind::personal << SpaceState::active;
    }
    void spaceEnums()
    {
        QFETCH(QString, json);
        const FileSpace space = FileSpace::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QTEST(space.kind, "kind");
        QTEST(space.state, "state");
    }

    void nodeDefaults()
    {
        const FileNode node = FileNode::fromJson(parse(nodeJson));
        QCOMPARE(node.kind, NodeKind::file);
        QCOMPARE(node.version, 0);
        QCOMPARE(node.createdByName, QString());
        QCOMPARE(node.hasThumbnail, false);
        // A missing size stays empty instead of becoming 0, so it can be told from a file that
        // really has no bytes.
        QCOMPARE(node.sizeBytes, std::nullopt);
        QJsonObject sized = parse(nodeJson);
        // A fraction is cut off, not rounded: 12.9 reads as 12, not 13.
        sized.insert("sizeBytes", 12.9);
        sized.insert("kind", "folder");
        QCOMPARE(FileNode::fromJson(sized).sizeBytes, 12);
        QCOMPARE(FileNode::fromJson(sized).kind, NodeKind::folder);
    }

    // An undefined value in a row means that the key is taken out of the node; other values
    // replace the one in nodeJson.
    void unreadable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("updatedAt not a date") << "updatedAt" << QJsonValue("yesterday");
        QTest::newRow("sizeBytes a text") << "sizeBytes" << QJsonValue("12");
        // Optional keys are still checked when they are present. A parentId of 4 refuses the whole
        // node, while null is accepted, as parentAndTrashReadButNotKept shows.
        QTest::newRow("parentId a number") << "parentId" << QJsonValue(4);
        QTest::newRow("trashedAt not a date") << "trashedAt" << QJsonValue("soon");
    }
    void unreadable()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = parse(nodeJson);
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!reads([&] { FileNode::fromJson(json); }));
    }

    // The counterpart of the last two rows above: null for the parent and a proper date for the
    // trash time must let the node through.
    void parentAndTrashReadButNotKept()
    {
        QJsonObject json = parse(nodeJson);
        json.insert("parentId", QJsonValue::Null);
        json.insert("trashedAt", "2026-01-06T10:00:00Z");
        QVERIFY(reads([&] { FileNode::fromJson(json); }));
    }

    // The items list is the one key a page can't do without. Missing breadcrumbs give an empty
    // list, and a missing nextCursor gives nullopt, which marks the last page. The cursor stays
    // the text it came as, "50", and is not turned into a number.
    void pages()
    {
        const NodePage last = NodePage::fromJson(parse(R"({"items":[]})"));
        QVERIFY(last.breadcrumbs.isEmpty());
        QCOMPARE(last.nextCursor, std::nullopt);
        const NodePage more =
            NodePage::fromJson(parse(R"({"items":[],"breadcrumbs":[{"id":"f","name":"Reports"}],"nextCursor":"50"})"));
        QCOMPARE(more.breadcrumbs, (QList<Breadcrumb>{{"f", "Reports"}}));
        QCOMPARE(more.nextCursor, QStringLiteral("50"));
        QVERIFY(!reads([] { NodePage::fromJson(parse(R"({"breadcrumbs":[]})")); }));
        // One entry that is no object refuses the whole page; it is not skipped, so a page never
        // reads as shorter than the PBX sent it.
        QVERIFY(!reads([] { NodePage::fromJson(parse(R"({"items":[1]})")); }));
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<double>("progress");
        // Without a special case 0 / 0 would give no number at all; an empty file has to answer
        // 0.0.
        QTest::newRow("empty file") << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("half") << qint64(5) << qint64(10) << 0.5;
        // The share is capped: 12 of 10 bytes would be 1.2, and the answer is 1.0.
        QTest::newRow("more than the size") << qint64(12) << qint64(10) << 1.0;
    }
    void progress()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, size);
        Transfer t;
        t.doneBytes = done;
        t.sizeBytes = size;
        QTEST(t.progress(), "progress");
    }

    // Sets version, open and etag on top of the full job, then compares what comes back with a
    // fresh fullJob() that lacks them. The round trip passes only if the stored fields survive and
    // these three are dropped.
    void storedJobReadsBack()
    {
        Transfer job = fullJob();
        job.version = 4;
        job.open = true;
        job.etag = QStringLiteral("\"e1\"");
        const Transfer back = Transfer::fromJson(job.toJson());
        QCOMPARE(back, fullJob());
        QCOMPARE(back.version, std::nullopt);
        QCOMPARE(back.etag, std::nullopt);
        QCOMPARE(back.open, false);

        // A job with nothing but its texts set must store no empty optional keys.
        // QJsonObject::keys() answers in sorted order, so the expected list is sorted too, and a
        // newly stored default field has to be added here in its place.
        Transfer bare;
        bare.id = QStringLiteral("b");
        bare.name = QStringLiteral("x");
        bare.mime = QStringLiteral("text/plain");
        const QJsonObject json = bare.toJson();
        QCOMPARE(json.keys(),
                 (QStringList{"attachment", "doneBytes", "id", "kind", "mime", "name", "sizeBytes", "status"}));
        QCOMPARE(Transfer::fromJson(json), bare);
    }

    // A stored job is refused rather than repaired, unlike a space with an unknown kind. Status
    // texts match by exact case, so "Queued" is as unknown as "paused".
    void storedJobRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("unknown status") << "status" << QJsonValue("paused");
        QTest::newRow("status in another case") << "status" << QJsonValue("Queued");
        QTest::newRow("unknown kind") << "kind" << QJsonValue("sync");
        QTest::newRow("no name") << "name" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("size a text") << "sizeBytes" << QJsonValue("10");
        // The failure is optional as a whole, but once it is there it needs its code; the byte
        // counts alone don't make one.
        QTest::newRow("failure without code") << "failure" << QJsonValue(QJsonObject{{"requiredBytes", 1}});
    }
    void storedJobRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = fullJob().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!reads([&] { Transfer::fromJson(json); }));
    }

    // Attempt 0 leaves the name as it is. Later attempts put the number before the last dot, so
    // "archive.tar.gz" becomes "archive.tar (1).gz". A dot at the very start opens no extension,
    // so ".profile" gets its number at the end, like a name without a dot.
    void uniqueNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first try") << "report.pdf" << 0 << "report.pdf";
        QTest::newRow("second") << "report.pdf" << 2 << "report (2).pdf";
        QTest::newRow("two dots") << "archive.tar.gz" << 1 << "archive.tar (1).gz";
        QTest::newRow("leading dot") << ".profile" << 3 << ".profile (3)";
        QTest::newRow("no dot") << "README" << 3 << "README (3)";
    }
    void uniqueNames()
    {
        QFETCH(QString, name);
        QFETCH(int, attempt);
        QTEST(uniqueFileName(name, attempt), "expected");
    }

    // The type comes from the name alone, without reading content. Case doesn't matter, only the
    // part after the last dot counts, and whatever isn't recognised falls back to
    // application/octet-stream.
    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("upper-case extension") << "Photo.JPG"
                                              << "image/jpeg";
        QTest::newRow("no extension") << "notes"
                                      << "application/octet-stream";
        QTest::newRow("unknown extension") << "data.xyz"
                                           << "application/octet-stream";
        QTest::newRow("last extension counts")
            << "a.pdf.docx"
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QTEST(mimeForName(name), "mime");
    }

    // Whatever the PBX calls a node or its file, the target is one file in one subfolder of the
    // download folder.
    void downloadTargets_data()
    {
        QTest::addColumn<QString>("nodeId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The subfolder is the node id, a dash and the 4 that downloadTargets passes as second
        // argument. A slash in the name becomes an underscore, so the name can't open a further
        // folder.
        QTest::newRow("plain") << "ab12"
                               << "a/b.txt"
                               << "ab12-4/a_b.txt";
        // Backslashes are replaced on every platform, not just where they separate folders. The
        // dots may stay, because ".._.._x.lnk" is a single plain name that climbs nowhere.
        QTest::newRow("backslashes") << "ab12"
                                     << "..\\..\\x.lnk"
                                     << "ab12-4/.._.._x.lnk";
        // Windows opens a device for such a name in any folder, whatever its case and also with an
        // extension behind it, so an underscore goes in front.
        QTest::newRow("device name") << "ab12"
                                     << "CON"
                                     << "ab12-4/_CON";
        QTest::newRow("device name with extension") << "ab12"
                                                    << "lpt1.txt"
                                                    << "ab12-4/_lpt1.txt";
        // Windows takes the superscript digits one, two and three for digits in COM and LPT names.
        // The superscript four two rows down is no such digit, and that name must stay unchanged.
        QTest::newRow("device name with a superscript digit")
            << "ab12" << QString::fromUtf8("COM\u00b9.txt") << QString::fromUtf8("ab12-4/_COM\u00b9.txt");
        QTest::newRow("printer with a superscript digit")
            << "ab12" << QString::fromUtf8("lpt\u00b2") << QString::fromUtf8("ab12-4/_lpt\u00b2");
        QTest::newRow("superscript four is no device")
            << "ab12" << QString::fromUtf8("COM\u2074.txt") << QString::fromUtf8("ab12-4/COM\u2074.txt");
        // With the override left in, this name is drawn as "invoiceexe.pdf" and hides that it is a
        // program. Direction controls are dropped without an underscore, unlike the characters
        // that get replaced.
        QTest::newRow("right-to-left override")
            << "ab12" << QStringLiteral("invoice\u202Efdp.exe") << "ab12-4/invoicefdp.exe";
        QTest::newRow("isolates and embeddings")
            << "ab12" << QStringLiteral("a\u2067b\u2069c\u202Bd\u202C.txt") << "ab12-4/abcd.txt";
        // On NTFS the part after a colon names a second stream of the file "a", not a file of its
        // own.
        QTest::newRow("stream name") << "ab12"
                                     << "a:b"
                                     << "ab12-4/a_b";
        QTest::newRow("reserved characters") << "ab12"
                                             << "a*b?c\"d<e>f|g"
                                             << "ab12-4/a_b_c_d_e_f_g";
        // The newline and the \x01 become one underscore each, so the number of characters stays
        // the same.
        QTest::newRow("control characters") << "ab12" << QStringLiteral("a\nb\x01") << "ab12-4/a_b_";
        // Windows drops dots and blanks at the end of a name by itself, and the path handed out
        // would then differ from the file on disk.
        QTest::newRow("trailing dots and blanks") << "ab12"
                                                  << "x.txt. . "
                                                  << "ab12-4/x.txt";
        // The id is percent-encoded rather than cleaned, dots included, so ".." can't climb.
        // Different ids also keep different folders, which replacing characters with underscores
        // would not ensure.
        QTest::newRow("id climbing up") << "../x"
                                        << "f.txt"
                                        << "%2E%2E%2Fx-4/f.txt";
        QTest::newRow("id with a separator") << "x/restore"
                                             << "f.txt"
                                             << "x%2Frestore-4/f.txt";
    }
    void downloadTargets()
    {
        QFETCH(QString, nodeId);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("collab-downloads"));
        const QString target = testing::waitFor(gateway.downloadTarget(nodeId, 4, name));
        QCOMPARE(target, dir.filePath("collab-downloads/") + expected);
        // The folder has to exist before the next comparison, since canonicalPath() is empty for a
        // path that doesn't. Canonical paths resolve links and "..", so equal parents show that
        // the target lies exactly one level below the download folder.
        const QDir folder = QFileInfo(target).absoluteDir();
        QVERIFY(folder.exists());
        QCOMPARE(QFileInfo(folder.canonicalPath()).dir().canonicalPath(),
                 QDir(dir.filePath("collab-downloads")).canonicalPath());
    }

    // A link standing where a download goes (or its part) is not the finished download: it is removed,
    // what it points to stays, and the target then holds nothing until the download writes it.
    void linkAtTheTargetIsNotTheDownload()
    {
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("collab-downloads"));
        const QString first = testing::waitFor(gateway.downloadTarget("n1", 1, "report.pdf"));
        QFile elsewhere(dir.filePath("elsewhere.exe"));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.write("MZ");
        elsewhere.close();
        QVERIFY(QFile::link(elsewhere.fileName(), first));
        QVERIFY(QFile::link(elsewhere.fileName(), partialPath(first)));
        // The length is read through the link: 2 is the size of "MZ" in the file it points to. By
        // its length alone the link would look like a download that is already there.
        QCOMPARE(gateway.lengthOf(first), 2);
        // Asking again with the same arguments gives the same path, and it is this call that
        // clears away both links.
        const QString target = testing::waitFor(gateway.downloadTarget("n1", 1, "report.pdf"));
        QCOMPARE(target, first);
        QVERIFY(!QFileInfo(target).isSymLink() && !QFileInfo(partialPath(target)).isSymLink());
        // A length of -1 means there is nothing at the path, which differs from 0 for an empty
        // file.
        QCOMPARE(gateway.lengthOf(target), -1);
        QVERIFY(QFileInfo::exists(elsewhere.fileName()));
    }

    // Names from others lose the controls that reorder them, wherever they are read.
    void namesWithoutDirectionControls()
    {
        QJsonObject json = parse(nodeJson);
        json.insert(QStringLiteral("name"), QStringLiteral("invoice\u202Efdp.exe"));
        // The control is gone as soon as the node is read, so code that shows a name doesn't have
        // to strip it again. The gateway rows above check the same for a name handed straight to
        // downloadTarget.
        QCOMPARE(FileNode::fromJson(json).name, QStringLiteral("invoicefdp.exe"));
    }

    // A name too long for the platform loses whole characters from the end of its stem and keeps its
    // extension.
    void longNamesAreShortened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<QString>("expected");
        // Larger than any name in the table, so that just one of the two limits decides each
        // shortened row.
        constexpr qsizetype any = 1000;
        // The limits are inclusive: five characters fit into a room of five.
        QTest::newRow("fits") << "a.txt" << qsizetype(5) << qsizetype(5) << "a.txt";
        // The name has 11 bytes, as ż, ó and ł take two each. Of the 9 allowed, ".txt" takes 4 and
        // leaves 5 for the stem: "żó" uses 4, and ł would make it 6.
        QTest::newRow("bytes of Polish letters")
            << QStringLiteral("żółw.txt") << qsizetype(9) << any << QStringLiteral("żó.txt");
        QTest::newRow("characters on Windows") << "abcdef.txt" << any << qsizetype(7) << "abc.txt";
        // Each letter is an e and a combining accent, two units. The stem has 7 - 4 = 3 units, so
        // one letter fits, and the third unit stays unused instead of holding an e that lost its
        // accent.
        QTest::newRow("a letter with its accent stays whole")
            << QStringLiteral("e\u0301e\u0301e\u0301.txt") << any << qsizetype(7) << QStringLiteral("e\u0301.txt");
        // The same sum with a character outside the basic plane: it takes two units, and half of
        // it would be invalid text.
        QTest::newRow("a surrogate pair stays whole")
            << QStringLiteral("\U0001F600\U0001F600.txt") << any << qsizetype(7) << QStringLiteral("\U0001F600.txt");
        // Five units are "abc. ", and the blank and the dot then go as well.
        QTest::newRow("dots and blanks left at the end go") << "abc. def ghi" << any << qsizetype(5) << "abc";
        // The part after the dot has 17 letters, one too many to be kept as an extension, so the
        // first 8 units of the whole name remain.
        QTest::newRow("an extension longer than 16 is cut as the name")
            << "a.abcdefghijklmnopq" << any << qsizetype(8) << "a.abcdef";
        // The extension alone would fill all 4 units, so it is not kept. The name is cut to "abc."
        // and loses its dot.
        QTest::newRow("no room beside the extension") << "abc.txt" << any << qsizetype(4) << "abc";
        QTest::newRow("no room at all") << "abc.txt" << any << qsizetype(0) << "";
    }
    void longNamesAreShortened()
    {
        QFETCH(QString, name);
        QFETCH(qsizetype, bytes);
        QFETCH(qsizetype, units);
        QFETCH(QString, expected);
        // An empty optional is turned into an empty text here, so the table doesn't tell the two
        // apart.
        QCOMPARE(fitFileName(name, {bytes, units}).value_or(QString()), expected);
    }

    // The room is counted in bytes outside Windows and in UTF-16 units on Windows, where the
    // folder's length counts too. The limit that doesn't apply is the largest qsizetype, so
    // callers can test both without asking for the platform.
    void nameRoom_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<qsizetype>("units");
        constexpr qsizetype any = std::numeric_limits<qsizetype>::max();
        const QString usual = QStringLiteral("C:/Users/anna/AppData/Local/Velloquin/cache/collab-downloads/n1-1");
        // Five bytes are held back from the 255 for the suffix, so a partial file's name still
        // fits.
        QTest::newRow("elsewhere: 255 bytes less the suffix") << usual << false << qsizetype(250) << any;
        QTest::newRow("Windows: the path within 259 characters")
            << usual << true << any << qsizetype(259 - usual.size() - 1 - 16);
        // The sum of the row above with a folder of 4 characters: 259 - 4 - 1 for the separator -
        // 16 = 238.
        QTest::newRow("Windows: a short folder") << QStringLiteral("C:/d") << true << any << qsizetype(238);
        // Here the sum would be 259 - 250 - 1 - 16 = -8. The room must stop at 0, because a
        // negative one makes no sense as a length.
        QTest::newRow("Windows: a folder that leaves no room") << QString(250, u'x') << true << any << qsizetype(0);
    }
    void nameRoom()
    {
        QFETCH(QString, folder);
        QFETCH(bool, windows);
        QFETCH(qsizetype, bytes);
        QFETCH(qsizetype, units);
        QCOMPARE(downloadNameRoom(folder, windows), (NameRoom{bytes, units}));
    }

    // A 300-character Polish name (325 bytes) becomes a target whose partial file can be made here.
    void longTargetCanBeWritten()
    {
        QString name;
        // The phrase has 12 characters, so 24 rounds give 288 and the ending makes 300. Each round
        // holds one two-byte letter and the ending another, hence 300 + 25 = 325 bytes.
        while (name.size() < 288)
            name += QStringLiteral("Plan żniwa, ");
        name += QStringLiteral("Ułamki x.pdf");
        QCOMPARE(name.toUtf8().size(), 325);
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("down"));
        const QString target = testing::waitFor(gateway.downloadTarget("n", 1, name));
        const QString file = QFileInfo(target).fileName();
        QVERIFY(file.endsWith(QStringLiteral(".pdf")));
        // Without its ".pdf" the shortened name must be the beginning of the original: characters
        // may only go from the end of the stem, and none may be replaced.
        QVERIFY(name.startsWith(file.chopped(4)));
        QVERIFY(file.toUtf8().size() <= 250);
        // A source of one block: the first call answers "data", and later calls answer nullopt,
        // which ends the stream.
        ByteBlocks one = [sent = false]() mutable -> Task<std::optional<QByteArray>> {
            if (std::exchange(sent, true))
                co_return std::nullopt;
            co_return QByteArray("data");
        };
        // The steps of a download in their order: the part, its tag, then the rename to the
        // target. The part and the tag have names of their own, so a target that only just fitted
        // the file system would fail here.
        testing::waitFor(gateway.write(partialPath(target), one, false, {}));
        testing::waitFor(gateway.writeTag(partialTagPath(target), QStringLiteral("\"v1\"")));
        testing::waitFor(gateway.rename(partialPath(target), target));
        QCOMPARE(gateway.lengthOf(target), 4);
    }

    // The tag kept beside a partial file reads back only as what can be sent as an entity tag.
    void tagsKeptBesidePartials()
    {
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("down"));
        const QString target = testing::waitFor(gateway.downloadTarget("n", 1, "f.txt"));
        QCOMPARE(gateway.readTag(partialTagPath(target)), std::nullopt);
        testing::waitFor(gateway.writeTag(partialTagPath(target), QStringLiteral("W/\"a-1\"")));
        QCOMPARE(gateway.readTag(partialTagPath(target)), std::optional<QString>(QStringLiteral("W/\"a-1\"")));
        // Qt reports a file's rights for the owner and again for the current user, so the user
        // bits are masked out. What remains must be reading and writing for the owner, with
        // nothing for the group or others.
        QCOMPARE(QFile::permissions(partialTagPath(target)) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Written past writeTag, the way damage or another program could leave it. The first line
        // alone would be a valid tag, yet the whole file must be refused: a tag is sent in a
        // header, and the line break would start another one.
        QVERIFY(writeFile(partialTagPath(target), "\"a\"\r\nX-Other: 1"));
        QCOMPARE(gateway.readTag(partialTagPath(target)), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(FileGatewayException,
                                 testing::waitFor(gateway.writeTag(partialTagPath(target), QStringLiteral("a b"))));
        // This tag is valid, so it is the path outside both folders that makes the call throw.
        QVERIFY_THROWS_EXCEPTION(FileGatewayException,
                                 testing::waitFor(gateway.writeTag(dir.filePath("elsewhere.etag"), "\"a\"")));
    }

    // Deleting and writing touch only paths inside the upload and download folders.
    void filesStayInTheirFolders()
    {
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("down"));
        QVERIFY(writeFile(dir.filePath("keep.txt"), "k"));
        // Removing a path outside the folders does nothing and raises no error, while writing
        // there throws. The second path begins with the download folder as text but leads out of
        // it, so a comparison of prefixes would not be enough.
        testing::waitFor(gateway.remove(dir.filePath("keep.txt")));
        testing::waitFor(gateway.remove(dir.filePath("down/../keep.txt")));
        QVERIFY(QFile::exists(dir.filePath("keep.txt")));
        // A source that ends at once. With no data that could fail, the exceptions below can only
        // come from the check of the path.
        ByteBlocks none = []() -> Task<std::optional<QByteArray>> { co_return std::nullopt; };
        QVERIFY_THROWS_EXCEPTION(FileGatewayException,
                                 testing::waitFor(gateway.write(dir.filePath("keep.txt"), none, false, {})));
        QVERIFY_THROWS_EXCEPTION(FileGatewayException,
                                 testing::waitFor(gateway.write(dir.filePath("down/../x.txt"), none, false, {})));

        const QString target = testing::waitFor(gateway.downloadTarget("n", 1, "f.txt"));
        ByteBlocks one = [sent = false]() mutable -> Task<std::optional<QByteArray>> {
            if (std::exchange(sent, true))
                co_return std::nullopt;
            co_return QByteArray("data");
        };
        testing::waitFor(gateway.write(target, one, false, {}));
        QCOMPARE(gateway.lengthOf(target), 4);
        QCOMPARE(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        testing::waitFor(gateway.remove(target));
        QCOMPARE(gateway.lengthOf(target), -1);
    }

    void sha256OnAWorker()
    {
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("down"));
        // The file lies beside the two folders, not in them: hashing only reads, and it has to
        // work for such a path. The digest comes as lower-case hex, and a missing file throws
        // instead of giving the digest of no bytes.
        QVERIFY(writeFile(dir.filePath("f"), "hello"));
        QCOMPARE(testing::waitFor(gateway.sha256Of(dir.filePath("f"))),
                 QStringLiteral("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));
        QVERIFY_THROWS_EXCEPTION(FileGatewayException, testing::waitFor(gateway.sha256Of(dir.filePath("missing"))));
    }

    void namesThatLeaveNothingAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("two dots") << "..";
        QTest::newRow("blanks and dots") << " . ";
    }
    void namesThatLeaveNothingAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        IoFileGateway gateway(dir.filePath("up"), dir.filePath("down"));
        QVERIFY_THROWS_EXCEPTION(FileGatewayException, testing::waitFor(gateway.downloadTarget("n", 1, name)));
        // The refusal must leave no trace: either the download folder was never made, or it is
        // empty.
        QVERIFY(!QDir(dir.filePath("down")).exists() || QDir(dir.filePath("down")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(FilesRecordsTest)
#include "test_files_records.moc"
