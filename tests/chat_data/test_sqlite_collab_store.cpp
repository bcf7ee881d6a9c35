// The local store on a real SQLite file: the schema it creates, its queries and batches, the order and
// durability of its writes, and a wipe that works even when the file is corrupt.

#include "features/chat/data/sqlite_collab_store.h"
#include "features/files/file_gateway.h"

#include "core/api_exception.h"
#include "core/testing/wait_for.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace vq;

namespace {

Timestamp at(qint64 ms) { return Timestamp(std::chrono::milliseconds(ms)); }

// Text and time follow from seq: 71 gives "message 71" created at 71000 ms. The author is the same
// for all, so id, conversation and seq tell messages apart.
Message message(const QString &id, const QString &conversation, qint64 seq)
{
    Message m;
    m.id = id;
    m.conversationId = conversation;
    m.seq = seq;
    m.author.id = QStringLiteral("a1");
    m.author.displayName = QStringLiteral("Ala");
    m.text = QStringLiteral("message %1").arg(seq);
    m.createdAt = at(seq * 1000);
    return m;
}

Conversation conversation(const QString &id, qint64 updatedMs, const QString &title = {})
{
    Conversation c;
    c.id = id;
    c.kind = ConversationKind::group;
    c.title = title;
    c.updatedAt = at(updatedMs);
    return c;
}

// The entry belongs to "c1" whatever the id. The time is a Timestamp and not a count of
// milliseconds, which lets a test pass in microseconds.
OutboxEntry entry(const QString &id, Timestamp created)
{
    OutboxEntry e;
    e.clientMessageId = id;
    e.conversationId = QStringLiteral("c1");
    e.text = QStringLiteral("hello");
    e.createdAt = created;
    return e;
}

// Keeps the order of the list, so comparing the result checks which rows came back and in what
// order.
QList<qint64> seqs(const QList<Message> &messages)
{
    QList<qint64> out;
    for (const auto &m : messages)
        out << m.seq;
    return out;
}

} // namespace

// All tests use the same path, and init() and cleanup() give each run a new store there and wipe
// it afterwards. The helpers schema(), dump() and rows() open connections of their own, so they
// report what is in the file and not what the store remembers.
class SqliteCollabStoreTest : public QObject {
    Q_OBJECT
private:
    // Declared first and so destroyed last, after the store that may have files open in it.
    QTemporaryDir m_dir;
    std::shared_ptr<DatabaseFactory> m_factory;
    std::unique_ptr<SqliteCollabStore> m_store;
    // init() does not make the "support" folder, so the first test relies on the store to create
    // it: SQLite itself creates a file but not its folder.
    QString path() const { return m_dir.filePath(QStringLiteral("support/collab-cache.sqlite")); }

    // What another connection sees in the file right now.
    QStringList schema()
    {
        // Opening read-only fails on a missing file instead of creating an empty one.
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
        // Indexes that SQLite makes by itself have no SQL text and are left out. In a new file the
        // order of rowid is the order of creation, which lets the list be compared with
        // creationStatements item by item.
        SQLite::Statement query(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
        QStringList out;
        while (query.executeStep())
            out << QString::fromStdString(query.getColumn(0).getString());
        return out;
    }
    // Every row of the chat's tables in a file, each table in the order of its key.
    static QStringList dump(const QString &file)
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
        QStringList out;
        // Each query gives three columns, so one loop can print them all, and the leading letter
        // tells the tables apart: message m1 of conversation a with seq 1 becomes "m m1 a 1
        // {...}".
        for (const char *sql :
             {"SELECT 'c', id, json FROM conversations ORDER BY id",
              "SELECT 'm', id, conversation_id || ' ' || seq || ' ' || json FROM messages ORDER BY id",
              "SELECT 'k', key, value FROM kv ORDER BY key"}) {
            SQLite::Statement query(db, sql);
            // The three values go into a single arg() call, which replaces all places at once; a
            // "%2" inside a stored text is therefore left as it is.
            while (query.executeStep())
                out << QStringLiteral("%1 %2 %3")
                           .arg(QString::fromStdString(query.getColumn(0).getString()),
                                QString::fromStdString(query.getColumn(1).getString()),
                                QString::fromStdString(query.getColumn(2).getString()));
        }
        return out;
    }
    int rows(const char *table)
    {
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // callers pass literals.
        return db.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt();
    }

private Q_SLOTS:
    void initTestCase() { m_factory = windowsDatabaseFactory(); }
    void init()
    {
        // Making the store touches no file; the path is handed over as a function.
        m_store = std::make_unique<SqliteCollabStore>(m_factory, [this] { return path(); });
    }
    void cleanup()
    {
        // Runs after every test and every data row, including tests that closed the store, so
        // wipe() has to work on a closed store too.
        vq::testing::waitFor(m_store->wipe());
        m_store.reset();
    }

