#include "features/chat/data/sqlite_collab_store.h"

#include "core/api_exception.h"
#include "features/chat/data/conversation_text.h"
#include "features/chat/data/stream_event_reader.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <chrono>
#include <exception>

namespace vq {

const QStringList SqliteCollabStore::creationStatements = {
    QStringLiteral("CREATE TABLE conversations(id TEXT PRIMARY KEY, json TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE messages(id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, seq INTEGER NOT NULL, "
                   "json TEXT NOT NULL)"),
    QStringLiteral("CREATE INDEX messages_by_conversation ON messages(conversation_id, seq)"),
    QStringLiteral("CREATE TABLE outbox(id TEXT PRIMARY KEY, created_at INTEGER NOT NULL, json TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE transfers(id TEXT PRIMARY KEY, json TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
};

namespace {

std::string compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}
std::string utf8(const QString &text) { return text.toStdString(); }

// utf8(text) in a buffer that the caller reuses from row to row, so that a row's ids cost no
// allocation: ids are ASCII, narrowed in place; other text takes the usual conversion.
const std::string &utf8Into(std::string &buffer, const QString &text)
{
    const qsizetype size = text.size();
    buffer.resize(std::size_t(size));
    // Read through constData: utf16() may write to the string, which the UI thread shares.
    const QChar *wide = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        if (wide[i].unicode() >= 0x80) {
            buffer = utf8(text);
            return buffer;
        }
        buffer[std::size_t(i)] = char(wide[i].unicode());
    }
    return buffer;
}

QJsonObject decodeObject(QByteArrayView text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray());
    if (!document.isObject())
        throw JsonFormatError(QStringLiteral("A cached row is not a JSON object."));
    return document.object();
}

QJsonObject decodeObject(const SQLite::Column &column) { return decodeObject(QByteArrayView(column.getText())); }

template <typename T> QList<T> readAll(SQLite::Statement &query)
{
    QList<T> items;
    while (query.executeStep())
        items.append(T::fromJson(decodeObject(query.getColumn(0))));
    return items;
}

// A message as the cache keeps it: a plain one (most of them) is read straight from its text, any other
// by the record's own reader, by the same rules (stream_event_reader.h). Building a document of each row
// and reading the record from it was about half of the database worker's time for a page.
Message readMessageText(QByteArrayView text)
{
    if (std::optional<Message> plain = readPlainMessage(text))
        return std::move(*plain);
    return Message::fromJson(decodeObject(text));
}

// The messages of a page.
QList<Message> readMessages(SQLite::Statement &query)
{
    QList<Message> items;
    while (query.executeStep()) {
        const SQLite::Column column = query.getColumn(0);
        items.append(readMessageText(QByteArrayView(column.getText(), column.getBytes())));
    }
    return items;
}

const char *const newestMessagesSql = "SELECT json FROM messages WHERE conversation_id = ? ORDER BY seq DESC LIMIT ?";
const char *const olderMessagesSql =
    "SELECT json FROM messages WHERE conversation_id = ? AND seq < ? ORDER BY seq DESC LIMIT ?";

// What the first page a session reads would otherwise pay for on the worker, done once the store has
// begun its first work: the newest-page query compiled and the upper pages of its index read (for a
// conversation with no rows), and both row readers run once on this thread over a plain message and one
// with a reaction (the plain reader's parser and table made, the code of both brought in). A conversation
// opened as the start's list arrived took 1.7-3.1 ms of the worker for its first page, against 0.5 ms for
// later pages.
void warmPageReads(SQLite::Database &db)
{
    SQLite::Statement query(db, newestMessagesSql);
    query.bind(1, std::string());
    query.bind(2, 1);
    readMessages(query);
    Message sample;
    sample.id = QStringLiteral("00000000-0000-4000-8000-000000000000");
    sample.conversationId = sample.id;
    sample.seq = 1;
    sample.author.id = sample.id;
    sample.author.displayName = QStringLiteral("A");
    sample.text = QStringLiteral("A");
    for (const bool reacted : {false, true}) {
        if (reacted)
            sample.reactions = {Reaction{ReactionKind::agree, 1, false}};
        readMessageText(QByteArray::fromStdString(compact(sample.toJson())));
    }
}

