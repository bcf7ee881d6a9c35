// The desktop preferences: their stored form, restore and save on the real Secret Service, the
// do-not-disturb test, and a choice made while the stored record is still being read.
#include "core/keychain_storage.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "desktop/preferences/desktop_preferences.h"
#include "desktop/sound/sound_devices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// readBack has a column of this type, which QTest stores by meta type. It must stand at global
// scope.
Q_DECLARE_METATYPE(vq::DesktopPreferences)

using namespace vq;
using std::chrono::microseconds;

namespace {

// Compared byte for byte, so the order of the keys, the missing blanks and the written nulls are
// all part of the stored form. A QJsonObject would sort its keys, so this order cannot come from
// one. Raw literals run from R"( to )", and the quotes just inside belong to the JSON.
const QByteArray defaultsJson = R"({"keepInBackground":true,"themeMode":"system","incomingOverOtherWindows":true,)"
                                R"("miniWindowDuringCall":true,"chatSound":true,"doNotDisturbUntil":null,)"
                                R"("declineCallsWhenQuiet":false,"microphoneId":null,"speakerId":null})";

// Differs from the defaults in all nine fields, so a field left out on writing or reading shows
// up. The device name holds quotes to test escaping, and the moment has a single microsecond to
// test the longest fraction.
const QByteArray allJson = R"({"keepInBackground":false,"themeMode":"dark","incomingOverOtherWindows":false,)"
                           R"("miniWindowDuringCall":false,"chatSound":false,)"
                           R"("doNotDisturbUntil":"2026-01-05T17:30:00.000001","declineCallsWhenQuiet":true,)"
                           R"("microphoneId":"mic \"1\"","speakerId":"spk"})";
// Leaves chatSound out, so that a later change to it can be told from what was stored.
const QByteArray storedBeforeToggle = R"({"themeMode":"dark","speakerId":"spk-2","microphoneId":"mic-1",)"
                                      R"("doNotDisturbUntil":"2026-01-05T12:00:00.000"})";
// Its theme differs from the default, which shows whether a record was applied or not.
const QByteArray darkJson = R"({"themeMode":"dark"})";

// Reads the record straight from the storage, past the controller. The optional is dereferenced
// unchecked, so a record must have been written before.
QJsonObject storedObject(KeychainStorage &storage)
{
    return QJsonDocument::fromJson(testing::waitFor(storage.read(desktopPreferencesKey))->toUtf8()).object();
}

// A plain function pointer, so the lambdas passed here cannot capture anything.
DesktopPreferences with(void (*change)(DesktopPreferences &)) { return DesktopPreferences().copyWith(change); }

// The rows of readBack, outside the test class: its raw JSON texts would confuse moc.
void addReadBackRows()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<DesktopPreferences>("expected");
    QTest::newRow("empty") << QByteArray("{}") << DesktopPreferences();
    QTest::newRow("only chat sound off") << QByteArray(R"({"chatSound":false})")
                                         << with([](DesktopPreferences &p) { p.chatSound = false; });
    // Theme names are matched with their case: "Dark" is unknown and gives the default.
    QTest::newRow("theme in another case") << QByteArray(R"({"themeMode":"Dark"})") << DesktopPreferences();
    QTest::newRow("theme light") << QByteArray(R"({"themeMode":"light"})")
                                 << with([](DesktopPreferences &p) { p.themeMode = ThemeMode::light; });
    QTest::newRow("nulls are the defaults")
        << QByteArray(R"({"keepInBackground":null,"declineCallsWhenQuiet":null,"speakerId":null})")
        << DesktopPreferences();
    // A moment that cannot be read costs just that field; the speaker beside it is still taken
    // over.
    QTest::newRow("unreadable moment") << QByteArray(R"({"doNotDisturbUntil":"tomorrow","speakerId":"s"})")
                                       << with([](DesktopPreferences &p) { p.speakerId = QStringLiteral("s"); });
    QTest::newRow("moment of another type") << QByteArray(R"({"doNotDisturbUntil":5})") << DesktopPreferences();
    QTest::newRow("moment") << QByteArray(R"({"doNotDisturbUntil":"2026-02-01T08:00:00.000"})")
                            << with([](DesktopPreferences &p) { p.doNotDisturbUntil = localDateTime(2026, 2, 1, 8); });
    // A boolean or text of another type: the record is not applied at all.
    QTest::newRow("boolean as text") << QByteArray(R"({"themeMode":"dark","chatSound":"no"})") << DesktopPreferences();
    // The dark theme in this row is valid, yet the defaults are expected, which shows that one
    // wrong type discards the whole record.
    QTest::newRow("device as number") << QByteArray(R"({"themeMode":"dark","microphoneId":5})") << DesktopPreferences();
    QTest::newRow("theme as number") << QByteArray(R"({"chatSound":false,"themeMode":1})") << DesktopPreferences();
    QTest::newRow("not JSON") << QByteArray("{\"chatSound\":") << DesktopPreferences();
    QTest::newRow("an array") << QByteArray(R"([{"chatSound":false}])") << DesktopPreferences();
}

} // namespace