    void anyFirstCallCreatesTheSchema_data()
    {
        QTest::addColumn<int>("operation");
        // Rows and not a loop inside one test, because init() and cleanup() run around each row:
        // each operation is then the first one on a store without a file.
        for (int i = 0; i < 3; ++i)
            QTest::newRow(QByteArray::number(i)) << i;
    }
    void anyFirstCallCreatesTheSchema()
    {
        QFETCH(int, operation);
        if (operation == 0)
            QCOMPARE(vq::testing::waitFor(m_store->read(QStringLiteral("chat.lastSeq"))), std::nullopt);
        else if (operation == 1)
            QVERIFY(vq::testing::waitFor(m_store->outbox()).isEmpty());
        else
            vq::testing::waitFor(m_store->clearChatCache());
        QCOMPARE(schema(), SqliteCollabStore::creationStatements);
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
        // SQLite starts a new file with user_version 0, so a 1 was set by the store.
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 1);
        // The mask holds just the rights of the group and of others. The owner's bits fall away,
        // and an empty result means nobody but the owner may read or write the file.
        const auto others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(path()) & others, QFileDevice::Permissions());
    }

    void messagePages()
    {
        QList<Message> all;
        for (int seq = 1; seq <= 120; ++seq)
            all << message(QStringLiteral("m%1").arg(seq), QStringLiteral("c1"), seq);
        // Its seq is higher than any in "c1", so a query that missed the conversation would return
        // it first.
        all << message(QStringLiteral("other"), QStringLiteral("c2"), 500);
        vq::testing::waitFor(m_store->saveMessages(all));
        // Without an upper bound the page starts at the newest message: 50 rows from 120 down to
        // 71.
        const auto newest = vq::testing::waitFor(m_store->messages(QStringLiteral("c1"), 50, std::nullopt));
        QCOMPARE(newest.size(), 50);
        QCOMPARE(newest.first().seq, 120);
        QCOMPARE(newest.last().seq, 71);
        // Index 119 holds seq 120. The whole message is compared, so its fields have to come back
        // from the file as they went in.
        QCOMPARE(newest.first(), all[119]);
        // The bound itself is not part of the page: 100 gives 99 as the first row.
        const auto older = vq::testing::waitFor(m_store->messages(QStringLiteral("c1"), 50, 100));
        QCOMPARE(older.first().seq, 99);
    }

    void pruneKeepsWhatItIsTold()
    {
        QList<Message> all;
        // The seqs run from 5 to 25, past both ends of the range pruned below, so that rows on
        // either side can be seen to stay.
        for (int seq = 5; seq <= 25; ++seq)
            all << message(QStringLiteral("m%1").arg(seq), QStringLiteral("c1"), seq);
        vq::testing::waitFor(m_store->saveMessages(all));
        vq::testing::waitFor(
            m_store->pruneMessages(QStringLiteral("c1"), 10, {QStringLiteral("m12"), QStringLiteral("m15")}, 20));
        const auto left = seqs(vq::testing::waitFor(m_store->messages(QStringLiteral("c1"), 100, std::nullopt)));
        // Both ends belong to the pruned range: 10 and 20 are gone, 9 and 21 remain. Inside it 12
        // and 15 stay because their ids were given as ones to keep.
        QCOMPARE(left, (QList<qint64>{25, 24, 23, 22, 21, 15, 12, 9, 8, 7, 6, 5}));
    }

    void conversationsNewestFirstAndReplaced()
    {
        // The times put the ids in the order b, c, a, which is neither the order given nor that of
        // the ids.
        vq::testing::waitFor(m_store->saveConversations(
            {conversation("a", 1000, "first"), conversation("b", 3000), conversation("c", 2000)}));
        // The same id is saved again with another title: the list still has three items, and the
        // oldest, at index 2, has the new title.
        vq::testing::waitFor(m_store->saveConversations({conversation("a", 1000, "second")}));
        const auto list = vq::testing::waitFor(m_store->conversations());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].id, QStringLiteral("b"));
        QCOMPARE(list[2].title, QStringLiteral("second"));
    }

    // A group of changes as a catch-up writes it (messages, one with the server's own text, conversations
    // changed again, one twice, and a new one, the sync position) leaves exactly the rows that plain
    // replacing inserts of the same records, one by one, leave in a file of the same schema.
    void chatWritesLeaveTheRowsOfPlainInserts()
    {
        const QList<Conversation> before{conversation("a", 1000, "A"), conversation("b", 2000, "B"),
                                         conversation("c", 3000, "C")};
        vq::testing::waitFor(m_store->saveConversations(before));
        Conversation a = conversation("a", 5000, "A");
        a.lastSeq = 2;
        a.unread = 2;
        a.lastMessage = LastMessage{QStringLiteral("Ala"), QStringLiteral("message 2"), at(5000), false, false, {}};
        Conversation b = conversation("b", 4000, "B, renamed");
        // Differs from `a` in the unread count alone, so the comparison at the end shows which of
        // the two writes stayed.
        Conversation aAgain = a;
        aAgain.unread = 3;
        const Message first = message("m1", "a", 1);
        const Message server = message("m2", "b", 1);
        // This text has no author, unlike the Message it goes with, so a row written from the
        // Message instead would differ. The other columns still come from the Message.
        const QByteArray serverText = R"({"id":"m2","conversationId":"b","seq":1,"text":"as the server wrote it"})";
        ChatWrites writes;
        // With an empty second part the row's text is made from the message itself; with
        // serverText the bytes are stored as given.
        writes.messages << MessageWrite{std::make_shared<const Message>(first), {}}
                        << MessageWrite{std::make_shared<const Message>(server), serverText};
        // Four writes for three ids, and `c` is not among them: together with the three rows saved
        // before, four rows remain.
        writes.conversations << a << b << aAgain << conversation("d", 6000, "D");
        writes.keys << std::pair{QStringLiteral("chat.lastSeq"), QStringLiteral("42")};
        vq::testing::waitFor(m_store->saveChatWrites(writes));

        const QString plain = m_dir.filePath(QStringLiteral("plain.sqlite"));
        {
            // The block closes this connection before the file is read by dump() and then removed.
            SQLite::Database db(plain.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const QString &statement : SqliteCollabStore::creationStatements)
                db.exec(statement.toStdString());
            // The dumps compare text, so the store has to write the same compact form. QJsonObject
            // keeps its keys sorted, which makes the text depend on the content and not on the
            // order of insertion.
            const auto compact = [](const QJsonObject &json) {
                return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
            };
            SQLite::Statement c(db, "INSERT OR REPLACE INTO conversations(id, json) VALUES(?, ?)");
            // Written in this order, the last record of an id wins: `a` is inserted three times
            // and ends with unread 3.
            for (const Conversation &item : before + writes.conversations) {
                c.bind(1, item.id.toStdString());
                c.bind(2, compact(item.toJson()));
                c.exec();
                // SQLite refuses new values for a statement that has run until it is reset.
                c.reset();
            }
            SQLite::Statement m(db,
                                "INSERT OR REPLACE INTO messages(id, conversation_id, seq, json) VALUES(?, ?, ?, ?)");
            for (const auto &[item, text] :
                 {std::pair{first, compact(first.toJson())}, std::pair{server, serverText.toStdString()}}) {
                m.bind(1, item.id.toStdString());
                m.bind(2, item.conversationId.toStdString());
                m.bind(3, static_cast<int64_t>(item.seq));
                m.bind(4, text);
                m.exec();
                m.reset();
            }
            db.exec("INSERT INTO kv(key, value) VALUES('chat.lastSeq', '42')");
        }
        // Both lists are sorted by key, so only the content of the rows counts, not the order in
        // which they were written.
        QCOMPARE(dump(path()), dump(plain));
        QFile::remove(plain);
        QCOMPARE(rows("conversations"), 4);
        const QList<Conversation> read = vq::testing::waitFor(m_store->conversations());
        QCOMPARE(read.size(), 4);
        // The times after the group are d 6000, a 5000, b 4000 and c 3000, hence d first and `a`
        // second.
        QCOMPARE(read[0].id, QStringLiteral("d"));
        QCOMPARE(read[1], aAgain);
    }

    void deleteConversationTakesItsMessages()
    {
        vq::testing::waitFor(m_store->saveConversations({conversation("c1", 1), conversation("c2", 2)}));
        // Both messages have seq 1, so a delete that went by seq and not by conversation would
        // take m2 as well.
        vq::testing::waitFor(m_store->saveMessages({message("m1", "c1", 1), message("m2", "c2", 1)}));
        vq::testing::waitFor(m_store->deleteConversation(QStringLiteral("c1")));
        QCOMPARE(vq::testing::waitFor(m_store->conversations()).size(), 1);
        QVERIFY(vq::testing::waitFor(m_store->messages(QStringLiteral("c1"), 10, std::nullopt)).isEmpty());
        QCOMPARE(vq::testing::waitFor(m_store->messages(QStringLiteral("c2"), 10, std::nullopt)).size(), 1);
    }

    // Fills all five kinds of data first. Conversations and messages must be gone after the call;
    // the outbox, the transfers and the keys must be untouched, including the sync position
    // "chat.lastSeq".
    void clearChatCacheLeavesTheRest()
    {
        vq::testing::waitFor(m_store->saveConversations({conversation("c1", 1)}));
        vq::testing::waitFor(m_store->saveMessages({message("m1", "c1", 1)}));
        vq::testing::waitFor(m_store->saveOutbox(entry("k1", at(5))));
        vq::testing::waitFor(m_store->saveTransfer(QStringLiteral("t1"), QJsonObject{{"state", "queued"}}));
        vq::testing::waitFor(m_store->write(QStringLiteral("chat.lastSeq"), QStringLiteral("41")));
        vq::testing::waitFor(m_store->clearChatCache());
        QVERIFY(vq::testing::waitFor(m_store->conversations()).isEmpty());
        QVERIFY(vq::testing::waitFor(m_store->messages(QStringLiteral("c1"), 10, std::nullopt)).isEmpty());
        QCOMPARE(vq::testing::waitFor(m_store->outbox()).size(), 1);
        QCOMPARE(vq::testing::waitFor(m_store->transfers()), (QList<QJsonObject>{QJsonObject{{"state", "queued"}}}));
        QCOMPARE(vq::testing::waitFor(m_store->read(QStringLiteral("chat.lastSeq"))), QStringLiteral("41"));
    }

    void keysAreData_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("quotes") << QStringLiteral("chat.draft.'\"x");
        // Joined into a statement, this key would end the string and drop the table kv. Bound as a
        // value it is plain text and comes back unchanged.
        QTest::newRow("sql") << QStringLiteral("chat.calls.x'); DROP TABLE kv; --");
        QTest::newRow("unicode") << QStringLiteral("chat.draft.zażółć");
    }
    void keysAreData()
    {
        QFETCH(QString, key);
        vq::testing::waitFor(m_store->write(key, key + QStringLiteral(" value'")));
        QCOMPARE(vq::testing::waitFor(m_store->read(key)), key + QStringLiteral(" value'"));
        // Writing nullopt deletes the key; the count of rows below shows that the row is gone and
        // not merely left empty.
        vq::testing::waitFor(m_store->write(key, std::nullopt));
        QCOMPARE(vq::testing::waitFor(m_store->read(key)), std::nullopt);
        vq::testing::waitFor(m_store->write(key, std::nullopt)); // deleting what is not there is no error
        QCOMPARE(rows("kv"), 0);
        // The schema still has its six statements, so no key was run as SQL.
        QCOMPARE(schema().size(), 6);
    }

    void outboxOldestFirstAndDurableOnCompletion()
    {
        // The later entry is saved first, so the expected order cannot come from the order of
        // saving.
        vq::testing::waitFor(m_store->saveOutbox(entry("late", at(3000))));
        vq::testing::waitFor(m_store->saveOutbox(entry("early", Timestamp(std::chrono::microseconds(1000999)))));
        // Another connection sees the row the moment the save completes: it is in the file.
        QCOMPARE(rows("outbox"), 2);
        const auto list = vq::testing::waitFor(m_store->outbox());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].clientMessageId, QStringLiteral("early"));
        QCOMPARE(list[0].createdAt, Timestamp(std::chrono::microseconds(1000999)));
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
        // 1000999 microseconds are 1000.999 milliseconds. The column holds whole milliseconds, cut
        // and not rounded to 1001, while the entry read back above has the full time, which must
        // come from elsewhere in the row.
        QCOMPARE(db.execAndGet("SELECT created_at FROM outbox WHERE id = 'early'").getInt64(), 1000);
        vq::testing::waitFor(m_store->removeOutbox(QStringLiteral("late")));
        QCOMPARE(vq::testing::waitFor(m_store->outbox()).size(), 1);
    }

    // Writes given without waiting land in the order given, and a read given after them sees them all.
    void writesKeepTheirOrder()
    {
        // The tasks are kept and not waited for, so the store has all these writes in hand at the
        // same time.
        std::vector<Task<>> writes;
        QList<Message> batch;
        for (int seq = 1; seq <= 2000; ++seq)
            batch << message(QStringLiteral("m%1").arg(seq), QStringLiteral("c1"), seq);
        writes.push_back(m_store->saveMessages(batch));
        writes.push_back(m_store->write(QStringLiteral("chat.lastSeq"), QStringLiteral("2000")));
        // The same key is written twenty times, so its value tells which write came last: 19 if
        // the order was kept.
        for (int i = 0; i < 20; ++i)
            writes.push_back(m_store->write(QStringLiteral("k"), QString::number(i)));
        // The read is waited for before any of the writes; seeing 19 means it ran after all of
        // them.
        const auto seen = vq::testing::waitFor(m_store->read(QStringLiteral("k")));
        QCOMPARE(seen, QStringLiteral("19"));
        // Waiting for each task brings out an error of its write, and it has to happen before the
        // messages are counted.
        for (auto &write : writes)
            vq::testing::waitFor(std::move(write));
        QCOMPARE(rows("messages"), 2000);
    }

    // A writer killed while it writes keeps every row it reported saved, and "chat.lastSeq" never ends
    // up ahead of the messages written before it.
    void killedWriterKeepsSavedRowsInOrder()
    {
        QProcess writer;
        // A separate program, because it has to die in the middle of its work without taking the
        // test with it. It writes to the same path as the store here.
        writer.start(QStringLiteral(VQ_STORE_WRITER), {path()});
        QVERIFY(writer.waitForStarted());
        QByteArray said;
        // Output can arrive in pieces, so it is gathered until the whole word is there. A writer
        // that is silent for 30 seconds or ends early fails the test with what it said so far.
        while (!said.contains("posted\n")) {
            QVERIFY2(writer.waitForReadyRead(30000), said.constData());
            said += writer.readAllStandardOutput();
        }
        // The process gets no chance to finish its writes or close the file.
        writer.kill();
        QVERIFY(writer.waitForFinished());

        // Opened for writing, unlike in the helpers, so that SQLite can recover the log a killed
        // process leaves behind.
        SQLite::Database db(path().toStdString(), SQLite::OPEN_READWRITE);
        QCOMPARE(db.execAndGet("SELECT count(*) FROM outbox WHERE id = 'kept'").getInt(), 1);
        SQLite::Statement last(db, "SELECT value FROM kv WHERE key = 'chat.lastSeq'");
        // If the key was not written yet, 0 stands for it, and the count below must then be 0 as
        // well.
        const int lastSeq = last.executeStep() ? QString::fromUtf8(last.getColumn(0).getText()).toInt() : 0;
        SQLite::Statement below(db, "SELECT count(*) FROM messages WHERE seq <= ?");
        below.bind(1, lastSeq);
        QVERIFY(below.executeStep());
        // This relies on the writer numbering its messages from 1 without gaps: if the key says
        // 700, exactly 700 messages have a seq up to 700. Messages beyond it are allowed, a key
        // ahead of them is not.
        QCOMPARE(below.getColumn(0).getInt(), lastSeq);
    }

    // Closing before the program quits: the writes given before it are in the file, the connection is
    // closed (its write-ahead log folded in), and a later write fails instead of opening it again.
    void closeWaitsForTheWritesGivenBefore()
    {
        QList<Message> batch;
        for (int seq = 1; seq <= 2000; ++seq)
            batch << message(QStringLiteral("m%1").arg(seq), QStringLiteral("c1"), seq);
        // Both writes are given without waiting, so they may still be under way when close() is
        // called.
        Task<> saving = m_store->saveMessages(batch);
        Task<> writing = m_store->write(QStringLiteral("chat.lastSeq"), QStringLiteral("2000"));
        vq::testing::waitFor(m_store->close());
        // SQLite removes the log when the last connection closes properly. The check comes before
        // rows(), whose own connection could bring the log back.
        QVERIFY(!QFile::exists(path() + QStringLiteral("-wal")));
        QCOMPARE(rows("messages"), 2000);
        QCOMPARE(rows("kv"), 1);
        // The tasks given before close() still end normally, even when waited for after it.
        vq::testing::waitFor(std::move(saving));
        vq::testing::waitFor(std::move(writing));
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 vq::testing::waitFor(m_store->write(QStringLiteral("k"), QStringLiteral("v"))));
        QCOMPARE(rows("kv"), 1);
    }

    // close() on a store without a connection must not open one just to close it, and the refused
    // read after it must not create the file either.
    void closingWhatNeverOpenedCreatesNothing()
    {
        vq::testing::waitFor(m_store->close());
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(m_store->read(QStringLiteral("k"))));
        QVERIFY(!QFile::exists(path()));
    }

    // The engine is loaded by the first operation, not by making the store; one that cannot be loaded
    // fails that operation with its error, and the next operation tries again.
    void factoryIsMadeByTheFirstOperation()
    {
        // The lambda below captures `made` and `loads` by reference, so both are declared before
        // the store that keeps it.
        int made = 0;
        bool loads = false;
        SqliteCollabStore store(
            [&]() -> std::shared_ptr<DatabaseFactory> {
                ++made;
                if (!loads)
                    throw StoreError("The database engine cannot be loaded.");
                return m_factory;
            },
            [this] { return path(); });
        QCOMPARE(made, 0);
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(store.read(QStringLiteral("k"))));
        // The factory failed before there was anything to open the file with.
        QVERIFY(!QFile::exists(path()));
        loads = true;
        vq::testing::waitFor(store.write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(vq::testing::waitFor(store.read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        // One call that failed and one that succeeded. The last read used the engine already
        // loaded and did not ask again.
        QCOMPARE(made, 2);
        // This store has the same path as m_store, so it lets go of the file before cleanup()
        // wipes it.
        vq::testing::waitFor(store.close());
    }

    void wipeStartsFresh()
    {
        vq::testing::waitFor(m_store->write(QStringLiteral("chat.lastSeq"), QStringLiteral("7")));
        vq::testing::waitFor(m_store->wipe());
        QVERIFY(!QFile::exists(path()));
        // Unlike after close(), the store can be used after a wipe: this read finds nothing, but
        // creates the file and its schema anew.
        QCOMPARE(vq::testing::waitFor(m_store->read(QStringLiteral("chat.lastSeq"))), std::nullopt);
        QVERIFY(QFile::exists(path()));
        QCOMPARE(schema(), SqliteCollabStore::creationStatements);
    }

    void corruptFileFailsEveryCallAndWipeStillClears()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The bytes do not begin with the header of an SQLite file, so the engine refuses to
            // read it as a database.
            file.write(QByteArray(8192, 'x'));
        }
        // Opening for writing creates an empty file, which closes again at the end of the
        // statement. The wipe has to remove it together with the database.
        QFile(path() + QStringLiteral("-journal")).open(QIODevice::WriteOnly);
        // Three calls in a row must fail: the store neither replaces the bad file on its own nor
        // treats it as open after the first error.
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(m_store->read(QStringLiteral("chat.lastSeq"))));
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(m_store->saveOutbox(entry("k1", at(1)))));
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(m_store->conversations()));

        IoFileGateway files(m_dir.filePath(QStringLiteral("uploads")), m_dir.filePath(QStringLiteral("downloads")));
        // A folder inside each one means that the wipe has to remove folders with content.
        QDir().mkpath(files.uploadFolder() + QStringLiteral("/job"));
        QDir().mkpath(files.downloadFolder() + QStringLiteral("/n-1"));
        // The lambda refers to `files`, which lives on past the wait.
        vq::testing::waitFor(wipeCollaboration(*m_store, [&files] { return files.wipe(); }));
        QVERIFY(!QFile::exists(path()));
        QVERIFY(!QFile::exists(path() + QStringLiteral("-journal")));
        QVERIFY(!QDir(files.uploadFolder()).exists());
        QVERIFY(!QDir(files.downloadFolder()).exists());

        // After the wipe the same store object works again, with a fresh file.
        QCOMPARE(vq::testing::waitFor(m_store->read(QStringLiteral("chat.lastSeq"))), std::nullopt);
        QCOMPARE(schema(), SqliteCollabStore::creationStatements);
    }

    // The files wipe runs even when the store's wipe fails, and the failure is reported after it.
    void filesWipeRunsWhateverTheStoreDid()
    {
        bool filesWiped = false;
        // A folder with something in it cannot be removed the way a file is, which makes the
        // store's wipe fail.
        QDir().mkpath(path() + QStringLiteral("-wal/blocker")); // a folder where a file is expected
        // What a coroutine lambda captures lives in the lambda object, so it is kept in a local
        // until the wait is over.
        auto filesWipe = [&filesWiped]() -> Task<> {
            filesWiped = true;
            co_return;
        };
        QVERIFY_THROWS_EXCEPTION(StoreError, vq::testing::waitFor(wipeCollaboration(*m_store, filesWipe)));
        QVERIFY(filesWiped);
        // Without this the wipe in cleanup() would fail on the same folder.
        QDir(path() + QStringLiteral("-wal")).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(SqliteCollabStoreTest)
#include "test_sqlite_collab_store.moc"
