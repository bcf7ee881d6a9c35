#pragma once
// The one local database of the client: the chat cache (conversations and messages), the outbox of
// unsent messages, the upload jobs of the shared files and a small key-value table in which several
// controllers keep their state between runs. Sign-out wipes it.
//
// Every operation fails (StoreError, or JsonFormatError for a cached row that no longer reads) rather
// than pretending; what a caller does with a failed cache read is its own choice.

#include "features/chat/data/chat_records.h"
#include "features/chat/data/outbox_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/task.h"

#include <memory>
#include <optional>

namespace vq {

// One message to write: the record, and the text to keep for it when the server's own text of it is at
// hand (it reads back as the same record); empty: the record writes itself. The record sits in a block
// of its own, shared with whoever announces it once it is stored, so that a run of arrivals fills no
// large list of records: a list that size is fresh memory for every run, and its first touch costs
// more than the rest of its work.
struct MessageWrite {
    std::shared_ptr<const Message> message;
    QByteArray json;
};

// Changes of the chat written together in one transaction, in this order: messages, conversations,
// removed outbox entries, keys. What a run of arriving changes (a catch-up page, the frames of the
// stream that queued up meanwhile) writes at once instead of one transaction each.
struct ChatWrites {
    QList<MessageWrite> messages;
    QList<Conversation> conversations;
    QStringList removedOutbox;
    QList<std::pair<QString, QString>> keys;
    bool isEmpty() const
    {
        return messages.isEmpty() && conversations.isEmpty() && removedOutbox.isEmpty() && keys.isEmpty();
    }
};

class CollabStore {
public:
    virtual ~CollabStore() = default;

    // Newest updatedAt first.
    virtual Task<QList<Conversation>> conversations() = 0;
    // Insert or replace, all in one transaction.
    virtual Task<> saveConversations(QList<Conversation> items) = 0;
    // The conversation and its messages, in one transaction.
    virtual Task<> deleteConversation(QString conversationId) = 0;
    // Highest seq first, at most limit, below beforeSeq when given.
    virtual Task<QList<Message>> messages(QString conversationId, int limit, std::optional<qint64> beforeSeq = {}) = 0;
    virtual Task<> saveMessages(QList<Message> items) = 0;
    // All of it or nothing.
    virtual Task<> saveChatWrites(ChatWrites writes) = 0;
    // Deletes the conversation's messages with seq in [lowestSeq, highestSeq] whose id is not kept.
    virtual Task<> pruneMessages(QString conversationId, qint64 lowestSeq, QStringList keepIds, qint64 highestSeq) = 0;
    // Oldest first (by the millisecond of creation).
    virtual Task<QList<OutboxEntry>> outbox() = 0;
    // Completes once the entry would survive a killed process.
    virtual Task<> saveOutbox(OutboxEntry entry) = 0;
    virtual Task<> removeOutbox(QString clientMessageId) = 0;
    virtual Task<QList<QJsonObject>> transfers() = 0;
    virtual Task<> saveTransfer(QString id, QJsonObject json) = 0;
    virtual Task<> removeTransfer(QString id) = 0;
    virtual Task<std::optional<QString>> read(QString key) = 0;
    // None deletes the key.
    virtual Task<> write(QString key, std::optional<QString> value) = 0;
    // Conversations and messages only; outbox, transfers and keys stay.
    virtual Task<> clearChatCache() = 0;
    // Closes what is open and deletes the database with its journals, whether or not it ever opened;
    // the next operation starts a fresh one.
    virtual Task<> wipe() = 0;
    // Completes once every operation given before has reached the file and the database is closed
    // (the program quits after it); later operations fail, until a wipe starts a fresh database.
    virtual Task<> close() = 0;
};

// Everything collaboration keeps on this computer goes: the store's wipe and then the files wipe (the
// upload and download folders, bound by the composition root) both run whatever the other did; the
// first failure is thrown after both.
using FilesWipe = std::function<Task<>()>;
Task<> wipeCollaboration(CollabStore &store, FilesWipe filesWipe);

} // namespace vq
