// Finding colleagues to write to, against the simulated PBX over pinned TLS with the chat controller on
// a real SQLite file and every timer on a fake clock: the people picker (the pause in typing, the user
// never listed, the query as sent, the failure texts and "Try again", the empty notices), the new
// conversation sheet (the "New group" entry, one opening at a time, the location after it, the failure
// text) and the new group screen (the limit, the order chosen, the labels, the policy and failures).

#include "pbx_sim_fixture.h"

#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "app/text/messages.h"
#include "app/text/texts.h"
#include "core/http_transport.h"
#include "core/testing/canned_transport.h"
#include "features/chat/people/chat_people_models.h"
#include "features/chat/testing/chat_rig.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace vq;
using namespace vq::test;
using namespace std::chrono_literals;

namespace {

// Drives the models of the people picker, the new conversation sheet and the new group screen
// through a real HTTP client against the simulated PBX. The simulator is started once and reset
// before each test; start() then builds the scope and the rig, which picker() and model() need.
// Failures, delays and status fields are set in the simulator before the request they are meant
// for, and its request log shows what was really sent. Answers come over the network and are
// waited for up to 15 seconds, while the pause in typing passes only when a test advances the
// rig's clock.
const QString peoplePath = QStringLiteral("/api/v1/mobile/chat/people");
const QString conversationsPath = QStringLiteral("/api/v1/mobile/chat/conversations");

} // namespace

