// Chat notices and push registration: when a live message raises a notice and what it says, as a table;
// the notice texts in the application's language without a window (German gives Polish); the
// notifications controller over a recording gateway (one permission for two activations, a click
// before the status is known opens once it comes, an unavailable gateway connects nothing); the push
// registration against the simulator as PBX and relay; and, in the running application signed in
// against the simulator, a colleague's message raising a notice on the test's notification server
// whose click opens the conversation, and a colleague's missed call marking the conversation and the
// chat badge until the conversation is opened.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"

#include "../phone/fake_phone_engine.h"
#include "app/root/app_routing.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/http_transport.h"
#include "core/open_replies.h"
#include "core/secure_session_store.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/calls/chat_unread.h"
#include "features/chat/data/chat_records.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/list/chat_list_model.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/chat/sync/chat_notifications.h"
#include "features/chat/sync/chat_push_registration.h"
#include "features/chat/sync/conversation_controller.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"
#include "notification_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace vq;
using namespace vq::test;

// The tests go from a plain function to the whole application. Rows of data go straight into
// chatNoticeFor; the listener, the notifications controller and the push registration then run
// over RecordingGateway, whose fields script the answers and count the questions; last, ChatApp
// runs the application against a simulator and a notification server. The builders share fixed ids
// ("a-me", "c1"), and the rules under test compare those ids, so changing one alone changes what a
// row means. Work done in coroutines is awaited with QTRY checks, while a check that nothing
// happened first lets the event loop run or waits for some other visible result.
Q_DECLARE_METATYPE(std::optional<vq::ChatNotice>)
Q_DECLARE_METATYPE(std::optional<vq::Conversation>)
Q_DECLARE_METATYPE(std::optional<vq::CollaborationStatus>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A collaboration controller whose state the test sets.
class SetCollaboration final : public CollaborationController {
public:
    using CollaborationController::CollaborationController;
    // Publishes a whole state at once. The controller test checks its list of opened locations
    // straight after this call, without running the event loop, so observers have to be told
    // before it returns.
    void set(CollaborationState state) { publish(std::move(state)); }
};

// A gateway that records what the chat asks of it.
class RecordingGateway final : public ChatPushGateway {
public:
    // Set this before building a ChatNotificationsController when testing the unavailable case,
    // since the test expects the click already pending at construction to be left alone.
    bool available = true;
    std::optional<QString> givenToken;
    std::optional<QString> givenKey;
    // Can be taken once: takeOpenRequest empties it. A value still here at the end of a test
    // therefore proves that nobody asked for it.
    std::optional<ChatOpenRequest> pending;
    int permissions = 0;
    int activeChanges = 0;
    // Each entry is title, body, conversation id. That is not the parameter order of showMessage,
    // so index 1 is the body.
    QList<QStringList> shown;

    bool isAvailable() const override { return available; }
    // Reads the field when the coroutine runs, so a test can change the token between two syncs.
    // An empty optional stands for a gateway without a token.
    Task<std::optional<QString>> token() override { co_return std::optional<QString>(givenToken); }
    Task<std::optional<QString>> pushKey() override { co_return std::optional<QString>(givenKey); }
    // The registration test expects the relay to receive the token under "apnsToken", in line with
    // this kind.
    PushTokenKind tokenKind() const override { return PushTokenKind::apns; }
    Task<std::optional<ChatOpenRequest>> takeOpenRequest() override { co_return std::exchange(pending, std::nullopt); }
    Task<bool> requestPermission() override
    {
        // Permission is granted every time, so only the counter tells one request from two.
        ++permissions;
        co_return true;
    }
    Task<> showMessage(QString body, QString conversationId, QString title) override
    {
        shown << QStringList{title, body, conversationId};
        co_return;
    }
    Task<> activeConversationChanged() override
    {
        ++activeChanges;
        co_return;
    }
};

// The same id is the actor in status(), the entry in a message's mentions and the markup
// "<@a-me>"; a row about being mentioned needs them to agree.
const QString me = QStringLiteral("a-me");

// The label is the number shown after the name: "Anna Kowalska" with "202" gives the notice title
// "Anna Kowalska 202". Without one the title is the name alone.
ActorRef person(const QString &id, const QString &name, const std::optional<QString> &label = std::nullopt)
{
    ActorRef a{id, name, {}, ActorKind::person, ActorState::active};
    a.numberLabel = label;
    return a;
}

// The notice version of 1 pairs with the accepted version that known() sets. The preview defaults
// to sender, so rows that don't pass one expect the author's name as the title.
CollaborationStatus status(NotificationPreview preview = NotificationPreview::sender)
{
    CollaborationStatus s{.chatEnabled = true, .filesEnabled = true};
    s.actor = person(me, QStringLiteral("Me"));
    s.notice.version = 1;
    s.notificationPreview = preview;
    return s;
}

// Every message has the id "m1" and belongs to "c1", the id that at() gives its conversation. The
// listener test sends this same id repeatedly and still expects a second notice, so repeats are
// not dropped by message id.
Message incoming(const QString &text, QList<ActorRef> mentions = {})
{
    Message m;
    m.id = QStringLiteral("m1");
    m.conversationId = QStringLiteral("c1");
    m.seq = 1;
    m.author = person(QStringLiteral("a-anna"), QStringLiteral("Anna Kowalska"), QStringLiteral("202"));
    m.text = text;
    m.mentions = std::move(mentions);
    return m;
}

// The title "Team" appears in no expected notice: even for a group, the notice is titled by the
// sender or the application.
Conversation at(NotifyLevel level)
{
    Conversation c;
    c.id = QStringLiteral("c1");
    c.kind = ConversationKind::group;
    c.title = QStringLiteral("Team");
    c.notifyLevel = level;
    return c;
}

// A signed-in state with the current notice accepted: status and accepted version are both 1. A
// state without a status is what makes the controller hold a click back.
CollaborationState known()
{
    CollaborationState state;
    state.status = status();
    state.acceptedNoticeVersion = 1;
    return state;
}

// The running desktop application signed in against the simulator, on the chat list, with the chat
// live, the application's message listener and its clock at the real time (the simulator's calls and
// messages carry real moments).
struct ChatApp {
    // Declared first so that it is destroyed last: members go in reverse order, and the scene's
    // requests need the simulator until they have ended.
    PbxSimFixture sim;
    // Shared with the scope's overrides, so the application reads this very object and a later
    // set() would reach it too.
    std::shared_ptr<SetCollaboration> collab = std::make_shared<SetCollaboration>();
    // Null until begin() has built it; router() and lastPreview() dereference it and may be called
    // only after begin() returned true.
    std::unique_ptr<KitScene> scene;
    // Id of the direct conversation, read from the simulator in begin(). say() puts it in the
    // request path, so it too needs begin() first.
    QString direct;
    // Calls the simulator adds before the start.
    QJsonArray calls;

    // Stops at the first step that fails and returns false, so callers must check the result
    // before touching the scene. The order matters: simulator data first, then the collaboration
    // state, then the application that reads both.
    bool begin()
    {
        if (!sim.start())
            return false;
        // Added before the application starts, so its first load of the call history already holds
        // these calls. An empty list skips the request.
        if (!calls.isEmpty() && sim.control("POST", "/_sim/calls", {{"add", calls}}).status != 200)
            return false;
        const QJsonObject state = sim.control("GET", "/_sim/chat/state").json().toObject();
        // There is no break, so with several direct conversations the last one in the array would
        // win.
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                direct = c.toObject().value("id").toString();
        }
        // Actors are keyed by phone number. A missing key gives an undefined JSON value and so an
        // empty string, which the next check turns into a failed start.
        const QString mine = state.value("actors").toObject().value(sim.number()).toString();
        if (direct.isEmpty() || mine.isEmpty())
            return false;
        // known() carries the made-up actor "a-me"; here it is replaced by the simulator's own id
        // for the signed-in number, so that the application can tell its own messages and mentions
        // from those of others.
        CollaborationState collaboration = known();
        collaboration.status->actor = person(mine, QStringLiteral("Me"));
        // Set before the scene exists, so the application finds a known status from its first read
        // on.
        collab->set(collaboration);
        KitSceneOptions options;
        options.os = AppOs::windows;
        // The casts to the base type give addValue the type the provider holds. The listener is
        // added as a factory instead, because it needs the scope that is being built.
        options.configure = [this](Scope::Overrides &overrides) {
            overrides.addValue(phoneEngineProvider,
                               std::static_pointer_cast<PhoneEngine>(std::make_shared<FakePhoneEngine>()));
            overrides.addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(collab));
            overrides.add(chatMessageListenerProvider,
                          [](Scope &scope) { return std::make_shared<NativeChatMessageListener>(scope); });
        };
        options.prepare = [this](Scope &scope) {
            // The cast is unchecked: it relies on the scene having bound a FakeClock to
            // clockProvider.
            auto clock = std::static_pointer_cast<FakeClock>(scope.share(clockProvider));
            // Moves the clock by the distance to the present: if it stands 90 seconds behind the
            // real time, it advances by 90000 ms. Without this a call made zero minutes ago would
            // lie at the wrong distance from the application's now.
            clock->advance(std::chrono::milliseconds(clock->now().msecsTo(QDateTime::currentDateTimeUtc())));
            // Stored before the application starts, so that it comes up signed in and lands on
            // /history without a login step.
            test::storeSimSession(scope, sim);
        };
        scene = std::make_unique<KitScene>("VelloquinApp {}", options);
        // Arriving at /history is the sign that the start has finished. Navigating to the chat
        // earlier could be overridden by the start's own navigation.
        if (!QTest::qWaitFor([&] { return router().location() == QStringLiteral("/history"); }, 20000))
            return false;
        router().go(QStringLiteral("/chat"));
        ChatController &chat = scene->scope.read(chatControllerProvider);
        // Waits for both the list and the live link, so a message sent straight after begin()
        // reaches an application that is already listening.
        return QTest::qWaitFor(
            [&] { return !chat.state().conversations.isEmpty() && chat.state().link == ChatLink::live; }, 20000);
    }
    // The application goes first; its streams and requests, aborted, end before the simulator does.
    ~ChatApp()
    {
        // Explicit, because the wait below must run after the application has gone but while the
        // simulator still answers.
        scene.reset();
        // The event loop has to run for aborted replies to finish. After 60 seconds the destructor
        // only warns and goes on, as it cannot make the test function return.
        if (!QTest::qWaitFor([] { return openNetworkReplies() == 0; }, 60000))
            qWarning("network replies still open after the application ended");
    }
    AppRouter &router() { return scene->scope.read(appRouterProvider); }
    // Adam (202) writes in the direct conversation.
    SimReply say(const QString &text)
    {
        // A fresh client id on each call keeps two messages apart even when their text is the
        // same.
        const QJsonObject body{{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", text}};
        // The request goes to the simulator's control path, which carries out the inner method,
        // path and body as the user of number 202. Tests expect status 200 back.
        return sim.control("POST", "/_sim/chat/act",
                           {{"number", "202"},
                            {"method", "POST"},
                            {"path", "/chat/conversations/" + direct + "/messages"},
                            {"body", body}});
    }
    // Empty when the conversation is not listed or has no last message. Comparing it with a sent
    // text thus waits until the application itself has taken that message in.
    QString lastPreview()
    {
        for (const Conversation &c : scene->scope.read(chatControllerProvider).state().conversations) {
            if (c.id == direct && c.lastMessage)
                return c.lastMessage->preview;
        }
        return {};
    }
};

} // namespace