// Runs fn in one transaction; rolled back when it throws.
template <typename Fn> void inTransaction(SQLite::Database &db, Fn fn)
{
    SQLite::Transaction transaction(db);
    fn();
    transaction.commit();
}

void execute(SQLite::Database &db, const char *sql, const std::string &value)
{
    SQLite::Statement statement(db, sql);
    statement.bind(1, value);
    statement.exec();
}

void insertConversations(SQLite::Database &db, const QList<Conversation> &items)
{
    if (items.isEmpty())
        return;
    // A stored conversation is changed in place: its row keeps its place and the index of ids is left
    // alone. A replacement would delete the row, index it again and append it at the table's end,
    // touching three pages where this touches one; a catch-up over thousands of conversations writes
    // one such row per changed conversation.
    SQLite::Statement insert(db,
                             "INSERT INTO conversations(id, json) VALUES(?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET json = excluded.json");
    // Bound without a copy, as for the messages; the text is the record's own, written directly.
    std::string id;
    std::string json;
    for (const Conversation &c : items) {
        writeConversationJson(c, json);
        insert.bindNoCopy(1, utf8Into(id, c.id));
        insert.bindNoCopy(2, json);
        insert.exec();
        insert.reset();
    }
}

// One row: the record, and the text to keep for it (empty: the record writes itself).
void insertMessage(SQLite::Statement &insert, std::string &id, std::string &conversationId, const Message &m,
                   const QByteArray &text)
{
    // Bound without a copy: each buffer holds its row's text until the row is written.
    insert.bindNoCopy(1, utf8Into(id, m.id));
    insert.bindNoCopy(2, utf8Into(conversationId, m.conversationId));
    insert.bind(3, static_cast<int64_t>(m.seq));
    if (!text.isEmpty())
        insert.bindNoCopy(4, text.constData());
    else
        insert.bind(4, compact(m.toJson()));
    insert.exec();
    insert.reset();
}

const char *const insertMessageSql =
    "INSERT OR REPLACE INTO messages(id, conversation_id, seq, json) VALUES(?, ?, ?, ?)";

// The rows' records, and the texts to keep for them: a saved message writes itself, an arrived one
// keeps the text it came with.
const Message &recordOf(const Message &m) { return m; }
const Message &recordOf(const MessageWrite &item) { return *item.message; }
QByteArray textOf(const Message &) { return QByteArray(); }
const QByteArray &textOf(const MessageWrite &item) { return item.json; }

template <typename Item> void insertMessages(SQLite::Database &db, const QList<Item> &items)
{
    if (items.isEmpty())
        return;
    SQLite::Statement insert(db, insertMessageSql);
    std::string id;
    std::string conversationId;
    for (const Item &item : items)
        insertMessage(insert, id, conversationId, recordOf(item), textOf(item));
}

} // namespace

QString defaultCollabDatabasePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/collab-cache.sqlite");
}

SqliteCollabStore::SqliteCollabStore(std::shared_ptr<DatabaseFactory> factory, std::function<QString()> path)
    : SqliteCollabStore([factory] { return factory; }, std::move(path))
{
}

SqliteCollabStore::SqliteCollabStore(std::function<std::shared_ptr<DatabaseFactory>()> makeFactory,
                                     std::function<QString()> path)
    : m_makeFactory(std::move(makeFactory))
    , m_path(std::move(path))
{
}

DatabaseFactory &SqliteCollabStore::factory()
{
    if (!m_factory)
        m_factory = m_makeFactory();
    return *m_factory;
}

std::shared_ptr<WorkerDatabase> SqliteCollabStore::database()
{
    if (m_closed)
        throw StoreError("The database is closed.");
    if (!m_database) {
        m_openedPath = m_path();
        m_database = factory().open(m_openedPath, schemaVersion, creationStatements);
    }
    return m_database;
}

template <typename T> Task<T> SqliteCollabStore::run(std::function<T(SQLite::Database &)> work)
{
    std::shared_ptr<WorkerDatabase> db = database();
    QFuture<T> result = db->run<T>([work = std::move(work)](SQLite::Database &connection) -> T {
        try {
            return work(connection);
        } catch (const SQLite::Exception &e) {
            throw StoreError(e.what());
        }
    });
    // After the first work of the store, so that the start's first read (the conversation list) is not
    // kept waiting; its outcome is nobody's concern (a database that failed to open fails it too).
    if (!m_warmed) {
        m_warmed = true;
        db->run<bool>([](SQLite::Database &connection) {
            try {
                warmPageReads(connection);
            } catch (const std::exception &) {
            }
            return true;
        });
    }
    co_return co_await result;
}

