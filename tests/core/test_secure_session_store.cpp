// The session store over the real Secret Service (through qtkeychain) and over the fake storage.

#include "core/keychain_storage.h"
#include "core/secure_session_store.h"
#include "core/split_value_storage.h"
#include "core/testing/fake_secure_storage.h"

#include "core/testing/wait_for.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace vq;

namespace {

// Order matters as well as content: keyNames() compares this list item by item with the literal
// names. present() can only find keys that are listed here, so a new store key has to be added for
// the erase checks to cover it.
const QStringList allKeys{SecureSessionStore::apiUrlKey,       SecureSessionStore::accessTokenKey,
                          SecureSessionStore::identityKey,     SecureSessionStore::tlsPinKey,
                          SecureSessionStore::tlsAuthorityKey, SecureSessionStore::tlsFirstUseKey,
                          SecureSessionStore::tlsPublicHostKey};

// Sets both optional parts, the authority and the public host, so that writeTrust() fills all four
// TLS entries. The third value, firstUse, is false and still gets an entry of its own, which the
// count of seven in halfSessionIsErased() depends on.
const PbxTrust fullTrust{QString(64, QLatin1Char('a')),
                         QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"), false,
                         QStringLiteral("abcdefghij23.gw.example.net")};

} // namespace

// Runs the session store against two kinds of storage, chosen by the "real" column of the current
// data row. Tests that call storage() share m_storage and are tidied by cleanup(); the others
// build their own storage and clear it themselves where it is the real one. readInChild() and
// readWithoutBus() skip in a normal run and do their work only when another test starts this
// program again with their environment variable set.
class TestSecureSessionStore : public QObject {
    Q_OBJECT

    std::unique_ptr<SecureKeyValueStorage> m_storage;
    // The Secret Service started again by secretServiceRestartedIsReopened; it ends with the test.
    std::unique_ptr<QProcess> m_keyring;

    // Every test runs on the real Secret Service and on the fake.
    void storages()
    {
        // storage() looks this column up by name, so a test that calls storage() needs a data
        // function with a bool column called "real", either through this helper or added by hand
        // as in halfSessionIsErased_data().
        QTest::addColumn<bool>("real");
        QTest::newRow("secret service") << true;
        QTest::newRow("fake") << false;
    }
    SecureKeyValueStorage &storage()
    {
        // Each call replaces m_storage and destroys the object that earlier references point to. A
        // test therefore calls this once and uses *m_storage afterwards, as roundTrip() does for
        // its second store.
        QFETCH(bool, real);
        if (real)
            m_storage = std::make_unique<KeychainStorage>(QStringLiteral("Velloquin Test"));
        else
            m_storage = std::make_unique<testing::FakeSecureStorage>();
        return *m_storage;
    }
    QStringList present(SecureKeyValueStorage &storage)
    {
        // Asks the storage directly instead of the session store, because
        // SecureSessionStore::read() erases a half session and would change what is being counted.
        // A key counts as present when the read gives a value, even an empty string.
        QStringList keys;
        for (const QString &key : allKeys) {
            if (testing::waitFor(storage.read(key)))
                keys.append(key);
        }
        return keys;
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Null unless secretServiceRestartedIsReopened() got as far as starting its daemon, for
        // instance when only one test function was asked for.
        if (m_keyring) {
            m_keyring->terminate();
            m_keyring->waitForFinished(10000);
        }
    }

    void cleanup()
    {
        // Runs after every data row. Entries in the real Secret Service outlive the
        // KeychainStorage object, so they must be cleared before the reset; otherwise the next row
        // would not find the empty store that roundTrip() expects first. The temporary store lives
        // until the end of the statement, so until waitFor() has returned.
        if (m_storage)
            testing::waitFor(SecureSessionStore(*m_storage).clear());
        m_storage.reset();
    }