// Each slot builds its own gateway, simulator or application, so no test depends on what an
// earlier one left behind.
class ChatNoticesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A value streamed into a row must have exactly its column's type, which Qt Test checks at run
    // time. That is why plain values are wrapped in std::optional and why the optional types are
    // declared as metatypes above.
    void whenAMessageNotifies_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Message>("message");
        QTest::addColumn<std::optional<Conversation>>("conversation");
        QTest::addColumn<std::optional<CollaborationStatus>>("status");
        QTest::addColumn<std::optional<QString>>("active");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<std::optional<ChatNotice>>("notice");
        const std::optional<QString> none;
        const Message plain = incoming(QStringLiteral("Hello"));
        // Carries both the markup in the text and the actor in the mentions list, as a real
        // mention of the signed-in user does.
        const Message mentioning = incoming(QStringLiteral("<@a-me> look"), {person(me, QStringLiteral("Me"))});
        // The text addresses everyone but the mentions list stays empty, so at the mentions level
        // this message is expected to raise nothing.
        const Message everyone = incoming(QStringLiteral("<@all> look"));
        const ChatNotice fromAnna{QStringLiteral("Anna Kowalska 202"), QStringLiteral("New message")};
        QTest::newRow("all level") << "en" << plain << std::optional(at(NotifyLevel::all)) << std::optional(status())
                                   << none << false << std::optional(fromAnna);
        QTest::newRow("no record counts as all") << "en" << plain << std::optional<Conversation>()
                                                 << std::optional(status()) << none << false << std::optional(fromAnna);
        QTest::newRow("mentions level, mentioned")
            << "en" << mentioning << std::optional(at(NotifyLevel::mentions)) << std::optional(status()) << none
            << false
            << std::optional(ChatNotice{QStringLiteral("Anna Kowalska 202"), QStringLiteral("Mention in chat")});
        QTest::newRow("mentions level, not mentioned")
            << "en" << plain << std::optional(at(NotifyLevel::mentions)) << std::optional(status()) << none << false
            << std::optional<ChatNotice>();
        QTest::newRow("mentions level, everyone")
            << "en" << everyone << std::optional(at(NotifyLevel::mentions)) << std::optional(status()) << none << false
            << std::optional<ChatNotice>();
        // The none level wins over a direct mention.
        QTest::newRow("none level, mentioned")
            << "en" << mentioning << std::optional(at(NotifyLevel::none)) << std::optional(status()) << none << false
            << std::optional<ChatNotice>();
        // The active id "c1" equals the message's conversation id, which alone silences it; the
        // next row differs only in having "c2" open and does raise a notice.
        QTest::newRow("open conversation")
            << "en" << plain << std::optional(at(NotifyLevel::all)) << std::optional(status())
            << std::optional(QStringLiteral("c1")) << false << std::optional<ChatNotice>();
        QTest::newRow("another open") << "en" << plain << std::optional(at(NotifyLevel::all)) << std::optional(status())
                                      << std::optional(QStringLiteral("c2")) << false << std::optional(fromAnna);
        QTest::newRow("during a call") << "en" << plain << std::optional(at(NotifyLevel::all))
                                       << std::optional(status()) << none << true << std::optional<ChatNotice>();
        // The generic preview hides who wrote: the application's name replaces the sender in the
        // title, while the body stays as it was.
        QTest::newRow("generic previews")
            << "en" << plain << std::optional(at(NotifyLevel::all))
            << std::optional(status(NotificationPreview::generic)) << none << false
            << std::optional(ChatNotice{QStringLiteral("Velloquin"), QStringLiteral("New message")});
        // A mention changes the body at the all level too, and the generic preview does not hide
        // that it is a mention.
        QTest::newRow("generic previews, Polish")
            << "pl" << mentioning << std::optional(at(NotifyLevel::all))
            << std::optional(status(NotificationPreview::generic)) << none << false
            << std::optional(ChatNotice{QStringLiteral("Velloquin"), QStringLiteral("Wzmianka na czacie")});
        // Without a status the user's preview choice is unknown, so the notice falls back to the
        // generic title and does not reveal the sender.
        QTest::newRow("no status") << "en" << plain << std::optional(at(NotifyLevel::all))
                                   << std::optional<CollaborationStatus>() << none << false
                                   << std::optional(
                                          ChatNotice{QStringLiteral("Velloquin"), QStringLiteral("New message")});
        Message unlabelled = plain;
        unlabelled.author.numberLabel.reset();
        QTest::newRow("author without a label")
            << "en" << unlabelled << std::optional(at(NotifyLevel::all)) << std::optional(status()) << none << false
            << std::optional(ChatNotice{QStringLiteral("Anna Kowalska"), QStringLiteral("New message")});
    }
    void whenAMessageNotifies()
    {
        QFETCH(QString, language);
        QFETCH(Message, message);
        QFETCH(std::optional<Conversation>, conversation);
        QFETCH(std::optional<CollaborationStatus>, status);
        QFETCH(std::optional<QString>, active);
        QFETCH(bool, inCall);
        QFETCH(std::optional<ChatNotice>, notice);
        const std::optional<ChatNotice> got =
            chatNoticeFor(lookupAppLocalizations(language), message, conversation, status, active, inCall);
        // Presence is compared first and a failed QCOMPARE returns from the test, so got is known
        // to hold a value wherever it is dereferenced below.
        QCOMPARE(got.has_value(), notice.has_value());
        if (notice) {
            QCOMPARE(got->title, notice->title);
            QCOMPARE(got->body, notice->body);
        }
    }

    // The listener of the application: the window's language (German gives Polish), the open
    // conversation, and the gateway asked without waiting.
    void theListenerSpeaksTheApplicationsLanguage()
    {
        auto gateway = std::make_shared<RecordingGateway>();
        auto collab = std::make_shared<SetCollaboration>();
        collab->set(known());
        Scope::Overrides overrides;
        // Only these four are replaced; withApplicationBindings supplies the rest. "de-DE" is the
        // one system language on offer, which leads to the Polish texts expected below.
        overrides.addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(QStringList{"de-DE"}))
            .addValue(chatPushGatewayProvider, std::static_pointer_cast<ChatPushGateway>(gateway))
            .addValue(collaborationProvider, std::static_pointer_cast<CollaborationController>(collab))
            .addValue(phoneEngineProvider, std::static_pointer_cast<PhoneEngine>(std::make_shared<FakePhoneEngine>()));
        Scope scope(withApplicationBindings(std::move(overrides)));
        NativeChatMessageListener listener(scope);
        listener.onIncomingMessage(incoming(QStringLiteral("Hallo")), at(NotifyLevel::all));
        // The listener does not wait for the gateway, so the notice may be recorded only after
        // onIncomingMessage has returned.
        QTRY_COMPARE(gateway->shown.size(), 1);
        QCOMPARE(gateway->shown[0], (QStringList{"Anna Kowalska 202", "Nowa wiadomość", "c1"}));
        // The conversation on screen raises none.
        scope.read(activeConversationProvider).enter(QStringLiteral("c1"));
        listener.onIncomingMessage(incoming(QStringLiteral("Hallo")), at(NotifyLevel::all));
        // Gives a wrongly started showMessage the chance to run before the count is compared;
        // without it the check could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(gateway->shown.size(), 1);
        // English chosen: English texts.
        testing::waitFor(scope.read(localeControllerProvider).select(QStringLiteral("en")));
        // Leaving "c1" is needed before the next message, which would otherwise be silenced as the
        // open conversation. The same listener object then answers in English, so the language is
        // looked up per message and not kept from construction.
        scope.read(activeConversationProvider).leave(QStringLiteral("c1"));
        listener.onIncomingMessage(incoming(QStringLiteral("Hallo")), at(NotifyLevel::all));
        QTRY_COMPARE(gateway->shown.size(), 2);
        QCOMPARE(gateway->shown[1].at(1), QStringLiteral("New message"));
    }

    void theControllerOpensOnceTheStatusIsKnown()
    {
        RecordingGateway gateway;
        SetCollaboration collaboration;
        CollaborationLinkController link;
        ActiveConversation active;
        Observable<bool> foreground{true};
        QStringList opened;
        ChatNotificationsController::Dependencies deps;
        deps.gateway = &gateway;
        deps.collaboration = &collaboration;
        deps.link = &link;
        deps.active = &active;
        deps.foreground = &foreground;
        deps.open = [&opened](const QString &location) { opened << location; };
        // Dependencies are raw pointers to the locals above. The controller is declared after them
        // and so is destroyed before them.
        ChatNotificationsController controller(std::move(deps));

        // A click before the status is known waits for it, then opens the conversation once.
        Q_EMIT gateway.openRequested(ChatOpenRequest{QStringLiteral("a/b"), false});
        QVERIFY(opened.isEmpty());
        collaboration.set(known());
        // The id is percent-encoded: the slash in "a/b" becomes %2F, so the id stays one segment
        // of the path and is not read as two.
        QCOMPARE(opened, QStringList{"/chat/c/a%2Fb"});
        // A second state, again with a known status, shows that the held click was used up by the
        // first and is not opened again.
        CollaborationState later = known();
        later.acceptedNoticeVersion = 2;
        collaboration.set(later);
        QCOMPARE(opened.size(), 1);
        // Known now: a click opens at once.
        Q_EMIT gateway.openRequested(ChatOpenRequest{QStringLiteral("c2"), false});
        QCOMPARE(opened.last(), QStringLiteral("/chat/c/c2"));

        // Activating twice asks for permission once.
        controller.activate();
        controller.activate();
        QTRY_COMPARE(gateway.permissions, 1);
        QCoreApplication::processEvents();
        // Checked again after the event loop has run, since the QTRY above passes at the first
        // request and would miss a second one arriving later.
        QCOMPARE(gateway.permissions, 1);

        // The gateway hears of the conversation on screen and the foreground.
        active.enter(QStringLiteral("c2"));
        foreground.set(false);
        // One change for entering "c2" and one for the foreground turning false make two.
        QTRY_COMPARE(gateway.activeChanges, 2);
    }

    void aPendingClickOpensItsConversation()
    {
        RecordingGateway gateway;
        // Stands for a click made before the controller existed. No signal will come for it, so
        // the controller has to fetch it through takeOpenRequest; the status is already known, so
        // it opens without further waiting.
        gateway.pending = ChatOpenRequest{QStringLiteral("c7"), false};
        SetCollaboration collaboration;
        collaboration.set(known());
        CollaborationLinkController link;
        ActiveConversation active;
        QStringList opened;
        ChatNotificationsController::Dependencies deps;
        deps.gateway = &gateway;
        deps.collaboration = &collaboration;
        deps.link = &link;
        deps.active = &active;
        deps.open = [&opened](const QString &location) { opened << location; };
        ChatNotificationsController controller(std::move(deps));
        QTRY_COMPARE(opened, QStringList{"/chat/c/c7"});
    }

    void anUnavailableGatewayIsLeftAlone()
    {
        RecordingGateway gateway;
        gateway.available = false;
        gateway.pending = ChatOpenRequest{QStringLiteral("c7"), false};
        SetCollaboration collaboration;
        collaboration.set(known());
        CollaborationLinkController link;
        ActiveConversation active;
        QStringList opened;
        ChatNotificationsController::Dependencies deps;
        deps.gateway = &gateway;
        deps.collaboration = &collaboration;
        deps.link = &link;
        deps.active = &active;
        deps.open = [&opened](const QString &location) { opened << location; };
        ChatNotificationsController controller(std::move(deps));
        controller.activate();
        // Nothing is connected to this signal when the gateway is unavailable, although the status
        // is known and the click would otherwise open at once.
        Q_EMIT gateway.openRequested(ChatOpenRequest{QStringLiteral("c2"), false});
        active.enter(QStringLiteral("c2"));
        QCoreApplication::processEvents();
        QVERIFY(opened.isEmpty());
        QCOMPARE(gateway.permissions, 0);
        QCOMPARE(gateway.activeChanges, 0);
        // The request is still there, so takeOpenRequest was never called.
        QVERIFY(gateway.pending.has_value());
    }

    // -- push registration against the simulator as PBX and relay ------------------------------------

    void registrationReachesTheRelayAndThePbxOnce()
    {
        PbxSimFixture sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        // Both the PBX client and the relay use this transport, as the simulator serves both under
        // one address and one pinned certificate.
        const auto transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
        ApiClientOptions options;
        options.baseUrl = sim.apiUrl();
        options.transport = transport;
        const QString token = sim.issueSession(sim.number());
        options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        const ApiClient pbx(options);
        // Works on a copy, because replace changes the string in place. An address ending in
        // "/api" becomes the same address ending in "/relay".
        const QString relayUrl = QString(sim.apiUrl()).replace(QStringLiteral("/api"), QStringLiteral("/relay"));

        RecordingGateway gateway;
        gateway.givenToken = QStringLiteral("tok-1");
        gateway.givenKey = QStringLiteral("key-1");
        testing::FakeSecureStorage storage;
        ChatPushRegistration registration([&gateway]() -> ChatPushGateway & { return gateway; }, storage,
                                          ChatPushRelay{relayUrl, transport});
        const QString devices = QStringLiteral("/relay/v1/push/devices");
        const QString push = QStringLiteral("/api/v1/mobile/chat/push");
        // Clears what setting up may have recorded, so the counts below start from zero.
        QVERIFY(sim.clearRequests());

        // One sync makes two steps: the token goes to the relay, which answers with a handle, and
        // that handle goes to the PBX together with the gateway's push key. The PBX is given
        // "relay-tok-1", not the device token itself.
        testing::waitFor(registration.sync(pbx));
        QCOMPARE(sim.requests(devices, "POST").size(), 1);
        QCOMPARE(sim.requests(devices, "POST")[0].toObject().value("json").toObject(),
                 (QJsonObject{{"apnsToken", "tok-1"}}));
        QCOMPARE(sim.requests(push, "PUT").size(), 1);
        QCOMPARE(sim.requests(push, "PUT")[0].toObject().value("json").toObject(),
                 (QJsonObject{{"handle", "relay-tok-1"}, {"key", "key-1"}}));
        // The marker joins relay address and token with a bar. A change of either one makes it
        // differ, and the next sync registers again.
        QCOMPARE(storage.values.value(chatPushSyncedKey), relayUrl + QStringLiteral("|tok-1"));

        // The same token to the same relay: nothing is sent.
        testing::waitFor(registration.sync(pbx));
        QCOMPARE(sim.requests(devices, "POST").size(), 1);

        // After forget, again; a failing PUT leaves no marker, so the relay is asked the next time too.
        testing::waitFor(registration.forget());
        // The failure applies to one request: the sync after the failed one succeeds without the
        // test clearing anything.
        QVERIFY(sim.failWithCode("PUT", push, 500, "INTERNAL", "Broken."));
        testing::waitFor(registration.sync(pbx));
        QCOMPARE(sim.requests(devices, "POST").size(), 2);
        // The relay had accepted the token, but the marker is written only once the PBX has taken
        // the handle too. Written earlier, it would stop the retry and leave the PBX without a
        // handle.
        QVERIFY(!storage.values.contains(chatPushSyncedKey));
        testing::waitFor(registration.sync(pbx));
        QCOMPARE(sim.requests(devices, "POST").size(), 3);
        QCOMPARE(storage.values.value(chatPushSyncedKey), relayUrl + QStringLiteral("|tok-1"));

        // A new token registers again; without a token (the desktop's gateways) nothing reaches the relay.
        gateway.givenToken = QStringLiteral("tok-2");
        testing::waitFor(registration.sync(pbx));
        // The marker still names "tok-1", so "tok-2" counts as new without a forget. The four
        // requests are the first sync, the failed one, its retry and this one.
        QCOMPARE(sim.requests(devices, "POST").size(), 4);
        gateway.givenToken.reset();
        // Removes the marker, so that the silence that follows comes from the missing token and
        // not from a registration already made.
        testing::waitFor(registration.forget());
        testing::waitFor(registration.sync(pbx));
        gateway.available = false;
        // A new token on an unavailable gateway: with a token present, only isAvailable can be
        // what holds the request back.
        gateway.givenToken = QStringLiteral("tok-3");
        testing::waitFor(registration.sync(pbx));
        QCOMPARE(sim.requests(devices, "POST").size(), 4);
    }

    // -- in the running application ------------------------------------------------------------------

    void aColleaguesMessageRaisesANoticeThatOpensItsConversation()
    {
        // Declared before the application, so that it is there when the application starts and
        // outlives it.
        testing::NotificationServer server;
        QVERIFY(server.isRegistered());
        ChatApp app;
        QVERIFY2(app.begin(), qPrintable(app.sim.errorString()));
        // The chat being live does not yet mean that notices are on; a message sent before
        // activation might raise none.
        QTRY_VERIFY_WITH_TIMEOUT(app.scene->scope.read(chatNotificationsProvider).activated(), 20000);

        QCOMPARE(app.say(QStringLiteral("Are you free?")).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(server.notices().size(), size_t(1), 20000);
        // A copy, kept because its id is needed after further notices have come in.
        const testing::ReceivedNotice first = server.notices().front();
        // The sender, never the text.
        QCOMPARE(first.summary, QStringLiteral("Adam Kowalski 202"));
        QCOMPARE(first.body, QStringLiteral("New message"));
        // A second message of the conversation replaces the first notice.
        QCOMPARE(app.say(QStringLiteral("Call me")).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(server.notices().size(), size_t(2), 20000);
        // notices() keeps the closed ones as well, so it grows to two while the first is marked as
        // no longer open and openNotices() holds just one.
        QTRY_VERIFY(!server.notice(first.id)->open);
        QCOMPARE(server.openNotices().size(), size_t(1));

        // "default" is the action key that desktop notifications use for a click on the notice
        // itself.
        server.invoke(server.openNotices().front().id, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(app.router().location(), QStringLiteral("/chat/c/") + app.direct, 20000);
        // Open now: its messages raise no notice.
        QTRY_VERIFY(app.scene->scope.read(activeConversationProvider).id() == app.direct);
        QCOMPARE(app.say(QStringLiteral("Hello?")).status, 200);
        // Waits until the application has shown the message in its list. Without this positive
        // sign, the unchanged count below could merely mean that the message had not arrived yet.
        QTRY_COMPARE_WITH_TIMEOUT(app.lastPreview(), QStringLiteral("Hello?"), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(server.notices().size(), size_t(2));
    }

    void aMissedCallFromAColleagueMarksTheConversationUntilOpened()
    {
        ChatApp app;
        // Adam called just now, after the simulator's seeded messages, and nobody answered.
        app.calls = QJsonArray{QJsonObject{{"counterparty", "202"},
                                           {"direction", "inbound"},
                                           {"disposition", "no_answer"},
                                           {"minutesAgo", 0}}};
        QVERIFY2(app.begin(), qPrintable(app.sim.errorString()));
        // The conversations column is built once the chat area is laid out.
        ChatListModel *list = nullptr;
        // The assignment inside the condition is intended: the lookup is repeated until the model
        // exists, and list is valid from here on.
        QTRY_VERIFY_WITH_TIMEOUT((list = app.scene->find<ChatListModel>(QString())), 20000);
        // Looks the row up afresh at each call, as the model's rows change while the checks wait.
        // A missing row gives an empty map, whose values read as an empty string or 0, so polling
        // goes on without a crash.
        const auto row = [&]() -> QVariantMap {
            for (const QVariant &r : list->rows()) {
                if (r.toMap().value("id").toString() == app.direct)
                    return r.toMap();
            }
            return {};
        };
        QTRY_COMPARE_WITH_TIMEOUT(row().value("call").toString(), QStringLiteral("missed"), 20000);
        QCOMPARE(row().value("preview").toString(), QStringLiteral("Missed call"));
        // Newest activity first.
        QCOMPARE(list->rows().constFirst().toMap().value("id").toString(), app.direct);
        // The badge counts the unread messages and the missed call.
        qint64 unread = -1;
        for (const Conversation &c : app.scene->scope.read(chatControllerProvider).state().conversations) {
            if (c.id == app.direct)
                unread = c.unread;
        }
        // With 2 unread messages the row must show 3: the missed call is added to the message
        // count, not shown in its place.
        QTRY_COMPARE_WITH_TIMEOUT(row().value("count").toInt(), unread + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(app.scene->scope.read(chatUnreadProvider).value().calls, 1, 20000);

        // Opening the conversation shows the call and clears the mark and the badge's call.
        app.router().go(QStringLiteral("/chat/c/") + app.direct);
        QTRY_COMPARE_WITH_TIMEOUT(app.scene->scope.read(chatUnreadProvider).value().calls, 0, 20000);
        // Found by object name: the call is drawn in the opened conversation as a row of its own.
        QTRY_VERIFY(app.scene->find(QStringLiteral("callRow")));
    }
};

QTEST_MAIN(ChatNoticesTest)
#include "test_chat_notices.moc"
