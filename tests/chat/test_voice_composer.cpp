// Voice messages and attachments in the conversation screen, signed in to the simulated PBX with a real
// SQLite file and the real uploads and downloads, over a recorder and a player without sound: on desktop
// a voice message is recorded with the record button, sent, and played back from the PBX; two files
// dropped on the screen become chips and go with one message, in order; drops are refused only while
// this composer records; a call deletes the recording with its snack; the attach sheet offers its three
// sources. On a phone the voice button records while held, a slide up keeps it going, and a release
// without the slide sends it.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "testsupport.h"

#include "app/theme/pbx_theme.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/chat_controller.h"
#include "features/chat/composer_controller.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/testing/voice_fakes.h"
#include "features/chat/voice_audio.h"
#include "features/chat/voice_controllers.h"
#include "features/files/transfers.h"

#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using namespace std::chrono_literals;

namespace {

struct VoiceScene {
    test::PbxSimFixture &sim;
    QTemporaryDir dir;
    QString direct;
    std::shared_ptr<test::FakeVoiceRecorder> recorder;
    std::shared_ptr<test::FakeVoicePlayer> player;
    std::shared_ptr<Observable<bool>> callScreen;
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
        test::KitSceneOptions options;
        options.os = os;
        options.size = size;
        options.configure = [this](Scope::Overrides &o) {
            o.addValue(voiceRecorderProvider, std::static_pointer_cast<VoiceRecorder>(recorder))
                .addValue(voicePlayerProvider, std::static_pointer_cast<VoicePlayer>(player))
                .addValue(callScreenShownProvider, callScreen);
        };
        options.prepare = [this](Scope &scope) {
            scope.read(pbxThemeProvider).finishTransition();
            auto &store = scope.read(secureSessionStoreProvider);
            testing::waitFor(store.write(StoredSession{sim.apiUrl(), sim.issueSession(sim.number())}));
            testing::waitFor(
                store.writeTrust(PbxTrust{sim.pin(), QString::fromLatin1(sim.caPem()), false, std::nullopt}));
        };
        scene = std::make_unique<test::KitScene>("Item { ConversationScreen { anchors.fill: parent; conversationId: \""
                                                     + direct.toUtf8() + "\" } PbxSnackHost {} }",
                                                 options);
        ChatController &chat = scene->scope.read(chatControllerProvider);
        return QTest::qWaitFor(
            [&] {
                return chat.state().link == ChatLink::live && chat.state().byId(direct).has_value()
                    && find("recordButton") && find("recordButton")->isVisible();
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
    QStringList postedNames()
    {
        const QJsonArray posts = sim.requests("/api/v1/mobile/chat/conversations/" + direct + "/messages", "POST");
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
    void drop(const QStringList &paths)
    {
        QVariantList urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        QMetaObject::invokeMethod(find("conversationDropZone"), "dropped", Q_ARG(QVariant, QVariant(urls)));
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
        s.click(s.find("sendButton"));
        QTRY_VERIFY_WITH_TIMEOUT(s.serverMessages().size() == before + 2, 20000);
        QCOMPARE(s.newest().value("attachments").toArray().size(), 2);
        QCOMPARE(s.postedNames(), QStringList({"first.txt", "second.txt"}));
        QVERIFY(s.composerModel()->property("attachments").toList().isEmpty());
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
            QTest::qWait(50);
            QVERIFY(s.find("recorderBar")->isVisible());
            QCOMPARE(s.recording().state().phase, VoiceRecordingPhase::recording);
            QCOMPARE(s.find("recorderHint")->property("text").toString(),
                     QStringLiteral("Tap send to finish. At most 5 min."));
            s.click(s.find("deleteRecording"));
            QTRY_VERIFY(!s.find("recorderBar")->isVisible());
            QCOMPARE(s.recorder->cancels, 1);
        } else {
            QTRY_COMPARE(s.snack(), QStringLiteral("The recording was too short, so it was not sent."));
            QVERIFY(!s.find("recorderBar")->isVisible());
        }
    }
};

QTEST_MAIN(VoiceComposerTest)
#include "test_voice_composer.moc"