// Checks the preferences from their JSON form up to the controller that restores and saves them.
// The keychain tests all use the same key of the real store, so they depend on init() clearing it
// and cannot run side by side. A test that needs a stored record writes it before the controller
// is made, then waits for restored() unless it is the early change itself that is being tested.
class DesktopPreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before every test function and every table row, so no record is carried
    // over from one to the next.
    void init() { testing::waitFor(KeychainStorage().remove(desktopPreferencesKey)); }

    void storedForm()
    {
        QCOMPARE(DesktopPreferences().toJson(), defaultsJson);
        DesktopPreferences all;
        all.keepInBackground = false;
        all.themeMode = ThemeMode::dark;
        all.incomingOverOtherWindows = false;
        all.miniWindowDuringCall = false;
        all.chatSound = false;
        all.doNotDisturbUntil = localDateTime(2026, 1, 5, 17, 30, 0, microseconds(1));
        all.declineCallsWhenQuiet = true;
        all.microphoneId = QStringLiteral("mic \"1\"");
        all.speakerId = QStringLiteral("spk");
        QCOMPARE(all.toJson(), allJson);
        QCOMPARE(DesktopPreferences::fromJson(QJsonDocument::fromJson(all.toJson()).object()), std::optional(all));
    }

    void readBack_data() { addReadBackRows(); }
    void readBack()
    {
        QFETCH(QByteArray, stored);
        QFETCH(DesktopPreferences, expected);
        KeychainStorage storage;
        // Written before the scope hands out the controller, since that is when restoring begins.
        testing::waitFor(storage.write(desktopPreferencesKey, QString::fromUtf8(stored)));
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        // Many rows expect the defaults, which the controller also has before reading. Without
        // this wait they would pass with nothing read.
        testing::waitFor(preferences.restored());
        QVERIFY(preferences.state() == expected);
    }

    void nothingStoredGivesTheDefaults()
    {
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        testing::waitFor(preferences.restored());
        QVERIFY(preferences.state() == DesktopPreferences());
        // Restoring does not write: with nothing stored, the key is still absent afterwards.
        QCOMPARE(testing::waitFor(KeychainStorage().read(desktopPreferencesKey)), std::optional<QString>());
    }

    void quietAt_data()
    {
        QTest::addColumn<qint64>("beforeEndMicros");
        QTest::addColumn<bool>("quiet");
        // The end itself is no longer quiet: with an end at 10:00, 09:59:59.999999 is quiet and
        // 10:00 is not.
        QTest::newRow("at the end") << qint64(0) << false;
        QTest::newRow("one microsecond before") << qint64(1) << true;
        QTest::newRow("an hour before") << qint64(3'600'000'000) << true;
        QTest::newRow("after") << qint64(-1) << false;
    }
    void quietAt()
    {
        QFETCH(qint64, beforeEndMicros);
        QFETCH(bool, quiet);
        const LocalDateTime end = localDateTime(2026, 1, 5, 10);
        DesktopPreferences preferences;
        // Without an end set, no moment is quiet.
        QVERIFY(!preferences.quietAt(end - microseconds(1)));
        preferences.doNotDisturbUntil = end;
        // A negative distance lies behind the end: -1 gives one microsecond after it.
        QCOMPARE(preferences.quietAt(end - microseconds(beforeEndMicros)), quiet);
    }

    void isoText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("microsOfDay");
        // Nine hours are 32,400 seconds, or 32,400,000,000 microseconds; the .250 adds 250,000.
        QTest::newRow("milliseconds") << QStringLiteral("2026-01-05T09:00:00.250") << true << qint64(32'400'250'000);
        QTest::newRow("microseconds") << QStringLiteral("2026-01-05T09:00:00.000001") << true << qint64(32'400'000'001);
        QTest::newRow("no seconds") << QStringLiteral("2026-01-05T09:30") << true << qint64(34'200'000'000);
        // A date without a time is read as midnight.
        QTest::newRow("date only") << QStringLiteral("2026-01-05") << true << qint64(0);
        QTest::newRow("month 13") << QStringLiteral("2026-13-05T09:00:00") << false << qint64(0);
        // Impossible dates are refused, not rolled over into March.
        QTest::newRow("30 February") << QStringLiteral("2026-02-30T09:00:00") << false << qint64(0);
        QTest::newRow("words") << QStringLiteral("next Monday") << false << qint64(0);
    }
    void isoText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, microsOfDay);
        const std::optional<LocalDateTime> parsed = parseIsoDateTime(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, localDateTime(2026, 1, 5) + microseconds(microsOfDay));
            // Writing the parsed moment and reading it again must lose nothing, not even the
            // single microsecond of the second row.
            QCOMPARE(parseIsoDateTime(toIsoText(*parsed)), parsed);
        }
    }

    void updateStoresAllNineKeys()
    {
        KeychainStorage storage;
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        // The spies are set up after restoring, so they count the changes made below and nothing
        // from the restore.
        testing::waitFor(preferences.restored());
        QSignalSpy changed(&preferences, &DesktopPreferencesController::stateChanged);
        QSignalSpy themeChanged(&preferences, &DesktopPreferencesController::themeModeChanged);
        testing::waitFor(preferences.quietUntil(localDateTime(2026, 1, 5, 10)));
        QCOMPARE(changed.size(), 1);
        // The theme has a signal of its own, which stays silent when another field changes.
        QCOMPARE(themeChanged.size(), 0);
        // A moment on the full second is written with three decimals; the stored form above needs
        // six because of its microsecond.
        QCOMPARE(storedObject(storage).value(QStringLiteral("doNotDisturbUntil")).toString(),
                 QStringLiteral("2026-01-05T10:00:00.000"));
        testing::waitFor(preferences.quietUntil(std::nullopt));
        const QString stored = *testing::waitFor(storage.read(desktopPreferencesKey));
        // Clearing the end brings back the complete default record, so each save writes all the
        // keys, not just the changed one.
        QCOMPARE(stored.toUtf8(), defaultsJson);
        // A cleared moment is stored as null under its key; the key is not left out.
        QVERIFY(storedObject(storage).contains(QStringLiteral("doNotDisturbUntil")));
    }

    void changeDuringRestoreKeepsTheStoredRecord()
    {
        KeychainStorage storage;
        testing::waitFor(storage.write(desktopPreferencesKey, QString::fromUtf8(storedBeforeToggle)));
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        // Before the stored record has been read.
        auto toggle = preferences.update([](const DesktopPreferences &old) {
            // The change is a function of the old value, not a finished record. That lets it be
            // made on whatever record is current, where a copy taken before the restore would
            // carry defaults into every other field.
            return old.copyWith([](DesktopPreferences &p) { p.chatSound = false; });
        });
        // Checked before anything is awaited: the change has to be visible at once, while the
        // stored record is still unread.
        QCOMPARE(preferences.state().chatSound, false);
        // The task is handed over by move, as a coroutine task has a single owner and cannot be
        // copied.
        testing::waitFor(std::move(toggle));
        QCOMPARE(preferences.state().chatSound, false);
        // From here on the stored fields must have arrived around the change. Had the early change
        // won as a whole record, the theme would be system and the devices empty.
        QCOMPARE(preferences.themeMode(), ThemeMode::dark);
        QCOMPARE(preferences.state().speakerId, std::optional<QString>(QStringLiteral("spk-2")));
        QCOMPARE(preferences.state().microphoneId, std::optional<QString>(QStringLiteral("mic-1")));
        QCOMPARE(preferences.state().doNotDisturbUntil, std::optional(localDateTime(2026, 1, 5, 12)));
        // The same mix has to be in the storage: saving the defaults plus the change would have
        // wiped the stored theme and devices.
        const QJsonObject stored = storedObject(storage);
        QCOMPARE(stored.value(QStringLiteral("chatSound")), QJsonValue(false));
        QCOMPARE(stored.value(QStringLiteral("themeMode")), QJsonValue(QStringLiteral("dark")));
        QCOMPARE(stored.value(QStringLiteral("speakerId")), QJsonValue(QStringLiteral("spk-2")));
    }

    // The engine is told the stored devices at start, even one not connected now, then each new
    // choice; going back to the system default keeps the device in use.
    void soundSelectionFollowsTheChoice()
    {
        KeychainStorage storage;
        testing::waitFor(storage.write(desktopPreferencesKey, QString::fromUtf8(storedBeforeToggle)));
        Scope scope;
        auto &preferences = scope.read(desktopPreferencesProvider);
        testing::waitFor(preferences.restored());
        // Read after the restore has finished, so the selection is expected to hold the stored
        // devices straight away, without a change having been made.
        const SoundSelection &selection = scope.read(soundSelectionProvider);
        QCOMPARE(selection.microphone(), QStringLiteral("mic-1"));
        QCOMPARE(selection.speaker(), QStringLiteral("spk-2"));
        testing::waitFor(preferences.update([](const DesktopPreferences &old) {
            return old.copyWith([](DesktopPreferences &p) {
                // An empty id stands for the system default. It is cleared together with a new
                // speaker, so one update tests both cases.
                p.microphoneId = std::nullopt;
                p.speakerId = QStringLiteral("spk-3");
            });
        }));
        QCOMPARE(selection.microphone(), QStringLiteral("mic-1"));
        QCOMPARE(selection.speaker(), QStringLiteral("spk-3"));
    }

    // Uses a storage in memory that can be told to fail, with the controller built directly on it
    // and no scope. The controller shares ownership of it, so the test can go on looking at the
    // stored values.
    void storageFailures()
    {
        auto storage = std::make_shared<testing::FakeSecureStorage>();
        storage->values.insert(desktopPreferencesKey, QString::fromUtf8(darkJson));
        // Has to be set before the controller is made, because its first read is the one meant to
        // fail.
        storage->failReads(1);
        DesktopPreferencesController preferences(storage);
        testing::waitFor(preferences.restored());
        // Unreadable: the defaults stay for this run.
        QCOMPARE(preferences.themeMode(), ThemeMode::system);
        // A failed write keeps the change in memory; the next change writes it.
        storage->failWrites(1);
        testing::waitFor(preferences.update([](const DesktopPreferences &old) {
            return old.copyWith([](DesktopPreferences &p) { p.keepInBackground = false; });
        }));
        QCOMPARE(preferences.state().keepInBackground, false);
        // The failed write has left the old record exactly as it was.
        QCOMPARE(storage->values.value(desktopPreferencesKey), QString::fromUtf8(darkJson));
        testing::waitFor(preferences.update([](const DesktopPreferences &old) {
            return old.copyWith([](DesktopPreferences &p) { p.declineCallsWhenQuiet = true; });
        }));
        const QJsonObject stored =
            QJsonDocument::fromJson(storage->values.value(desktopPreferencesKey).toUtf8()).object();
        // This field was changed in the update whose write failed. It reaches the storage now
        // because the second save writes the whole state in memory.
        QCOMPARE(stored.value(QStringLiteral("keepInBackground")), QJsonValue(false));
        QCOMPARE(stored.value(QStringLiteral("declineCallsWhenQuiet")), QJsonValue(true));
    }
};

QTEST_MAIN(DesktopPreferencesTest)
#include "test_desktop_preferences.moc"
