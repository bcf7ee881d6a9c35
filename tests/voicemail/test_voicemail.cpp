// Voicemail without QML: the records read from the PBX, the shared texts, the 48-bar waveform, and the
// controller against the simulator over pinned HTTPS with its undo delay on a fake clock (undo, a
// deletion asked twice, 404, no answer, signing out, ids sent as one path segment).

#include "core/api_exception.h"
#include "core/http_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/voicemail/voicemail_controller.h"
#include "features/voicemail/voicemail_format.h"
#include "features/voicemail/voicemail_player.h"
#include "l10n/app_localizations.h"
#include "pbx_sim_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace vq;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Checks voicemail from its JSON records up to the controller. The first tests are tables for
// parsing, clock texts, day texts and the waveform, and need no server. The later ones each build
// a World, which signs a VoicemailController in to the simulator and loads the list. They remove
// messages, move a fake clock over the undo delay, and compare the controller's state with the
// requests the simulator has logged. Requests take real time while the undo delay does not, so the
// tests must wait for answers after moving the clock.
const QTimeZone warsaw("Europe/Warsaw");
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &polish() { return lookupAppLocalizations(u"pl"); }
const QString listPath = QStringLiteral("/api/v1/mobile/voicemail");

// Text that is not valid JSON gives a null document and so ends up as an empty object here. A
// typing mistake in a row can therefore look like a record with missing fields.
QJsonValue parsed(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The extra text is placed right after the last field, so it has to begin with a comma or be
// empty.
QString mailbox(const char *extra)
{
    return QStringLiteral(R"({"id": "m", "label": "Sales", "own": false, "shared": true%1})").arg(QLatin1String(extra));
}

// Builds one RIFF chunk: a four-character id, the body size in little-endian order, and the body.
// An odd body gets a zero byte that the size does not count, so "abc" is stored with size 3 but
// takes 12 bytes in all.
QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out(id, 4);
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    out.append(size, 4);
    out.append(body);
    if (body.size() % 2)
        out.append('\0');
    return out;
}

// Fills only three fields of the 16-byte format record: PCM at offset 0, one channel at offset 2
// and the bits per sample at offset 14. Sample rate and the rest stay zero, so the waveform cannot
// depend on them in these tests.
QByteArray fmt(quint16 bits)
{
    QByteArray body(16, '\0');
    qToLittleEndian<quint16>(1, body.data());
    qToLittleEndian<quint16>(1, body.data() + 2);
    qToLittleEndian<quint16>(bits, body.data() + 14);
    return chunk("fmt ", body);
}

QByteArray samples(QList<qint16> values)
{
    QByteArray out(values.size() * 2, '\0');
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian<qint16>(values[i], out.data() + 2 * i);
    return out;
}

// The overall size is left at zero, so the rows that expect bars also require a reader that does
// not rely on it.
QByteArray riff(const QByteArray &chunks)
{
    return QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + chunks;
}

// Holds everything a controller test needs. The order of the members matters: the controller is
// built on the session and is declared last of these, so it is destroyed before the session, the
// clocks and the simulator.
struct World {
    test::PbxSimFixture sim;
    // The API client gets the real clock because its requests really travel, while the controller
    // gets the fake one so that the undo delay passes only when a test says so.
    std::shared_ptr<SystemClock> networkClock = std::make_shared<SystemClock>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    CollabSession session;
    std::unique_ptr<VoicemailController> controller;

