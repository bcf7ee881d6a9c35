// Dropped files with real files on disk: folders refused, the size limit deciding between a copy and
// the file's own path, the media types, names taken by this system's rules, the scratch copies kept
// in a folder of the temporary folder for this user only (the application's cache when its name is held
// by something else) and deleted after the owner is done, and the zone's snack texts.

#include "features/files/file_drop.h"

#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collaboration_controller.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace vq;

namespace {

// Gives the path back, or an empty string when the file cannot be opened, which a caller can
// check. The file is closed as the function returns, so its bytes are on disk before the path is
// used.
QString write(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not make missing folders, and some callers pass a path
    // inside a folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

// The system's temporary folder moved to a folder of the test's for as long as this lives.
struct TemporaryFolder {
    QString path;
    // Read by the member initializer, which runs before the constructor's body, so it holds the
    // value from before qputenv changes it.
    QByteArray before = qgetenv("TMPDIR");

    explicit TemporaryFolder(QString folder)
        : path(std::move(folder))
    {
        QDir().mkpath(path);
        // The variable takes bytes, so the path is put into the file system's encoding first.
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolder()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one; either way
        // the variable is unset afterwards.
        if (before.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", before);
        // Two tests use the same folder name for several rows, so what one row left must go before
        // the next: a leftover would make QFile::link fail, for example. A link inside is removed
        // as a link, and its target stays.
        QDir(path).removeRecursively();
    }
    // A copy would restore the variable and delete the folder a second time, the first time while
    // the other object still counts on both.
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
};

// Builds the dropped items in the order of the paths, while the files are still as the test left
// them. That lets a test change the disk between the drop and take().
QList<DroppedItem> items(const QStringList &paths)
{
    QList<DroppedItem> out;
    for (const QString &path : paths)
        out.append(DroppedItem::fromUrl(url(path)));
    return out;
}

// Lets a test publish a collaboration status directly, with no server behind it. An empty optional
// stands for a status not known yet.
class TestCollaboration final : public CollaborationController {
public:
    void set(std::optional<CollaborationStatus> status)
    {
        CollaborationState state;
        state.status = std::move(status);
        publish(state);
    }
};

} // namespace

class FileDropTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The scratch folder given to adapter(), named again by init() before each test function or
    // data row.
    QString m_scratch;

    // The default content is 7 bytes, the size the tests count on when they compare it with a
    // limit.
    QString file(const QString &name, const QByteArray &bytes = "content")
    {
        return write(m_dir.filePath(name), bytes);
    }
    LocalFileDropAdapter adapter()
    {
        // The folder is given as a function, so m_scratch is read when the adapter asks for it.
        // The lambda holds this, so the adapter must not outlive the test object.
        return LocalFileDropAdapter([this] { return m_scratch; });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Only a name is made here, not the folder. m_dir is shared by the whole run, so files of
        // earlier tests are still there.
        m_scratch = m_dir.filePath("scratch");
    }

    void aFolderAndTwoFiles()
    {
        QDir().mkpath(m_dir.filePath("folder"));
        LocalFileDropAdapter drops = adapter();
        const DropIntake intake = drops.take(items({m_dir.filePath("folder"), file("a.txt"), file("b.txt")}), 100);
        // A refused folder has a count of its own and is not a failure; the two files beside it
        // are still taken.
        QCOMPARE(intake.folders, 1);
        QCOMPARE(intake.failures, 0);
        QCOMPARE(intake.files.size(), 2);
        QCOMPARE(intake.files.at(0).name, QStringLiteral("a.txt"));
        QCOMPARE(intake.files.at(1).sizeBytes, 7);
        // Both were copied, under names of their own.
        QCOMPARE(intake.scratchPaths.size(), 2);
        for (const PickedFile &picked : intake.files) {
            QVERIFY(picked.path.startsWith(m_scratch + "/"));
            QVERIFY(!picked.path.endsWith(".txt"));
        }
        // Readable by this user only.
        QCOMPARE(QFile::permissions(m_scratch)
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(intake.scratchPaths.first()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Deletes the copies on disk but leaves the list of their paths as it was, so the loop
        // below can still look for them.
        intake.discard();
        for (const QString &copy : intake.scratchPaths)
            QVERIFY(!QFile::exists(copy));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("copied");
        // The limit itself still counts as within: 5 bytes against 5 are copied, 6 bytes are not.
        QTest::newRow("within the limit") << QByteArray("12345") << qint64(5) << true;
        QTest::newRow("over the limit: its own path") << QByteArray("123456") << qint64(5) << false;
        QTest::newRow("status unknown: its own path") << QByteArray("1") << qint64(0) << false;
        // An unknown status gives a limit of 0. One byte is over it, but 0 bytes are not, so an
        // empty file is copied even then.
        QTest::newRow("status unknown, empty: copied") << QByteArray() << qint64(0) << true;
    }
    void sizeLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(bool, copied);
        const QString path = file("f.bin", bytes);
        LocalFileDropAdapter drops = adapter();
        const DropIntake intake = drops.take(items({path}), limit);
        QCOMPARE(intake.files.size(), 1);
        // The path handed out equals the dropped one exactly when no copy was made.
        QCOMPARE(intake.files.first().path == path, !copied);
        QCOMPARE(intake.scratchPaths.size(), copied ? 1 : 0);
        QCOMPARE(intake.files.first().sizeBytes, bytes.size());
        intake.discard();
        // Discarding may delete scratch copies only. In the rows without a copy the intake holds
        // the user's own file, which has to survive.
        QVERIFY(QFile::exists(path));
    }

    void mediaTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("capitals") << "X.PDF"
                                  << "application/pdf";
        // Only the last extension counts, and gz has no media type of its own here, so the general
        // one is given.
        QTest::newRow("a compressed tar") << "a.tar.gz"
                                          << "application/octet-stream";
        QTest::newRow("no dot") << "README"
                                << "application/octet-stream";
        QTest::newRow("photo") << "p.jpeg"
                               << "image/jpeg";
    }
    void mediaTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        LocalFileDropAdapter drops = adapter();
        const DropIntake intake = drops.take(items({file(name)}), 100);
        QCOMPARE(intake.files.first().mime, mime);
        intake.discard();
    }

