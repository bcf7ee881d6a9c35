#include "keychain_storage.h"

#include "core/split_value_storage.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLibrary>
#include <QStringList>
#define VQ_SECRET_SERVICE_STORE 1
#endif

namespace vq {

namespace {

// What a finished keychain job left: its error, and the text a read found.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

[[noreturn]] void fail(const JobOutcome &job)
{
    switch (job.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        throw SecureStorageException(job.errorString, true);
    default:
        throw SecureStorageException(job.errorString, false);
    }
}

#ifdef VQ_SECRET_SERVICE_STORE
// One call to the bus daemon, with a bound: an answer, or an invalid message.
QDBusMessage askBus(QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call, QDBus::Block, 2000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer : QDBusMessage();
}
#endif

// After a failed read: whether the session has no secret store at all, rather than one that is locked
// or still starting. Here the stores are the Secret Service and KWallet on the session bus, running or
// startable on demand; without a bus there is none. When the bus cannot tell, the store counts as there.
bool secretStoreMissing()
{
#ifdef VQ_SECRET_SERVICE_STORE
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    static const QStringList stores{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                    QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    const QDBusMessage startable = askBus(bus, QStringLiteral("ListActivatableNames"));
    if (startable.type() != QDBusMessage::ReplyMessage)
        return false;
    const QStringList names = startable.arguments().value(0).toStringList();
    for (const QString &store : stores) {
        if (names.contains(store))
            return false;
        const QDBusMessage owned = askBus(bus, QStringLiteral("NameHasOwner"), {store});
        if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
            return false;
    }
    return true;
#else
    return false;
#endif
}

// A Secret Service that restarted while the application runs no longer knows the session that
// libsecret (which qtkeychain loads for it) opened once for the whole process, and refuses every secret
// sent or asked for over it. Dropping libsecret's shared connection makes the next call open a new
// session. True when it was dropped, so that the failed job is worth running once more.
bool reopenedLostSecretSession(const QKeychain::Job &job)
{
#ifdef VQ_SECRET_SERVICE_STORE
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound
        || !job.errorString().contains(QLatin1String("session"), Qt::CaseInsensitive))
        return false;
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (!disconnect)
        return false;
    qInfo("The Secret Service lost its session (%s); opening a new one", qPrintable(job.errorString()));
    disconnect();
    return true;
#else
    Q_UNUSED(job);
    return false;
#endif
}

// The thread every keychain job runs on, for the life of the application object. Reading the Secret
// Service takes several round trips over the session bus (the service found, a session and its key
// agreed, then a search per key), and qtkeychain's libsecret backend takes each next step in a turn of
// the event loop of the thread that started the job: on the UI thread, the reads a start makes before
// its first page (the preferences, the language, the session) waited there behind the loading of the
// QML. Here they go on meanwhile. qtkeychain runs its jobs one at a time through an executor that
// belongs to the thread of the first job, so every job runs on this one thread.
QObject *keychainThreadContext()
{
    static QObject *const context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        // Ended with the application object, before the libraries it runs go.
        qAddPostRoutine([] {
            QThread *const ending = keychainThreadContext()->thread();
            ending->quit();
            ending->wait();
        });
        return object;
    }();
    return context;
}

// Starts the job make() gives on the keychain's thread, and when it failed because the Secret Service
// lost its session, once more on a new one; hands the outcome to done there.
void startOnKeychainThread(std::function<QKeychain::Job *()> make, std::function<void(JobOutcome)> done,
                           bool again = false)
{
    QKeychain::Job *job = make();
    QObject::connect(job, &QKeychain::Job::finished, job, [make, done, again](QKeychain::Job *finished) {
        if (!again && reopenedLostSecretSession(*finished)) {
            startOnKeychainThread(make, done, true);
            return;
        }
        JobOutcome outcome{finished->error(), finished->errorString(), {}};
        if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome.text = read->textData();
        done(std::move(outcome));
    });
    // The job deletes itself once it has told its end.
    job->start();
}

// Runs a job on the keychain's thread; the caller resumes on its own thread with the outcome.
Task<JobOutcome> runJob(std::function<QKeychain::Job *()> make)
{
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    QFuture<JobOutcome> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(keychainThreadContext(), [make = std::move(make), promise] {
        startOnKeychainThread(make, [promise](JobOutcome outcome) {
            promise->addResult(std::move(outcome));
            promise->finish();
        });
    });
    co_return co_await future;
}

} // namespace

const Provider<SecureKeyValueStorage> secureKeyValueStorageProvider{
    "secureKeyValueStorageProvider", [](Scope &) -> std::shared_ptr<SecureKeyValueStorage> {
#ifdef Q_OS_WIN
        // Credential Manager keeps at most 2,560 bytes per entry.
        return std::make_shared<SplitValueStorage>(std::make_shared<KeychainStorage>());
#else
        return std::make_shared<KeychainStorage>();
#endif
    }};

KeychainStorage::KeychainStorage(QString service)
    : m_service(std::move(service))
{
}

Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    const QString service = m_service;
    const JobOutcome job = co_await runJob([service, key]() -> QKeychain::Job * {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    });
    if (job.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // Any failure to read means the storage cannot be used now; a later read may succeed, unless there
    // is no store at all.
    if (job.error != QKeychain::NoError) {
        if (secretStoreMissing())
            throw SecureStorageMissingException(job.errorString);
        throw SecureStorageUnavailableException(job.errorString);
    }
    co_return job.text;
}

Task<> KeychainStorage::write(QString key, QString value)
{
    const QString service = m_service;
    const JobOutcome job = co_await runJob([service, key, value]() -> QKeychain::Job * {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        return job;
    });
    if (job.error != QKeychain::NoError)
        fail(job);
}

Task<> KeychainStorage::remove(QString key)
{
    const QString service = m_service;
    const JobOutcome job = co_await runJob([service, key]() -> QKeychain::Job * {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    });
    if (job.error != QKeychain::NoError && job.error != QKeychain::EntryNotFound)
        fail(job);
}

} // namespace vq