Task<QList<Conversation>> SqliteCollabStore::conversations()
{
    std::function<QList<Conversation>(SQLite::Database &)> work = [](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT json FROM conversations");
        return readAll<Conversation>(query);
    };
    QList<Conversation> items = co_await run<QList<Conversation>>(std::move(work));
    std::stable_sort(items.begin(), items.end(),
                     [](const Conversation &a, const Conversation &b) { return a.updatedAt > b.updatedAt; });
    co_return items;
}

Task<> SqliteCollabStore::saveConversations(QList<Conversation> items)
{
    std::function<bool(SQLite::Database &)> work = [items = std::move(items)](SQLite::Database &db) {
        inTransaction(db, [&] { insertConversations(db, items); });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::deleteConversation(QString conversationId)
{
    std::function<bool(SQLite::Database &)> work = [id = utf8(conversationId)](SQLite::Database &db) {
        inTransaction(db, [&] {
            execute(db, "DELETE FROM conversations WHERE id = ?", id);
            execute(db, "DELETE FROM messages WHERE conversation_id = ?", id);
        });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<QList<Message>> SqliteCollabStore::messages(QString conversationId, int limit, std::optional<qint64> beforeSeq)
{
    std::function<QList<Message>(SQLite::Database &)> work = [id = utf8(conversationId), limit,
                                                              beforeSeq](SQLite::Database &db) {
        SQLite::Statement query(db, beforeSeq ? olderMessagesSql : newestMessagesSql);
        int index = 1;
        query.bind(index++, id);
        if (beforeSeq)
            query.bind(index++, static_cast<int64_t>(*beforeSeq));
        query.bind(index, limit);
        return readMessages(query);
    };
    co_return co_await run<QList<Message>>(std::move(work));
}

Task<> SqliteCollabStore::saveMessages(QList<Message> items)
{
    std::function<bool(SQLite::Database &)> work = [items = std::move(items)](SQLite::Database &db) {
        inTransaction(db, [&] { insertMessages(db, items); });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::saveChatWrites(ChatWrites writes)
{
    std::function<bool(SQLite::Database &)> work = [writes = std::move(writes)](SQLite::Database &db) {
        inTransaction(db, [&] {
            insertMessages(db, writes.messages);
            insertConversations(db, writes.conversations);
            for (const QString &id : writes.removedOutbox)
                execute(db, "DELETE FROM outbox WHERE id = ?", utf8(id));
            for (const auto &[key, value] : writes.keys) {
                SQLite::Statement insert(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)");
                insert.bind(1, utf8(key));
                insert.bind(2, utf8(value));
                insert.exec();
            }
        });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::pruneMessages(QString conversationId, qint64 lowestSeq, QStringList keepIds,
                                        qint64 highestSeq)
{
    std::function<bool(SQLite::Database &)> work = [id = utf8(conversationId), lowestSeq, keepIds,
                                                    highestSeq](SQLite::Database &db) {
        inTransaction(db, [&] {
            SQLite::Statement select(db, "SELECT id FROM messages WHERE conversation_id = ? AND seq BETWEEN ? AND ?");
            select.bind(1, id);
            select.bind(2, static_cast<int64_t>(lowestSeq));
            select.bind(3, static_cast<int64_t>(highestSeq));
            std::vector<std::string> doomed;
            while (select.executeStep()) {
                const std::string rowId = select.getColumn(0).getString();
                if (!keepIds.contains(QString::fromStdString(rowId)))
                    doomed.push_back(rowId);
            }
            SQLite::Statement remove(db, "DELETE FROM messages WHERE id = ?");
            for (const std::string &rowId : doomed) {
                remove.bind(1, rowId);
                remove.exec();
                remove.reset();
            }
        });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<QList<OutboxEntry>> SqliteCollabStore::outbox()
{
    std::function<QList<OutboxEntry>(SQLite::Database &)> work = [](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT json FROM outbox ORDER BY created_at ASC");
        return readAll<OutboxEntry>(query);
    };
    co_return co_await run<QList<OutboxEntry>>(std::move(work));
}

Task<> SqliteCollabStore::saveOutbox(OutboxEntry entry)
{
    std::function<bool(SQLite::Database &)> work = [entry = std::move(entry)](SQLite::Database &db) {
        using namespace std::chrono;
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO outbox(id, created_at, json) VALUES(?, ?, ?)");
        insert.bind(1, utf8(entry.clientMessageId));
        insert.bind(2, static_cast<int64_t>(floor<milliseconds>(entry.createdAt).time_since_epoch().count()));
        insert.bind(3, compact(entry.toJson()));
        insert.exec();
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::removeOutbox(QString clientMessageId)
{
    std::function<bool(SQLite::Database &)> work = [id = utf8(clientMessageId)](SQLite::Database &db) {
        execute(db, "DELETE FROM outbox WHERE id = ?", id);
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<QList<QJsonObject>> SqliteCollabStore::transfers()
{
    std::function<QList<QJsonObject>(SQLite::Database &)> work = [](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT json FROM transfers");
        QList<QJsonObject> items;
        while (query.executeStep())
            items.append(decodeObject(query.getColumn(0)));
        return items;
    };
    co_return co_await run<QList<QJsonObject>>(std::move(work));
}

Task<> SqliteCollabStore::saveTransfer(QString id, QJsonObject json)
{
    std::function<bool(SQLite::Database &)> work = [id = utf8(id), json = compact(json)](SQLite::Database &db) {
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO transfers(id, json) VALUES(?, ?)");
        insert.bind(1, id);
        insert.bind(2, json);
        insert.exec();
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::removeTransfer(QString id)
{
    std::function<bool(SQLite::Database &)> work = [id = utf8(id)](SQLite::Database &db) {
        execute(db, "DELETE FROM transfers WHERE id = ?", id);
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<std::optional<QString>> SqliteCollabStore::read(QString key)
{
    std::function<std::optional<QString>(SQLite::Database &)> work =
        [key = utf8(key)](SQLite::Database &db) -> std::optional<QString> {
        SQLite::Statement query(db, "SELECT value FROM kv WHERE key = ?");
        query.bind(1, key);
        if (!query.executeStep())
            return std::nullopt;
        return QString::fromStdString(query.getColumn(0).getString());
    };
    co_return co_await run<std::optional<QString>>(std::move(work));
}

Task<> SqliteCollabStore::write(QString key, std::optional<QString> value)
{
    std::function<bool(SQLite::Database &)> work = [key = utf8(key), value](SQLite::Database &db) {
        if (!value) {
            execute(db, "DELETE FROM kv WHERE key = ?", key);
            return true;
        }
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)");
        insert.bind(1, key);
        insert.bind(2, utf8(*value));
        insert.exec();
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::clearChatCache()
{
    std::function<bool(SQLite::Database &)> work = [](SQLite::Database &db) {
        inTransaction(db, [&] {
            db.exec("DELETE FROM conversations");
            db.exec("DELETE FROM messages");
        });
        return true;
    };
    co_await run<bool>(std::move(work));
}

Task<> SqliteCollabStore::wipe()
{
    // Forgotten first, so that an operation started meanwhile opens a fresh database. Closing runs
    // after the work already given and ignores an opening that failed; the file goes either way.
    std::shared_ptr<WorkerDatabase> db = std::exchange(m_database, nullptr);
    m_closed = false;
    m_warmed = false;
    const QString path = db ? m_openedPath : m_path();
    // Both are given to the worker before waiting, so an opening asked for meanwhile comes after them.
    std::optional<QFuture<bool>> closing;
    if (db)
        closing = db->close();
    QFuture<bool> deleting = factory().deleteDatabase(path);
    if (closing)
        co_await *closing;
    co_await deleting;
}

Task<> SqliteCollabStore::close()
{
    m_closed = true;
    if (m_database)
        co_await m_database->close();
}

Task<> wipeCollaboration(CollabStore &store, FilesWipe filesWipe)
{
    std::exception_ptr failure;
    try {
        co_await store.wipe();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (filesWipe)
            co_await filesWipe();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vq
