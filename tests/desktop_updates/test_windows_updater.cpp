// The Windows updater against the simulated update host over real TLS: redirects are not followed,
// the feed cap, which checks report and which run at all, and downloads that are verified, rejected
// or cancelled, with nothing started unless the signature verified. Keys are made here at run time.
#include "core/detached_task.h"
#include "core/testing/wait_for.h"
#include "desktop/updates/desktop_update_controller.h"
#include "desktop/updates/windows_desktop_updater.h"
#include "pbx_sim_fixture.h"

#include <QDir>
#include <QJsonObject>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sodium.h>

using namespace vq;

namespace {

// Drives one updater per test through check, download, cancel and install against a simulated
// update host, and compares the events it reports with the requests the host received. The usual
// path is to post a signed item to the simulator, let the updater make its first silent check,
// then run the step under test and compare the collected event names. Each test starts from a
// reset simulator, a new fake clock and a new updater, while the key pair and the support folder
// are shared by the whole run. Installer starts and application exits are normally counted instead
// of carried out, so a test can prove that neither happened.
const QString feedPath = QStringLiteral("/desktop/windows/appcast.xml");
const QString installerPath140 = QStringLiteral("/desktop/windows/1.4.0/Velloquin-1.4.0-x64.exe");

struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair()
    {
        // libsodium writes through the raw pointers without checking their size, so both arrays
        // must already have their full length: 32 bytes for the public key and 64 for the secret
        // one.
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length pointer may be null because a detached Ed25519 signature has a fixed size of
        // 64 bytes, which the array above already has.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

// The real hold, with its starts counted instead of run.
class CountingLock final : public InstallerLock {
public:
    explicit CountingLock(int *count)
        : m_count(count)
    {
    }
    bool hold(const QString &path) override { return m_lock->hold(path); }
    void release() override { m_lock->release(); }
    bool held() const override { return m_lock->held(); }
    std::unique_ptr<InstallerReader> reader() const override { return m_lock->reader(); }
    // Reporting success lets the updater go on to its exit step, so a test sees one start and one
    // exit although no process was created.
    bool startDetached(const QStringList &, QString *) override
    {
        ++*m_count;
        return true;
    }

private:
    std::unique_ptr<InstallerLock> m_lock = makeInstallerLock();
    // Not owned. It points at a counter of the test object that is declared before the updater,
    // and so outlives the updater and this lock.
    int *m_count;
};

// The same size gives the same bytes on each call, so a caller can post one copy and sign another.
// The pattern starts 7, 38, 69 and repeats after 251 bytes.
QByteArray installerBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) % 251);
    return bytes;
}

using Events = QList<DesktopUpdateEvent>;

// Turns events into short texts that a test can compare as one list. For example, progress,
// progress, ready becomes just "ready", and an offer of 1.4.0 becomes "found 1.4.0".
QStringList names(const Events &events)
{
    QStringList result;
    for (const DesktopUpdateEvent &event : events) {
        result << std::visit(
            [](const auto &e) -> QString {
                using E = std::decay_t<decltype(e)>;
                // The branches are chosen at compile time because the event types have different
                // members: e.offer would not compile for a type without it.
                if constexpr (std::is_same_v<E, DesktopUpdateFound>)
                    return QStringLiteral("found ") + e.offer.version;
                else if constexpr (std::is_same_v<E, DesktopUpdateNotFound>)
                    return QStringLiteral("notFound");
                else if constexpr (std::is_same_v<E, DesktopUpdateProgress>)
                    return QStringLiteral("progress");
                else if constexpr (std::is_same_v<E, DesktopUpdateReady>)
                    return QStringLiteral("ready");
                else if constexpr (std::is_same_v<E, DesktopUpdateFailed>)
                    return e.failure == DesktopUpdateFailure::network  ? QStringLiteral("failed network")
                        : e.failure == DesktopUpdateFailure::signature ? QStringLiteral("failed signature")
                                                                       : QStringLiteral("failed other");
                else if constexpr (std::is_same_v<E, DesktopUpdateDismissed>)
                    return QStringLiteral("dismissed");
                else
                    return QStringLiteral("other");
            },
            event);
    }
    // How many progress events arrive depends on how the transfer is split up, so an exact list
    // can't contain them. Tests that care about progress read m_events directly.
    result.removeAll(QStringLiteral("progress"));
    return result;
}

} // namespace

