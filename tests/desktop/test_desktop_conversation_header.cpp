// The desktop conversation header in the application's window against the simulator: a group's member
// count with the members available (read once, its id encoded in the path), a direct conversation's
// number and presence with the call button (enabled only while the phone is ready), the group files
// button and the details toggle highlighted beside a thread, with its way back.
#include "app/text/texts.h"
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "desktop/chat/desktop_conversation_header.h"
#include "desktop_app.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

namespace {

// The application with the header models of a conversation.
struct HeaderApp : test::DesktopApp {
    DesktopConversationHeaderModel *header(const QString &id) const
    {
        for (auto *model : scene->root->findChildren<DesktopConversationHeaderModel *>()) {
            if (model->conversationId() == id && model->known())
                return model;
        }
        return nullptr;
    }
};

QString actorOf(test::PbxSimFixture &sim, const QString &number)
{
    const QJsonObject state = sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
    return state.value("actors").toObject().value(number).toString();
}

QString person(test::PbxSimFixture &sim, const QString &name, const QString &presence)
{
    return sim.control("POST", QStringLiteral("/_sim/chat/people"), {{"displayName", name}, {"presence", presence}})
        .json()
        .toObject()
        .value("id")
        .toString();
}

QString directWith(test::PbxSimFixture &sim, const QString &number)
{
    const QString peer = actorOf(sim, number);
    const QJsonObject state = sim.control("GET", QStringLiteral("/_sim/chat/state")).json().toObject();
    for (const QJsonValue &c : state.value("conversations").toArray()) {
        const QJsonObject conversation = c.toObject();
        if (conversation.value("kind").toString() == QLatin1String("direct")
            && conversation.value("members").toObject().contains(peer))
            return conversation.value("id").toString();
    }
    return {};
}

} // namespace

class DesktopConversationHeaderTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    std::unique_ptr<HeaderApp> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init()
    {
        test::failOnWarnings();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }
    void cleanup()
    {
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_sim.stop();
    }

    // Five members, two of them available: the count with the available ones, in both languages; the
    // members are read once, the id "a/b" sent as one segment; Group files opens the group's space.
    void groupMembers()
    {
        const QJsonArray others{person(m_sim, "Ewa Kowalik", "available"), person(m_sim, "Jan Nowak", "available"),
                                person(m_sim, "Anna Bis", "busy"), person(m_sim, "Olga Wrona", "unknown")};
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/chat/conversation"),
                              {{"number", m_sim.number()},
                               {"id", "a/b"},
                               {"spaceId", "space-group"},
                               {"kind", "group"},
                               {"title", "Zespół"},
                               {"memberActorIds", others}})
                     .status,
                 200);
        m_app = std::make_unique<HeaderApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/chat/c/a%2Fb"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->header(QStringLiteral("a/b")), 20000);
        DesktopConversationHeaderModel *header = m_app->header(QStringLiteral("a/b"));
        QTRY_COMPARE_WITH_TIMEOUT(header->subtitle(), QStringLiteral("5 people, 2 available"), 15000);
        QVERIFY(m_app->shown(QStringLiteral("desktopConversationHeader")));
        QVERIFY(!m_app->shown(QStringLiteral("desktopHeaderCall")));
        QStringList paths;
        for (const QJsonValue &r : m_sim.requests()) {
            const QString path = r.toObject().value("path").toString();
            if (path.endsWith(QLatin1String("/members")))
                paths << path;
        }
        QCOMPARE(paths, QStringList{"/api/v1/mobile/chat/conversations/a%2Fb/members"});

        m_app->scene->scope.read(textsProvider).select(QStringLiteral("pl"));
        QTRY_COMPARE(header->subtitle(), QString::fromUtf8("5 osób, 2 dostępne"));

        QQuickItem *files = m_app->shown(QStringLiteral("desktopHeaderFiles"));
        QVERIFY(files);
        m_app->click(files);
        QTRY_COMPARE(m_app->router().location(), QStringLiteral("/files/space/space-group"));
    }

    // The peer's number and presence; the call button shows but waits for a ready phone; beside a
    // thread the toggle is highlighted, reads "Hide panel" and goes back to the conversation.
    void directAndPanel()
    {
        const QString id = directWith(m_sim, QStringLiteral("202"));
        QVERIFY(!id.isEmpty());
        m_app = std::make_unique<HeaderApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/chat/c/") + id);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->header(id), 20000);
        DesktopConversationHeaderModel *header = m_app->header(id);
        QTRY_VERIFY_WITH_TIMEOUT(header->subtitle().contains(QStringLiteral("available")), 15000);
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopHeaderCall")));
        QQuickItem *call = m_app->shown(QStringLiteral("desktopHeaderCall"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->engine->starts.size() == 1, 20000);
        m_app->engine->emitRegistered();
        QTRY_VERIFY(call->isEnabled());
        // A ringing call: no calling from the header until it ends.
        m_app->engine->emitCallStarted(QStringLiteral("c1"), true, QStringLiteral("300"));
        QTRY_VERIFY(!call->isEnabled());
        m_app->engine->emitCallEnded(QStringLiteral("c1"), CallEndReason::Canceled);
        QTRY_VERIFY(call->isEnabled());

        QQuickItem *panel = m_app->shown(QStringLiteral("desktopHeaderPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->property("on").toBool(), false);
        QCOMPARE(panel->property("toolTip").toString(), QStringLiteral("Show details panel"));
        m_app->router().go(QStringLiteral("/chat/c/%1/thread/m1").arg(id));
        QTRY_VERIFY(m_app->header(id) && m_app->header(id)->panelOpen());
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopHeaderPanel")));
        panel = m_app->shown(QStringLiteral("desktopHeaderPanel"));
        QTRY_COMPARE(panel->property("on").toBool(), true);
        QCOMPARE(panel->property("toolTip").toString(), QStringLiteral("Hide panel"));
        m_app->click(panel);
        QTRY_COMPARE(m_app->router().location(), QStringLiteral("/chat/c/") + id);
    }
};

QTEST_MAIN(DesktopConversationHeaderTest)
#include "test_desktop_conversation_header.moc"
