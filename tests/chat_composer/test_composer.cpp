// The composer controller against the simulated PBX over pinned TLS with a real SQLite file: the draft
// and its timer on the fake clock, the draft across a restart and its broken forms, sending through the
// outbox (mentions as tokens and people, a store that refuses the row), and editing an own message.

#include "features/chat/composer/composer_controller.h"
#include "features/chat/testing/chat_rig.h"
#include "features/chat/voice/voice_controllers.h"
#include "pbx_sim_fixture.h"

#include "core/http_transport.h"
#include "core/testing/canned_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

// Drives one composer at a time through drafts, sending, attachments, voice and editing, and
// checks each step from the composer's state, the draft row in the store, the rig's outbox and
// what the simulated PBX received. The simulator runs for the whole class, while its data, the
// session and the temporary directory are renewed before each test and each data row. A test calls
// start() or startLive() first and composer() after it, because the composer is wired to the rig's
// store, session, controllers and clock. Attachment space, upload, cancel and delete are lambdas
// steered by members and recorded in members. The composer borrows raw pointers from the rig, so
// it has to be gone before the rig is; tests keep it in a local variable and cleanup() drops the
// rig afterwards.
class ComposerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChatRig> m_rig;
    // Shared by the transports of all clients and kept across tests. cleanup() compares its two
    // counters to learn when no request is in flight.
    std::shared_ptr<testing::WatchedTransport::Counts> m_requests =
        std::make_shared<testing::WatchedTransport::Counts>();
    QString m_token;
    QString m_direct;
    QString m_group;
    // Id of the actor the simulator lists under 202. Mention tokens are built from it as "<@id>".
    QString m_adam;
    // The attachment space the composer gets (none: no space fits), the files it was asked to upload,
    // and the upload (from 0) that queues no transfer.
    std::optional<FileSpace> m_space;
    // A refused file is recorded here too, since the upload lambda appends before it decides.
    QList<PickedFile> m_uploaded;
    // Compared with an index that starts at 0, so -1 refuses nothing.
    int m_refusedUpload = -1;
    QStringList m_cancelled;
    QStringList m_deleted;

    // Each call builds a new transport over the pinned TLS configuration, but all of them count
    // into m_requests.
    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration()), m_requests);
        // Copied so that the closure holds the value and not this: a client keeps the token it was
        // made with, even after init() has issued another one.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    // Builds a new rig on the same database path, so a second call within a test acts as a restart
    // on the existing file. It does not wait for the link, which is enough for tests that need
    // only the store and the clock.
    void start()
    {
        m_rig = std::make_unique<ChatRig>();
        const ApiClient c = client();
        m_rig->start(c, std::make_shared<HttpChatEventSource>(c, m_rig->clock), m_dir->filePath("collab.sqlite"));
    }
    // Returns false when the link is not live within 15 seconds, so callers wrap it in QVERIFY and
    // stop there.
    bool startLive()
    {
        start();
        return QTest::qWaitFor([this] { return m_rig->state().link == ChatLink::live; }, 15000);
    }
    // The key is a plain conversation id, or the result of composerKey() for a thread. Without a
    // clock the composer shares the rig's fake one, and its timers move only when the test
    // advances that clock.
    std::unique_ptr<ComposerController> composer(const QString &key, std::shared_ptr<Clock> clock = {})
    {
        ComposerController::Dependencies deps;
        deps.key = key;
        deps.store = m_rig->store;
        deps.clock = clock ? clock : m_rig->clock;
        deps.session = &m_rig->session;
        deps.chat = m_rig->controller.get();
        deps.typing = m_rig->typing.get();
        // Reads m_space when it is called, so a test can take the space away with m_space.reset()
        // at any time before attaching.
        deps.attachmentSpace = [this](std::optional<QString>) -> Task<std::optional<FileSpace>> {
            co_return std::optional<FileSpace>(m_space);
        };
        // Ids count from 1 and refusals from 0. With m_refusedUpload = 1 the first file becomes
        // t1; the second makes the list size 2, its index 2 - 1 matches, and it gets no transfer.
        deps.upload = [this](PickedFile file, FileSpace) -> Task<std::optional<Transfer>> {
            m_uploaded << file;
            if (m_uploaded.size() - 1 == m_refusedUpload)
                co_return std::nullopt;
            Transfer t;
            t.id = QStringLiteral("t%1").arg(m_uploaded.size());
            t.name = file.name;
            co_return t;
        };
        deps.cancelTransfer = [this](const QString &id) { m_cancelled << id; };
        // Removes the real file as well as noting the path, so a test can check both the call and
        // the disk. The path is taken by value because a coroutine must own what it uses after a
        // suspension.
        deps.deleteRecording = [this](QString path) -> Task<> {
            m_deleted << path;
            QFile::remove(path);
            co_return;
        };
        return std::make_unique<ComposerController>(std::move(deps));
    }
    // No row gives nullopt, which is how tests tell a deleted draft from an empty one.
    std::optional<QString> storedDraft(const QString &key)
    {
        return vq::testing::waitFor(m_rig->store->read(ComposerController::draftPrefix + key));
    }
    // A missing row or broken JSON yields an empty object, so absence of the row itself has to be
    // checked with storedDraft().
    QJsonObject storedDraftJson(const QString &key)
    {
        return QJsonDocument::fromJson(storedDraft(key).value_or(QString()).toUtf8()).object();
    }
    // Reads the conversation through the simulator's control interface, acting as the own number,
    // so the result does not depend on what the client under test has cached.
    QStringList serverTexts(const QString &conversationId)
    {
        const QJsonObject page = m_sim
                                     ->control("POST", "/_sim/chat/act",
                                               {{"number", m_sim->number()},
                                                {"method", "GET"},
                                                {"path", "/chat/conversations/" + conversationId + "/messages"},
                                                {"query", "limit=200"}})
                                     .json()
                                     .toObject();
        // The sequence number comes first in the pair, so sorting puts the texts in conversation
        // order whatever order the page had.
        QList<std::pair<qint64, QString>> items;
        for (const QJsonValue &m : page.value("items").toArray())
            items.append({m.toObject().value("seq").toInteger(), m.toObject().value("text").toString()});
        std::sort(items.begin(), items.end());
        QStringList out;
        for (const auto &item : items)
            out << item.second;
        return out;
    }
    // The newest message of the direct conversation on the PBX that matches.
    Message serverMessage(const std::function<bool(const Message &)> &match)
    {
        const MessagePage page = vq::testing::waitFor(m_rig->api.value()->messages(m_direct, 50));
        Message found;
        for (const Message &m : page.items) {
            if (match(m))
                found = m;
        }
        return found;
    }
    // Counted at the simulator, so it shows whether an edit really left the client.
    int patches() { return int(m_sim->requests({}, "PATCH").size()); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, none of which could run without the
    // simulator.
    void initTestCase()
    {
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    // Runs before each data row too, so rows do not see each other's messages, drafts or recorded
    // calls. The reset comes first because the session and the ids read below belong to the state
    // it leaves.
    void init()
    {
        QVERIFY(m_sim->reset());
        m_dir = std::make_unique<QTemporaryDir>();
        m_token = m_sim->issueSession(m_sim->number());
        const QJsonObject state = m_sim->control("GET", "/_sim/chat/state").json().toObject();
        // Anything that is not direct counts as the group; with several of a kind the last one
        // listed is kept.
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                m_direct = c.toObject().value("id").toString();
            else
                m_group = c.toObject().value("id").toString();
        }
        m_adam = state.value("actors").toObject().value("202").toString();
        m_space = FileSpace{};
        m_space->id = QStringLiteral("space-1");
        m_uploaded.clear();
        m_refusedUpload = -1;
        m_cancelled.clear();
        m_deleted.clear();
        QVERIFY(!m_direct.isEmpty() && !m_group.isEmpty() && !m_adam.isEmpty());
    }
    // The order matters: the rig goes first so that it starts no more requests, then those still
    // running are waited for, and only then is the directory with the SQLite file removed.
    void cleanup()
    {
        m_rig.reset();
        QVERIFY(QTest::qWaitFor([this] { return m_requests->finished >= m_requests->sent; }, 15000));
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    // The draft follows the text 400 ms after the last change, mentions at once, and survives a restart.
    void draftFollowsTheText()
    {
        start();
        auto c = composer(m_group);
        // Two letters typed and deleted again within 400 ms: no row.
        c->setText("a");
        // The changes fall at 0, 100 and 200 ms, each before the 400 ms of the previous one have
        // passed.
        m_rig->clock->advance(100ms);
        c->setText("ab");
        m_rig->clock->advance(100ms);
        c->setText("a");
        c->setText("");
        // Moves from 200 to 600 ms, past the point where a save counted from the last change is
        // due. The row must still be missing, as an empty composer keeps no draft.
        m_rig->clock->advance(400ms);
        QCOMPARE(storedDraft(m_group), std::nullopt);

        // The label is what stands in the typed text, the token is what replaces it on sending.
        const ComposerMention adam{"@Adam Kowalski", "<@" + m_adam + ">"};
        c->setText("Hej @Adam Kowalski");
        c->addMention(adam);
        // The clock has not moved since addMention(), so this row can only come from an immediate
        // save.
        QCOMPARE(storedDraftJson(m_group).value("mentions").toArray().size(), 1);
        QCOMPARE(storedDraftJson(m_group).value("text").toString(), "Hej @Adam Kowalski");
        // Followed by letters the label is another word, and the mention goes with the next save.
        c->setText("Hej @Adam Kowalskiego");
        // The state drops the mention at once, while the stored row keeps it until the timer
        // fires.
        QVERIFY(c->state().mentions.isEmpty());
        // Both sides of the limit: at 399 ms the old row must still be there, and one more
        // millisecond replaces it.
        m_rig->clock->advance(399ms);
        QVERIFY(storedDraftJson(m_group).contains("mentions"));
        m_rig->clock->advance(1ms);
        QVERIFY(!storedDraftJson(m_group).contains("mentions"));
        // With nothing attached the row still holds an empty array, whereas an empty mention list
        // is left out.
        QCOMPARE(storedDraftJson(m_group).value("attachments"), QJsonArray());

        // A restart: a new process on the same file brings the draft back.
        c.reset();
        // The composer was destroyed just before this because it points into the rig being stopped
        // and replaced.
        m_rig->stop(false);
        start();
        auto again = composer(m_group);
        // The stored draft arrives asynchronously after construction, so the text is polled for.
        QTRY_COMPARE(again->state().text, "Hej @Adam Kowalskiego");
        // A thread's composer keeps its own draft.
        auto thread = composer(composerKey(m_group, QStringLiteral("root-1")));
        QCOMPARE(thread->threadRootId(), std::optional<QString>("root-1"));
        QCOMPARE(thread->conversationId(), m_group);
    }

    // A draft with one unreadable entry is dropped as a whole: the rows with a missing mime or
    // token have a readable "Hej" but expect an empty text. A bytes value of -1 means that no
    // attachment is expected.
    void restoresWhatReads_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("mentions");
        // The size is written as 12.0 and has to come back as the integer 12.
        const QString file =
            R"("attachments":[{"nodeId":"n1","name":"a.pdf","sizeBytes":12.0,"mime":"application/pdf"}])";
        QTest::newRow("size as a decimal") << "{\"text\":\"Hej\"," + file + "}"
                                           << "Hej" << qint64(12) << 0;
        QTest::newRow("with a mention")
            << R"({"text":"@Ewa hej","attachments":[],"mentions":[{"label":"@Ewa","token":"<@e1>"}]})"
            << "@Ewa hej" << qint64(-1) << 1;
        QTest::newRow("file without mime")
            << R"({"text":"Hej","attachments":[{"nodeId":"n1","name":"a.pdf","sizeBytes":12}]})"
            << "" << qint64(-1) << 0;
        QTest::newRow("mention without token") << R"({"text":"Hej","attachments":[],"mentions":[{"label":"@Ewa"}]})"
                                               << "" << qint64(-1) << 0;
        QTest::newRow("not JSON") << "{text"
                                  << "" << qint64(-1) << 0;
    }
    void restoresWhatReads()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QFETCH(int, mentions);
        start();
        // The row has to exist before the composer is built, since that is when it asks for its
        // draft.
        vq::testing::waitFor(m_rig->store->write(ComposerController::draftPrefix + m_group, stored));
        auto c = composer(m_group);
        // The store answers in order: once this read is back, so is the composer's.
        storedDraft(m_group);
        // For the broken rows the expected text is empty and would match from the start, so it is
        // the read above that gives this check its meaning.
        QTRY_COMPARE(c->state().text, text);
        QCOMPARE(c->state().mentions.size(), mentions);
        if (bytes >= 0) {
            QCOMPARE(c->state().attachments.size(), 1);
            QCOMPARE(c->state().attachments.first().sizeBytes, bytes);
            QCOMPARE(c->state().attachments.first().nodeId, std::optional<QString>("n1"));
        } else {
            QVERIFY(c->state().attachments.isEmpty());
        }
    }

    // Text typed before the store answered is not overwritten by the stored draft.
    void restoreLeavesTypedText()
    {
        start();
        vq::testing::waitFor(
            m_rig->store->write(ComposerController::draftPrefix + m_group, R"({"text":"stary","attachments":[]})"));
        auto c = composer(m_group);
        // Runs before the event loop gets a turn, so the composer has not yet received the stored
        // text.
        c->setText("nowy");
        storedDraft(m_group);
        // Gives the composer's pending read its chance to deliver "stary" before the single
        // comparison below.
        QCoreApplication::processEvents();
        QCOMPARE(c->state().text, "nowy");
    }

    // The id is left as %1 because Qt Test calls the data function before init() reads the ids for
    // this test.
    void sendsThroughTheOutbox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("everyone");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("people");
        // The outer blanks are trimmed and the label becomes the token. The comma after the name
        // leaves the mention whole, unlike the added letters in draftFollowsTheText().
        QTest::newRow("person") << "  Hej @Adam Kowalski, masz chwilę?  " << false << "Hej <@%1>, masz chwilę?" << 1;
        // The token for everyone names no person, so the entry's list of people stays empty.
        QTest::newRow("everyone only") << "@everyone" << true << "<@all>" << 0;
    }
    void sendsThroughTheOutbox()
    {
        QFETCH(QString, typed);
        QFETCH(bool, everyone);
        QFETCH(QString, sent);
        QFETCH(int, people);
        // QString::arg() logs a warning when the text has no placeholder, as in the row for
        // everyone.
        if (sent.contains("%1"))
            sent = sent.arg(m_adam);
        QVERIFY(startLive());
        auto c = composer(m_group);
        // Set in a composer that has no thread, to show that the flag stays in the composer but is
        // not passed to the entry.
        c->setAlsoInConversation(true);
        c->setText(typed);
        const ComposerMention mention =
            everyone ? ComposerMention::everyone("everyone") : ComposerMention{"@Adam Kowalski", "<@" + m_adam + ">"};
        c->addMention(mention);
        // Makes sure there is a draft row, otherwise its absence after sending would prove
        // nothing.
        QVERIFY(storedDraft(m_group));
        // The PBX answers late, so the entry is still pending when looked at.
        const QString path = "/api/v1/mobile/chat/conversations/" + m_group + "/messages";
        QVERIFY(m_sim->delay("POST", path, 1500));
        // The task ends once the entry is in the outbox and does not wait for the PBX, which
        // answers 1.5 seconds later.
        vq::testing::waitFor(c->send());
        // Empty again, the flag kept; the draft row is gone.
        QCOMPARE(c->state().text, QString());
        QVERIFY(c->state().mentions.isEmpty());
        QVERIFY(c->state().alsoInConversation);
        QCOMPARE(m_rig->state().outbox.size(), 1);
        const OutboxEntry entry = m_rig->state().outbox.first();
        QCOMPARE(entry.text, std::optional<QString>(sent));
        QCOMPARE(entry.mentions.size(), people);
        // Not a thread reply: the flag does not travel.
        QVERIFY(!entry.alsoInConversation);
        QVERIFY(!entry.threadRootId);
        QTRY_COMPARE(storedDraft(m_group), std::nullopt);
        // The entry leaves the outbox after the delayed answer, hence the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->state().outbox.isEmpty(), 10000);
        QVERIFY(serverTexts(m_group).contains(sent));
        // Exactly one request: the slow answer must not lead to a second copy of the message.
        QCOMPARE(m_sim->requests(path, "POST").size(), 1);
    }

    // A blank composer sends nothing.
    void blankSendsNothing()
    {
        QVERIFY(startLive());
        auto c = composer(m_group);
        c->setText("   ");
        vq::testing::waitFor(c->send());
        // The blanks stay as typed; only a real send empties the composer.
        QCOMPARE(c->state().text, "   ");
        QVERIFY(m_rig->state().outbox.isEmpty());
    }

    // The refused text goes in front of what was typed since, joined by a line break; with nothing
    // typed no line break is added.
    void refusedRowComesBack_data()
    {
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing typed") << ""
                                       << "Hej @Adam Kowalski";
        QTest::newRow("typed meanwhile") << "i jeszcze"
                                         << "Hej @Adam Kowalski\ni jeszcze";
    }
    void refusedRowComesBack()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, shown);
        QVERIFY(startLive());
        auto c = composer(m_group);
        c->setText("Hej @Adam Kowalski");
        c->addMention({"@Adam Kowalski", "<@" + m_adam + ">"});
        // Only the outbox write is made to fail. The draft must still be storable, as the last
        // checks read it back.
        m_rig->failing->failOutbox = true;
        // The task is kept without waiting for it. The composer is emptied before the call
        // returns, which leaves a gap in which new text can be typed.
        Task<> sending = c->send();
        QCOMPARE(c->state().text, QString());
        c->setText(typedMeanwhile);
        // The store's refusal reaches the caller as an exception when the task is waited for; by
        // then the composer has its content back.
        QVERIFY_THROWS_EXCEPTION(OutboxNotSavedException, vq::testing::waitFor(std::move(sending)));
        QCOMPARE(c->state().text, shown);
        // The mention returns with its text, so a second attempt would still send the token.
        QCOMPARE(c->state().mentions.size(), 1);
        // Kept as the draft at once.
        QTRY_COMPARE(storedDraftJson(m_group).value("text").toString(), shown);
        QVERIFY(m_rig->state().outbox.isEmpty());
    }

    // Editing an own message: the draft is put aside and comes back; an unchanged text sends nothing; a
    // change reaches the PBX; a closed edit window fails and edit mode stays.
    static QList<PickedFile> picked(int count)
    {
        // Sizes are 100 times the position, so f3.pdf has 300 bytes. The paths need not exist,
        // because the upload lambda only records them.
        QList<PickedFile> files;
        for (int i = 1; i <= count; ++i)
            files << PickedFile{QStringLiteral("/tmp/f%1.pdf").arg(i), QStringLiteral("f%1.pdf").arg(i), i * 100,
                                QStringLiteral("application/pdf")};
        return files;
    }

    // Each picked file becomes an attachment of its upload, in order, and the draft keeps them; a file
    // whose upload is not queued ends the attaching with false, the files before it stay.
    void attachesFiles_data()
    {
        // The refused column counts from 0: with three files and 1, f1.pdf is attached as t1,
        // f2.pdf is refused and f3.pdf is not attached either. An empty selection counts as
        // success.
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("space");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("attached");
        QTest::newRow("none") << 0 << true << -1 << true << QStringList{};
        QTest::newRow("three") << 3 << true << -1 << true << QStringList{"t1", "t2", "t3"};
        QTest::newRow("second refused") << 3 << true << 1 << false << QStringList{"t1"};
        QTest::newRow("no space") << 2 << false << -1 << false << QStringList{};
    }
    void attachesFiles()
    {
        QFETCH(int, files);
        QFETCH(bool, space);
        QFETCH(int, refused);
        QFETCH(bool, result);
        QFETCH(QStringList, attached);
        if (!space)
            m_space.reset();
        m_refusedUpload = refused;
        start();
        auto c = composer(m_group);
        Conversation conversation;
        conversation.id = m_group;
        QCOMPARE(vq::testing::waitFor(c->attachFiles(picked(files), conversation)), result);
        // An attachment without a transfer id is listed as an empty string, so it shows up as a
        // difference instead of being skipped.
        QStringList ids;
        for (const ComposerAttachment &a : c->state().attachments)
            ids << a.transferId.value_or(QString());
        QCOMPARE(ids, attached);
        if (!attached.isEmpty()) {
            const ComposerAttachment first = c->state().attachments.first();
            QCOMPARE(first.name, QStringLiteral("f1.pdf"));
            QCOMPARE(first.sizeBytes, 100);
            QCOMPARE(first.mime, QStringLiteral("application/pdf"));
            // Polled, since the draft row is written asynchronously after the attachments appear
            // in the state.
            QTRY_COMPARE(storedDraftJson(m_group).value("attachments").toArray().size(), attached.size());
        }
    }

    // Shared files are attached once each, with their size or 0 and their type or the generic one;
    // removing an upload cancels it, removing a node only detaches it.
    void attachesNodesAndRemoves()
    {
        start();
        auto c = composer(m_group);
        FileNode plan;
        plan.id = QStringLiteral("n1");
        plan.name = QStringLiteral("plan.pdf");
        plan.sizeBytes = 2048;
        plan.mime = QStringLiteral("application/pdf");
        // Size and type are left unset, which gives the 0 and application/octet-stream checked
        // below.
        FileNode bare;
        bare.id = QStringLiteral("n2");
        bare.name = QStringLiteral("bare");
        c->attachNodes({plan, bare});
        // The same node id again: the count stays at 2.
        c->attachNodes({plan});
        QCOMPARE(c->state().attachments.size(), 2);
        QCOMPARE(c->state().attachments.at(0).sizeBytes, 2048);
        QCOMPARE(c->state().attachments.at(1).sizeBytes, 0);
        QCOMPARE(c->state().attachments.at(1).mime, QStringLiteral("application/octet-stream"));
        Conversation conversation;
        conversation.id = m_group;
        QVERIFY(vq::testing::waitFor(c->attachFiles(picked(1), conversation)));
        QCOMPARE(c->state().attachments.size(), 3);
        // Takes out plan.pdf, and the others move up: bare is now at 0 and the upload t1 at 1,
        // which is why the next removal uses index 1.
        c->remove(c->state().attachments.at(0));
        QVERIFY(m_cancelled.isEmpty());
        c->remove(c->state().attachments.at(1));
        // Only the upload is cancelled; the node removed before it left this list empty.
        QCOMPARE(m_cancelled, QStringList{"t1"});
        QCOMPARE(c->state().attachments.size(), 1);
        QCOMPARE(c->state().attachments.first().nodeId, std::optional<QString>("n2"));
        QTRY_COMPARE(storedDraftJson(m_group).value("attachments").toArray().size(), 1);
    }

    // A voice message is named after the local time it was sent, goes to the outbox with its note and
    // leaves the composer's content alone; the recording is deleted, also when it could not be sent.
    void sendsAVoiceMessage_data()
    {
        // The one column both decides whether there is a space and is the result expected from
        // sendVoice().
        QTest::addColumn<bool>("space");
        QTest::newRow("sent") << true;
        QTest::newRow("no space") << false;
    }
    void sendsAVoiceMessage()
    {
        QFETCH(bool, space);
        if (!space)
            m_space.reset();
        QVERIFY(startLive());
        // The upload is still running, so the message waits in the outbox.
        Transfer upload;
        // Has to be t1, the id the upload lambda gives to the first file, or the outbox entry
        // would not be tied to this running transfer.
        upload.id = QStringLiteral("t1");
        upload.status = TransferJobStatus::running;
        m_rig->transfers.set({upload});
        // The composer's clock names the file, in local time.
        auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2), Qt::LocalTime));
        // Only the composer gets this clock; the rig keeps its own. The key names a thread root,
        // so this composer writes thread replies.
        auto c = composer(composerKey(m_group, QStringLiteral("root-1")), clock);
        c->setText("szkic");
        c->setAlsoInConversation(true);
        const QString path = m_dir->filePath("voice-1.m4a");
        QFile file(path);
        // A real file is needed because its deletion is checked on the disk.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'a'));
        file.close();
        // The last value equals the 3000 bytes written above and must reach the upload as the file
        // size.
        const RecordedVoice voice{path, 2300, {10, 80, 40}, 3000};
        Conversation conversation;
        conversation.id = m_group;
        QCOMPARE(vq::testing::waitFor(c->sendVoice(voice, conversation)), space);
        // Checked before the two cases part, since the recording is deleted exactly once in both.
        QCOMPARE(m_deleted, QStringList{path});
        QTRY_VERIFY(!QFileInfo::exists(path));
        if (!space) {
            // Without a space the sending ends before any upload is asked for.
            QVERIFY(m_uploaded.isEmpty());
            return;
        }
        QCOMPARE(m_uploaded.size(), 1);
        // 7 March 2025, 09:05:02 on the composer's clock gives 20250307-090502, with single digits
        // padded by a zero.
        QCOMPARE(m_uploaded.first().name, QStringLiteral("nagranie-20250307-090502.m4a"));
        QCOMPARE(m_uploaded.first().mime, QStringLiteral("audio/mp4"));
        QCOMPARE(m_uploaded.first().sizeBytes, 3000);
        QCOMPARE(m_rig->state().outbox.size(), 1);
        const OutboxEntry entry = m_rig->state().outbox.first();
        QCOMPARE(entry.attachments.size(), 1);
        QCOMPARE(entry.attachments.first().transferId, std::optional<QString>("t1"));
        QCOMPARE(entry.voice, std::optional(voice.note()));
        // The composer holds "szkic" at this moment, and it must not slip into the voice message.
        QVERIFY(!entry.text);
        QCOMPARE(entry.threadRootId, std::optional<QString>("root-1"));
        // Here the flag does travel, because the entry is a thread reply; sendsThroughTheOutbox()
        // shows the opposite case.
        QVERIFY(entry.alsoInConversation);
        QCOMPARE(c->state().text, QStringLiteral("szkic"));
    }

    void editsAnOwnMessage()
    {
        QVERIFY(startLive());
        auto c = composer(m_direct);
        c->setText("szkic");
        // Picked by its text from the messages the simulator starts with, so the id is not fixed
        // in the test.
        const Message mine =
            serverMessage([](const Message &m) { return m.text == QStringLiteral("Jasne, dzwonię za 5 minut."); });
        QVERIFY(!mine.id.isEmpty());
        c->startEdit(mine, "everyone");
        QCOMPARE(c->state().text, "Jasne, dzwonię za 5 minut.");
        QCOMPARE(c->state().editing->id, mine.id);
        c->cancelEdit();
        QCOMPARE(c->state().text, "szkic");
        QVERIFY(!c->state().editing);

        // Saving without a change leaves edit mode and restores the draft like a cancel, with no
        // PATCH at the PBX.
        c->startEdit(mine, "everyone");
        vq::testing::waitFor(c->saveEdit());
        QVERIFY(!c->state().editing);
        QCOMPARE(c->state().text, "szkic");
        QCOMPARE(patches(), 0);

        c->startEdit(mine, "everyone");
        c->setText("Jasne, za 10 minut.");
        // Typing an edit writes no draft.
        m_rig->clock->advance(400ms);
        // The draft delay has passed in full, so a save of the edited text would have replaced
        // "szkic" by now.
        QCOMPARE(storedDraftJson(m_direct).value("text").toString(), "szkic");
        vq::testing::waitFor(c->saveEdit());
        QCOMPARE(c->state().text, "szkic");
        QCOMPARE(patches(), 1);
        QVERIFY(serverTexts(m_direct).contains("Jasne, za 10 minut."));

        // With a window of 0 seconds the PBX refuses any further edit, including one of the
        // message changed a moment ago.
        QCOMPARE(m_sim->control("POST", "/_sim/chat/limits", {{"editWindowSeconds", 0}}).status, 200);
        // Fetched again because mine still holds the old text and version. The version is one
        // higher, matching the single PATCH.
        const Message edited = serverMessage([&](const Message &m) { return m.id == mine.id && m.editedAt; });
        QCOMPARE(edited.version, mine.version + 1);
        c->startEdit(edited, "everyone");
        c->setText("Za późno");
        // A try block is used because the error code has to be inspected, not just the exception
        // type.
        try {
            vq::testing::waitFor(c->saveEdit());
            QFAIL("the edit went through");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), "CHAT_EDIT_WINDOW_CLOSED");
        }
        // After the refusal the typed text and the edited message are both kept, so what was
        // written is not lost.
        QCOMPARE(c->state().editing->id, mine.id);
        QCOMPARE(c->state().text, "Za późno");
    }
};

// Runs the tests on a QCoreApplication: the waits need an event loop but no window system. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ComposerTest)
#include "test_composer.moc"