    void roundTrip_data() { storages(); }
    void roundTrip()
    {
        SecureSessionStore store(storage());
        QCOMPARE(testing::waitFor(store.read()), std::nullopt);
        testing::waitFor(store.write({QStringLiteral("https://10.0.0.5/api"), QStringLiteral("token-1")}));
        testing::waitFor(store.writeTrust(fullTrust));
        testing::waitFor(store.writeIdentity(QStringLiteral("{\"subscriber\":{}}")));
        QCOMPARE(testing::waitFor(store.read()),
                 (std::optional(StoredSession{QStringLiteral("https://10.0.0.5/api"), QStringLiteral("token-1")})));
        QCOMPARE(testing::waitFor(store.readTrust()), std::optional(fullTrust));
        QCOMPARE(testing::waitFor(store.readIdentity()), QStringLiteral("{\"subscriber\":{}}"));
        // A new store over the same storage (a restart) reads the same.
        SecureSessionStore again(*m_storage);
        QCOMPARE(testing::waitFor(again.read())->accessToken, QStringLiteral("token-1"));

        // One clear() has to remove the trust and the identity along with the address and token,
        // since present() looks at all the keys.
        testing::waitFor(store.clear());
        QCOMPARE(present(*m_storage), QStringList());
    }

    void halfSessionIsErased_data()
    {
        QTest::addColumn<bool>("real");
        QTest::addColumn<bool>("keepAddress");
        QTest::newRow("secret service, address only") << true << true;
        QTest::newRow("fake, address only") << false << true;
        QTest::newRow("fake, token only") << false << false;
    }
    void halfSessionIsErased()
    {
        QFETCH(bool, keepAddress);
        // The local variable hides the method of the same name, so the call needs this->.
        auto &storage = this->storage();
        SecureSessionStore store(storage);
        testing::waitFor(store.write({QStringLiteral("https://10.0.0.5/api"), QStringLiteral("token-1")}));
        testing::waitFor(store.writeTrust(fullTrust));
        testing::waitFor(store.writeIdentity(QStringLiteral("{}")));
        // Two entries from write(), four from writeTrust() and one from writeIdentity(). The full
        // count proves that the erasure checked below had something to erase.
        QCOMPARE(present(storage).size(), 7);
        testing::waitFor(
            storage.remove(keepAddress ? SecureSessionStore::accessTokenKey : SecureSessionStore::apiUrlKey));

        // The read itself does the erasing: with one half of the session removed, six entries are
        // left, and reading must both report no session and take the trust and identity away too.
        QCOMPARE(testing::waitFor(store.read()), std::nullopt);
        QCOMPARE(present(storage), QStringList());
    }

    void trustReplacement_data() { storages(); }
    void trustReplacement()
    {
        SecureSessionStore store(storage());
        // The full trust goes in first so that the authority and public host entries exist;
        // without it the two checks for absent entries at the end would pass even if writeTrust()
        // never removed anything.
        testing::waitFor(store.writeTrust(fullTrust));
        // A trust without a public host and without an authority leaves neither behind.
        const PbxTrust bare{QString(64, QLatin1Char('b')), std::nullopt, true, std::nullopt};
        testing::waitFor(store.writeTrust(bare));
        QCOMPARE(testing::waitFor(store.readTrust()), std::optional(bare));
        QCOMPARE(testing::waitFor(m_storage->read(SecureSessionStore::tlsAuthorityKey)), std::nullopt);
        QCOMPARE(testing::waitFor(m_storage->read(SecureSessionStore::tlsPublicHostKey)), std::nullopt);
    }

