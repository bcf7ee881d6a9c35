#pragma once
// The local store in one SQLite file ("collab-cache.sqlite"), run on the database worker. Cached
// records are kept as the JSON their records write; lists are written in one transaction with one
// prepared statement, which is what makes a catch-up of thousands of messages cheap.

#include "features/chat/data/collab_store.h"
#include "features/chat/data/database_factory.h"

#include <QFuture>

#include <functional>
#include <memory>

namespace vq {

class SqliteCollabStore final : public CollabStore {
public:
    // The schema version a file of this store carries in its user_version, and the six creation
    // statements of that version, in order. A file whose user_version is 0 is created afresh.
    static constexpr int schemaVersion = 1;
    static const QStringList creationStatements;

    // path is computed on first use (and again after a wipe).
    SqliteCollabStore(std::shared_ptr<DatabaseFactory> factory, std::function<QString()> path);
    // The factory is made by the first operation that needs it, so a process that never uses the store
    // (a start that stays signed out) loads no database engine. A factory that cannot be made fails
    // that operation with its error, and is tried again by the next.
    SqliteCollabStore(std::function<std::shared_ptr<DatabaseFactory>()> makeFactory, std::function<QString()> path);

    Task<QList<Conversation>> conversations() override;
    Task<> saveConversations(QList<Conversation> items) override;
    Task<> deleteConversation(QString conversationId) override;
    Task<QList<Message>> messages(QString conversationId, int limit, std::optional<qint64> beforeSeq) override;
    Task<> saveMessages(QList<Message> items) override;
    Task<> saveChatWrites(ChatWrites writes) override;
    Task<> pruneMessages(QString conversationId, qint64 lowestSeq, QStringList keepIds, qint64 highestSeq) override;
    Task<QList<OutboxEntry>> outbox() override;
    Task<> saveOutbox(OutboxEntry entry) override;
    Task<> removeOutbox(QString clientMessageId) override;
    Task<QList<QJsonObject>> transfers() override;
    Task<> saveTransfer(QString id, QJsonObject json) override;
    Task<> removeTransfer(QString id) override;
    Task<std::optional<QString>> read(QString key) override;
    Task<> write(QString key, std::optional<QString> value) override;
    Task<> clearChatCache() override;
    Task<> wipe() override;
    Task<> close() override;

private:
    // The shared opening, started by the first operation: every operation runs after it on the worker,
    // and a failed one keeps failing until a wipe.
    std::shared_ptr<WorkerDatabase> database();
    DatabaseFactory &factory();
    template <typename T> Task<T> run(std::function<T(SQLite::Database &)> work);

    std::function<std::shared_ptr<DatabaseFactory>()> m_makeFactory;
    std::shared_ptr<DatabaseFactory> m_factory;
    std::function<QString()> m_path;
    std::shared_ptr<WorkerDatabase> m_database;
    QString m_openedPath;
    bool m_closed = false;
    // The page reads' first costs were paid on the worker for the database open now (warmPageReads).
    bool m_warmed = false;
};

// The database file: "collab-cache.sqlite" in the application-support folder, created with its parents.
QString defaultCollabDatabasePath();

} // namespace vq