// The simulator and the request counts live as long as the class. The token, the user's id and the
// directory are new for each test, and the scope and the rig are null until the test calls
// start().
class ChatPeopleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;
    // Shared by every client the tests make, so settled() covers all their requests. The counts
    // are not set back between tests, which works because cleanup() waits until everything sent
    // has finished.
    std::shared_ptr<testing::WatchedTransport::Counts> m_requests =
        std::make_shared<testing::WatchedTransport::Counts>();
    QString m_token;
    QString m_me;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Scope> m_scope;
    std::unique_ptr<ChatRig> m_rig;

    // Requests pass the counting transport on their way to the network one, which accepts the
    // simulator's certificate through the pinned configuration.
    ApiClient client() const
    {
        ApiClientOptions options;
        options.baseUrl = m_sim->apiUrl();
        options.transport = std::make_shared<testing::WatchedTransport>(
            std::make_shared<NetworkTransport>(m_sim->pinnedSslConfiguration()), m_requests);
        // Copied so that the callback owns its token and does not read the fixture's field, which
        // init() replaces for the next test.
        const QString token = m_token;
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return ApiClient(options);
    }
    // The chat against the simulator; language: the texts' language.
    void start(const QString &language = QStringLiteral("en"))
    {
        Scope::Overrides overrides;
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{language}));
        m_scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
        m_rig = std::make_unique<ChatRig>();
        m_rig->start(client(), std::make_shared<FakeEventSource>(), m_dir->filePath("collab.sqlite"));
        // The status brings the limits and the group policy the models go by, so no test goes on
        // without it. What setStatus() changes before start() is already in this first read.
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->collaboration->state().status.has_value(), 15000);
    }
    // Apart from model() because the picker's inputs differ: it reads the directory through the
    // API itself and needs the clock for the pause in typing.
    std::unique_ptr<PeoplePickerModel> picker()
    {
        auto model = std::make_unique<PeoplePickerModel>();
        model->setInputs(
            PeoplePickerModel::Inputs{m_rig->api, *m_rig->collaboration, m_scope->read(textsProvider), m_rig->clock});
        return model;
    }
    // For the models whose inputs are the chat controller, the collaboration controller and the
    // texts, in this order.
    template <typename Model> std::unique_ptr<Model> model()
    {
        auto out = std::make_unique<Model>();
        out->setInputs(typename Model::Inputs{*m_rig->controller, *m_rig->collaboration, m_scope->read(textsProvider)});
        return out;
    }
    // The queries of the directory reads that reached the simulator since its log was last
    // cleared, the newest last. A list the picker kept adds no entry, so the size shows whether it
    // asked again.
    QList<QUrlQuery> peopleReads()
    {
        QList<QUrlQuery> out;
        for (const QJsonValue &r : m_sim->requests(peoplePath, "GET"))
            out << QUrlQuery(r.toObject().value("query").toString());
        return out;
    }
    // Also true when nothing has been sent yet, so it shows that no request is open and not that
    // one was made.
    bool settled() const { return m_requests->finished >= m_requests->sent; }
    QStringList names(const PeoplePickerModel &picker) const
    {
        QStringList out;
        for (const QVariant &row : picker.rows())
            out << row.toMap().value("name").toString();
        return out;
    }
    // The id the simulator gave the person with this number. An unknown number gives an empty
    // string, since each missing level of the JSON reads as an empty value.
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
    // Changes the status the simulator gives the signed-in user, whose number is added to the
    // fields. The chat learns of it with its next status read, so call this before start() or
    // refresh the collaboration controller afterwards.
    void setStatus(const QJsonObject &fields)
    {
        QJsonObject body = fields;
        body.insert("number", m_sim->number());
        QCOMPARE(m_sim->control("POST", "/_sim/chat/status", body).status, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        // The reset comes first because the session, the user's id and the added people belong to
        // the state it clears.
        QVERIFY(m_sim->reset());
        m_token = m_sim->issueSession(m_sim->number());
        m_me = actorOf(m_sim->number());
        m_dir = std::make_unique<QTemporaryDir>();
        // Numbers 202 and 203, which the tests also use, are there after the reset. These two are
        // first made employees and then chat people.
        for (const auto &[number, name] : {std::pair{"204", "Jan Lis"}, std::pair{"205", "Ola Wrona"}}) {
            m_sim->putEmployee({{"number", number}, {"displayName", name}});
            QCOMPARE(m_sim->control("POST", "/_sim/chat/people", {{"number", number}}).status, 200);
        }
        // Last, so that the log a test counts holds none of the requests made before it.
        QVERIFY(m_sim->clearRequests());
    }
    void cleanup()
    {
        // An answer that came after the rig was gone would have nowhere to go, and an open request
        // would still count in the next test.
        QVERIFY(QTest::qWaitFor([this] { return settled(); }, 15000));
        // The rig goes before the scope and the directory, as its database file lies in that
        // directory.
        m_rig.reset();
        m_scope.reset();
        m_dir.reset();
    }
    void cleanupTestCase() { m_sim.reset(); }

    // -- the people picker ---------------------------------------------------------------------------

    void theDirectoryWithoutTheUser()
    {
        start();
        auto people = picker();
        // The picker starts reading as soon as it has its inputs, so it is loading before the
        // event loop has run.
        QCOMPARE(people->content(), QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        QVERIFY(!names(*people).isEmpty());
        for (const QVariant &row : people->rows())
            QVERIFY(row.toMap().value("id").toString() != m_me);
        // The whole directory: no "query" parameter.
        QCOMPARE(peopleReads().size(), 1);
        QVERIFY(!peopleReads()[0].hasQueryItem("query"));
        // If the name were missing, indexOf() would give -1 and value() an empty row, so the
        // comparisons below fail instead of reading outside the list.
        const QVariantMap adam = people->rows().value(names(*people).indexOf("Adam Kowalski")).toMap();
        QCOMPARE(adam.value("number").toString(), QStringLiteral("202"));
        QCOMPARE(adam.value("detail").toString(), QStringLiteral("Sales, Available"));
        QCOMPARE(adam.value("accessibleName").toString(),
                 QStringLiteral("Adam Kowalski, Number 202, Sales, Available"));
    }

    // The pause is 250 ms and starts again with every keystroke. "a" is followed by " ad " after
    // 100 ms, so "a" is never reported; at 249 ms after the second one nothing has happened, and 1
    // ms later the trimmed "ad" is reported once.
    void onlyThePauseReports()
    {
        start();
        auto people = picker();
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        QSignalSpy reported(people.get(), &PeoplePickerModel::reported);
        people->typed(QStringLiteral("a"));
        m_rig->clock->advance(100ms);
        people->typed(QStringLiteral(" ad "));
        m_rig->clock->advance(249ms);
        QCOMPARE(reported.size(), 0);
        m_rig->clock->advance(1ms);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first().toString(), QStringLiteral("ad"));
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        QCOMPARE(names(*people), QStringList{"Adam Kowalski"});
        QCOMPARE(peopleReads().last().queryItemValue("query"), QStringLiteral("ad"));
        // Blanks only read the whole directory again (kept from the first read: nothing is asked).
        people->typed(QStringLiteral("   "));
        m_rig->clock->advance(250ms);
        QCOMPARE(people->query(), QString());
        // The two reads are the whole directory when the picker opened and "ad". The blanks added
        // none.
        QCOMPARE(peopleReads().size(), 2);
        // A query matching the user lists nobody.
        people->typed(QStringLiteral("zzz"));
        m_rig->clock->advance(250ms);
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("none"), 15000);
        QCOMPARE(people->noneText(), QStringLiteral("No results."));
        // Closing within the pause reports nothing afterwards.
        people->typed(QStringLiteral("ewa"));
        people.reset();
        m_rig->clock->advance(1s);
        // The three reports are "ad", the empty query and "zzz". "ewa" was still waiting when the
        // picker was destroyed, and its pause must end with it.
        QCOMPARE(reported.size(), 3);
    }

    void failuresAndTryAgain_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("no answer") << true << "No connection to the PBX. Try again when it returns.";
        QTest::newRow("500") << false << "Could not read the list.";
    }
    void failuresAndTryAgain()
    {
        QFETCH(bool, drop);
        QFETCH(QString, text);
        if (drop)
            QVERIFY(m_sim->fail({{"method", "GET"}, {"path", peoplePath}, {"drop", true}, {"times", 2}}));
        else
            QVERIFY(m_sim->failWithCode("GET", peoplePath, 500, "INTERNAL", "Broken.", 2));
        start();
        // Lets the requests of the start finish and then drops them from the log.
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
        QVERIFY(m_sim->clearRequests());
        auto people = picker();
        people->typed(QStringLiteral("ad"));
        m_rig->clock->advance(250ms);
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("failed"), 15000);
        QCOMPARE(people->errorText(), text);
        QVERIFY(m_sim->clearFailures());
        // The retry repeats the query that failed and not the whole directory. It shows the
        // loading state at once, in place of the old failure.
        people->retry();
        QCOMPARE(people->content(), QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        QCOMPARE(peopleReads().last().queryItemValue("query"), QStringLiteral("ad"));
    }

    void withoutAClientNobodyIsListed()
    {
        start();
        // Taken away before the picker is made, so that not even its first read has a client. The
        // picker then shows an empty list and not a failure.
        m_rig->api.set(nullptr);
        auto people = picker();
        QCOMPARE(people->content(), QStringLiteral("none"));
        QCOMPARE(people->noneText(), QStringLiteral("There is no one else you can write to yet."));
        people->typed(QStringLiteral("ad"));
        m_rig->clock->advance(250ms);
        // The empty text depends on the query: without one there is nobody to write to, with one
        // there are no results.
        QCOMPARE(people->noneText(), QStringLiteral("No results."));
        QVERIFY(peopleReads().isEmpty());
    }

    void leftOutPeopleLeaveTheNotice()
    {
        start();
        auto people = picker();
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        QStringList all;
        for (const QVariant &row : people->rows())
            all << row.toMap().value("id").toString();
        // Leaving people out works on the list already read, so the result is there without
        // waiting for the PBX.
        people->setExcluded(all);
        QCOMPARE(people->content(), QStringLiteral("none"));
    }

    // -- the new conversation sheet ------------------------------------------------------------------

    void theNewGroupEntry()
    {
        start();
        auto sheet = model<NewConversationModel>();
        QVERIFY(sheet->showsNewGroup());
        // The entry is shown only while nothing is searched for and the policy lets the user
        // create groups. Either one alone hides it.
        sheet->setQuery(QStringLiteral("ad"));
        QVERIFY(!sheet->showsNewGroup());
        sheet->setQuery(QString());
        QVERIFY(sheet->showsNewGroup());
        setStatus({{"groupCreation", "administrators"}});
        // The new policy reaches the sheet through the collaboration controller, so the status has
        // to be read again first.
        testing::waitFor(m_rig->collaboration->refresh());
        QVERIFY(!sheet->showsNewGroup());
    }

    void openingADirectConversation()
    {
        start();
        auto sheet = model<NewConversationModel>();
        QSignalSpy opened(sheet.get(), &NewConversationModel::opened);
        const QString jan = actorOf("204");
        // Keeps the first request open long enough for the second open() to come while it runs.
        QVERIFY(m_sim->delay("POST", conversationsPath, 500));
        sheet->open(jan);
        QCOMPARE(sheet->opening(), jan);
        // A second tap while the first opens does nothing.
        sheet->open(actorOf("202"));
        QCOMPARE(sheet->opening(), jan);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 15000);
        // A single request shows that the second tap was dropped and not queued for later.
        QCOMPARE(m_sim->requests(conversationsPath, "POST").size(), 1);
        const QString location = opened.first().first().toString();
        QVERIFY(location.startsWith(QStringLiteral("/chat/c/")));
        // "/chat/c/" has 8 characters, and what follows is the conversation's id.
        const QString conversationId = location.mid(8);
        // The new conversation also has to join the controller's list, so that the place the
        // location names exists.
        QTRY_VERIFY(std::any_of(m_rig->state().conversations.begin(), m_rig->state().conversations.end(),
                                [&](const Conversation &c) { return c.id == conversationId; }));
    }

    void aFailedOpeningStaysWithItsReason()
    {
        start();
        auto sheet = model<NewConversationModel>();
        QSignalSpy opened(sheet.get(), &NewConversationModel::opened);
        QVERIFY(m_sim->fail({{"method", "POST"}, {"path", conversationsPath}, {"drop", true}}));
        sheet->open(actorOf("204"));
        // An empty opening() ends the attempt. Until then the sheet would ignore the next open().
        QTRY_VERIFY_WITH_TIMEOUT(sheet->opening().isEmpty(), 15000);
        QCOMPARE(sheet->errorText(), QStringLiteral("No connection to the PBX. Try again when it returns."));
        sheet->open(actorOf("204"));
        // The old reason is gone as soon as a new attempt starts, not only when it succeeds.
        QCOMPARE(sheet->errorText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 15000);
    }

    // -- the new group screen ------------------------------------------------------------------------

    void theLimitCountsTheUser()
    {
        setStatus({{"limits",
                    QJsonObject{{"maxMessageBytes", 4000},
                                {"maxFileBytes", 104857600},
                                {"remoteMaxFileBytes", 26214400},
                                {"maxGroupMembers", 3},
                                {"chunkBytes", 4194304}}}});
        start();
        auto people = picker();
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        auto group = model<NewGroupModel>();
        const QString ewa = actorOf("203"), adam = actorOf("202"), jan = actorOf("204");
        QCOMPARE(group->createLabel(), QStringLiteral("Choose people"));
        // The group model gets the picker and an id, so the picker has to have its people before
        // this call.
        group->toggleFrom(people.get(), ewa);
        group->toggleFrom(people.get(), adam);
        QCOMPARE(group->chosenIds(), (QStringList{ewa, adam}));
        group->toggleFrom(people.get(), jan);
        QCOMPARE(group->chosenIds(), (QStringList{ewa, adam}));
        QCOMPARE(group->errorText(), QStringLiteral("A group can have at most 3 people."));
        // Removing one and choosing another works and clears the text.
        group->toggleFrom(people.get(), ewa);
        QCOMPARE(group->errorText(), QString());
        group->toggleFrom(people.get(), jan);
        // Removing Ewa leaves Adam, and Jan is added after him. The order is that of the choosing,
        // and the request below has to keep it.
        QCOMPARE(group->chosenIds(), (QStringList{adam, jan}));
        QCOMPARE(group->chosenLabel(), QStringLiteral("Chosen people: 2"));
        QCOMPARE(group->createLabel(), QStringLiteral("Create group with 2 people"));
        // A name of blanks keeps the button off.
        group->setName(QStringLiteral("   "));
        QVERIFY(!group->canCreate());
        group->setName(QStringLiteral(" Wyjazd "));
        QVERIFY(group->canCreate());
        QSignalSpy created(group.get(), &NewGroupModel::created);
        group->create();
        // Creating starts within create() itself and turns the button off, so a second tap cannot
        // send the group twice.
        QVERIFY(group->creating());
        QVERIFY(!group->canCreate());
        QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 15000);
        // Sent in the order chosen, with the trimmed name.
        const QJsonObject body = m_sim->requests(conversationsPath, "POST").last().toObject().value("json").toObject();
        QCOMPARE(body.value("title").toString(), QStringLiteral("Wyjazd"));
        QCOMPARE(body.value("memberActorIds").toArray(), (QJsonArray{adam, jan}));
        QVERIFY(created.first().first().toString().startsWith(QStringLiteral("/chat/c/")));
    }

    void withoutAStatus255CanBeChosen()
    {
        start();
        // No status: a collaboration controller without a session.
        CollaborationController::Dependencies none;
        // Declared before the group model, which uses it, so that it is destroyed after it.
        CollaborationController noStatus(std::move(none));
        NewGroupModel group;
        group.setInputs(NewGroupModel::Inputs{*m_rig->controller, noStatus, m_scope->read(textsProvider)});
        // Without a status the limit is 256 with the user counted, so the first 255 people are
        // taken and the last one, with id 255, is refused. toggle() takes a person directly, as
        // the simulator's directory is not that long.
        for (int i = 0; i < 256; ++i) {
            Person person;
            person.actor.id = QString::number(i);
            person.actor.displayName = QStringLiteral("P%1").arg(i);
            group.toggle(person);
        }
        QCOMPARE(group.chosenIds().size(), 255);
        QCOMPARE(group.errorText(), QStringLiteral("A group can have at most 256 people."));
    }

    void failedCreations_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("no answer") << "drop"
                                   << "No connection to the PBX. Try again when it returns.";
        // An empty text stands for the message that the test itself builds from the error code
        // further down.
        QTest::newRow("administrators only") << "policy"
                                             << "";
    }
    void failedCreations()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        if (how == QLatin1String("policy"))
            setStatus({{"groupCreation", "administrators"}});
        start();
        if (how == QLatin1String("drop"))
            QVERIFY(m_sim->fail({{"method", "POST"}, {"path", conversationsPath}, {"drop", true}}));
        auto people = picker();
        QTRY_VERIFY_WITH_TIMEOUT(people->content() == QStringLiteral("people"), 15000);
        auto group = model<NewGroupModel>();
        group->setName(QStringLiteral("Sales"));
        group->toggleFrom(people.get(), actorOf("202"));
        group->create();
        QTRY_VERIFY_WITH_TIMEOUT(!group->creating(), 15000);
        // After a failure the name and the chosen people are kept, so the user can try again
        // without entering them anew.
        QVERIFY(group->canCreate());
        if (text.isEmpty()) {
            // Taken from the same function and texts as the app's messages, so the check is for
            // the right error code and does not repeat its wording.
            ApiException restricted(403, QStringLiteral("CHAT_GROUP_CREATION_RESTRICTED"), QString());
            text = chatErrorMessage(lookupAppLocalizations(QStringLiteral("en")), restricted);
        }
        QCOMPARE(group->errorText(), text);
        QCOMPARE(group->chosenIds().size(), 1);
    }

    void polishLabels()
    {
        start(QStringLiteral("pl"));
        auto group = model<NewGroupModel>();
        for (int i = 0; i < 5; ++i) {
            Person person;
            person.actor.id = QString::number(i);
            group->toggle(person);
        }
        // Five takes its own form in Polish. The people here have no names, since the labels need
        // only their number.
        QCOMPARE(group->createLabel(), QStringLiteral("Utwórz grupę z 5 osobami"));
        QCOMPARE(group->chosenLabel(), QStringLiteral("Wybrane osoby: 5"));
    }
};

// Runs on a QCoreApplication: the models are tested without a window system.
QTEST_GUILESS_MAIN(ChatPeopleTest)
#include "test_chat_people.moc"