    bool begin()
    {
        if (!sim.start())
            return false;
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        const QString token = sim.issueSession(sim.number());
        // The token is captured by value, as the client can ask for it long after begin() has
        // returned.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = networkClock;
        // The client is set before the controller is created, so this first sign-in is not a
        // change of session for the controller.
        session.setClient(ApiClient(options));
        controller = std::make_unique<VoicemailController>(session, clock);
        testing::waitFor(controller->load());
        // A failed first load leaves no list. Reporting it here matters because message()
        // dereferences the list without checking it.
        return controller->state().list.has_value();
    }
    // Returns a copy, which keeps its old values when the state changes later. An unknown id gives
    // an empty record, and tests use its empty id to see that a message is gone.
    VoicemailMessage message(const QString &id)
    {
        for (const VoicemailMessage &m : controller->state().list->items) {
            if (m.id == id)
                return m;
        }
        return {};
    }
    QJsonArray deletes(const QString &id)
    {
        return sim.requests(listPath + QLatin1Char('/') + id, QStringLiteral("DELETE"));
    }
    bool hidden(const QString &id) { return controller->state().hidden.contains(id); }
    // Runs the undo delay out and waits for the deletion's answer to be applied.
    bool commit(const QString &id, int deletesBefore)
    {
        clock->advance(VoicemailController::undoDelay);
        // Two waits are needed: the simulator logs the request before the controller has its
        // answer, so the count alone does not show that the state is up to date.
        return QTest::qWaitFor([&] { return deletes(id).size() == deletesBefore + 1; }, 10000)
            && QTest::qWaitFor([&] { return controller->state() != before; }, 10000);
    }
    // Has to be set after remove() and before commit(). An outdated copy would already differ from
    // the state, and commit() would not wait for the answer.
    VoicemailState before;
};

// A macro and not a function, because QVERIFY2 leaves only the function it stands in; this way a
// failed start ends the test itself.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

} // namespace

