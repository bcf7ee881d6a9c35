// Voice messages and attachments in the conversation and thread screens, signed in to the simulated PBX
// with a real SQLite file and the real uploads and downloads, over a recorder and a player without sound:
// on desktop a voice message is recorded with the record button, sent, and played back from the PBX; two
// files dropped on the screen become chips and go with one message, in order, and its bubble shows them;
// drops are refused only while this composer records; a call deletes the recording with its snack; the
// attach sheet offers its three sources, and each of them (a file or a photo of this computer, a refused
// picker, the shared files) ends in the composer. Files dropped on a thread go with a reply. Once with the
// real recorder and player: a test tone recorded, sent, downloaded and played into a null sink of a sound
// server of the test's own. On a phone the voice button records while held, a slide up keeps it going,
// and a release without the slide sends it.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "sound_server.h"
#include "testsupport.h"

#include "app/theme/pbx_theme.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/testing/voice_fakes.h"
#include "features/chat/voice/voice_audio.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/files/file_pickers.h"
#include "features/files/transfers.h"

#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QProcess>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using namespace std::chrono_literals;

namespace {

// The system's pickers, answering with the files a test set, or refused.
class FixedPickers final : public FilePickers {
public:
    QList<PickedFile> picked;
    bool refused = false;
    QStringList asked;
    Task<QList<PickedFile>> files() override
    {
        asked << QStringLiteral("files");
        if (refused)
            throw FilePickerRefused("refused");
        co_return QList<PickedFile>(picked);
    }
    Task<QList<PickedFile>> photos(bool forMessage) override
    {
        asked << (forMessage ? QStringLiteral("photos for a message") : QStringLiteral("photos"));
        if (refused)
            throw FilePickerRefused("refused");
        co_return QList<PickedFile>(picked);
    }
};

struct VoiceScene {
    test::PbxSimFixture &sim;
    QTemporaryDir dir;
    QString direct;
    QString group;
    std::shared_ptr<test::FakeVoiceRecorder> recorder;
    std::shared_ptr<test::FakeVoicePlayer> player;
    std::shared_ptr<Observable<bool>> callScreen;
    std::shared_ptr<FixedPickers> pickers = std::make_shared<FixedPickers>();
    // When set, the system's recorder and player in place of the ones without sound.
    std::shared_ptr<SystemVoicePlayer> systemPlayer;
    std::shared_ptr<SystemVoiceRecorder> systemRecorder;
    std::unique_ptr<test::KitScene> scene;

    explicit VoiceScene(test::PbxSimFixture &simulator)
        : sim(simulator)
        , recorder(std::make_shared<test::FakeVoiceRecorder>(dir.path()))
        , player(std::make_shared<test::FakeVoicePlayer>())
        , callScreen(std::make_shared<Observable<bool>>(false))
    {
        const QJsonObject state = sim.control("GET", "/_sim/chat/state").json().toObject();
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                direct = c.toObject().value("id").toString();
            else
                group = c.toObject().value("id").toString();
        }
    }
    ~VoiceScene()
    {
        if (!scene)
            return;
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
    }

