// The voicemail player with the platform's player (QtMultimedia over GStreamer) into a PulseAudio null
// sink of the test's own, fed by the simulator's WAV recordings: playing marks the message heard and
// draws its waveform, skips are held inside the message, the speed survives a stop, a message started
// while another loads wins, nothing is written to a temporary folder, and bytes the platform cannot
// play end in the failed phase instead of a spinner.

#include "core/http_transport.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/voicemail/voicemail_controller.h"
#include "features/voicemail/voicemail_player.h"
#include "pbx_sim_fixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using namespace vq;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Members are destroyed in reverse order of declaration, so playback goes before the voicemail
// controller it refers to, that one before the session, and the simulator last. Keep the order
// when adding a member.
struct World {
    test::PbxSimFixture sim;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    CollabSession session;
    std::unique_ptr<VoicemailController> voicemail;
    std::unique_ptr<VoicemailPlaybackController> playback;

    // Builds the chain from the bottom up: simulator, API client, session, voicemail controller,
    // player. It returns true only once the voicemail list is there, because message()
    // dereferences that list without asking.
    bool begin()
    {
        if (!sim.start())
            return false;
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        const QString token = sim.issueSession(sim.number());
        // The token is captured by value because the client calls this callback long after begin()
        // has returned and its locals are gone.
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        options.clock = clock;
        session.setClient(ApiClient(options));
        voicemail = std::make_unique<VoicemailController>(session, clock);
        playback = std::make_unique<VoicemailPlaybackController>(*voicemail, std::make_shared<SystemVoicemailPlayer>());
        testing::waitFor(voicemail->load());
        return voicemail->state().list.has_value();
    }
    // Returns a copy taken from the list as it stands now. A copy held by a test does not change
    // when the controller marks the message heard, so call this again to see new values. An
    // unknown id yields a default-constructed message rather than a failure.
    VoicemailMessage message(const QString &id)
    {
        for (const VoicemailMessage &m : voicemail->state().list->items) {
            if (m.id == id)
                return m;
        }
        return {};
    }
    VoicemailPlayback phase() const { return playback->state().phase; }
};

// A macro and not a function, because QVERIFY2 leaves the function it is written in. Expanded in
// the test slot it ends that test, while inside a helper the slot would run on without a world.
#define BEGIN(world) QVERIFY2(world.begin(), qPrintable(world.sim.errorString()))

// Files of a folder whose name speaks of voicemail (the shared temporary folder holds other programs'
// recordings too).
QStringList filesIn(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName().toLower();
        // The name was lowered first, so the match ignores case. Only the file name counts, not
        // the folders above it.
        if (name.contains(QLatin1String("voicemail")))
            out << path;
    }
    return out;
}

} // namespace