// Each controller test creates its own World, so removed messages, planned failures and clock time
// do not carry over from one test to the next.
class TestVoicemail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void records_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        const QString message = QStringLiteral(
            R"({"id": "v", "mailboxId": "m", "createdAt": "2025-03-30T12:00:00+02:00", "durationSeconds": 12.7, "heard": false})");
        // Builds a whole answer from one mailbox, one item and further fields. Like the extra text
        // of mailbox(), the last part needs its own leading comma.
        auto list = [&](const QString &box, const QString &items = QString(), const char *rest = "") {
            return QStringLiteral(R"({"mailboxes": [%1], "items": [%2]%3})").arg(box, items, QLatin1String(rest));
        };
        QTest::newRow("plain") << list(mailbox(R"(, "unread": 0, "total": 1)"), message) << true;
        QTest::newRow("unavailable null")
            << list(mailbox(R"(, "unread": 0, "total": 1, "unavailable": null)"), message) << true;
        // The unread count is required, so leaving it out is an error and not a zero.
        QTest::newRow("no unread") << list(mailbox(R"(, "total": 1)")) << false;
        // A number given as text is refused, not converted.
        QTest::newRow("total as text") << list(mailbox(R"(, "unread": 0, "total": "1")")) << false;
        QTest::newRow("empty") << R"({"mailboxes": [], "items": []})" << true;
        QTest::newRow("contentFrom null") << list(QString(), QString(), R"(, "contentFrom": null)") << true;
        QTest::newRow("not an object") << "[]" << false;
        QTest::newRow("item not an object") << list(QString(), QStringLiteral("1")) << false;
        // The message is copied first because replace() changes the string it is called on.
        QTest::newRow("bad date") << list(
            QString(), QString(message).replace(QStringLiteral("2025-03-30T12:00:00+02:00"), QStringLiteral("soon")))
                                  << false;
    }
    void records()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        if (!valid) {
            // One broken field has to make the whole list fail with this exception type, with no
            // partial result. There is nothing further to check for such a row.
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, VoicemailList::fromJson(parsed(json)));
            return;
        }
        const VoicemailList list = VoicemailList::fromJson(parsed(json));
        // Fields that are absent and fields that are null must read the same, as unset.
        QVERIFY(!list.contentFrom);
        for (const VoicemailMailbox &box : list.mailboxes)
            QVERIFY(!box.unavailable);
        for (const VoicemailMessage &m : list.items) {
            // The JSON of these rows does not have this field, so this checks that its default is
            // true.
            QVERIFY(m.actionsAvailable);
            // 12.7 seconds are cut to 12; rounding would give 13.
            QCOMPARE(m.durationSeconds, 12);
        }
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("5 s") << qint64(5000) << "0:05";
        // Parts of a second are dropped: 75900 ms counts as 75 seconds and gives 1:15, where
        // rounding would give 1:16.
        QTest::newRow("75 s") << qint64(75900) << "1:15";
        // Minutes run on past 60 with no hours field: 3700 = 61 * 60 + 40.
        QTest::newRow("3700 s") << qint64(3700000) << "61:40";
        // A negative position is shown as zero, with no minus sign.
        QTest::newRow("negative") << qint64(-3000) << "0:00";
    }
    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatVoicemailClock(milliseconds(ms)), text);
    }

    void texts()
    {
        const VoicemailMailbox own{
            QStringLiteral("o"), QStringLiteral("Mine"), QStringLiteral("101"), true, false, false};
        const VoicemailMailbox sales{
            QStringLiteral("s"), QStringLiteral("Sales"), QStringLiteral("200"), false, true, false};
        QCOMPARE(voicemailMailboxChip(english(), own), QStringLiteral("Yours 101"));
        QCOMPARE(voicemailMailboxChip(polish(), own), QStringLiteral("Twoja 101"));
        QCOMPARE(voicemailMailboxTitle(english(), own), QStringLiteral("Your mailbox 101"));
        QCOMPARE(voicemailMailboxTitle(polish(), own), QStringLiteral("Twoja skrzynka 101"));
        QCOMPARE(voicemailMailboxTitle(english(), sales), QStringLiteral("Sales 200, shared mailbox"));
        // No mailbox stands for all of them together.
        QCOMPARE(voicemailMailboxTitle(english(), std::nullopt), QStringLiteral("All mailboxes"));
        VoicemailMessage m;
        // A default message has no caller name or number, which is what a hidden number looks
        // like.
        QCOMPARE(voicemailCaller(english(), m), QStringLiteral("Hidden number"));
        QCOMPARE(voicemailCallerNumber(english(), m), QStringLiteral("no number"));
        m.callerNumber = QStringLiteral("101");
        QCOMPARE(voicemailCallerNumber(english(), m), QStringLiteral("ext. 101"));
        QCOMPARE(voicemailCallerNumber(polish(), m), QStringLiteral("wewn. 101"));
        // Zero has a wording of its own, not the digit.
        QCOMPARE(voicemailUnreadText(english(), 0), QStringLiteral("none not heard"));
        QCOMPARE(voicemailUnreadText(polish(), 3), QString::fromUtf8("3 nieodsłuchane"));
    }

    void when_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        auto at = [](int mo, int d, int h, int mi) { return QDateTime(QDate(2025, mo, d), QTime(h, mi), warsaw); };
        // Only two minutes lie between these moments, but midnight does too, so the date decides.
        QTest::newRow("yesterday 23:59 at 00:01") << at(6, 11, 23, 59) << at(6, 12, 0, 1) << "Yesterday";
        QTest::newRow("today") << at(6, 12, 8, 5) << at(6, 12, 10, 0) << "08:05";
        // A moment ahead of now shows just its time, as one from today does.
        QTest::newRow("future") << at(6, 13, 8, 5) << at(6, 12, 10, 0) << "08:05";
        QTest::newRow("earlier") << at(6, 4, 8, 5) << at(6, 12, 10, 0) << "Jun 4";
        // The clocks went forward on 30 March 2025, so that day has 23 hours. Counting back whole
        // days of 24 hours from midnight would miss its start.
        QTest::newRow("after the spring change") << at(3, 30, 12, 0) << at(3, 31, 10, 0) << "Yesterday";
    }
    void when()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(voicemailWhen(english(), moment, now, warsaw), text);
    }

    void waveform_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<double>>("bars"); // empty: none
        // Belongs to the 96-sample row. Two samples share a bar there, so the loud one at index 1
        // falls into bar 0 and the other bars stay at zero.
        QList<double> single(48, 0.0);
        single[0] = 1.0;
        QList<qint16> ramp;
        for (int i = 0; i < 48; ++i)
            ramp << qint16(i * 100);
        // With 48 samples each bar holds one, and bars are scaled to the loudest sample, 4700. Bar
        // 47 is therefore 1 and bar 1 is 100 / 4700, about 0.021.
        QList<double> rampBars;
        for (int i = 0; i < 48; ++i)
            rampBars << (i * 100) / 4700.0;
        QList<qint16> oneLoud(96, 0);
        // The magnitude of -32768 is 32768, which does not fit in a qint16, so the peak has to be
        // worked out in a wider type.
        oneLoud[1] = -32768;
        // One byte short of 44, the size of the three headers in a minimal file: 12 for RIFF, 24
        // for the format chunk and 8 for the data chunk header.
        QTest::newRow("43 bytes") << QByteArray(43, 'R') << QList<double>();
        // With 44 bytes the length is enough, so it is the wrong signature that has to be noticed.
        QTest::newRow("not RIFF") << (QByteArray("RIFX") + QByteArray(40, '\0')) << QList<double>();
        // The samples cannot be read before their format is known, so this order gives no bars.
        QTest::newRow("data before fmt") << riff(chunk("data", samples(ramp)) + fmt(16)) << QList<double>();
        QTest::newRow("8 bit") << riff(fmt(8) + chunk("data", samples(ramp))) << QList<double>();
        QTest::newRow("24 bit") << riff(fmt(24) + chunk("data", samples(ramp))) << QList<double>();
        // One sample fewer than there are bars gives no waveform at all.
        QTest::newRow("47 samples") << riff(fmt(16) + chunk("data", samples(ramp.mid(1)))) << QList<double>();
        QTest::newRow("48 samples") << riff(fmt(16) + chunk("data", samples(ramp))) << rampBars;
        // All samples are zero, so the peak is too. The result has to be 48 zeros and not a
        // division by zero.
        QTest::newRow("silent") << riff(fmt(16) + chunk("data", samples(QList<qint16>(48, 0))))
                                << QList<double>(48, 0.0);
        QTest::newRow("one full-scale sample") << riff(fmt(16) + chunk("data", samples(oneLoud))) << single;
        QByteArray cut = riff(fmt(16) + chunk("data", samples(ramp)));
        // Writes a size of 100000 into the data chunk, four bytes after its id, although only 96
        // bytes follow. The reader has to use what is there.
        qToLittleEndian<quint32>(100000, cut.data() + cut.indexOf("data") + 4);
        QTest::newRow("data runs past the end") << cut << rampBars;
        // The three-byte body is followed by a padding byte. A reader that skips only three bytes
        // would look for the next chunk one byte too early.
        QTest::newRow("odd chunk before fmt")
            << riff(chunk("LIST", "abc") + fmt(16) + chunk("data", samples(ramp))) << rampBars;
    }
    void waveform()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<double>, bars);
        const QList<double> out = voicemailWaveform(bytes);
        // The sizes are compared first, since the loop indexes both lists.
        QCOMPARE(out.size(), bars.size());
        for (int i = 0; i < bars.size(); ++i)
            QVERIFY2(qAbs(out[i] - bars[i]) < 1e-9, qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(out[i])));
    }

    void undoSendsNothing()
    {
        World world;
        BEGIN(world);
        const VoicemailMessage m = world.message(QStringLiteral("vm-1"));
        // vm-1 has not been heard, so hiding it has to lower the unread count at once, before
        // anything is sent.
        const int unread = world.controller->state().unread();
        world.controller->remove(m);
        QVERIFY(world.hidden(QStringLiteral("vm-1")));
        QCOMPARE(world.controller->state().unread(), unread - 1);
        // Still inside the undo delay, just before its end.
        world.clock->advance(milliseconds(5900));
        world.controller->undoDelete(m.id);
        // Moves well on, so that a timer left running after the undo would show itself.
        world.clock->advance(seconds(10));
        QVERIFY(!world.hidden(QStringLiteral("vm-1")));
        testing::waitFor(world.controller->load()); // any request sent would have reached the simulator by now
        QCOMPARE(world.deletes(QStringLiteral("vm-1")).size(), 0);
    }

    void deletingTwiceSendsOnce()
    {
        World world;
        BEGIN(world);
        const VoicemailMessage m = world.message(QStringLiteral("vm-2"));
        world.controller->remove(m);
        world.clock->advance(seconds(4));
        world.controller->remove(m);
        // This is 9.999 seconds after the first removal but only 5.999 after the second. No
        // request may have gone out, so asking again has to start the delay anew.
        world.clock->advance(milliseconds(5999));
        testing::waitFor(world.controller->load());
        QCOMPARE(world.deletes(QStringLiteral("vm-2")).size(), 0);
        // Taken after the reload, since that can change the state as well.
        world.before = world.controller->state();
        QVERIFY(world.commit(QStringLiteral("vm-2"), 0));
        // Once the server has confirmed, the message leaves the list itself, and its id no longer
        // needs to be hidden.
        QTRY_VERIFY(!world.hidden(QStringLiteral("vm-2")));
        QVERIFY(world.message(QStringLiteral("vm-2")).id.isEmpty());
        QVERIFY(!world.controller->state().actionFailed);
    }

    void notFoundStaysHidden()
    {
        World world;
        BEGIN(world);
        QVERIFY(world.sim.failWithCode(QStringLiteral("DELETE"), listPath + QStringLiteral("/vm-3"), 404,
                                       QStringLiteral("VOICEMAIL_NOT_FOUND"), QStringLiteral("Gone.")));
        world.controller->remove(world.message(QStringLiteral("vm-3")));
        world.before = world.controller->state();
        // 404 changes nothing in the state the test can see, so wait for the request and one more turn.
        world.clock->advance(VoicemailController::undoDelay);
        QTRY_COMPARE(world.deletes(QStringLiteral("vm-3")).size(), 1);
        testing::waitFor(world.controller->load());
        // The server says the message does not exist, which is what the user wanted. It must not
        // come back, and no failure is reported.
        QVERIFY(world.hidden(QStringLiteral("vm-3")));
        QVERIFY(!world.controller->state().actionFailed);
    }

    void noAnswerShowsItAgain()
    {
        World world;
        BEGIN(world);
        // The simulator drops the connection, so the controller gets no status and cannot know
        // that the message was deleted.
        QVERIFY(world.sim.fail({{"method", "DELETE"}, {"path", listPath + QStringLiteral("/vm-3")}, {"drop", true}}));
        world.controller->remove(world.message(QStringLiteral("vm-3")));
        // Taken while vm-3 is hidden, so the change that commit() waits for comes from the failed
        // request.
        world.before = world.controller->state();
        QVERIFY(world.commit(QStringLiteral("vm-3"), 0));
        QTRY_VERIFY(world.controller->state().actionFailed);
        QVERIFY(!world.hidden(QStringLiteral("vm-3")));
    }

    void signingOutCancels()
    {
        World world;
        BEGIN(world);
        world.controller->remove(world.message(QStringLiteral("vm-1")));
        // Created after begin(), so it counts only the change made by signing out.
        QSignalSpy restarted(world.controller.get(), &VoicemailController::sessionChanged);
        world.session.setClient(std::nullopt);
        QCOMPARE(restarted.size(), 1); // a shown view loads again on it
        QVERIFY(!world.controller->state().list);
        QVERIFY(world.controller->state().hidden.isEmpty());
        world.clock->advance(seconds(10));
        // Here -1 means that nothing is waiting on the clock: signing out has cancelled the
        // pending deletion.
        QCOMPARE(world.clock->nextDue(), milliseconds(-1));
        QCOMPARE(world.deletes(QStringLiteral("vm-1")).size(), 0);
    }

    void idsAreOneSegment()
    {
        World world;
        BEGIN(world);
        VoicemailMessage odd = world.message(QStringLiteral("vm-1"));
        // The slash must be escaped. Sent as it is, it would split the id into two path segments
        // and address something else.
        odd.id = QStringLiteral("a/b");
        world.controller->remove(odd);
        world.clock->advance(VoicemailController::undoDelay);
        // The empty path matches requests for any path, so a deletion sent to a wrong address
        // would be counted too.
        QTRY_COMPARE(world.sim.requests({}, QStringLiteral("DELETE")).size(), 1);
        QCOMPARE(world.sim.requests({}, QStringLiteral("DELETE"))[0][QStringLiteral("path")].toString(),
                 listPath + QStringLiteral("/a%2Fb"));
        // The simulator knows no such message: 404, so it stays hidden.
        testing::waitFor(world.controller->load());
        QVERIFY(world.hidden(QStringLiteral("a/b")));
    }

    void heardAndSelection()
    {
        World world;
        BEGIN(world);
        const VoicemailMessage m = world.message(QStringLiteral("vm-1"));
        testing::waitFor(world.controller->setHeard(m, false)); // already not heard: nothing sent
        QCOMPARE(world.sim.requests(listPath + QStringLiteral("/vm-1/unheard"), QStringLiteral("PATCH")).size(), 0);
        testing::waitFor(world.controller->setHeard(m, true));
        QVERIFY(world.message(QStringLiteral("vm-1")).heard);
        const QJsonArray heard = world.sim.requests(listPath + QStringLiteral("/vm-1/heard"), QStringLiteral("PATCH"));
        QCOMPARE(heard.size(), 1);
        // The path says it all: no body, not even an empty object.
        QCOMPARE(heard.first().toObject().value(QStringLiteral("body")).toString(), QString());
        // Makes the next change fail, to see that the message goes back to being heard.
        QVERIFY(world.sim.failWithCode(QStringLiteral("PATCH"), listPath + QStringLiteral("/vm-1/unheard"), 500,
                                       QStringLiteral("X"), QStringLiteral("No.")));
        // The message is fetched again because m is a copy from before the change and still says
        // not heard.
        testing::waitFor(world.controller->setHeard(world.message(QStringLiteral("vm-1")), false));
        QVERIFY(world.message(QStringLiteral("vm-1")).heard);
        QVERIFY(world.controller->state().actionFailed);

        world.controller->selectMailbox(QStringLiteral("mb-sales"));
        QCOMPARE(world.controller->state().visible().size(), 2);
        // Empties the simulator's mailboxes, so the selected one no longer exists. The reload has
        // to clear the selection, or the view would stay filtered by a missing mailbox.
        QVERIFY(world.sim
                    .control("POST", QStringLiteral("/_sim/voicemail"),
                             {{"mailboxes", QJsonArray()}, {"messages", QJsonArray()}})
                    .status
                == 200);
        testing::waitFor(world.controller->load());
        QVERIFY(!world.controller->state().mailboxId);
        // A failing reload keeps the list and sets only the problem.
        QVERIFY(
            world.sim.failWithCode(QStringLiteral("GET"), listPath, 403, QStringLiteral("X"), QStringLiteral("No.")));
        testing::waitFor(world.controller->load());
        QVERIFY(world.controller->state().list);
        // Status 403 is told apart from other failures as a lack of access.
        QCOMPARE(world.controller->state().problem, VoicemailProblem::noAccess);
    }
};

QTEST_GUILESS_MAIN(TestVoicemail)
#include "test_voicemail.moc"