    void namesByThisSystemsRules()
    {
        // A backslash is an ordinary character of a folder's name here.
        const QString path = write(m_dir.filePath("odd\\folder/report.pdf"), "x");
        // Cutting the path at the backslash would give "folder/report.pdf" instead of the file's
        // name.
        QCOMPARE(DroppedItem::fromUrl(url(path)).name, QStringLiteral("report.pdf"));
        QCOMPARE(DroppedItem::fromUrl(url(file("report.pdf"))).name, QStringLiteral("report.pdf"));
    }

    void aVanishedFileIsAFailure()
    {
        const QString path = file("gone.txt");
        // The items are made while both files exist and one is deleted afterwards, so it vanishes
        // between the drop and take(). It counts as one failure and the other file is still taken.
        const QList<DroppedItem> dropped = items({path, file("kept.txt")});
        QFile::remove(path);
        LocalFileDropAdapter drops = adapter();
        const DropIntake intake = drops.take(dropped, 100);
        QCOMPARE(intake.failures, 1);
        QCOMPARE(intake.files.size(), 1);
        intake.discard();
    }

    // The scratch folder is "velloquin-drops" in the temporary folder, made for this user only; one of
    // this user's already there that others could enter is closed first.
    void theDefaultScratchIsAnOwnFolderInTheTemporaryFolder_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("made now") << false;
        QTest::newRow("own folder left open") << true;
    }
    void theDefaultScratchIsAnOwnFolderInTheTemporaryFolder()
    {
        QFETCH(bool, leftOpen);
        // Has to come before dropScratchFolder() and the adapter, which follow TMPDIR. Its
        // destructor also puts the variable back when a check below leaves the test early.
        const TemporaryFolder temporary(m_dir.filePath("tmp"));
        const QString scratch = temporary.path + "/velloquin-drops";
        QCOMPARE(dropScratchFolder(), scratch);
        if (leftOpen) {
            QVERIFY(QDir().mkpath(scratch));
            // The four hex digits are Qt's owner, user, group and other permissions, so everyone
            // may read, write and enter the folder.
            QVERIFY(QFile::setPermissions(scratch, QFileDevice::Permissions(0x7777)));
        }
        // Made without a folder function, so the adapter picks the default scratch folder and
        // m_scratch plays no part.
        LocalFileDropAdapter drops;
        const DropIntake intake = drops.take(items({file("c.txt")}), 100);
        QCOMPARE(intake.scratchPaths.size(), 1);
        QVERIFY(intake.files.first().path.startsWith(scratch + "/"));
        // Qt reports the current user's rights beside the owner's, so those bits are masked out.
        // What is left must be the owner's three rights exactly, with none for group or others.
        QCOMPARE(QFile::permissions(scratch) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        intake.discard();
        QVERIFY(!QFile::exists(intake.scratchPaths.first()));
    }

    // Something not this user's own folder under the scratch folder's name (the temporary folder may be
    // shared): left as it is, and the copies go to the application's cache instead.
    void aScratchNameHeldByAnotherGoesToTheCache_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }
    void aScratchNameHeldByAnotherGoesToTheCache()
    {
        QFETCH(QString, held);
        const TemporaryFolder temporary(m_dir.filePath("tmp"));
        const QString scratch = temporary.path + "/velloquin-drops";
        // Lies outside the temporary folder, so it outlives each row and must still be empty at
        // the end of the next one.
        const QString elsewhere = m_dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        if (held == "link") {
            QVERIFY(QFile::link(elsewhere, scratch));
        } else if (held == "file") {
            QVERIFY(!write(scratch, "mine").isEmpty());
        } else {
            // Giving a folder to another user needs the superuser; without those rights only this
            // row is skipped.
            if (::geteuid() != 0)
                QSKIP("Only the superuser can make another user's folder.");
            QVERIFY(QDir().mkpath(scratch));
            QCOMPARE(::chown(QFile::encodeName(scratch).constData(), 65534, 65534), 0);
        }
        LocalFileDropAdapter drops;
        const DropIntake intake = drops.take(items({file("d.txt")}), 100);
        QCOMPARE(intake.failures, 0);
        QCOMPARE(intake.scratchPaths.size(), 1);
        QVERIFY2(intake.files.first().path.startsWith(dropScratchFallback() + "/"),
                 qPrintable(intake.files.first().path));
        // Nothing may have been written through the link into the folder it points to.
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(QFileInfo(scratch).isSymLink(), held == "link");
        intake.discard();
        QVERIFY(!QFile::exists(intake.scratchPaths.first()));
    }

    void limits_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<qint64>("limit");
        // With no status the network flag is never looked at, so its value in this row does not
        // matter.
        QTest::newRow("unknown") << false << true << qint64(0);
        QTest::newRow("on the company network") << true << true << qint64(100);
        QTest::newRow("outside") << true << false << qint64(10);
    }
    void limits()
    {
        QFETCH(bool, known);
        QFETCH(bool, inside);
        QFETCH(qint64, limit);
        std::optional<CollaborationStatus> status;
        if (known) {
            status.emplace();
            status->onCompanyNetwork = inside;
            status->limits.maxFileBytes = 100;
            status->limits.remoteMaxFileBytes = 10;
        }
        QCOMPARE(dropSizeLimit(status), limit);
    }

    // Takes one intake through an unknown status, a vanished file and a known limit. The order
    // matters: the first drop relies on no status having been published yet.
    void intakeSnacksAndCopies()
    {
        Scope::Overrides overrides;
        // The fake keeps the scope away from the system's real secure storage. The cast gives the
        // pointer the interface's type for the override.
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        Scope scope(std::move(overrides));
        // The snacks are compared word for word, so English must be in force before the texts are
        // read from the scope.
        testing::waitFor(scope.read(localeControllerProvider).select(QStringLiteral("en")));
        TestCollaboration collaboration;
        LocalFileDropAdapter drops = adapter();
        FileDropIntake intake;
        // The adapter and the collaboration are declared before the intake, so they are destroyed
        // after it. The intake sees a status published later without being given its inputs again.
        intake.setInputs(drops, collaboration, scope.read(textsProvider));
        QDir().mkpath(m_dir.filePath("folder"));
        const QVariantMap taken =
            intake.take({url(m_dir.filePath("folder")), url(file("a.txt")), url(file("b.txt"))}).toMap();
        QCOMPARE(taken.value("snack").toString(),
                 QStringLiteral("A folder cannot be dropped. Drop the files themselves."));
        QCOMPARE(taken.value("files").toList().size(), 2);
        // Status unknown: the files keep their own paths.
        QCOMPARE(taken.value("files").toList().first().toMap().value("path").toString(), m_dir.filePath("a.txt"));
        const QString gone = file("gone.txt");
        QFile::remove(gone);
        QCOMPARE(intake.take({url(gone)}).toMap().value("snack").toString(),
                 QStringLiteral("Could not open the file picker. Check the app's permissions in the system settings."));
        CollaborationStatus outside;
        outside.onCompanyNetwork = false;
        outside.limits.maxFileBytes = 100;
        // Far above the 100 bytes allowed inside the network, so the note below can say 10 MB only
        // if the outside limit was chosen.
        outside.limits.remoteMaxFileBytes = 10 * 1024 * 1024;
        collaboration.set(outside);
        QCOMPARE(intake.limitNote(), QStringLiteral("Outside the company network you can upload files up to 10 MB."));
        // The 7 bytes now fit the limit, so the path handed out is that of a scratch copy, which
        // discard() then deletes.
        const QString copy =
            intake.take({url(file("c.txt"))}).toMap().value("files").toList().first().toMap().value("path").toString();
        QVERIFY(QFile::exists(copy));
        intake.discard();
        QVERIFY(!QFile::exists(copy));
    }
};

QTEST_MAIN(FileDropTest)
#include "test_file_drop.moc"