class TestVoicemailPlayer : public QObject {
    Q_OBJECT
    QProcess m_server;

private Q_SLOTS:
    // Runs once before the first test. All tests share this one sound server, while each builds
    // its own World.
    void initTestCase()
    {
        // A sound server of our own with a null sink, the speaker of these tests.
        m_server.setProgram(QStringLiteral("pulseaudio"));
        // With -n the server skips its default script, so just the two modules named here are
        // loaded. Staying in the foreground keeps it our child process, which terminate() can
        // reach, and the idle time of -1 keeps it up between tests when no client is connected.
        m_server.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                               "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=speaker"});
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        // waitForStarted() tells only that the process was launched. The socket appears later,
        // once the protocol module is loaded, and a player started before that would find no
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
    }
    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    void playingMarksHeard()
    {
        World world;
        BEGIN(world);
        // Both listings are taken before the first toggle, so leftovers of earlier runs are in the
        // before and the after list and do not count as new.
        const QStringList tempBefore = filesIn(QDir::tempPath());
        const QStringList cacheBefore = filesIn(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        const VoicemailMessage m = world.message(QStringLiteral("vm-1"));
        QVERIFY(!m.heard);
        testing::waitFor(world.playback->toggle(m));
        QCOMPARE(world.phase(), VoicemailPlayback::playing);
        QVERIFY(world.playback->state().playing(m.id));
        QCOMPARE(world.playback->state().waveform.size(), 48);
        // The toggle may finish before the heard mark arrives, so it is polled for. The request
        // count after it shows that the server was told as well, and not just the local list
        // changed.
        QTRY_VERIFY_WITH_TIMEOUT(world.message(m.id).heard, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            world.sim.requests(QStringLiteral("/api/v1/mobile/voicemail/vm-1/heard"), QStringLiteral("PATCH")).size(),
            1, 10000);
        // A position above zero needs the platform's player to be really running, which the phase
        // alone would not prove.
        QTRY_VERIFY_WITH_TIMEOUT(world.playback->state().position > milliseconds(0), 10000);
        // Played from memory: no file came into being for it.
        QCOMPARE(filesIn(QDir::tempPath()), tempBefore);
        QCOMPARE(filesIn(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)), cacheBefore);

        // The same call pauses and then resumes, depending on the phase it finds. Stopping differs
        // from pausing in that it also clears the message id.
        testing::waitFor(world.playback->toggle(world.message(m.id)));
        QCOMPARE(world.phase(), VoicemailPlayback::paused);
        testing::waitFor(world.playback->toggle(world.message(m.id)));
        QCOMPARE(world.phase(), VoicemailPlayback::playing);
        world.playback->stop();
        QCOMPARE(world.phase(), VoicemailPlayback::idle);
        QVERIFY(!world.playback->state().messageId);
    }

    void skipsStayInside()
    {
        World world;
        BEGIN(world);
        const VoicemailMessage m = world.message(QStringLiteral("vm-2")); // 40 seconds
        QCOMPARE(m.durationSeconds, 40);
        testing::waitFor(world.playback->toggle(m));
        // The second toggle pauses. A running player would move the position by itself, and the
        // exact comparisons below would fail by chance.
        testing::waitFor(world.playback->toggle(m));
        QCOMPARE(world.phase(), VoicemailPlayback::paused);
        world.playback->seek(m, seconds(4));
        // From 4 s, ten back would be -6 s, which is held at 0.
        world.playback->seekBy(m, seconds(-10));
        QCOMPARE(world.playback->state().position, milliseconds(0));
        world.playback->seek(m, seconds(35));
        // From 35 s, ten ahead would be 45 s, which is held at the message's 40 s.
        world.playback->seekBy(m, seconds(10));
        QCOMPARE(world.playback->state().position, milliseconds(40000));
        // Another message's seek does nothing.
        world.playback->seek(world.message(QStringLiteral("vm-1")), seconds(1));
        QCOMPARE(world.playback->state().position, milliseconds(40000));
    }

    void rateSurvivesStop()
    {
        World world;
        BEGIN(world);
        // Nothing is loaded yet: the rate belongs to the controller and not to a message. It steps
        // from 1.0 to 1.5, and the toggle at the end brings it back to 1.0.
        world.playback->toggleRate();
        QCOMPARE(world.playback->state().rate, 1.5);
        world.playback->stop();
        QCOMPARE(world.playback->state().rate, 1.5);
        testing::waitFor(world.playback->toggle(world.message(QStringLiteral("vm-3"))));
        QCOMPARE(world.phase(), VoicemailPlayback::playing);
        QCOMPARE(world.playback->state().rate, 1.5);
        world.playback->toggleRate();
        QCOMPARE(world.playback->state().rate, 1.0);
    }

    void theLaterStartWins()
    {
        World world;
        BEGIN(world);
        // The 1.5 s delay keeps the first fetch open while the second message is started.
        QVERIFY(world.sim.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/voicemail/vm-1/audio"), 1500));
        auto a = world.playback->toggle(world.message(QStringLiteral("vm-1")));
        // Checked without waiting, so toggle() has to enter the loading phase before it first
        // suspends.
        QCOMPARE(world.phase(), VoicemailPlayback::loading);
        auto b = world.playback->toggle(world.message(QStringLiteral("vm-3")));
        QCOMPARE(world.playback->state().messageId, QStringLiteral("vm-3"));
        testing::waitFor(std::move(b));
        // The overtaken start is awaited too, so that its late answer has been dealt with before
        // the checks below. Without this they could pass merely because the answer had not come
        // yet.
        testing::waitFor(std::move(a));
        QCOMPARE(world.playback->state().messageId, QStringLiteral("vm-3"));
        QCOMPARE(world.phase(), VoicemailPlayback::playing);
        // A's late recording was dropped: it was never marked heard by playing.
        QCOMPARE(
            world.sim.requests(QStringLiteral("/api/v1/mobile/voicemail/vm-1/heard"), QStringLiteral("PATCH")).size(),
            0);
    }

    void unplayableBytesFail()
    {
        World world;
        BEGIN(world);
        // The bytes begin with a RIFF tag but carry no WAVE header after it, so the fetch succeeds
        // and it is the decoding that fails.
        const QByteArray junk = QByteArray("RIFF") + QByteArray(400, '\x7f');
        QVERIFY(world.sim
                    .control("POST", QStringLiteral("/_sim/voicemail"),
                             {{"audio", QJsonObject{{"vm-1", QString::fromLatin1(junk.toBase64())}}}})
                    .status
                == 200);
        testing::waitFor(world.playback->toggle(world.message(QStringLiteral("vm-1"))));
        QCOMPARE(world.phase(), VoicemailPlayback::failed);
        QVERIFY(world.playback->state().waveform.isEmpty());
        // A refused fetch ends there too, and the next toggle tries again.
        QVERIFY(world.sim.failWithCode(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/voicemail/vm-3/audio"),
                                       500, QStringLiteral("X"), QStringLiteral("No.")));
        testing::waitFor(world.playback->toggle(world.message(QStringLiteral("vm-3"))));
        QCOMPARE(world.phase(), VoicemailPlayback::failed);
        // The same message is toggled out of the failed phase. Reaching playing needs a new fetch,
        // and needs the refusal set above to have been used up by the first one.
        testing::waitFor(world.playback->toggle(world.message(QStringLiteral("vm-3"))));
        QCOMPARE(world.phase(), VoicemailPlayback::playing);
    }
};

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase. The moc include is needed because a class with Q_OBJECT is defined in this
// .cpp.
QTEST_MAIN(TestVoicemailPlayer)
#include "test_voicemail_player.moc"