    void longValuesInNumberedEntries_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("secret service") << true;
        QTest::newRow("fake with the size rule of credential manager") << false;
    }
    void longValuesInNumberedEntries()
    {
        QFETCH(bool, real);
        // The test keeps its own pointer to the storage under the splitting layer, to look at the
        // raw entries. m_storage stays empty here, so cleanup() does nothing and the test ends
        // with its own clear().
        auto fake = std::make_shared<testing::FakeSecureStorage>();
        fake->maxValueBytes = SplitValueStorage::credentialManagerLimit;
        std::shared_ptr<SecureKeyValueStorage> inner = fake;
        if (real)
            inner = std::make_shared<KeychainStorage>(QStringLiteral("Velloquin Test"));
        SplitValueStorage storage(inner);
        const QString key = SecureSessionStore::tlsAuthorityKey;
        // Counts the numbered entries from 1 up to the first gap. Gives -1 when a piece is over
        // the limit in UTF-8 bytes, so one comparison checks both the number of pieces and their
        // size.
        auto parts = [&] {
            int count = 0;
            while (auto piece = testing::waitFor(inner->read(SplitValueStorage::partKey(key, count + 1)))) {
                if (piece->toUtf8().size() > SplitValueStorage::credentialManagerLimit)
                    return -1;
                ++count;
            }
            return count;
        };
        // An authority file of the largest size a PBX may serve.
        const QString head = QStringLiteral("-----BEGIN CERTIFICATE-----\n");
        const QString tail = QStringLiteral("-----END CERTIFICATE-----\n");
        // The two marker lines take 28 and 26 characters, which leaves 16330 letters to reach
        // 16384. All are ASCII, so characters and bytes are the same number.
        const QString authority = head + QString(16384 - head.size() - tail.size(), QLatin1Char('A')) + tail;
        QCOMPARE(authority.size(), 16384);
        // Shows that the fake really refuses the value in one piece; otherwise the split write
        // below would prove nothing. Only the fake has a size limit set.
        if (!real)
            QVERIFY_THROWS_EXCEPTION(SecureStorageException, testing::waitFor(fake->write(key, authority)));

        SecureSessionStore store(storage);
        PbxTrust trust = fullTrust;
        trust.authority = authority;
        testing::waitFor(store.writeTrust(trust));
        QCOMPARE(testing::waitFor(store.readTrust()), std::optional(trust));
        // The count follows from 16384 bytes and credentialManagerLimit, so a change of that limit
        // changes it too.
        QCOMPARE(parts(), 7);

        // Characters of several bytes are never cut apart.
        const QString polish = QString(3000, QChar(0x0142));
        // This letter takes two bytes in UTF-8, so 3000 of them make 6000 bytes. A cut inside a
        // letter would not decode back to the same text and the comparison would fail.
        testing::waitFor(storage.write(key, polish));
        QCOMPARE(testing::waitFor(storage.read(key)), polish);
        // The authority left seven parts under the same key. Since parts() counts on until a gap,
        // a result of three also shows that the old fourth part is gone.
        QCOMPARE(parts(), 3);

        // A value that fits replaces every part.
        testing::waitFor(storage.write(key, QStringLiteral("short")));
        QCOMPARE(testing::waitFor(storage.read(key)), QStringLiteral("short"));
        QCOMPARE(testing::waitFor(inner->read(key)), QStringLiteral("short"));
        QCOMPARE(parts(), 0);

        // Removed together.
        testing::waitFor(storage.write(key, authority));
        testing::waitFor(storage.remove(key));
        QCOMPARE(testing::waitFor(storage.read(key)), std::nullopt);
        QCOMPARE(testing::waitFor(inner->read(key)), std::nullopt);
        QCOMPARE(parts(), 0);
        testing::waitFor(store.clear());
    }

    void trustReadRules()
    {
        testing::FakeSecureStorage storage;
        SecureSessionStore store(storage);
        // Values go straight into the fake, to make states that are not a complete written trust.
        // An authority without a pin is no trust at all; once the pin is there, the same authority
        // is returned.
        storage.values.insert(SecureSessionStore::tlsAuthorityKey, QStringLiteral("pem"));
        QCOMPARE(testing::waitFor(store.readTrust()), std::nullopt);
        storage.values.insert(SecureSessionStore::tlsPinKey, QStringLiteral("p"));
        // The flag is not matched without regard to case: "TRUE" in capitals reads as false.
        storage.values.insert(SecureSessionStore::tlsFirstUseKey, QStringLiteral("TRUE"));
        const auto trust = testing::waitFor(store.readTrust());
        QVERIFY(trust);
        QCOMPARE(trust->firstUse, false);
        QCOMPARE(trust->authority, QStringLiteral("pem"));
        QCOMPARE(trust->publicHost, std::nullopt);
    }

    void keyNames()
    {
        // The literals pin the names under which sessions are stored; after a rename, entries
        // saved under the old name would no longer be found. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(
            allKeys,
            (QStringList{"velloquin.session.api_url", "velloquin.session.access_token", "velloquin.session.identity",
                         "velloquin.session.tls_pin", "velloquin.session.tls_authority",
                         "velloquin.session.tls_first_use", "velloquin.session.tls_public_host"}));
    }

    void unavailableStorageFailsReads()
    {
        testing::FakeSecureStorage storage;
        SecureSessionStore store(storage);
        storage.values.insert(SecureSessionStore::apiUrlKey, QStringLiteral("https://10.0.0.5/api"));
        storage.values.insert(SecureSessionStore::accessTokenKey, QStringLiteral("t"));
        // Each store read must stop at its first failed storage read, so that two failures make
        // exactly two calls throw and the third succeeds.
        storage.failReads(2);
        QVERIFY_THROWS_EXCEPTION(SecureStorageUnavailableException, testing::waitFor(store.read()));
        QVERIFY_THROWS_EXCEPTION(SecureStorageUnavailableException, testing::waitFor(store.read()));
        QCOMPARE(testing::waitFor(store.read())->accessToken, QStringLiteral("t"));
        // Nothing was erased by the failed reads.
        QCOMPARE(storage.values.size(), 2);
    }

    void secretServiceOutOfReachIsUnavailable()
    {
        // qtkeychain connects to the session bus once per process, so the read without a bus runs in
        // a child process of this test.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("VQ_CHILD_WITHOUT_BUS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function on the command line makes QtTest run only that one in the child.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("readWithoutBus")});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0, output.constData());
        // The child ran its check (a child that skipped would end with 0 too).
        QVERIFY2(output.contains("PASS   : TestSecureSessionStore::readWithoutBus()"), output.constData());
    }

    // A failed read tells a session without any secret store (no session bus; a bus on which no store
    // runs or can be started) from a store that is there but does not answer: the first will not
    // change by waiting. Each read runs in a child process (qtkeychain keeps its first bus).
    void readTellsAMissingStoreFromAnUnusableOne_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("ownStoreName");
        QTest::addColumn<bool>("missing");
        QTest::newRow("no session bus") << "none" << false << true;
        QTest::newRow("a bus address that leads nowhere") << "nowhere" << false << true;
        QTest::newRow("a bus without a secret store") << "bare" << false << true;
        QTest::newRow("a bus where the store's name is taken but nothing answers") << "bare" << true << false;
    }
    void readTellsAMissingStoreFromAnUnusableOne()
    {
        QFETCH(QString, bus);
        QFETCH(bool, ownStoreName);
        QFETCH(bool, missing);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // D-Bus autolaunch needs an X display, so without one the child cannot get a bus that way
        // when no address is set.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("VQ_CHILD_EXPECT"),
                   missing ? QStringLiteral("missing") : QStringLiteral("unavailable"));
        if (ownStoreName)
            env.insert(QStringLiteral("VQ_CHILD_OWN_STORE_NAME"), QStringLiteral("1"));
        // Declared before the daemon so that it is destroyed after it: the daemon's socket lies in
        // this folder.
        QTemporaryDir dir;
        QProcess daemon;
        if (bus == QLatin1String("none")) {
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        } else if (bus == QLatin1String("nowhere")) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        } else {
            // A bus of this test's own whose configuration names no services that could be started.
            QFile config(dir.filePath(QStringLiteral("bare.conf")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            // The policy lets any client own any name, which the last row needs for its child to
            // take the store's name. The daemon picks the socket's file name itself, so the
            // address has to be read from its output.
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir="
                         + dir.path().toUtf8()
                         + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            // With --nofork the daemon stays the process that QProcess started, so terminate()
            // below reaches it.
            daemon.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                          QStringLiteral("--config-file=") + config.fileName()});
            QVERIFY(daemon.waitForStarted(10000));
            // The daemon's start, not a timer under test: its address line, with a bound.
            QDeadlineTimer deadline(20000);
            while (!daemon.canReadLine() && !deadline.hasExpired())
                daemon.waitForReadyRead(100);
            QVERIFY(daemon.canReadLine());
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(daemon.readLine().trimmed()));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("readInChild")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // The daemon is stopped before the result is checked, because a failing QVERIFY2 leaves
        // the function at once.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(10000);
        }
        QVERIFY2(child.exitCode() == 0, output.constData());
        // The child ran its check (a child that skipped would end with 0 too).
        QVERIFY2(output.contains("PASS   : TestSecureSessionStore::readInChild()"), output.constData());
    }

    // The Secret Service restarts while the program runs: its old session is gone, so the first
    // read or write after it opens a new one and succeeds (what was stored survives on disk).
    void secretServiceRestartedIsReopened()
    {
        KeychainStorage storage(QStringLiteral("Velloquin Test"));
        // Opens the session with the service that the restart below then breaks.
        testing::waitFor(storage.write(SecureSessionStore::apiUrlKey, QStringLiteral("https://10.0.0.5/api")));
        QCOMPARE(testing::waitFor(storage.read(SecureSessionStore::apiUrlKey)), QStringLiteral("https://10.0.0.5/api"));

        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        const QString secrets = QStringLiteral("org.freedesktop.secrets");
        const uint pid = bus->servicePid(secrets);
        // Must come before the kill: a failed lookup gives 0, and signalling process 0 would hit
        // this test's own process group.
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // Waits until the old owner has let go of the name; otherwise the later wait for the new
        // daemon could be satisfied by the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(secrets).value(), 20000);
        // The same keyring folder, unlocked with the test session's password.
        m_keyring = std::make_unique<QProcess>();
        m_keyring->start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring->waitForStarted(10000));
        m_keyring->write("vq-test");
        // The daemon reads the password from its standard input up to the end, so the channel has
        // to be closed before it goes on.
        m_keyring->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(secrets).value(), 20000);

        // Has to stand before the read that logs the message. QtTest also fails the test if the
        // message never comes, so this proves that the session was lost and noticed.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^The Secret Service lost its session")));
        QCOMPARE(testing::waitFor(storage.read(SecureSessionStore::apiUrlKey)), QStringLiteral("https://10.0.0.5/api"));
        testing::waitFor(storage.write(SecureSessionStore::accessTokenKey, QStringLiteral("token-2")));
        QCOMPARE(testing::waitFor(storage.read(SecureSessionStore::accessTokenKey)), QStringLiteral("token-2"));
        testing::waitFor(SecureSessionStore(storage).clear());
    }

    void readInChild()
    {
        const QString expected = qEnvironmentVariable("VQ_CHILD_EXPECT");
        if (expected.isEmpty())
            QSKIP("runs as the child of readTellsAMissingStoreFromAnUnusableOne");
        // Takes the store's name but puts no object behind it, so the store seems to be running
        // and gives no usable answer. It must happen before the storage is first used.
        if (qEnvironmentVariableIsSet("VQ_CHILD_OWN_STORE_NAME"))
            QVERIFY(QDBusConnection::sessionBus().registerService(QStringLiteral("org.freedesktop.secrets")));
        KeychainStorage storage(QStringLiteral("Velloquin Test"));
        bool missing = false;
        bool unavailable = false;
        try {
            // The handler for a missing store comes first, so that this case is not caught as
            // merely unavailable should its exception be a kind of the other.
            testing::waitFor(storage.read(SecureSessionStore::apiUrlKey));
        } catch (const SecureStorageMissingException &) {
            missing = true;
        } catch (const SecureStorageUnavailableException &) {
            unavailable = true;
        }
        // Both flags are compared, so a read that throws neither exception fails whatever was
        // expected.
        QCOMPARE(missing, expected == QLatin1String("missing"));
        QCOMPARE(unavailable, expected == QLatin1String("unavailable"));
    }

    void readWithoutBus()
    {
        if (!qEnvironmentVariableIsSet("VQ_CHILD_WITHOUT_BUS"))
            QSKIP("runs as the child of secretServiceOutOfReachIsUnavailable");
        KeychainStorage storage(QStringLiteral("Velloquin Test"));
        SecureSessionStore store(storage);
        // The store must let the failure through and not turn it into "no session", which a caller
        // could not tell from being signed out.
        QVERIFY_THROWS_EXCEPTION(SecureStorageUnavailableException, testing::waitFor(store.read()));
    }
};

QTEST_GUILESS_MAIN(TestSecureSessionStore)
#include "test_secure_session_store.moc"
