#pragma once
// The SQLite engine of the process and the one worker thread its databases run on. The UI thread never
// touches a database: it hands work to the worker, which runs it in the order given, and waits for the
// result. One thread and one order mean that a read sees every earlier write and that nothing written
// later reaches the file before what was written earlier.

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThread>

#include "core/task.h"
#include <QCoro/QCoroFuture>

#include <functional>
#include <memory>
#include <stdexcept>

namespace SQLite {
class Database;
}

namespace vq {

// A failure of the database engine or of the files under it.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs work on one thread, in the order it was given.
class DatabaseWorker {
public:
    DatabaseWorker();
    ~DatabaseWorker();
    // Runs fn on the worker thread after everything posted before it.
    void post(std::function<void()> fn);

    template <typename T> QFuture<T> submit(std::function<T()> work)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)] {
            try {
                promise->addResult(work());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    QThread m_thread;
    QObject *m_context;
};

// A database being opened or open. Its opening runs on the worker like any other work, so work given
// to run() right away waits for it without the caller waiting first, and a failed opening fails every
// piece of work with the opening's error. The result of run(), or what its work threw, comes back to
// the caller.
class WorkerDatabase {
public:
    // The factory keeps the worker; a database outliving it can no longer run anything.
    explicit WorkerDatabase(std::weak_ptr<DatabaseWorker> worker);
    ~WorkerDatabase();
    WorkerDatabase(const WorkerDatabase &) = delete;
    WorkerDatabase &operator=(const WorkerDatabase &) = delete;

    template <typename T> QFuture<T> run(std::function<T(SQLite::Database &)> work)
    {
        auto state = m_state;
        return worker()->submit<T>([state, work = std::move(work)]() -> T { return work(state->connection()); });
    }
    // Closes the connection after the work given before; a database that never opened closes quietly.
    QFuture<bool> close();

private:
    friend class DatabaseFactory;
    // Touched on the worker thread only.
    struct State {
        std::unique_ptr<SQLite::Database> db;
        std::exception_ptr openError;
        bool closed = false;
        State();
        ~State();
        SQLite::Database &connection();
    };
    std::shared_ptr<DatabaseWorker> worker() const;

    std::weak_ptr<DatabaseWorker> m_worker;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Opens and deletes databases; every database it opens runs on its one worker.
class DatabaseFactory {
public:
    DatabaseFactory();

    // Opens the file (creating it, owner-only, with the folder it lives in) and, when its user version
    // is 0, runs the creation statements and sets the version, all in one transaction.
    std::shared_ptr<WorkerDatabase> open(QString path, int version, QStringList creation);
    // The settings every connection it opens runs with (the journal, when a commit reaches the disk, the
    // wait for another connection's lock); the benchmarks give their own connections the same.
    static void configure(SQLite::Database &db);
    // Deletes the file with its "-wal", "-shm" and "-journal"; a missing file is no error.
    QFuture<bool> deleteDatabase(QString path);

private:
    std::shared_ptr<DatabaseWorker> m_worker;
};

// The process's factory of the desktop edition. Loading the engine is checked by opening and closing
// an in-memory database once, so a missing or broken engine fails here with the engine's error.
std::shared_ptr<DatabaseFactory> windowsDatabaseFactory();

} // namespace vq
