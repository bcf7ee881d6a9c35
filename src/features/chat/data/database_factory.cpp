#include "features/chat/data/database_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

namespace vq {

namespace {

std::unique_ptr<SQLite::Database> openOnWorker(const QString &path, int version, const QStringList &creation)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreError("Cannot create the folder of " + path.toStdString());
    {
        // Created owner-only before the engine sees it; its journals take the same permissions.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            throw StoreError("Cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        DatabaseFactory::configure(*db);
        if (db->execAndGet("PRAGMA user_version").getInt() == 0) {
            SQLite::Transaction transaction(*db);
            for (const QString &statement : creation)
                db->exec(statement.toStdString());
            db->exec("PRAGMA user_version=" + std::to_string(version));
            transaction.commit();
        }
        return db;
    } catch (const SQLite::Exception &e) {
        throw StoreError(e.what());
    }
}

} // namespace

void DatabaseFactory::configure(SQLite::Database &db)
{
    // A store of the same file that is ending (after a sign-out, or the scope before) may still
    // finish its last writes: wait for its lock rather than fail with "database is locked".
    db.setBusyTimeout(5000);
    db.exec("PRAGMA journal_mode=WAL");
    // With write-ahead logging a commit survives a killed process once it returns; NORMAL only
    // gives up durability across a power cut, and saves a sync per transaction.
    db.exec("PRAGMA synchronous=NORMAL");
}

DatabaseWorker::DatabaseWorker()
    : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("database"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

DatabaseWorker::~DatabaseWorker()
{
    // The thread ends after the work already given to it: a write queued just before the end is
    // still written, and whoever waits for it hears the outcome.
    QThread *thread = &m_thread;
    post([thread] { thread->quit(); });
    m_thread.wait();
}

void DatabaseWorker::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

WorkerDatabase::WorkerDatabase(std::weak_ptr<DatabaseWorker> worker)
    : m_worker(std::move(worker))
{
}

WorkerDatabase::~WorkerDatabase()
{
    if (auto worker = m_worker.lock()) {
        auto state = m_state;
        worker->post([state] { state->db.reset(); });
    }
}

WorkerDatabase::State::State() = default;
WorkerDatabase::State::~State() = default;

SQLite::Database &WorkerDatabase::State::connection()
{
    if (openError)
        std::rethrow_exception(openError);
    if (closed || !db)
        throw StoreError("The database is closed.");
    return *db;
}

std::shared_ptr<DatabaseWorker> WorkerDatabase::worker() const
{
    auto worker = m_worker.lock();
    if (!worker)
        throw StoreError("The database engine has stopped.");
    return worker;
}

QFuture<bool> WorkerDatabase::close()
{
    auto state = m_state;
    return worker()->submit<bool>([state] {
        state->db.reset();
        state->closed = true;
        return true;
    });
}

DatabaseFactory::DatabaseFactory()
    : m_worker(std::make_shared<DatabaseWorker>())
{
}

std::shared_ptr<WorkerDatabase> DatabaseFactory::open(QString path, int version, QStringList creation)
{
    auto database = std::make_shared<WorkerDatabase>(m_worker);
    auto state = database->m_state;
    m_worker->post([state, path, version, creation] {
        try {
            state->db = openOnWorker(path, version, creation);
        } catch (...) {
            state->openError = std::current_exception();
        }
    });
    return database;
}

QFuture<bool> DatabaseFactory::deleteDatabase(QString path)
{
    return m_worker->submit<bool>([path] {
        QString failed;
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString file = path + QLatin1String(suffix);
            if (QFile::exists(file) && !QFile::remove(file))
                failed = file;
        }
        if (!failed.isEmpty())
            throw StoreError("Cannot delete " + failed.toStdString());
        return true;
    });
}

std::shared_ptr<DatabaseFactory> windowsDatabaseFactory()
{
    try {
        SQLite::Database probe(":memory:", SQLite::OPEN_READWRITE);
    } catch (const SQLite::Exception &e) {
        throw StoreError(e.what());
    }
    return std::make_shared<DatabaseFactory>();
}

} // namespace vq
