// The PBX simulator of a local run keeps its state folder: started again on it with --keep-state, it is
// the same PBX to a client that paired before (authority, app password, paired devices and their
// tokens); without the switch it forgets the devices.
#include "core/http_transport.h"
#include "pbx_sim_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using vq::test::PbxSimFixture;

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
        vq::NetworkTransport transport(m_sim->pinnedSslConfiguration());
        vq::HttpRequest request{verb,
                                QUrl(m_sim->baseUrl().toString() + path),
                                {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                                {}};
        if (!token.isEmpty())
            request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        if (verb != "GET")
            request.body = QJsonDocument(body).toJson();
        std::unique_ptr<vq::HttpReply> reply(transport.send(request));
        QSignalSpy finished(reply.get(), &vq::HttpReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        return {reply->statusCode(), QJsonDocument::fromJson(reply->readAll()).object()};
    }
    // Starts the simulator on the folder; the fixture waits for the ready.json of this start.
    bool startOn(const QTemporaryDir &state, const QStringList &arguments)
    {
        QFile::remove(state.filePath(QStringLiteral("ready.json")));
        m_sim = std::make_unique<PbxSimFixture>(QStringList{QStringLiteral("--state-dir"), state.path()} + arguments);
        return m_sim->start();
    }

private Q_SLOTS:
    void cleanup() { m_sim.reset(); }

    void keepsPairedDevicesAcrossStartsWhenAsked()
    {
        QTemporaryDir state;
        QVERIFY(state.isValid());
        const QStringList keep{QStringLiteral("--keep-state")};
        QVERIFY2(startOn(state, keep), qPrintable(m_sim->errorString()));
        const QString pin = m_sim->pin();
        const QString appPassword = m_sim->appPassword();
        const QString port = QString::number(m_sim->port());
        const QString pairingToken = m_sim->pairingToken();
        const Answer paired =
            send("POST", "/api/v1/mobile/pair",
                 {{"token", pairingToken}, {"deviceName", "Desk"}, {"platform", "windows"}, {"appVersion", "0.1.0"}});
        QCOMPARE(paired.status, 200);
        const QString accessToken = paired.json.value("accessToken").toString();
        const QString deviceId = paired.json.value("device").toObject().value("id").toString();
        QCOMPARE(send("PATCH", "/api/v1/mobile/availability", {{"availability", "break"}}, accessToken).status, 200);
        m_sim->stop();

        // The kept file holds access tokens: its owner's alone.
        const QString kept = state.filePath(QStringLiteral("directory.json"));
        QVERIFY(QFile::exists(kept));
        QCOMPARE(QFile::permissions(kept)
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        QVERIFY2(startOn(state, keep + QStringList{QStringLiteral("--port"), port}), qPrintable(m_sim->errorString()));
        QCOMPARE(m_sim->pin(), pin);
        QCOMPARE(m_sim->appPassword(), appPassword);
        const Answer session = send("GET", "/api/v1/mobile/session", {}, accessToken);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.json.value("device").toObject().value("id").toString(), deviceId);
        QCOMPARE(session.json.value("person").toObject().value("availability").toString(), QStringLiteral("break"));
        // A new pairing code for this start, unused.
        QVERIFY(m_sim->pairingToken() != pairingToken);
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
        QCOMPARE(send("GET", "/api/v1/mobile/session", {}, accessToken).status, 401);
    }
};

QTEST_GUILESS_MAIN(TestPbxSimState)
#include "test_pbx_sim_state.moc"