class WindowsUpdaterTest : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    QTemporaryDir m_support;
    KeyPair m_keys;
    int m_starts = 0;
    int m_exits = 0;
    // Shared with the updater. Its time moves when a test advances it, so hours of waiting pass at
    // once.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<WindowsDesktopUpdater> m_updater;
    // Raw events in the order they were reported, progress included. Use names() to compare them
    // without progress.
    Events m_events;

    QString feedUrl() const { return m_sim.baseUrl().toString() + feedPath; }

    // The default build 12 is one above the installed build 11 set in makeUpdater, which makes the
    // item an update to offer.
    void postItem(const QByteArray &installer, const QByteArray &signature, int build = 12,
                  const QString &version = QStringLiteral("1.4.0"))
    {
        const test::SimReply reply = m_sim.control(
            "POST", QStringLiteral("/_sim/updates/item"),
            QJsonObject{{QStringLiteral("build"), build},
                        {QStringLiteral("version"), version},
                        {QStringLiteral("notes"), QJsonObject{{QStringLiteral("en"), QStringLiteral("- Faster")}}},
                        {QStringLiteral("installer"), QString::fromLatin1(installer.toBase64())},
                        {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}});
        // A failed comparison in a helper marks the test as failed but returns only from the
        // helper, so the calling test still runs on.
        QCOMPARE(reply.status, 200);
    }
    // The signature matches the posted bytes and the updater's key, so such an item passes
    // verification unless a test adds a fault.
    void postSigned(int size = 300'000) { postItem(installerBytes(size), m_keys.sign(installerBytes(size))); }
    void control(const QString &path, const QJsonObject &body)
    {
        QCOMPARE(m_sim.control("POST", path, body).status, 200);
    }
    // Starts watching the feed (one silent check) and forgets what it reported.
    void startUpdater()
    {
        vq::testing::waitFor(m_updater->start(feedUrl()));
        m_events.clear();
    }
    // Counts since the simulator's requests were last cleared. The silent check made by
    // startUpdater is included unless the test clears them afterwards.
    int feedRequests() { return int(m_sim.requests(feedPath, QStringLiteral("GET")).size()); }
    bool installerOnDisk() const { return QFile::exists(m_updater->installerPath()); }

    // An updater whose installer is held by that lock.
    void makeUpdater(std::unique_ptr<InstallerLock> lock)
    {
        // The old updater must go before the new one is built, or both would exist for a moment on
        // the same support folder.
        m_updater.reset();
        DesktopUpdateSettings settings;
        settings.releasePublicKey = m_keys.publicKey.toBase64();
        settings.installedVersion = QStringLiteral("1.3.0");
        settings.installedBuild = 11;
        settings.supportFolder = m_support.path();
        // The stalls in the tests are chosen around these five seconds: 400 ms and 3000 ms are
        // survived, 8000 ms is a failure.
        settings.transferTimeout = std::chrono::seconds(5);
        // The simulator uses its own certificate authority, which has to be trusted here for the
        // TLS connection to succeed.
        settings.trustOverride = {m_sim.caCertificate()};
        m_updater = std::make_unique<WindowsDesktopUpdater>(
            WindowsDesktopUpdater::Wiring{settings, std::move(lock),
                                          [this]() -> Task<> {
                                              // Stands in for ending the application: the call is
                                              // counted and the test process lives on to check the
                                              // result.
                                              ++m_exits;
                                              co_return;
                                          },
                                          [] { return QStringLiteral("en"); }, m_clock});
        m_events.clear();
        connect(m_updater.get(), &DesktopUpdater::event, this,
                [this](const DesktopUpdateEvent &event) { m_events << event; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // sodium_init returns 0 the first time, 1 when the library is already initialised and -1
        // on failure, so both good results are accepted.
        QVERIFY(sodium_init() >= 0);
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }

    void init()
    {
        QVERIFY(m_sim.reset());
        // Withdraws what an earlier test posted, so each test begins without an offer.
        QCOMPARE(m_sim.control("DELETE", QStringLiteral("/_sim/updates")).status, 200);
        m_starts = 0;
        m_exits = 0;
        m_clock = std::make_shared<FakeClock>();
        makeUpdater(std::make_unique<CountingLock>(&m_starts));
    }

    // Ends the updater before the next test resets the simulator. When a test has moved the
    // updater away, the pointer is null and this does nothing.
    void cleanup() { m_updater.reset(); }

    void invalidFeedAddressIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("unencrypted") << QStringLiteral("http://127.0.0.1/desktop/windows/appcast.xml");
        QTest::newRow("user information") << QStringLiteral("https://eve@127.0.0.1/desktop/windows/appcast.xml");
        QTest::newRow("empty") << QString();
    }
    void invalidFeedAddressIsRefused()
    {
        QFETCH(QString, address);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, vq::testing::waitFor(m_updater->start(address)));
        // After the refused start there is no address to ask, and a silent check says nothing
        // about it.
        vq::testing::waitFor(m_updater->check(false));
        QVERIFY(m_events.isEmpty());
        // The check the user asked for ends, failed, instead of never reporting.
        vq::testing::waitFor(m_updater->check(true));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed network")});
        // The refusal comes before any network traffic, so the simulator must not have seen a feed
        // request.
        QCOMPARE(feedRequests(), 0);
    }

    // The same through the update flow: the user's check of an http:// update host ends in
    // checkFailed, not on "checking".
    void unencryptedUpdateHostEndsTheUsersCheck()
    {
        // The flow needs shared ownership, so m_updater is empty from here on and the helpers that
        // use it can't be called in this test.
        auto updater = std::shared_ptr<DesktopUpdater>(std::move(m_updater));
        DesktopUpdateController flow(
            updater, m_clock, [this] { return m_clock->now(); }, std::make_shared<Observable<bool>>(false),
            desktopUpdateFeedUrl(QStringLiteral("http://127.0.0.1:9"), true));
        QCOMPARE(flow.state().phase, DesktopUpdatePhase::idle);
        flow.checkNow();
        // checkNow returns nothing to wait for, so the phase is polled until it changes.
        QTRY_COMPARE(flow.state().phase, DesktopUpdatePhase::checkFailed);
        QCOMPARE(flow.state().failure, std::optional(DesktopUpdateFailure::network));
        QCOMPARE(feedRequests(), 0);
    }

    void redirectsAreFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("301 user") << 301 << true << QStringList{QStringLiteral("failed network")};
        QTest::newRow("302 user") << 302 << true << QStringList{QStringLiteral("failed network")};
        QTest::newRow("301 silent") << 301 << false << QStringList{};
        QTest::newRow("302 silent") << 302 << false << QStringList{};
    }
    void redirectsAreFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, userInitiated);
        QFETCH(QStringList, events);
        postSigned();
        // The first check has to be over before the redirect is installed, or it would meet the
        // redirect instead of the check under test.
        startUpdater();
        QVERIFY(m_sim.clearRequests());
        // The redirect points back at the feed itself, where a valid offer waits. An updater that
        // followed it would make a second request and could report "found 1.4.0".
        QVERIFY(m_sim.redirect(QStringLiteral("GET"), feedPath, feedUrl(), status));
        vq::testing::waitFor(m_updater->check(userInitiated));
        QCOMPARE(names(m_events), events);
        QCOMPARE(feedRequests(), 1);
    }

    void checksEverySixHours()
    {
        startUpdater();
        QCOMPARE(feedRequests(), 1);
        // At 5:59:59 nothing may have been asked yet. The remaining second below completes the
        // interval.
        m_clock->advance(std::chrono::hours(6) - std::chrono::seconds(1));
        QCOMPARE(feedRequests(), 1);
        // Posted after the first check, so the offer can be found only by the timed one.
        postSigned();
        m_clock->advance(std::chrono::seconds(1));
        QTRY_COMPARE(names(m_events), QStringList{QStringLiteral("found 1.4.0")});
        QCOMPARE(feedRequests(), 2);
        m_clock->advance(std::chrono::hours(6));
        QTRY_COMPARE(feedRequests(), 3);
        // The check at twelve hours reports the same offer again: a known offer doesn't silence
        // later checks.
        QTRY_COMPARE(m_events.size(), 2);
    }

    void notFoundAndServerErrors()
    {
        // This 404 is used up by the silent check in startUpdater. The user's check after it gets
        // the simulator's own answer for an empty feed, which is "notFound" and not an error.
        QVERIFY(m_sim.failWithBody(QStringLiteral("GET"), feedPath, 404, QStringLiteral("<html/>")));
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("notFound")});
        QVERIFY(m_sim.failWithBody(QStringLiteral("GET"), feedPath, 404, QStringLiteral("<html/>")));
        m_events.clear();
        vq::testing::waitFor(m_updater->check(true));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed network")});
    }

    void feedCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("events");
        // The cap is inclusive: 1024 * 1024 = 1'048'576 bytes are still read, and one more byte
        // makes the check fail.
        QTest::newRow("1 MiB") << 1'048'576 << QStringList{QStringLiteral("found 1.4.0")};
        QTest::newRow("one byte more") << 1'048'577 << QStringList{QStringLiteral("failed network")};
    }
    void feedCap()
    {
        QFETCH(int, size);
        QFETCH(QStringList, events);
        postSigned();
        // The size has to hold for two requests, the silent check in startUpdater and the user's
        // check whose result is compared.
        control(QStringLiteral("/_sim/updates/feed"), QJsonObject{{QStringLiteral("size"), size}});
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        QCOMPARE(names(m_events), events);
    }

    void silentChecksReportOnlyAWithdrawnOffer()
    {
        startUpdater();
        vq::testing::waitFor(m_updater->check(false));
        // No update and none offered before, so there is nothing to tell the user.
        QVERIFY(m_events.isEmpty());
        postSigned();
        vq::testing::waitFor(m_updater->check(false));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("found 1.4.0")});
        // The offer carries the version, the notes in the language the updater was given, and the
        // installer size, here the default of postSigned.
        QCOMPARE(std::get<DesktopUpdateFound>(m_events.first()).offer,
                 (DesktopUpdateOffer{QStringLiteral("1.4.0"), QStringLiteral("- Faster"), 300'000}));
        QCOMPARE(m_sim.control("DELETE", QStringLiteral("/_sim/updates")).status, 200);
        m_events.clear();
        vq::testing::waitFor(m_updater->check(false));
        // The same empty feed that was silent above is reported now, because an offer the user has
        // seen is gone and must be taken back.
        QCOMPARE(names(m_events), QStringList{QStringLiteral("notFound")});
    }

    void aBrokenFeedFailsOnlyAUserCheck()
    {
        // An Ed25519 signature has 64 bytes, so 63 make the item invalid whatever the installer
        // holds. The feed then counts as failed, not as empty.
        postItem(installerBytes(10), QByteArray(63, 'x'));
        startUpdater();
        QVERIFY(m_events.isEmpty());
        vq::testing::waitFor(m_updater->check(true));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed network")});
    }

    void userCheckDuringASilentOneMakesOneRequest()
    {
        startUpdater();
        QVERIFY(m_sim.clearRequests());
        // The delay keeps the silent request open while the user's check arrives. The user's check
        // joins it, and the shared answer is then reported as a user's check would be.
        QVERIFY(m_sim.delay(QStringLiteral("GET"), feedPath, 300));
        Task<> silent = m_updater->check(false);
        vq::testing::waitFor(m_updater->check(true));
        vq::testing::waitFor(std::move(silent));
        QCOMPARE(feedRequests(), 1);
        QCOMPARE(names(m_events), QStringList{QStringLiteral("notFound")});
    }

    void validDownloadIsHeldAndNothingElseRuns()
    {
        postSigned();
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        QVERIFY(m_sim.clearRequests());
        // The pause after 100'000 of 300'000 bytes keeps the download running while the calls
        // below try to disturb it. At 400 ms it stays well under the transfer timeout.
        control(QStringLiteral("/_sim/updates/installer"),
                QJsonObject{{QStringLiteral("stallAfter"), 100'000}, {QStringLiteral("stallMs"), 400}});
        Task<> download = m_updater->download();
        // Both calls must return without effect while the download runs. The counts further down
        // prove it: no feed request and one installer request.
        vq::testing::waitFor(m_updater->check(true));
        vq::testing::waitFor(m_updater->download());
        vq::testing::waitFor(std::move(download));
        QCOMPARE(names(m_events), QStringList{QStringLiteral("ready")});
        QVERIFY(std::holds_alternative<DesktopUpdateProgress>(m_events.first()));
        // "ready" is the last event, so the one before it is the final progress, which must show
        // the complete size. std::get throws if it is another kind of event.
        const auto last = std::get<DesktopUpdateProgress>(m_events.at(m_events.size() - 2));
        QCOMPARE(last.received, 300'000);
        QCOMPARE(last.expected, 300'000);
        QVERIFY(installerOnDisk());
        // The folder around the installer must not be readable by group or others, so masking its
        // permissions with those two flags has to leave nothing.
        QCOMPARE(QFileInfo(QFileInfo(m_updater->installerPath()).absolutePath()).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // The held installer: no check, no second download, no cancel.
        vq::testing::waitFor(m_updater->check(true));
        vq::testing::waitFor(m_updater->cancel());
        QCOMPARE(feedRequests(), 0);
        QCOMPARE(m_sim.requests(installerPath140).size(), 1);
        QCOMPARE(m_starts, 0);
        // Runs after the ignored check and cancel, so it also proves that they left the held
        // installer usable.
        vq::testing::waitFor(m_updater->installAndRelaunch());
        QCOMPARE(m_starts, 1);
        QCOMPARE(m_exits, 1);
    }

    // Another process of the user changes the verified installer on disk while it waits for its
    // start: rewritten in place, or replaced by a new file of that name. What starts is the bytes
    // that were verified; the changed ones never run.
    void theVerifiedBytesAreTheOnesThatStart_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("rewritten in place") << true;
        QTest::newRow("replaced") << false;
    }
    void theVerifiedBytesAreTheOnesThatStart()
    {
        QFETCH(bool, inPlace);
        QTemporaryDir records;
        const QByteArray record = QFile::encodeName(records.filePath(QStringLiteral("started")));
        // Builds a script that appends its name and its arguments to the record file, so the
        // record tells which bytes ran and how they were started.
        const auto script = [&record](const QByteArray &name) {
            return "#!/bin/sh\necho " + name + " \"$@\" >> '" + record + "'\n";
        };
        const QByteArray verified = script("verified");
        // Replaces the counting updater from init, because here the installer really has to start.
        makeUpdater(makeInstallerLock());
        postItem(verified, m_keys.sign(verified));
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        vq::testing::waitFor(m_updater->download());
        QCOMPARE(names(m_events), QStringList{QStringLiteral("ready")});

        const QString path = m_updater->installerPath();
        const QByteArray other = script("other");
        if (inPlace) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(other), other.size());
            // The "other" script is three bytes shorter than "verified". Without the resize, the
            // last three bytes of the old script would remain at the end and the comparison below
            // would fail.
            QVERIFY(file.resize(other.size()));
        } else {
            // QSaveFile writes a temporary file and renames it over the path on commit, so the
            // name then leads to a different file, while the original may still be held open.
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(other);
            QVERIFY(file.commit());
            // The replacement is made executable so that it could run. Otherwise its absence from
            // the record might only mean that it lacked the permission.
            QVERIFY(
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        QFile onDisk(path);
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        // Makes sure the change really reached the path before the start, or the test would prove
        // nothing.
        QCOMPARE(onDisk.readAll(), other);

        vq::testing::waitFor(m_updater->installAndRelaunch());
        QCOMPARE(m_exits, 1);
        // Gives an empty array while the file does not exist yet, and also while the shell has
        // created it but not written to it, so the wait below covers both.
        const auto started = [&record] {
            QFile file(QFile::decodeName(record));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The installer runs as a separate process that nobody here waits for, so its record is
        // polled.
        QTRY_VERIFY_WITH_TIMEOUT(!started().isEmpty(), 30'000);
        // The comparison is of the whole file: one line from the verified script with exactly
        // these arguments, and none from the other.
        QCOMPARE(started(), QByteArray("verified /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /VELLOQUINUPDATE=1\n"));
    }

    void rejectedDownloadsLeaveNoFile_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("more bytes than announced") << QJsonObject{{QStringLiteral("extra"), 1}} << false;
        // The body is one byte short of 300'000 but ends without a connection error, so the length
        // has to reveal it. It is reported as a signature failure, not a network one.
        QTest::newRow("short body ended normally") << QJsonObject{{QStringLiteral("cutAfter"), 299'999}} << false;
        QTest::newRow("signature of another key") << QJsonObject{} << true;
    }
    void rejectedDownloadsLeaveNoFile()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, otherKey);
        const QByteArray installer = installerBytes(300'000);
        // The temporary KeyPair makes a valid signature with a key the updater doesn't know, so
        // only the key is wrong.
        postItem(installer, otherKey ? KeyPair().sign(installer) : m_keys.sign(installer));
        if (!fault.isEmpty())
            control(QStringLiteral("/_sim/updates/installer"), fault);
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        vq::testing::waitFor(m_updater->download());
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed signature")});
        QVERIFY(!installerOnDisk());
        // A rejected download must not leave anything that can be installed: the request throws,
        // and no start is counted.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, vq::testing::waitFor(m_updater->installAndRelaunch()));
        QCOMPARE(m_starts, 0);
    }

    void alteredInstallerIsRejected()
    {
        QByteArray installer = installerBytes(300'000);
        const QByteArray signature = m_keys.sign(installer);
        // Flips one bit in the middle after signing. The length still matches the offer, so only
        // the signature can reveal the change.
        installer[150'000] = char(installer[150'000] ^ 1);
        postItem(installer, signature);
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        vq::testing::waitFor(m_updater->download());
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed signature")});
        QVERIFY(!installerOnDisk());
    }

    void stalledOrMissingInstallerIsANetworkFailure_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("stall") << QStringLiteral("stall");
        QTest::newRow("404") << QStringLiteral("404");
    }
    void stalledOrMissingInstallerIsANetworkFailure()
    {
        QFETCH(QString, fault);
        postSigned();
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        // The faults are set after the check, so the offer is known and the installer transfer is
        // what fails.
        if (fault == QStringLiteral("stall")) {
            // After 1000 bytes the host is silent for eight seconds, longer than the five seconds
            // the updater allows.
            control(QStringLiteral("/_sim/updates/installer"),
                    QJsonObject{{QStringLiteral("stallAfter"), 1000}, {QStringLiteral("stallMs"), 8000}});
        } else {
            QVERIFY(m_sim.failWithBody(QStringLiteral("GET"), installerPath140, 404, QStringLiteral("<html/>")));
        }
        vq::testing::waitFor(m_updater->download());
        QCOMPARE(names(m_events), QStringList{QStringLiteral("failed network")});
        QVERIFY(!installerOnDisk());
    }

    void cancelGivesDismissedAndNoFile_data()
    {
        QTest::addColumn<bool>("duringVerification");
        QTest::newRow("during the transfer") << false;
        QTest::newRow("during the verification") << true;
    }
    void cancelGivesDismissedAndNoFile()
    {
        QFETCH(bool, duringVerification);
        postSigned(2'000'000);
        startUpdater();
        vq::testing::waitFor(m_updater->check(true));
        m_events.clear();
        if (!duringVerification) {
            // Holds the transfer at 100'000 of 2'000'000 bytes so that cancel arrives in the
            // middle. Three seconds stay below the timeout, which would otherwise report a network
            // failure.
            control(QStringLiteral("/_sim/updates/installer"),
                    QJsonObject{{QStringLiteral("stallAfter"), 100'000}, {QStringLiteral("stallMs"), 3000}});
        }
        // Stays true after the first cancel, so the second download below is not cancelled as
        // well.
        bool cancelled = false;
        connect(m_updater.get(), &DesktopUpdater::event, this, [&](const DesktopUpdateEvent &event) {
            const auto *progress = std::get_if<DesktopUpdateProgress>(&event);
            if (!progress || cancelled)
                return;
            // Queued: during the verification the download waits for the worker's answer by then.
            if (!duringVerification || progress->received == 2'000'000) {
                cancelled = true;
                // Giving the updater as context drops the queued call if the updater is destroyed
                // first.
                QTimer::singleShot(0, m_updater.get(), [this] { runDetached(m_updater->cancel(), "cancel"); });
            }
        });
        vq::testing::waitFor(m_updater->download());
        QVERIFY(cancelled);
        QCOMPARE(names(m_events), QStringList{QStringLiteral("dismissed")});
        QVERIFY(!installerOnDisk());
        // The offer stays known: it can be downloaded again.
        m_events.clear();
        vq::testing::waitFor(m_updater->download());
        QCOMPARE(names(m_events), QStringList{QStringLiteral("ready")});
    }

    void installBeforeReadyFails()
    {
        postSigned();
        startUpdater();
        // A try block is used instead of the throwing macro because the message is compared too.
        try {
            vq::testing::waitFor(m_updater->installAndRelaunch());
            QFAIL("installed without a verified installer");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No verified installer"));
        }
        QCOMPARE(m_starts, 0);
        // The offer is known but was never downloaded, so the application must neither start an
        // installer nor exit.
        QCOMPARE(m_exits, 0);
    }

    void verificationNeedsTheRightLengthAndKey()
    {
        const QByteArray data = installerBytes(1000);
        const QString path = m_support.filePath(QStringLiteral("sample.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closing writes out the buffered data. The verifier gets only the path, and would
        // otherwise find fewer than 1000 bytes.
        file.close();
        const QByteArray key = m_keys.publicKey.toBase64();
        const QByteArray signature = m_keys.sign(data);
        QVERIFY(vq::testing::waitFor(verifyWindowsInstaller(path, 1000, signature, key)));
        // The signature fits the file here, so a length that is one off must be enough to refuse
        // it.
        QVERIFY(!vq::testing::waitFor(verifyWindowsInstaller(path, 999, signature, key)));
        QVERIFY(!vq::testing::waitFor(verifyWindowsInstaller(path, 1000, signature, QByteArray())));
        // A 32-byte key is 44 Base64 characters ending in one "=". Dropping that padding loses no
        // key bits, yet the key must still be refused.
        QVERIFY(!vq::testing::waitFor(verifyWindowsInstaller(path, 1000, signature, key.chopped(1))));
        QVERIFY(!vq::testing::waitFor(verifyWindowsInstaller(path, 1000, signature.chopped(1), key)));
        QVERIFY(!vq::testing::waitFor(verifyWindowsInstaller(path, 0, signature, key)));
    }
};

QTEST_MAIN(WindowsUpdaterTest)
#include "test_windows_updater.moc"
