// What colleagues and the PBX send is drawn as the characters it is: a display name, a group title, a
// message and a shared file name that look like markup (an image from a local listener, a huge font,
// bold) reach the chat list, the conversation, its details, the files page and the incoming call card
// of the signed-in application against the simulator. Every text item that holds them draws plain text
// (or, where a view builds markup, holds them escaped), and the listener never hears a request.
#include "app/root/app_routing.h"
#include "app/theme/pbx_icons.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop_app.h"
#include "features/phone/phone_engine_event.h"
#include "replies_ended.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace vq;

namespace {

// Qt's Text.PlainText.
constexpr int plainText = 0;

QString actorOf(test::PbxSimFixture &sim, const QString &number)
{
    const QJsonObject state = sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
    return state.value("actors").toObject().value(number).toString();
}

// Every shown text item of the window (list delegates and popups included).
QList<QQuickItem *> shownTexts(const test::DesktopApp &app)
{
    QList<QQuickItem *> texts;
    for (QQuickItem *item : app.items()) {
        if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && item->isVisible())
            texts.append(item);
    }
    return texts;
}

bool showsText(const test::DesktopApp &app, const QString &part)
{
    for (QQuickItem *item : shownTexts(app)) {
        if (item->property("text").toString().contains(part))
            return true;
    }
    return false;
}

} // namespace

class PlainTextViewsTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    QTcpServer m_listener;
    int m_connections = 0;

    QString hostile(const QString &what) const
    {
        return QStringLiteral("<img src=http://127.0.0.1:%1/%2.png><font size=7>%2</font> <b>bold</b>")
            .arg(m_listener.serverPort())
            .arg(what);
    }
    // Every shown text that holds markup from outside draws it as plain text, or escaped where the
    // view builds markup of its own.
    void checkPlain(const test::DesktopApp &app, const char *where)
    {
        int holding = 0;
        for (QQuickItem *item : shownTexts(app)) {
            const QString text = item->property("text").toString();
            const int format = item->property("textFormat").toInt();
            if (text.contains(QLatin1String("<img src=http://127.0.0.1"))) {
                ++holding;
                QVERIFY2(format == plainText,
                         qPrintable(QStringLiteral("%1: %2 draws \"%3\" as format %4")
                                        .arg(where, item->objectName(), text)
                                        .arg(format)));
            }
            if (format != plainText)
                QVERIFY2(!text.contains(QLatin1String("<font size=7>")),
                         qPrintable(QStringLiteral("%1: unescaped markup in %2").arg(where, text)));
        }
        QVERIFY2(holding > 0, where);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    void init() { QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString())); }
    void cleanup()
    {
        test::awaitOpenRepliesEnded();
        m_sim.stop();
    }

    void namesTitlesMessagesAndFiles()
    {
        const QString name = hostile(QStringLiteral("name"));
        const QString title = hostile(QStringLiteral("title"));
        const QString message = hostile(QStringLiteral("message"));
        const QString file = hostile(QStringLiteral("file"));
        const QString caller = hostile(QStringLiteral("caller"));

        // Colleague 202 takes the name, makes a group with that title and shares a file with that name
        // in it, then writes the message.
        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/chat/people"), {{"number", "202"}, {"displayName", name}})
                     .status,
                 200);
        const QString me = actorOf(m_sim, m_sim.number());
        QVERIFY(!me.isEmpty());
        const QJsonObject group =
            m_sim
                .control("POST", QStringLiteral("/_sim/chat/conversation"),
                         {{"number", "202"}, {"kind", "group"}, {"title", title}, {"memberActorIds", QJsonArray{me}}})
                .json()
                .toObject();
        const QString id = group.value("id").toString();
        const QString spaceId = group.value("spaceId").toString();
        QVERIFY(!id.isEmpty() && !spaceId.isEmpty());
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/files/space"),
                              {{"id", spaceId}, {"kind", "group"}, {"title", title}})
                     .status,
                 200);
        const QString node = m_sim
                                 .control("POST", QStringLiteral("/_sim/files/node"),
                                          {{"spaceId", spaceId}, {"name", file}, {"text", "contents"}})
                                 .json()
                                 .toObject()
                                 .value("id")
                                 .toString();
        QVERIFY(!node.isEmpty());
        const auto post = [&](const QJsonObject &body) {
            return m_sim
                .control("POST", QStringLiteral("/_sim/chat/act"),
                         {{"number", "202"},
                          {"method", "POST"},
                          {"path", QStringLiteral("/chat/conversations/%1/messages").arg(id)},
                          {"body", body}})
                .status;
        };
        QCOMPARE(post({{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"attachmentNodeIds", QJsonArray{node}}}),
                 200);
        QCOMPARE(post({{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", message}}),
                 200);

        test::DesktopApp app;
        app.begin(m_sim);

        app.router().go(QStringLiteral("/chat"));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(app, title) && showsText(app, message), 20000);
        checkPlain(app, "chat list");

        app.router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(app, message) && showsText(app, name) && showsText(app, file), 20000);
        checkPlain(app, "conversation");

        app.router().go(QStringLiteral("/chat/c/%1/details").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(app, name) && showsText(app, title), 20000);
        checkPlain(app, "details");

        app.router().go(QStringLiteral("/files/space/") + spaceId);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(app, file), 20000);
        checkPlain(app, "files");

        // A call whose SIP display name is markup, on the incoming card.
        QTRY_VERIFY_WITH_TIMEOUT(app.engine->starts.size() == 1, 20000);
        app.engine->emitRegistered();
        Q_EMIT app.engine->event(EngineCallStarted{QStringLiteral("c1"), true, caller, QStringLiteral("600100200")});
        app.scene->scope.read(desktopCallPresenterProvider).setMode(DesktopWindowMode::incoming);
        QTRY_VERIFY_WITH_TIMEOUT(app.shown(QStringLiteral("desktopIncomingCard")), 20000);
        QTRY_VERIFY(showsText(app, caller));
        checkPlain(app, "incoming card");
        app.engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Canceled);
        app.scene->scope.read(desktopCallPresenterProvider).setMode(DesktopWindowMode::normal);

        // An image an item asked for would have reached the listener by now; none may come.
        QVERIFY(!QTest::qWaitFor([this] { return m_connections > 0; }, 1000));
        QCOMPARE(m_connections, 0);
    }
};

QTEST_MAIN(PlainTextViewsTest)
#include "test_plain_text_views.moc"