    // The direct conversation's screen, once the chat is live and knows it.
    bool open(AppOs os, QSize size)
    {
        return openScreen("ConversationScreen { anchors.fill: parent; conversationId: \"" + direct.toUtf8() + "\" }",
                          os, size, "recordButton");
    }
    // A screen, once the chat is live and the item named ready shows.
    bool openScreen(const QByteArray &screen, AppOs os, QSize size, const char *ready)
    {
        test::KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this](Scope::Overrides &o) {
            o.addValue(voiceRecorderProvider,
                       systemRecorder ? std::static_pointer_cast<VoiceRecorder>(systemRecorder)
                                      : std::static_pointer_cast<VoiceRecorder>(recorder))
                .addValue(voicePlayerProvider,
                          systemPlayer ? std::static_pointer_cast<VoicePlayer>(systemPlayer)
                                       : std::static_pointer_cast<VoicePlayer>(player))
                .addValue(callScreenShownProvider, callScreen)
                .addValue(filePickersProvider, std::static_pointer_cast<FilePickers>(pickers));
        };
        options.prepare = [this](Scope &scope) {
            scope.read(pbxThemeProvider).finishTransition();
            test::storeSimSession(scope, sim);
        };
        scene = std::make_unique<test::KitScene>("Item { " + screen + " PbxSnackHost {} }", options);
        ChatController &chat = scene->scope.read(chatControllerProvider);
        return QTest::qWaitFor(
            [&] {
                return chat.state().link == ChatLink::live && chat.state().byId(direct).has_value() && find(ready)
                    && find(ready)->isVisible();
            },
            20000);
    }
    QQuickItem *find(const char *name) const
    {
        if (QQuickItem *found = scene->find(QString::fromLatin1(name)))
            return found;
        return inTree(scene->view.contentItem(), QString::fromLatin1(name));
    }
    // Items a view made (delegates, loaded items) by the item tree, which their object parents may not follow.
    static QQuickItem *inTree(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = inTree(child, name))
                return found;
        }
        return nullptr;
    }
    QObject *composerModel() const { return scene->find<QObject>(QStringLiteral("composerModel")); }
    VoiceRecordingController &recording() { return scene->scope.read(voiceRecordingProvider); }
    QPoint centreOf(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem *item) { QTest::mouseClick(&scene->view, Qt::LeftButton, {}, centreOf(item)); }
    QString snack() const
    {
        QQuickItem *text = scene->find(QStringLiteral("snackMessage"));
        return text && scene->find(QStringLiteral("snack"))->isVisible() ? text->property("text").toString()
                                                                         : QString();
    }
    // The messages of the conversation as the PBX has them.
    QJsonArray serverMessages()
    {
        const QJsonObject page = sim.control("POST", "/_sim/chat/act",
                                             {{"number", sim.number()},
                                              {"method", "GET"},
                                              {"path", "/chat/conversations/" + direct + "/messages"},
                                              {"query", "limit=200"}})
                                     .json()
                                     .toObject();
        return page.value("items").toArray();
    }
    // The names of the shared files' nodes the newest message was posted with, in order.
    QStringList postedNames() { return postedNames(direct); }
    QStringList postedNames(const QString &conversationId)
    {
        const QJsonArray posts =
            sim.requests("/api/v1/mobile/chat/conversations/" + conversationId + "/messages", "POST");
        if (posts.isEmpty())
            return {};
        const QJsonArray ids = posts.last().toObject().value("json").toObject().value("attachmentNodeIds").toArray();
        const QJsonArray nodes = sim.control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray();
        QStringList names;
        for (const QJsonValue &id : ids) {
            for (const QJsonValue &node : nodes) {
                if (node.toObject().value("id") == id)
                    names << node.toObject().value("name").toString();
            }
        }
        return names;
    }
    QJsonObject newest()
    {
        QJsonObject out;
        for (const QJsonValue &m : serverMessages()) {
            if (m.toObject().value("seq").toInteger() > out.value("seq").toInteger())
                out = m.toObject();
        }
        return out;
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    void drop(const QStringList &paths, const char *zone = "conversationDropZone")
    {
        QVariantList urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        QMetaObject::invokeMethod(find(zone), "dropped", Q_ARG(QVariant, QVariant(urls)));
    }
    // The names the timeline's bubbles show for delivered files, in order.
    QStringList shownFiles() const
    {
        QStringList out;
        collect(scene->view.contentItem(), "messageAttachment", out);
        return out;
    }
    // The texts of the visible items of this name, in order (the pending files' names).
    QStringList shownNames(const char *name) const
    {
        QStringList out;
        collect(scene->view.contentItem(), name, out);
        return out;
    }
    static void collect(QQuickItem *item, const char *name, QStringList &out)
    {
        if (item->objectName() == QLatin1String(name) && item->isVisible()) {
            out << (item->property("file").isValid() ? item->property("file").toMap().value("name").toString()
                                                     : item->property("text").toString());
        }
        for (QQuickItem *child : item->childItems())
            collect(child, name, out);
    }
    QStringList chipStates() const
    {
        QStringList out;
        for (const QVariant &chip : composerModel()->property("attachments").toList())
            out << chip.toMap().value("name").toString() + QStringLiteral(": ")
                    + chip.toMap().value("state").toString();
        return out;
    }
    // An open form of the kit by its title.
    QObject *form(const QString &title) const
    {
        for (QObject *o : scene->view.contentItem()->findChildren<QObject *>()) {
            if (o->property("title").toString() == title && o->property("opened").toBool())
                return o;
        }
        return nullptr;
    }
    bool accepting() const { return find("conversationDropZone")->property("accepting").toBool(); }
};

} // namespace

class VoiceComposerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;
    std::unique_ptr<QPointingDevice> m_touch;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_touch.reset(QTest::createTouchDevice());
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        test::failOnWarnings();
        QVERIFY(m_sim->reset());
    }
    void cleanupTestCase() { m_sim.reset(); }

    // Desktop, as a new user: record and send a voice message, play it back from the PBX; then drop two
    // files on the conversation and send them with one message, in order.
    void desktopVoiceAndFiles()
    {
        VoiceScene s(*m_sim);
        // The size the simulated chat gives every attachment, so the downloaded audio counts as whole.
        s.recorder->content = QByteArray(1024, 'a');
        QVERIFY(s.open(AppOs::windows, QSize(1280, 800)));
        const int before = int(s.serverMessages().size());
        s.click(s.find("recordButton"));
        QTRY_VERIFY(s.find("recorderBar")->isVisible());
        QVERIFY(!s.find("composerBox")->isVisible());
        for (int i = 0; i < 20; ++i) {
            s.recorder->send(i % 2 ? 0.6 : 0.2);
            s.scene->clock->advance(VoiceRecordingController::tick);
        }
        QCOMPARE(s.find("recordingTime")->property("text").toString(), QStringLiteral("0:02"));
        const QString recording = QDir(s.dir.path()).entryList({"voice-*.m4a"}).value(0);
        QVERIFY(!recording.isEmpty());
        s.click(s.find("sendRecording"));
        QTRY_VERIFY(!s.find("recorderBar")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessages().size() == before + 1, 20000);
        const QJsonObject voice = s.newest();
        QCOMPARE(voice.value("voice").toObject().value("durationMs").toInt(), 2000);
        QCOMPARE(voice.value("attachments").toArray().size(), 1);
        const QStringList voiceNames = s.postedNames();
        QCOMPARE(voiceNames.size(), 1);
        QVERIFY2(QRegularExpression("^nagranie-\\d{8}-\\d{6}\\.m4a$").match(voiceNames.first()).hasMatch(),
                 qPrintable(voiceNames.first()));
        // The recording went once it was handed to the upload.
        QTRY_VERIFY(!QFile::exists(s.dir.filePath(recording)));

        // Its bubble plays it: downloaded from the PBX, then played.
        QTRY_VERIFY_WITH_TIMEOUT(s.find("voicePlayer") && s.find("voicePlayer")->isVisible(), 10000);
        s.click(s.find("voicePlay"));
        QTRY_COMPARE_WITH_TIMEOUT(s.player->played.size(), 1, 20000);
        QCOMPARE(s.player->played.first().position, 0ms);
        QCOMPARE(QFileInfo(s.player->played.first().path).size(), qint64(s.recorder->content.size()));

        // Two files dropped on the screen: two chips, then one message with both, in order.
        s.drop({s.write("first.txt", "one"), s.write("second.txt", QByteArray(2048, 'b'))});
        QTRY_COMPARE(s.composerModel()->property("attachments").toList().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(
            s.composerModel()->property("attachments").toList().at(1).toMap().value("state").toString(),
            QStringLiteral("2 KB"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            s.composerModel()->property("attachments").toList().at(0).toMap().value("state").toString(),
            QStringLiteral("3 B"), 20000);
        QVERIFY(s.find("sendButton")->isEnabled());
        // The PBX takes a while to answer the post: meanwhile the pending bubble lists both files.
        QVERIFY(m_sim->fail({{"method", "POST"},
                             {"path", "/api/v1/mobile/chat/conversations/" + s.direct + "/messages"},
                             {"delayMs", 2000},
                             {"times", 1}}));
        s.click(s.find("sendButton"));
        QTRY_COMPARE_WITH_TIMEOUT(s.shownNames("pendingName"), QStringList({"first.txt", "second.txt"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessages().size() == before + 2, 20000);
        QCOMPARE(s.newest().value("attachments").toArray().size(), 2);
        QCOMPARE(s.postedNames(), QStringList({"first.txt", "second.txt"}));
        QVERIFY(s.composerModel()->property("attachments").toList().isEmpty());
        // Delivered, its bubble shows both files.
        QTRY_VERIFY_WITH_TIMEOUT(s.shownFiles().join('|').contains("first.txt|second.txt"), 15000);
    }

    // Files dropped on a thread become the thread composer's chips and go with the reply, in order. On
    // desktop a thread has no attach or record button.
    void threadDrop()
    {
        VoiceScene s(*m_sim);
        const QJsonArray items = s.sim
                                     .control("POST", "/_sim/chat/act",
                                              {{"number", "202"},
                                               {"method", "GET"},
                                               {"path", "/chat/conversations/" + s.group + "/messages"},
                                               {"query", "limit=50"}})
                                     .json()
                                     .toObject()
                                     .value("items")
                                     .toArray();
        QString rootId;
        for (const QJsonValue &m : items) {
            if (m.toObject().value("thread").isObject())
                rootId = m.toObject().value("id").toString();
        }
        QVERIFY(!rootId.isEmpty());
        QVERIFY(s.openScreen("ThreadScreen { anchors.fill: parent; conversationId: \"" + s.group.toUtf8()
                                 + "\"; rootId: \"" + rootId.toUtf8() + "\" }",
                             AppOs::windows, QSize(1280, 800), "composerField"));
        QVERIFY(!s.find("attachButton") || !s.find("attachButton")->isVisible());
        QVERIFY(!s.find("recordButton") || !s.find("recordButton")->isVisible());
        QTRY_VERIFY(s.find("threadDropZone")->property("accepting").toBool());
        QCOMPARE(s.find("threadDropZone")->property("label").toString(),
                 QStringLiteral("Drop files to add them to your reply in the thread"));
        s.drop({s.write("minutes.txt", "notes"), s.write("plan.txt", QByteArray(3072, 'p'))}, "threadDropZone");
        QTRY_COMPARE_WITH_TIMEOUT(s.chipStates(), QStringList({"minutes.txt: 5 B", "plan.txt: 3 KB"}), 20000);
        s.click(s.find("sendButton"));
        QTRY_COMPARE_WITH_TIMEOUT(s.postedNames(s.group), QStringList({"minutes.txt", "plan.txt"}), 20000);
        const QJsonArray posts = m_sim->requests("/api/v1/mobile/chat/conversations/" + s.group + "/messages", "POST");
        QCOMPARE(posts.last().toObject().value("json").toObject().value("threadRootId").toString(), rootId);
        QTRY_VERIFY(s.composerModel()->property("attachments").toList().isEmpty());
    }

    // Each source of "Add attachment" ends in the composer, on desktop and on a phone: a file or a photo
    // of the device (photos scaled for a message), a refused picker says so, and a shared file chosen in
    // the desktop's attach dialog or the phone's node picker sheet is attached by reference, showing only
    // its size; each goes with the message.
    void attachSources_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("snack");
        const QStringList report{"report.txt: 6 B"};
        const QStringList notes{"notes.txt: 19 B"};
        QTest::newRow("file") << false << "file" << false << "files" << report << QString();
        QTest::newRow("photo") << false << "photo" << false << "photos for a message" << report << QString();
        QTest::newRow("refused") << false << "file" << true << "files" << QStringList{}
                                 << "Could not open the file picker. Check the app's permissions in the system "
                                    "settings.";
        QTest::newRow("shared files") << false << "mine" << false << QString() << notes << QString();
        QTest::newRow("phone photo") << true << "photo" << false << "photos for a message" << report << QString();
        QTest::newRow("phone refused") << true << "photo" << true << "photos for a message" << QStringList{}
                                       << "Could not open the file picker. Check the app's permissions in the phone "
                                          "settings.";
        QTest::newRow("phone shared files") << true << "mine" << false << QString() << notes << QString();
    }
    void attachSources()
    {
        QFETCH(bool, phone);
        QFETCH(QString, choice);
        QFETCH(bool, refused);
        QFETCH(QString, asked);
        QFETCH(QStringList, chips);
        QFETCH(QString, snack);
        VoiceScene s(*m_sim);
        s.pickers->refused = refused;
        s.pickers->picked = {NativeFilePickers::pickedOf(s.write("report.txt", "report"))};
        QVERIFY(phone ? s.open(AppOs::android, QSize(412, 892)) : s.open(AppOs::windows, QSize(1280, 800)));
        s.click(s.find("attachButton"));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = s.form(QStringLiteral("Add attachment"))) != nullptr);
        QMetaObject::invokeMethod(sheet, "finish", Q_ARG(QVariant, choice));
        if (choice == QLatin1String("mine") && !phone) {
            // The desktop's attach dialog over the shared files: notes.txt of the personal space.
            QObject *attach = nullptr;
            QTRY_VERIFY((attach = s.scene->find<QObject>(QStringLiteral("desktopAttachModel"))) != nullptr);
            QMetaObject::invokeMethod(attach, "go", Q_ARG(QString, QStringLiteral("sp-personal")), Q_ARG(QString, {}));
            QString id;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const QVariant &row : attach->property("rows").toList()) {
                        if (row.toMap().value("name").toString() == QLatin1String("notes.txt"))
                            id = row.toMap().value("id").toString();
                    }
                    return !id.isEmpty();
                }(),
                15000);
            QMetaObject::invokeMethod(attach, "tap", Q_ARG(QString, id));
            QTRY_VERIFY(s.find("attachAdd") && s.find("attachAdd")->isEnabled());
            s.click(s.find("attachAdd"));
        } else if (choice == QLatin1String("mine")) {
            // The node picker sheet over the shared files: notes.txt of the personal space.
            QQuickItem *browser = nullptr;
            QTRY_VERIFY((browser = s.find("nodeBrowser")) != nullptr);
            QObject *nodes = nullptr;
            for (QObject *o : browser->findChildren<QObject *>()) {
                if (o->inherits("vq::NodeBrowserModel"))
                    nodes = o;
            }
            QVERIFY(nodes);
            QTRY_COMPARE_WITH_TIMEOUT(nodes->property("shows").toString(), QStringLiteral("rows"), 15000);
            QString id;
            for (const QVariant &row : nodes->property("rows").toList()) {
                if (row.toMap().value("name").toString() == QLatin1String("notes.txt"))
                    id = row.toMap().value("id").toString();
            }
            QVERIFY(!id.isEmpty());
            QMetaObject::invokeMethod(nodes, "tap", Q_ARG(QString, id));
            QMetaObject::invokeMethod(browser, "finish");
        }
        if (!snack.isEmpty()) {
            QTRY_COMPARE(s.snack(), snack);
            QVERIFY(s.composerModel()->property("attachments").toList().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(s.chipStates(), chips, 15000);
            s.click(s.find("sendButton"));
            const QString name = chips.first().section(':', 0, 0);
            QTRY_COMPARE_WITH_TIMEOUT(s.postedNames(), QStringList{name}, 20000);
            QCOMPARE(s.snack(), QString());
        }
        QCOMPARE(s.pickers->asked, asked.isEmpty() ? QStringList() : QStringList{asked});
    }

    // The real recorder and player: a test tone stands in for the microphone, a sound server of the test's
    // own with a null sink for the speaker. Recorded with the record button, sent, downloaded from the PBX
    // into the second store of the bubble's player and played to its end.
    void realRecorderAndPlayer()
    {
        test::SoundServer server{{QStringLiteral("sink_name=voice")}};
        QVERIFY(server.start());

        VoiceScene s(*m_sim);
        SystemVoiceAudioOptions options;
        options.source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.1");
        options.folder = s.dir.path();
        s.systemPlayer = std::make_shared<SystemVoicePlayer>();
        s.systemRecorder = std::make_shared<SystemVoiceRecorder>(
            options, [player = s.systemPlayer.get()] { return player->echoProbe(); });
        QList<VoicePlayerPhase> phases;
        connect(s.systemPlayer.get(), &VoicePlayer::phaseChanged, this, [&](VoicePlayerPhase p) { phases << p; });
        QSignalSpy levels(s.systemRecorder.get(), &VoiceRecorder::level);
        QVERIFY(s.open(AppOs::windows, QSize(1280, 800)));
        const int before = int(s.serverMessages().size());

        s.click(s.find("recordButton"));
        QTRY_VERIFY(s.find("recorderBar")->isVisible());
        // A second of sound reaches the file; the recording's time runs on the test's clock.
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 10, 20000);
        for (int i = 0; i < 20; ++i)
            s.scene->clock->advance(VoiceRecordingController::tick);
        s.click(s.find("sendRecording"));
        QTRY_VERIFY_WITH_TIMEOUT(!s.find("recorderBar")->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessages().size() == before + 1, 30000);
        QCOMPARE(s.newest().value("voice").toObject().value("durationMs").toInt(), 2000);
        QTRY_VERIFY(QDir(s.dir.path()).entryList({"voice-*.m4a"}).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(s.find("voicePlayer") && s.find("voicePlayer")->isVisible(), 10000);
        s.click(s.find("voicePlay"));
        QTRY_VERIFY_WITH_TIMEOUT(phases.contains(VoicePlayerPhase::playing), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(phases.contains(VoicePlayerPhase::completed), 30000);
        QCOMPARE(s.snack(), QString());
    }

    // Drops are refused while this composer records and taken while another one does.
    void dropsWhileRecording()
    {
        VoiceScene s(*m_sim);
        QVERIFY(s.open(AppOs::windows, QSize(1280, 800)));
        QVERIFY(s.accepting());
        QCOMPARE(testing::waitFor(s.recording().start(composerKey("elsewhere"))), VoiceStartResult::started);
        QVERIFY(s.accepting());
        QVERIFY(!s.find("recordButton")->isVisible());
        QVERIFY(s.find("sendButton")->isVisible());
        testing::waitFor(s.recording().cancel());
        QTRY_VERIFY(s.find("recordButton")->isVisible());
        s.click(s.find("recordButton"));
        QTRY_VERIFY(s.find("recorderBar")->isVisible());
        QVERIFY(!s.accepting());
        s.click(s.find("deleteRecording"));
        QTRY_VERIFY(!s.find("recorderBar")->isVisible());
        QVERIFY(s.accepting());
        // The other composer's recording and this one.
        QCOMPARE(s.recorder->cancels, 2);
    }

    // A call that comes up deletes the recording and says so.
    void callInterrupts()
    {
        VoiceScene s(*m_sim);
        QVERIFY(s.open(AppOs::windows, QSize(1280, 800)));
        s.click(s.find("recordButton"));
        QTRY_VERIFY(s.find("recorderBar")->isVisible());
        s.callScreen->set(true);
        QTRY_COMPARE(s.snack(), QStringLiteral("A call interrupted the recording, so it was deleted."));
        QTRY_VERIFY(!s.find("recorderBar")->isVisible());
        QVERIFY(QDir(s.dir.path()).entryList({"voice-*.m4a"}).isEmpty());
    }

    // "Add attachment" offers a photo, a file and the shared files; the note about the remote limit only
    // outside the company network.
    void attachSheet_data()
    {
        QTest::addColumn<bool>("companyNetwork");
        QTest::addColumn<QString>("note");
        QTest::newRow("company network") << true << QString();
        QTest::newRow("outside") << false << "Outside the company network you can upload files up to 25 MB.";
    }
    void attachSheet()
    {
        QFETCH(bool, companyNetwork);
        QFETCH(QString, note);
        QCOMPARE(m_sim
                     ->control("POST", "/_sim/chat/status",
                               {{"number", m_sim->number()}, {"onCompanyNetwork", companyNetwork}})
                     .status,
                 200);
        VoiceScene s(*m_sim);
        QVERIFY(s.open(AppOs::windows, QSize(1280, 800)));
        QTRY_COMPARE(s.composerModel()->property("attachNote").toString(), note);
        s.click(s.find("attachButton"));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = s.form(QStringLiteral("Add attachment"))) != nullptr);
        QCOMPARE(sheet->property("note").toString(), note);
        QStringList labels;
        for (const QVariant &row : sheet->property("actions").toList())
            labels << row.toMap().value("label").toString();
        QCOMPARE(labels, QStringList({"Photo", "File", "From my files"}));
        // Dismissed: nothing changes and nothing is said.
        s.scene->key(Qt::Key_Escape);
        QTRY_VERIFY(!s.form(QStringLiteral("Add attachment")));
        QVERIFY(s.composerModel()->property("attachments").toList().isEmpty());
        QCOMPARE(s.snack(), QString());
    }

    // A phone: a long press records while held; a slide of more than 64 pixels up keeps it going without
    // the finger; a release without the slide sends it (here too short, so it is not sent).
    void phoneHold_data()
    {
        QTest::addColumn<int>("slide");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("slide 80 px up") << 80 << true;
        QTest::newRow("slide 40 px up") << 40 << false;
    }
    void phoneHold()
    {
        QFETCH(int, slide);
        QFETCH(bool, keeps);
        VoiceScene s(*m_sim);
        QVERIFY(s.open(AppOs::android, QSize(412, 892)));
        const QPoint at = s.centreOf(s.find("recordButton"));
        QTest::touchEvent(&s.scene->view, m_touch.get()).press(0, at);
        QTRY_VERIFY_WITH_TIMEOUT(s.find("recorderBar")->isVisible(), 5000);
        QTRY_VERIFY(s.find("slidePill")->isVisible());
        QCOMPARE(s.find("recorderHint")->property("text").toString(),
                 QStringLiteral("Slide up to keep recording without holding"));
        QTest::touchEvent(&s.scene->view, m_touch.get()).move(0, at - QPoint(0, slide / 2));
        QTest::touchEvent(&s.scene->view, m_touch.get()).move(0, at - QPoint(0, slide));
        QTRY_COMPARE(s.find("slidePill")->isVisible(), !keeps);
        QTest::touchEvent(&s.scene->view, m_touch.get()).release(0, at - QPoint(0, slide));
        if (keeps) {
            QVERIFY(s.find("recorderBar")->isVisible());
            QCOMPARE(s.recording().state().phase, VoiceRecordingPhase::recording);
            QCOMPARE(s.find("recorderHint")->property("text").toString(),
                     QStringLiteral("Tap send to finish. At most 5 min."));
            s.click(s.find("deleteRecording"));
            QTRY_VERIFY(!s.find("recorderBar")->isVisible());
            // Once the deletion has gone through, the release is known to have done nothing: the
            // recording was never stopped (to be sent or dropped as too short), only deleted.
            QCOMPARE(s.recorder->cancels, 1);
            QCOMPARE(s.recorder->stops, 0);
            QCOMPARE(s.snack(), QString());
        } else {
            QTRY_COMPARE(s.snack(), QStringLiteral("The recording was too short, so it was not sent."));
            QVERIFY(!s.find("recorderBar")->isVisible());
        }
    }
};

QTEST_MAIN(VoiceComposerTest)
#include "test_voice_composer.moc"
