#pragma once
// What the user is writing in one composer (a conversation's, or a thread's): the text with its
// mentions, the attached files, whether a thread reply also goes to the conversation, and the message
// being edited. The content lives for the process; a draft of it is kept in the local store's key-value
// table (400 ms after the last keystroke, at once for mentions), so that it survives closing the view
// and a restart. Sending hands the message to the chat controller's outbox; a message the outbox could
// not store comes back into the composer, merged with whatever was typed meanwhile.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/collab_store.h"
#include "features/chat/data/outbox_records.h"
#include "features/chat/find/mentions.h"
#include "features/files/file_gateway.h"
#include "features/files/files_records.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vq {

class ChatController;
class ChatTypingController;
class CollabSession;
struct RecordedVoice;

// The conversation id alone, or the conversation id + "/thread/" + the thread's root id.
QString composerKey(const QString &conversationId, const std::optional<QString> &threadRootId = std::nullopt);

// A file of the next message: an upload of this computer's file (transferId) or a node of the shared
// files (nodeId). It travels to the outbox as it is, so the draft stores it in the outbox's own form.
using ComposerAttachment = OutboxAttachment;

struct ComposerState : CopyWith<ComposerState> {
    // As shown: mention labels ("@Anna Nowak"), not tokens.
    QString text;
    QList<ComposerAttachment> attachments;
    // A thread reply also goes to the conversation.
    bool alsoInConversation = false;
    // No two with the same token.
    QList<ComposerMention> mentions;
    // The message being edited; none in normal mode.
    std::optional<Message> editing;

    // Blank text and no files (mentions alone do not count).
    bool isEmpty() const;
    // The text with each mention label replaced by its token.
    QString encodedText() const { return encodeMentions(text, mentions); }

    friend bool operator==(const ComposerState &a, const ComposerState &b)
    {
        return a.text == b.text && a.attachments == b.attachments && a.alsoInConversation == b.alsoInConversation
            && a.mentions == b.mentions && a.editing == b.editing;
    }
};

class ComposerController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString key;
        std::shared_ptr<CollabStore> store;
        std::shared_ptr<Clock> clock;
        // A new session empties the composer and restores its stored draft again.
        CollabSession *session = nullptr;
        ChatController *chat = nullptr;
        ChatTypingController *typing = nullptr;
        // Where attachments of a conversation go (its own space when it has one); none when no space fits.
        std::function<Task<std::optional<FileSpace>>(std::optional<QString>)> attachmentSpace;
        // Queues an upload of the file into the space as a chat attachment; none when none was queued.
        std::function<Task<std::optional<Transfer>>(PickedFile, FileSpace)> upload;
        std::function<void(QString)> cancelTransfer;
        // Deletes a recording that was handed over (or could not be).
        std::function<Task<>(QString)> deleteRecording;
    };

    static constexpr std::chrono::milliseconds draftDelay{400};
    static inline const QString draftPrefix = QStringLiteral("chat.draft.");

    explicit ComposerController(Dependencies dependencies);
    ~ComposerController() override;

    const QString &key() const { return m_deps.key; }
    const QString &conversationId() const { return m_conversationId; }
    const std::optional<QString> &threadRootId() const { return m_threadRootId; }
    const ComposerState &state() const { return m_state; }

    void setText(const QString &text);
    void addMention(const ComposerMention &mention);
    void removeMention(const ComposerMention &mention);
    void setAlsoInConversation(bool value);

    // everyoneWord: the shown word of the everyone mention ("everyone", "wszyscy").
    void startEdit(const Message &message, const QString &everyoneWord);
    // Nothing outside edit mode or with blank text; an unchanged text leaves edit mode without a request.
    // A failed edit throws and edit mode stays.
    Task<> saveEdit();
    void cancelEdit();

    // Uploads the files as attachments of a message of the conversation, in order. False when a file was
    // not attached (no space for attachments, or an upload that could not be queued); the files
    // before it stay attached.
    Task<bool> attachFiles(QList<PickedFile> files, Conversation conversation);
    // Files of the shared files, each once.
    void attachNodes(const QList<FileNode> &nodes);
    // Detaches the attachment and cancels its upload.
    void remove(const ComposerAttachment &attachment);
    // Sends a finished recording as a voice message ("nagranie-<yyyyMMdd>-<HHmmss>.m4a"); the
    // composer's own content is untouched. False when no upload could be queued. The recording is
    // deleted either way: the upload works on its own copy.
    Task<bool> sendVoice(RecordedVoice voice, Conversation conversation);

    // Hands the content to the outbox and empties the composer. Throws OutboxNotSavedException when the
    // outbox could not store it; the content is then back in the composer.
    Task<> send();

Q_SIGNALS:
    void stateChanged();

private:
    void set(ComposerState state);
    void startOver();
    Task<> restore(RequestTicket generation);
    void scheduleSave();
    void cancelSave();
    Task<> save(RequestTicket generation);
    void saveNow();
    void forgetDraft();
    QString draftKey() const { return draftPrefix + m_deps.key; }

    Dependencies m_deps;
    QString m_conversationId;
    std::optional<QString> m_threadRootId;
    ComposerState m_state;
    // The normal-mode content put aside while a message is edited.
    std::optional<ComposerState> m_putAside;
    std::optional<Clock::TimerId> m_saveTimer;
    TaskGuard m_tasks;
    // A new session ends the steps of the one before.
    LatestRequest m_generations{m_tasks};
};

// One composer per key, kept for the life of the process.
extern const ProviderFamily<ComposerController, QString> composerProvider;

} // namespace vq
