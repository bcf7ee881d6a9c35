// The PBX simulator of a local run keeps its state folder: started again on it with --keep-state, it is
// the same PBX to a client that paired before (authority, app password, paired devices and their
// tokens, the chat with its change log, the call history); without the switch it forgets the devices.
#include "core/http_transport.h"
#include "pbx_sim_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using vq::test::PbxSimFixture;

// Each test makes its own temporary folder and starts the simulator on it several times through
// startOn(), comparing what a client is told before and after. The helpers talk to whichever start
// m_sim holds at the moment, so they may be called only after startOn() has returned true. Later
// starts get the first start's port, so the client keeps using the same address.
class TestPbxSimState : public QObject {
    Q_OBJECT

    std::unique_ptr<PbxSimFixture> m_sim;

    struct Answer {
        int status = 0;
        QJsonObject json;
    };
    // A request as the client makes it: the simulator's authority as the only root.
    Answer send(const QByteArray &verb, const QString &path, const QJsonObject &body = {}, const QString &token = {})
    {
        // A new transport for each request, so no connection of an earlier start is reused after a
        // restart. It is declared before the reply and so outlives it.
        vq::NetworkTransport transport(m_sim->pinnedSslConfiguration());
        vq::HttpRequest request{verb,
                                QUrl(m_sim->baseUrl().toString() + path),
                                {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                                {}};
        // An empty token leaves the header out, as pairing and login need: they are what hands out
        // a token.
        if (!token.isEmpty())
            request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        // Verbs other than GET send a JSON object even when the caller gave no body: the default
        // is an empty object.
        if (verb != "GET")
            request.body = QJsonDocument(body).toJson();
        std::unique_ptr<vq::HttpReply> reply(transport.send(request));
        // A reply that finished already would not signal again, and waiting for it would cost the
        // full 10 seconds; hence the check before the wait.
        QSignalSpy finished(reply.get(), &vq::HttpReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        // A body that is not a JSON object turns into an empty object here, so a missing field
        // reads as an empty string or 0. Tests compare the status as well where that could hide a
        // refusal.
        return {reply->statusCode(), QJsonDocument::fromJson(reply->readAll()).object()};
    }
    // Starts the simulator on the folder; the fixture waits for the ready.json of this start.
    QString pair()
    {
        // Uses the pairing code of the running start. A refused pairing has no accessToken field
        // and gives an empty string, which the caller has to check.
        const Answer paired = send("POST", "/api/v1/mobile/pair",
                                   {{"token", m_sim->pairingToken()},
                                    {"deviceName", "Desk"},
                                    {"platform", "windows"},
                                    {"appVersion", "0.1.0"}});
        return paired.json.value("accessToken").toString();
    }
    // The ids of a page's items in sorted order, so that two pages compare equal whatever order
    // the server lists them in: items "b", "a" give "a", "b". A page without items gives an empty
    // list.
    static QStringList idsOf(const QJsonObject &page)
    {
        QStringList ids;
        for (const QJsonValue &item : page.value("items").toArray())
            ids.append(item.toObject().value("id").toString());
        ids.sort();
        return ids;
    }
    bool startOn(const QTemporaryDir &state, const QStringList &arguments)
    {
        // The ready.json of the start before would otherwise still lie in the folder and could be
        // taken for the new one, with its old pairing code.
        QFile::remove(state.filePath(QStringLiteral("ready.json")));
        // The assignment destroys the previous fixture before start() runs below. The new one
        // stays in m_sim even if it fails to start, so the caller can print its errorString().
        m_sim = std::make_unique<PbxSimFixture>(QStringList{QStringLiteral("--state-dir"), state.path()} + arguments);
        return m_sim->start();
    }

private Q_SLOTS:
    // Qt Test calls this after each test function, also when a failed check returned early and the
    // stop() at its end was not reached.
    void cleanup() { m_sim.reset(); }

    void keepsPairedDevicesAcrossStartsWhenAsked()
    {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QStringList keep{QStringLiteral("--keep-state")};
        QVERIFY2(startOn(state, keep), qPrintable(m_sim->errorString()));
        // Read before the stop: these are the values the later starts are compared with.
        const QString pin = m_sim->pin();
        const QString appPassword = m_sim->appPassword();
        const QString port = QString::number(m_sim->port());
        const QString pairingToken = m_sim->pairingToken();
        // Written out instead of calling pair(), because the status and the device id are needed
        // too.
        const Answer paired =
            send("POST", "/api/v1/mobile/pair",
                 {{"token", pairingToken}, {"deviceName", "Desk"}, {"platform", "windows"}, {"appVersion", "0.1.0"}});
        QCOMPARE(paired.status, 200);
        const QString accessToken = paired.json.value("accessToken").toString();
        const QString deviceId = paired.json.value("device").toObject().value("id").toString();
        // Changes something on the paired person, so that the next start has to bring back more
        // than the token.
        QCOMPARE(send("PATCH", "/api/v1/mobile/availability", {{"availability", "break"}}, accessToken).status, 200);
        m_sim->stop();

        // The kept file holds access tokens: its owner's alone.
        const QString kept = state.filePath(QStringLiteral("directory.json"));
        QVERIFY(QFile::exists(kept));
        // The mask leaves just the group's and others' bits, and none may be set: owner read and
        // write (0600) passes, while 0640 leaves ReadGroup and fails.
        QCOMPARE(QFile::permissions(kept)
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        QVERIFY2(startOn(state, keep + QStringList{QStringLiteral("--port"), port}), qPrintable(m_sim->errorString()));
        QCOMPARE(m_sim->pin(), pin);
        QCOMPARE(m_sim->appPassword(), appPassword);
        // The token of the first start, with no pairing in between: the answer must name the same
        // device.
        const Answer session = send("GET", "/api/v1/mobile/session", {}, accessToken);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json.value("device").toObject().value("id").toString(), deviceId);
        QCOMPARE(session.json.value("person").toObject().value("availability").toString(), QStringLiteral("break"));
        // A new pairing code for this start, unused.
        QVERIFY(m_sim->pairingToken() != pairingToken);
        // Logging in shows that the password is still accepted, not just reported unchanged.
        QCOMPARE(send("POST", "/api/v1/mobile/login",
                      {{"number", m_sim->number()},
                       {"password", appPassword},
                       {"deviceName", "Laptop"},
                       {"platform", "windows"},
                       {"appVersion", "0.1.0"}})
                     .status,
                 200);
        m_sim->stop();

        // Without the switch, the same folder gives the same authority but no devices.
        QVERIFY2(startOn(state, {QStringLiteral("--port"), port}), qPrintable(m_sim->errorString()));
        QCOMPARE(m_sim->pin(), pin);
        // A 401 rather than a failed connection: the authority is the same, so the request
        // arrives, but the token's device is gone.
        QCOMPARE(send("GET", "/api/v1/mobile/session", {}, accessToken).status, 401);
    }

    // A second run of the application finds the conversations it stored, and its position in the
    // change log still names the last change: the next message arrives after it, live and by sync.
    void keepsChatAndCallHistoryAcrossStartsWhenAsked()
    {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QStringList keep{QStringLiteral("--keep-state")};
        QVERIFY2(startOn(state, keep), qPrintable(m_sim->errorString()));
        const QString port = QString::number(m_sim->port());
        const QString token = pair();
        QVERIFY(!token.isEmpty());
        const vq::test::SimReply said = m_sim->control(
            "POST", "/_sim/chat/say", {{"number", "202"}, {"to", m_sim->number()}, {"text", "Before the restart"}});
        QCOMPARE(said.status, 200);
        const QString conversationId = said.json().toObject().value("conversationId").toString();
        QVERIFY(!conversationId.isEmpty());
        // A fixed id makes this record easy to find again among the other calls after the restart.
        QCOMPARE(m_sim
                     ->control("POST", "/_sim/calls",
                               {{"add",
                                 QJsonArray{QJsonObject{{"id", "kept-call"},
                                                        {"counterparty", "202"},
                                                        {"direction", "inbound"},
                                                        {"disposition", "answered"},
                                                        {"billableSeconds", 42}}}}})
                     .status,
                 200);
        const QStringList conversations = idsOf(send("GET", "/api/v1/mobile/chat/conversations", {}, token).json);
        // An exact count, so that the comparison after the restart cannot pass on two empty lists.
        QCOMPARE(conversations.size(), 2);
        const int position = send("GET", "/api/v1/mobile/chat/sync?after=0", {}, token).json.value("lastSeq").toInt();
        // At 0, asking after the position would be the same as reading the whole log, and the
        // checks below would show nothing.
        QVERIFY(position > 0);
        m_sim->stop();
        QVERIFY(QFile::exists(state.filePath(QStringLiteral("worlds.json"))));
        QCOMPARE(QFile::permissions(state.filePath(QStringLiteral("worlds.json")))
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        QVERIFY2(startOn(state, keep + QStringList{QStringLiteral("--port"), port}), qPrintable(m_sim->errorString()));
        QCOMPARE(idsOf(send("GET", "/api/v1/mobile/chat/conversations", {}, token).json), conversations);
        const QJsonArray messages =
            send("GET", "/api/v1/mobile/chat/conversations/" + conversationId + "/messages", {}, token)
                .json.value("items")
                .toArray();
        QVERIFY(!messages.isEmpty());
        QCOMPARE(messages.first().toObject().value("text").toString(), QStringLiteral("Before the restart"));
        // With nothing new, the log must end where the client left it: at position 5, asking after
        // 5 answers lastSeq 5 and no reset.
        const Answer caughtUp = send("GET", "/api/v1/mobile/chat/sync?after=" + QString::number(position), {}, token);
        QCOMPARE(caughtUp.status, 200);
        QVERIFY(!caughtUp.json.value("resetRequired").toBool());
        QCOMPARE(caughtUp.json.value("lastSeq").toInt(), position);
        QVERIFY(idsOf(send("GET", "/api/v1/mobile/calls?pageSize=100", {}, token).json).contains("kept-call"));

        // The next message is numbered after the client's position, so the client takes it.
        QCOMPARE(m_sim
                     ->control("POST", "/_sim/chat/say",
                               {{"number", "202"}, {"to", m_sim->number()}, {"text", "After the restart"}})
                     .status,
                 200);
        // Had the numbering begun again, the new message could get a number at or below the
        // position and be missing from this list.
        const QJsonArray next = send("GET", "/api/v1/mobile/chat/sync?after=" + QString::number(position), {}, token)
                                    .json.value("items")
                                    .toArray();
        // Exactly one: the new message, and no older change sent a second time.
        QCOMPARE(next.size(), 1);
        QCOMPARE(next.first().toObject().value("message").toObject().value("text").toString(),
                 QStringLiteral("After the restart"));
        QCOMPARE(next.first().toObject().value("conversationId").toString(), conversationId);
        m_sim->stop();

        // A client past the end of a log the PBX no longer has is asked to start again, not left waiting.
        QVERIFY(QFile::remove(state.filePath(QStringLiteral("worlds.json"))));
        QVERIFY2(startOn(state, keep + QStringList{QStringLiteral("--port"), port}), qPrintable(m_sim->errorString()));
        QVERIFY(send("GET", "/api/v1/mobile/chat/sync?after=" + QString::number(position + 1), {}, token)
                    .json.value("resetRequired")
                    .toBool());
    }
};

// Runs the tests under a QCoreApplication: the event loop that the network needs, without a
// display.
QTEST_GUILESS_MAIN(TestPbxSimState)
#include "test_pbx_sim_state.moc"
