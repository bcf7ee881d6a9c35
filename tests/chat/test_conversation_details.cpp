// The conversation details against the simulated PBX over pinned TLS, with the chat controller on a
// real SQLite file: the header and rows of direct conversations and groups, the members as the PBX
// lists them with the owner's controls, the level picker (the current level sends nothing), renaming
// (a conflict stays in the sheet), adding and removing members, leaving, and the gone view.

#include "pbx_sim_fixture.h"

#include "../phone/fake_phone_engine.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/messages.h"
#include "app/text/texts.h"
#include "core/http_transport.h"
#include "core/testing/canned_transport.h"
#include "features/chat/people/conversation_details.h"
#include "features/chat/sync/chat_presence.h"
#include "features/chat/testing/chat_rig.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vq;
using namespace vq::test;

namespace {

const QString conversationsPath = QStringLiteral("/api/v1/mobile/chat/conversations");
// The tests that drop a request expect this text. It is the English one, which fits the language
// set in start().
const QString noConnection = QStringLiteral("No connection to the PBX. Try again when it returns.");

// One text per row, in the order of the rows, so an index found in the result also fits the rows
// themselves. A row without the key gives an empty text instead of being skipped.
QStringList field(const QVariantList &rows, const char *name)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QLatin1String(name)).toString();
    return out;
}

} // namespace

