// The collaboration services the sign-in and sign-out paths rely on: the local wipe, forgetting the chat
// push registration, and the foreground flag.
#include "app/root/composition.h"
#include "core/app_foreground.h"
#include "core/keychain_storage.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/chat_event_source.h"
#include "features/chat/data/chat_push_gateway.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/data/collaboration_link.h"
#include "features/chat/data/collaboration_wipe.h"
#include "features/chat/data/sqlite_collab_store.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_message_listener.h"
#include "features/chat/sync/chat_push_registration.h"
#include "features/files/file_gateway.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

using namespace vq;

namespace {

// Creates a one-byte file together with its missing parent folders, which QFile::open would not
// make. A failed QVERIFY marks the test as failed but returns only from this helper.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// Every test reads its services from a Scope of its own, so provider state is not carried over.
// Files, keychain entries and environment variables belong to the process or the account and do
// outlive a test. Scope(withApplicationBindings()) is the wiring of the real application; a plain
// Scope has the providers' defaults alone.
class CollaborationServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QStandardPaths then answers with the ordinary folders of the account and environment the
    // test runs in, not with Qt's separate test folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(false); }

    void wipeRemovesDatabaseAndFolders()
    {
        Scope scope(withApplicationBindings());
        const QString database = defaultCollabDatabasePath();
        QVERIFY(database.endsWith(QLatin1String("/collab-cache.sqlite")));
        // A cast to a reference throws if the root binds another gateway, which ends the test
        // before a file is written. The folder accessors are needed from the concrete class.
        auto &gateway = dynamic_cast<IoFileGateway &>(scope.read(fileGatewayProvider));
        QVERIFY(gateway.uploadFolder().endsWith(QLatin1String("/collab-uploads")));
        QVERIFY(gateway.downloadFolder().endsWith(QLatin1String("/collab-downloads")));

        writeFile(database);
        // SQLite keeps its write-ahead log beside the database under this suffix. It can hold rows
        // not yet moved into the main file, so a wipe that left it would leave data behind.
        writeFile(database + QStringLiteral("-wal"));
        // The files lie one level down in each folder, so the wipe has to delete recursively.
        writeFile(gateway.uploadFolder() + QStringLiteral("/job-1/part"));
        writeFile(gateway.downloadFolder() + QStringLiteral("/space/report.pdf"));
        // This file shares the database's folder but is not part of the collaboration data. It
        // must survive, which rules out a wipe that clears the whole folder.
        const QString neighbour = QFileInfo(database).absolutePath() + QStringLiteral("/keep.txt");
        writeFile(neighbour);
        // A voice recording left in the temporary folder (one of the test's own).
        QTemporaryDir temporary;
        // On Unix Qt takes its temporary folder from TMPDIR. The guard clears the variable on
        // every way out, including the early return of a failed QVERIFY, and is declared after the
        // folder so that it runs before the folder is removed.
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restoreTemporary = qScopeGuard([] { qunsetenv("TMPDIR"); });
        const QString recording = temporary.filePath(QStringLiteral("voice-1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b.m4a"));
        writeFile(recording);

        testing::waitFor(scope.read(collaborationWipeProvider)());
        QVERIFY(!QFile::exists(recording));

        QVERIFY(!QFile::exists(database));
        QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));
        QVERIFY(!QDir(gateway.uploadFolder()).exists());
        QVERIFY(!QDir(gateway.downloadFolder()).exists());
        QVERIFY(QFile::exists(neighbour));

        // Nothing left to delete is not an error.
        testing::waitFor(scope.read(collaborationWipeProvider)());
    }

    void forgetDeletesOnlyTheChatPushKey()
    {
        Scope scope;
        KeychainStorage storage;
        testing::waitFor(storage.write(chatPushSyncedKey, QStringLiteral("token-1")));
        // A second entry with a similar purpose, there to show that forget() removes one key and
        // does not clear the storage.
        testing::waitFor(storage.write(QStringLiteral("velloquin.push.synced_token"), QStringLiteral("token-2")));

        testing::waitFor(scope.read(chatPushRegistrationProvider).forget());

        // An empty optional means the entry is gone, not that it holds an empty string. The test's
        // own storage object sees the deletion because both work on the same keychain.
        QCOMPARE(testing::waitFor(storage.read(chatPushSyncedKey)), std::optional<QString>());
        QCOMPARE(testing::waitFor(storage.read(QStringLiteral("velloquin.push.synced_token"))),
                 std::optional<QString>(QStringLiteral("token-2")));
        // Forgetting twice is fine.
        testing::waitFor(scope.read(chatPushRegistrationProvider).forget());
    }

    void foregroundFollowsTheLifecycle()
    {
        Scope scope;
        auto &foreground = scope.read(appForegroundProvider);
        QVERIFY(foreground.value());
        // Attached after the initial value was read, so it counts only the changes caused by the
        // reports below.
        QSignalSpy changed(&foreground, &ObservableBase::changed);

        // Synchronous delivery handles the event before the call returns, so the flag can be
        // checked on the next line without waiting.
        const auto report = [](Qt::ApplicationState state) {
            QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(state,
                                                                                                               true);
        };
        report(Qt::ApplicationHidden);
        QVERIFY(!foreground.value());
        // Inactive still counts as foreground: the application may be visible without having the
        // focus. Only the hidden and suspended states reported here turn the flag off.
        report(Qt::ApplicationInactive);
        QVERIFY(foreground.value());
        report(Qt::ApplicationSuspended);
        QVERIFY(!foreground.value());
        report(Qt::ApplicationActive);
        QVERIFY(foreground.value());
        // The four reports alternate between off and on, so each flips the value and each must
        // signal exactly once.
        QCOMPARE(changed.count(), 4);
    }

    void startsNotKnownAndPending()
    {
        // No bindings are needed for these defaults. The status is an empty optional, which
        // differs from a known status with chat and files turned off, though both flags read false
        // in either case.
        Scope scope;
        const CollaborationState &state = scope.read(collaborationProvider).state();
        QVERIFY(!state.status);
        QVERIFY(!state.chatEnabled() && !state.filesEnabled() && !state.noticeUnseen());
        QVERIFY(std::holds_alternative<LinkPending>(scope.read(collaborationLinkProvider).value()));
        QVERIFY(dynamic_cast<SilentChatMessageListener *>(&scope.read(chatMessageListenerProvider)));
    }

    // The chat's clients exist exactly while the link is ready, and are new for each new client.
    void clientsFollowTheLink()
    {
        Scope scope(withApplicationBindings());
        // The observables are fetched once, before the link changes, and the same references are
        // read throughout. The test thus shows that they follow the link by themselves.
        auto &link = scope.read(collaborationLinkProvider);
        auto &client = scope.read(collaborationClientProvider);
        auto &api = scope.read(chatApiProvider);
        auto &events = scope.read(chatEventSourceProvider);
        QVERIFY(!client.value() && !api.value() && !events.value());

        ApiClientOptions options;
        options.baseUrl = QStringLiteral("https://pbx.example.com/api");
        link.set(LinkReady{std::make_shared<ApiClient>(options), false});
        QCOMPARE(client.value()->baseUrl(), options.baseUrl);
        QVERIFY(api.value() && events.value());
        // Keeping the first object alive matters for the comparison below: were it freed, the next
        // one could be given the same address and look unchanged.
        const std::shared_ptr<ChatApi> first = api.value();
        // The base URL is the same as before, but the client is a new object, and that has to be
        // enough to build a new chat API on top of it.
        link.set(LinkReady{std::make_shared<ApiClient>(options), true});
        QVERIFY(api.value() && api.value() != first);

        // A refused certificate takes the link out of its ready state, and the client and both
        // objects built on it must go with it.
        link.reportRefused(ApiException::certificateRejectedError());
        QVERIFY(!client.value() && !api.value() && !events.value());
    }

    // The lower areas' ports: bound by the composition root, refused without it.
    void portsAreBoundByTheRoot()
    {
        Scope bound(withApplicationBindings());
        // On the desktop the chat's push gateway is the desktop's notices.
        QVERIFY(bound.read(chatPushGatewayProvider).isAvailable());
        // Checks that a wipe is bound, without running it.
        QVERIFY(bound.read(collabFilesWipeProvider));
        ChatActions &actions = bound.read(chatActionsProvider);
        QVERIFY(actions.conversations().isEmpty() && actions.people().isEmpty());
        // There is no link yet, so the lists above are empty and not an error, while an action
        // that needs the server fails. The exception comes out when the task is awaited.
        QVERIFY_THROWS_EXCEPTION(ChatNotConnected, vq::testing::waitFor(actions.openDirect("a")));
        // Without the root, reading the provider itself throws. A forgotten binding is thus
        // noticed at the first read rather than at a later call.
        Scope bare;
        QVERIFY_THROWS_EXCEPTION(ScopeError, bare.read(chatPushGatewayProvider));
        QVERIFY_THROWS_EXCEPTION(ScopeError, bare.read(collabFilesWipeProvider));
        QVERIFY_THROWS_EXCEPTION(ScopeError, bare.read(chatActionsProvider));
    }
};

QTEST_MAIN(CollaborationServicesTest)
#include "test_collaboration_services.moc"