// One simulator serves the whole class and is reset before each test, while the token, folder, rig
// and scope are made anew. A test first prepares the simulator if it needs to, then calls start(),
// gets a conversation from group() or direct(), and builds the model over it with details().
// Actions go through the model, and their effect is read from its properties, its signals or the
// requests the simulator recorded. The model is local to the test, so it is gone before cleanup()
// takes down the scope and the rig it works on.
class ConversationDetailsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    // Shared by every client that client() makes and kept from test to test, so settled() compares
    // running totals.
    std::shared_ptr<testing::WatchedTransport::Counts> m_requests =
        std::make_shared<testing::WatchedTransport::Counts>();
    QString m_token;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChatRig> m_rig;
    // Holds a pointer to the rig's chat API that owns nothing, so the scope must go before the
    // rig.
    std::unique_ptr<Scope> m_scope;

    // Requests go over the network to the simulator, through a wrapper that counts them in
    // m_requests. cleanup() depends on that count, so a client built without the wrapper would not
    // be waited for.
    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration()), m_requests);
        // The lambda captures a copy, so the client keeps the token it was made with and does not
        // reach back into the test object.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    // Called by each test and not by init(), so that a test can first change what the simulator
    // will answer, as the tests for departed people and for the files switch do. Returns once the
    // collaboration status is known and the conversations are loaded.
    void start()
    {
        m_rig = std::make_unique<ChatRig>();
        // The event source is a fake, so a change made directly in the simulator is brought in by
        // calling refreshConversations().
        m_rig->start(client(), std::make_shared<FakeEventSource>(), m_dir->filePath("collab.sqlite"));
        Scope::Overrides overrides;
        // Fixes the language, as the expected texts are English whatever the machine is set to.
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{"en"}));
        // The members are read with the rig's client.
        overrides.addValue(chatApiProvider,
                           std::shared_ptr<Observable<std::shared_ptr<ChatApi>>>(std::shared_ptr<void>(), &m_rig->api));
        overrides.addValue(phoneEngineProvider,
                           std::static_pointer_cast<PhoneEngine>(std::make_shared<FakePhoneEngine>()));
        m_scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->collaboration->state().status.has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->state().loaded, 15000);
    }
    // The conversation once the chat state holds it (a rebuild meanwhile brings it with the next read).
    QString held(const QString &id)
    {
        // A timeout only warns and the id is returned all the same, so it is the test's own checks
        // that then fail.
        if (!QTest::qWaitFor([&] { return m_rig->state().byId(id).has_value(); }, 15000))
            qWarning("The conversation %s never came", qPrintable(id));
        return id;
    }
    // The controller and the collaboration come from the rig, the rest from the scope, so start()
    // must have run. Watching the members provider for this id is what sets off the read of the
    // members.
    std::unique_ptr<ConversationDetailsModel> details(const QString &id)
    {
        auto model = std::make_unique<ConversationDetailsModel>();
        model->setInputs(id,
                         ConversationDetailsModel::Inputs{
                             *m_rig->controller, m_scope->watch(conversationMembersProvider, id), *m_rig->collaboration,
                             m_scope->watch(chatPresenceProvider), m_scope->read(phoneControllerProvider),
                             m_scope->read(textsProvider), PlatformCapabilities{AppOs::windows}});
        return model;
    }
    // Chat requests name people by actor id, while the tests know them by number. The simulator's
    // state maps one to the other; a number it does not hold gives an empty text.
    QString actorOf(const QString &number) const
    {
        return m_sim->control("GET", "/_sim/chat/state")
            .json()
            .toObject()
            .value("actors")
            .toObject()
            .value(number)
            .toString();
    }
    // True when every counted request has ended.
    bool settled() const { return m_requests->finished >= m_requests->sent; }
    // A group the user owns with Adam (202) and Ewa (203), or, as member, one Adam owns.
    QString group(bool mine = true)
    {
        // The ids leave out whoever creates the group. With 202 and 203 invited by the user, the
        // group has 3 people.
        QStringList ids{actorOf("202"), actorOf("203")};
        if (!mine) {
            // Here 202 is the creator, so the user takes that place among the invited.
            ids = QStringList{actorOf(m_sim->number()), actorOf("203")};
            const auto made = m_sim->control("POST", "/_sim/chat/act",
                                             {{"number", "202"},
                                              {"method", "POST"},
                                              {"path", "/chat/conversations"},
                                              {"body",
                                               QJsonObject{{"kind", "group"},
                                                           {"title", "Sales"},
                                                           {"memberActorIds", QJsonArray::fromStringList(ids)}}}});
            const QString id = made.json().toObject().value("id").toString();
            // The group was made past the controller, which learns of it only from this refresh.
            testing::waitFor(m_rig->controller->refreshConversations());
            return held(id);
        }
        return held(testing::waitFor(m_rig->controller->createGroup(QStringLiteral("Sales"), ids)).id);
    }
    QString direct(const QString &number)
    {
        return held(testing::waitFor(m_rig->controller->openDirect(actorOf(number))).id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        // The reset comes first, so that the session and the extra person below are put into the
        // fresh state.
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        m_dir = std::make_unique<QTemporaryDir>();
        // Number 204 is in none of the groups that group() makes, which leaves someone to add as a
        // new member.
        m_sim->putEmployee({{"number", "204"}, {"displayName", "Jan Lis"}});
        QCOMPARE(m_sim->control("POST", "/_sim/chat/people", {{"number", "204"}}).status, 200);
    }
    void cleanup()
    {
        // Waits for answers still on their way, so that no request is running when the objects
        // behind it are destroyed.
        QVERIFY(QTest::qWaitFor([this] { return settled(); }, 15000));
        // The order matters: the scope points into the rig, and the rig has its SQLite file open
        // in the folder, which is deleted last.
        m_scope.reset();
        m_rig.reset();
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    void aDirectConversation()
    {
        start();
        const QString id = direct("202");
        auto model = details(id);
        QVERIFY(model->known());
        QVERIFY(!model->group());
        QCOMPARE(model->title(), QStringLiteral("Adam Kowalski"));
        QCOMPARE(model->subtitle(), QStringLiteral("Number 202"));
        // The line is down: the row is there but cannot be tapped.
        QVERIFY(model->showsCall());
        QVERIFY(!model->canCall());
        QCOMPARE(model->notifyLabel(), QStringLiteral("Notifications: All messages"));
        QVERIFY(!model->showsFiles());
        QVERIFY(!model->owner());
        // A direct conversation's picker has no footnote.
        QCOMPARE(model->levelPicker().value("footnote").toString(), QString());
    }

    // Each row has one reason to hide the call row: a departed person who still has a number, and
    // an active one without any. Either is enough alone.
    void aDepartedOrUnnumberedPeerCannotBeCalled_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("numberLabel");
        QTest::newRow("departed") << "departed"
                                  << "206";
        QTest::newRow("no number") << "active"
                                   << "";
    }
    void aDepartedOrUnnumberedPeerCannotBeCalled()
    {
        QFETCH(QString, state);
        QFETCH(QString, numberLabel);
        QJsonObject person{{"displayName", "Piotr Zieliński"}, {"state", state}};
        // The key is left out for a person without a number, not sent as an empty text.
        if (!numberLabel.isEmpty())
            person.insert("numberLabel", numberLabel);
        // The id is taken from the answer, because actorOf() looks people up by number and one of
        // these has none.
        const QString actor =
            m_sim->control("POST", "/_sim/chat/people", person).json().toObject().value("id").toString();
        start();
        const QString id = held(testing::waitFor(m_rig->controller->openDirect(actor)).id);
        auto model = details(id);
        QVERIFY(model->known());
        QVERIFY(!model->showsCall());
        if (numberLabel.isEmpty())
            QCOMPARE(model->subtitle(), QString());
    }

    void theOwnerSeesTheMembersAndTheirControls()
    {
        start();
        const QString id = group();
        auto model = details(id);
        QVERIFY(model->group());
        QVERIFY(model->owner());
        // The number of people is there while the members are still loading, so the subtitle does
        // not wait for the member list.
        QCOMPARE(model->subtitle(), QStringLiteral("3 people"));
        QCOMPARE(model->membersContent(), QStringLiteral("loading"));
        QTRY_COMPARE_WITH_TIMEOUT(model->membersContent(), QStringLiteral("read"), 15000);
        QCOMPARE(model->membersCount(), QStringLiteral("3 people"));
        const QVariantList rows = model->members();
        // Rows are found by actor id, so the test does not depend on their order. A missing id
        // gives -1, hence the check before the row is used.
        const qsizetype me = field(rows, "id").indexOf(actorOf(m_sim->number()));
        QVERIFY(me >= 0);
        const QVariantMap own = rows[me].toMap();
        QVERIFY(own.value("name").toString().endsWith(QStringLiteral(" (you)")));
        QVERIFY(own.value("owner").toBool());
        // No remove button on the user's own row; on everyone else's.
        QVERIFY(!own.value("removable").toBool());
        const QVariantMap adam = rows[field(rows, "id").indexOf(actorOf("202"))].toMap();
        QVERIFY(adam.value("removable").toBool());
        QVERIFY(!adam.value("owner").toBool());
        QCOMPARE(adam.value("removeText").toString(), QStringLiteral("Remove Adam Kowalski from the group?"));
        QCOMPARE(model->levelPicker().value("footnote").toString(),
                 QStringLiteral("@everyone does not break through a mute. Only a mention of your name notifies you."));
    }

    void aMemberCanOnlyLeave()
    {
        start();
        const QString id = group(false);
        auto model = details(id);
        QVERIFY(model->known());
        QVERIFY(!model->owner());
        QTRY_COMPARE_WITH_TIMEOUT(model->membersContent(), QStringLiteral("read"), 15000);
        for (const QVariant &row : model->members())
            QVERIFY(!row.toMap().value("removable").toBool());
        // The spy is set up before leave(), so the signal cannot be missed.
        QSignalSpy navigate(model.get(), &ConversationDetailsModel::navigate);
        model->leave();
        QTRY_COMPARE_WITH_TIMEOUT(navigate.size(), 1, 15000);
        QCOMPARE(navigate.first().first().toString(), QStringLiteral("/chat"));
        // Leaving also takes the conversation out of the state, so the model that is still open no
        // longer knows it.
        QVERIFY(!model->known());
    }

    void leavingWithoutAnAnswerStays()
    {
        start();
        const QString id = group();
        auto model = details(id);
        // The simulator drops the connection on this one path, so the request ends without any
        // answer.
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", conversationsPath + "/" + id + "/leave"}, {"drop", true}}));
        QSignalSpy navigate(model.get(), &ConversationDetailsModel::navigate);
        model->leave();
        QTRY_COMPARE_WITH_TIMEOUT(model->errorText(), noConnection, 15000);
        // Worth checking only now: the error text shows that the attempt is over, so a navigation
        // could no longer follow.
        QCOMPARE(navigate.size(), 0);
        QVERIFY(model->known());
    }

    void theCurrentLevelSendsNothing()
    {
        start();
        const QString id = group();
        auto model = details(id);
        // Forgets the requests made by start() and group(), so the count at the end covers only
        // the level changes.
        QVERIFY(m_sim->clearRequests());
        const QVariantMap picker = model->levelPicker();
        QCOMPARE(picker.value("selected").toString(), QStringLiteral("all"));
        QCOMPARE(field(picker.value("options").toList(), "value"), (QStringList{"all", "mentions", "none"}));
        QCOMPARE(picker.value("title").toString(), QStringLiteral("Notifications: Sales"));
        model->chooseLevel(QStringLiteral("all"));
        // Busy is read at once, without running the event loop. The current level leaves it false,
        // while a different one sets it before chooseLevel() returns.
        QVERIFY(!model->busy());
        model->chooseLevel(QStringLiteral("mentions"));
        QVERIFY(model->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 15000);
        QCOMPARE(model->errorText(), QString());
        QCOMPARE(model->notifyLabel(), QStringLiteral("Notifications: Only mentions of me"));
        // Being notified of mentions only already counts as muted.
        QVERIFY(model->muted());
        const QJsonArray patches = m_sim->requests(conversationsPath + "/" + id, "PATCH");
        // Two choices but one PATCH, and it carries "mentions", so choosing "all" sent nothing.
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].toObject().value("json").toObject().value("notifyLevel").toString(),
                 QStringLiteral("mentions"));
    }

    void aFailedLevelChangeShowsItsReason()
    {
        start();
        const QString id = group();
        auto model = details(id);
        QVERIFY(m_sim->fail({{"method", "PATCH"}, {"path", conversationsPath + "/" + id}, {"drop", true}}));
        model->levelPicker();
        model->chooseLevel(QStringLiteral("none"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 15000);
        QCOMPARE(model->errorText(), noConnection);
        // After the failure the label still shows the old level and not the one chosen.
        QCOMPARE(model->notifyLabel(), QStringLiteral("Notifications: All messages"));
    }

    void aConflictingRenameStaysInTheSheet()
    {
        start();
        const QString id = group();
        auto model = details(id);
        // Starting the rename returns the title to edit and fixes the version it is based on. The
        // change below comes after that, so the first renameTo() is refused.
        QCOMPARE(model->startRename(), QStringLiteral("Sales"));
        // Changed meanwhile on another device; this one has not heard yet.
        QCOMPARE(m_sim
                     ->control("POST", "/_sim/chat/act",
                               {{"number", m_sim->number()},
                                {"method", "PATCH"},
                                {"path", "/chat/conversations/" + id},
                                {"body", QJsonObject{{"title", "Sales EU"}}}})
                     .status,
                 200);
        // The result is the error text for the sheet, and an empty text means success.
        const QString conflict = testing::waitFor(model->renameTo(QStringLiteral(" Sales PL ")));
        // The expected text is built with the app's own mapping for a 409, so new wording does not
        // break the test.
        ApiException changed(409, QStringLiteral("COLLABORATION_CONFLICT"), QString());
        QCOMPARE(conflict, chatErrorMessage(lookupAppLocalizations(QStringLiteral("en")), changed));
        QCOMPARE(model->title(), QStringLiteral("Sales"));
        // Once the change is heard, a rename from the new version goes through, trimmed.
        testing::waitFor(m_rig->controller->refreshConversations());
        QCOMPARE(model->title(), QStringLiteral("Sales EU"));
        // The rename is started again, because the first one was based on the version before the
        // refresh.
        QCOMPARE(model->startRename(), QStringLiteral("Sales EU"));
        QCOMPARE(testing::waitFor(model->renameTo(QStringLiteral(" Sales PL "))), QString());
        QCOMPARE(model->title(), QStringLiteral("Sales PL"));
        QCOMPARE(model->errorText(), QString());
    }

    void addingAndRemovingReadTheMembersAgain()
    {
        start();
        const QString id = group();
        auto model = details(id);
        QTRY_COMPARE_WITH_TIMEOUT(model->membersContent(), QStringLiteral("read"), 15000);
        model->addMember(actorOf("204"));
        // The count goes from 3 to 4 here and back to 3 after the removal. It and the subtitle are
        // waited for separately, as they need not change at the same moment.
        QTRY_COMPARE_WITH_TIMEOUT(model->membersCount(), QStringLiteral("4 people"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(model->subtitle(), QStringLiteral("4 people"), 15000);
        QVERIFY(model->memberIds().contains(actorOf("204")));
        model->removeMember(actorOf("202"));
        QTRY_COMPARE_WITH_TIMEOUT(model->membersCount(), QStringLiteral("3 people"), 15000);
        QVERIFY(!model->memberIds().contains(actorOf("202")));
        QCOMPARE(model->errorText(), QString());
    }

    void aFailedMemberReadCanBeTriedAgain()
    {
        start();
        const QString id = group();
        // Must be set before details(), which starts the read. The retry below expects a normal
        // answer, so the failure is meant for the first read alone.
        QVERIFY(m_sim->failWithCode("GET", conversationsPath + "/" + id + "/members", 500, "INTERNAL", "Broken."));
        auto model = details(id);
        QTRY_COMPARE_WITH_TIMEOUT(model->membersContent(), QStringLiteral("failed"), 15000);
        QCOMPARE(model->membersCount(), QString());
        model->retryMembers();
        QTRY_COMPARE_WITH_TIMEOUT(model->membersContent(), QStringLiteral("read"), 15000);
    }

    void filesFollowTheSwitch_data()
    {
        QTest::addColumn<bool>("filesEnabled");
        QTest::newRow("files on") << true;
        QTest::newRow("files off") << false;
    }
    void filesFollowTheSwitch()
    {
        QFETCH(bool, filesEnabled);
        // Set before start(), which waits for the collaboration status that carries the switch.
        QCOMPARE(
            m_sim->control("POST", "/_sim/chat/status", {{"number", m_sim->number()}, {"filesEnabled", filesEnabled}})
                .status,
            200);
        start();
        const QString id = group();
        auto model = details(id);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->controller->state().byId(id).has_value(), 15000);
        const std::optional<Conversation> made = m_rig->controller->state().byId(id);
        // The group has a space in both rows, so it is the switch and not a missing space that
        // decides whether the files are shown.
        QVERIFY(made->spaceId.has_value());
        QCOMPARE(model->showsFiles(), filesEnabled);
        QSignalSpy pushed(model.get(), &ConversationDetailsModel::pushLocation);
        model->openFiles();
        // Holds in both rows: the switch affects showsFiles(), while openFiles() pushes the
        // location either way.
        QCOMPARE(pushed.size(), 1);
        QVERIFY(pushed.first().first().toString().startsWith(QStringLiteral("/files/space/")));
    }

    void anUnknownIdIsGone()
    {
        start();
        auto model = details(QStringLiteral("nope"));
        QVERIFY(!model->known());
        QCOMPARE(model->title(), QString());
        QSignalSpy navigate(model.get(), &ConversationDetailsModel::navigate);
        model->close();
        // The address is built from the id the model was given, so closing works without a
        // conversation behind it.
        QCOMPARE(navigate.first().first().toString(), QStringLiteral("/chat/c/nope"));
    }
};

QTEST_GUILESS_MAIN(ConversationDetailsTest)
#include "test_conversation_details.moc"
