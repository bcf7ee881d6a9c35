#include "features/chat/composer/composer_controller.h"

#include "core/detached_task.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/record_json.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/sync/chat_typing.h"
#include "features/chat/voice/voice_audio.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/files/file_spaces.h"
#include "features/files/transfers.h"

#include <QJsonDocument>

namespace vq {

namespace {

const QString threadSeparator = QStringLiteral("/thread/");

QJsonObject draftJson(const ComposerState &state)
{
    QJsonObject out{{QStringLiteral("text"), state.text},
                    {QStringLiteral("attachments"),
                     json::arrayOf(state.attachments, [](const ComposerAttachment &a) { return a.toJson(); })}};
    if (!state.mentions.isEmpty())
        out.insert(QStringLiteral("mentions"),
                   json::arrayOf(state.mentions, [](const ComposerMention &m) { return m.toJson(); }));
    return out;
}

// Throws on a draft that does not read (JsonFormatError, or the wrong shape).
ComposerState draftOf(const QString &stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject())
        json::fail("draft", "an object");
    const QJsonObject object = document.object();
    ComposerState state;
    state.text = json::textOr(object, "text", QString());
    state.attachments = json::listOf<ComposerAttachment>(object, "attachments", ComposerAttachment::fromJson);
    state.mentions = json::listOf<ComposerMention>(object, "mentions", [](const QJsonObject &m) {
        return ComposerMention{json::requireText(m, "label"), json::requireText(m, "token")};
    });
    return state;
}

void appendMentions(QList<ComposerMention> &into, const QList<ComposerMention> &more)
{
    for (const ComposerMention &mention : more) {
        if (!into.contains(mention))
            into.append(mention);
    }
}

} // namespace

QString composerKey(const QString &conversationId, const std::optional<QString> &threadRootId)
{
    if (!threadRootId)
        return conversationId;
    return conversationId + threadSeparator + *threadRootId;
}

bool ComposerState::isEmpty() const { return text.trimmed().isEmpty() && attachments.isEmpty(); }

ComposerController::ComposerController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    const qsizetype split = m_deps.key.indexOf(threadSeparator);
    m_conversationId = split < 0 ? m_deps.key : m_deps.key.left(split);
    if (split >= 0)
        m_threadRootId = m_deps.key.mid(split + threadSeparator.size());
    if (m_deps.session)
        connect(m_deps.session, &CollabSession::changed, this, &ComposerController::startOver);
    runDetached(restore(m_generations.next()), "composer draft restore");
}

ComposerController::~ComposerController() { cancelSave(); }

void ComposerController::set(ComposerState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ComposerController::startOver()
{
    cancelSave();
    m_putAside.reset();
    set({});
    runDetached(restore(m_generations.next()), "composer draft restore");
}

Task<> ComposerController::restore(RequestTicket generation)
{
    std::optional<QString> stored;
    try {
        stored = co_await generation(m_deps.store->read(draftKey()));
    } catch (const std::exception &) {
        co_return;
    }
    // The user began to type before the store answered: what they typed wins.
    if (!stored || !m_state.isEmpty() || m_state.editing)
        co_return;
    try {
        set(draftOf(*stored));
    } catch (const std::exception &) {
        // A broken draft is dropped; the composer starts empty.
    }
}

void ComposerController::setText(const QString &text)
{
    if (text == m_state.text)
        return;
    set(m_state.copyWith([&](ComposerState &s) {
        s.text = text;
        s.mentions.removeIf([&](const ComposerMention &m) { return !containsMention(text, m.label); });
    }));
    if (m_state.editing)
        return;
    if (!text.trimmed().isEmpty() && m_deps.typing)
        m_deps.typing->announce(m_conversationId, m_threadRootId);
    scheduleSave();
}

void ComposerController::addMention(const ComposerMention &mention)
{
    if (m_state.mentions.contains(mention))
        return;
    set(m_state.copyWith([&](ComposerState &s) { s.mentions.append(mention); }));
    if (!m_state.editing)
        saveNow();
}

void ComposerController::removeMention(const ComposerMention &mention)
{
    set(m_state.copyWith([&](ComposerState &s) { s.mentions.removeAll(mention); }));
    if (!m_state.editing)
        saveNow();
}

void ComposerController::setAlsoInConversation(bool value)
{
    set(m_state.copyWith([&](ComposerState &s) { s.alsoInConversation = value; }));
}

void ComposerController::startEdit(const Message &message, const QString &everyoneWord)
{
    const DecodedMentions decoded = decodeMentions(message.text.value_or(QString()), message.mentions, everyoneWord);
    // Editing another message while editing keeps the draft put aside first.
    if (!m_putAside && !m_state.editing)
        m_putAside = m_state;
    ComposerState editing;
    editing.text = decoded.text;
    editing.alsoInConversation = m_state.alsoInConversation;
    editing.mentions = decoded.mentions;
    editing.editing = message;
    set(std::move(editing));
}

void ComposerController::cancelEdit()
{
    if (!m_state.editing)
        return;
    ComposerState back = m_putAside.value_or(ComposerState{});
    m_putAside.reset();
    set(std::move(back));
}

Task<> ComposerController::saveEdit()
{
    if (!m_state.editing || m_state.text.trimmed().isEmpty())
        co_return;
    const Message message = *m_state.editing;
    const QString text = m_state.encodedText();
    if (text == message.text.value_or(QString())) {
        cancelEdit();
        co_return;
    }
    const RequestTicket generation = m_generations.current();
    Task<Message> edit = m_deps.chat->editMessage(message, text);
    co_await generation(std::move(edit));
    if (m_state.editing && m_state.editing->id == message.id)
        cancelEdit();
}

Task<> ComposerController::send()
{
    if (m_state.isEmpty())
        co_return;
    const ComposerState outgoing = m_state;
    cancelSave();
    set(ComposerState{}.copyWith([&](ComposerState &s) { s.alsoInConversation = outgoing.alsoInConversation; }));

    ChatSendOptions options;
    const QString text = encodeMentions(outgoing.text, outgoing.mentions).trimmed();
    if (!text.isEmpty())
        options.text = text;
    options.threadRootId = m_threadRootId;
    options.alsoInConversation = m_threadRootId && outgoing.alsoInConversation;
    for (const ComposerMention &mention : outgoing.mentions) {
        if (mention.token == QLatin1String("<@all>"))
            continue;
        ActorRef person;
        person.id = mention.token.mid(2, mention.token.size() - 3);
        person.displayName = mention.label.startsWith(u'@') ? mention.label.mid(1) : mention.label;
        person.kind = ActorKind::person;
        person.state = ActorState::active;
        options.mentions.append(person);
    }

    const RequestTicket generation = m_generations.current();
    std::exception_ptr notSaved;
    try {
        Task<OutboxEntry> stored = m_deps.chat->send(m_conversationId, outgoing.attachments, std::move(options));
        co_await generation(std::move(stored));
    } catch (const OutboxNotSavedException &) {
        notSaved = std::current_exception();
    }
    if (notSaved) {
        if (m_state.isEmpty()) {
            set(outgoing);
        } else {
            ComposerState merged;
            QStringList texts;
            for (const QString &t : {outgoing.text, m_state.text}) {
                if (!t.trimmed().isEmpty())
                    texts << t;
            }
            merged.text = texts.join(u'\n');
            merged.attachments = outgoing.attachments + m_state.attachments;
            merged.mentions = outgoing.mentions;
            appendMentions(merged.mentions, m_state.mentions);
            set(std::move(merged));
        }
        cancelSave();
        saveNow();
        std::rethrow_exception(notSaved);
    }
    forgetDraft();
}

Task<bool> ComposerController::attachFiles(QList<PickedFile> files, Conversation conversation)
{
    if (files.isEmpty())
        co_return true;
    const RequestTicket generation = m_generations.current();
    const std::optional<FileSpace> space = co_await generation(m_deps.attachmentSpace(conversation.spaceId));
    if (!space)
        co_return false;
    for (const PickedFile &file : files) {
        Task<std::optional<Transfer>> upload = m_deps.upload(file, *space);
        const std::optional<Transfer> transfer = co_await generation(std::move(upload));
        // The rest would vanish without a word: say that not every file was attached.
        if (!transfer)
            co_return false;
        ComposerAttachment attachment;
        attachment.transferId = transfer->id;
        attachment.name = file.name;
        attachment.sizeBytes = file.sizeBytes;
        attachment.mime = file.mime;
        set(m_state.copyWith([&](ComposerState &s) { s.attachments.append(attachment); }));
        saveNow();
    }
    co_return true;
}

void ComposerController::attachNodes(const QList<FileNode> &nodes)
{
    set(m_state.copyWith([&](ComposerState &s) {
        for (const FileNode &node : nodes) {
            const bool attached = std::any_of(s.attachments.begin(), s.attachments.end(),
                                              [&](const ComposerAttachment &a) { return a.nodeId == node.id; });
            if (attached)
                continue;
            ComposerAttachment attachment;
            attachment.nodeId = node.id;
            attachment.name = node.name;
            attachment.sizeBytes = node.sizeBytes.value_or(0);
            attachment.mime = node.mime.value_or(QStringLiteral("application/octet-stream"));
            s.attachments.append(attachment);
        }
    }));
    saveNow();
}

void ComposerController::remove(const ComposerAttachment &attachment)
{
    const auto same = [&](const ComposerAttachment &a) {
        if (attachment.transferId)
            return a.transferId == attachment.transferId;
        return !a.transferId && a.nodeId == attachment.nodeId;
    };
    set(m_state.copyWith([&](ComposerState &s) { s.attachments.removeIf(same); }));
    saveNow();
    if (attachment.transferId && m_deps.cancelTransfer)
        m_deps.cancelTransfer(*attachment.transferId);
}

Task<bool> ComposerController::sendVoice(RecordedVoice voice, Conversation conversation)
{
    const RequestTicket generation = m_generations.current();
    // The recording goes whatever happens: the upload keeps its own copy.
    const auto forget = [deleteRecording = m_deps.deleteRecording, path = voice.path] {
        if (deleteRecording)
            runDetached(deleteRecording(path), "voice recording removal");
    };
    std::optional<FileSpace> space;
    try {
        space = co_await generation(m_deps.attachmentSpace(conversation.spaceId));
    } catch (...) {
        forget();
        throw;
    }
    if (!space) {
        forget();
        co_return false;
    }
    PickedFile file;
    file.path = voice.path;
    file.name = m_deps.clock->now().toLocalTime().toString(QStringLiteral("'nagranie-'yyyyMMdd-HHmmss'.m4a'"));
    file.sizeBytes = voice.bytes;
    file.mime = QStringLiteral("audio/mp4");
    std::optional<Transfer> transfer;
    try {
        Task<std::optional<Transfer>> upload = m_deps.upload(file, *space);
        transfer = co_await generation(std::move(upload));
    } catch (...) {
        forget();
        throw;
    }
    forget();
    if (!transfer)
        co_return false;

    ComposerAttachment attachment;
    attachment.transferId = transfer->id;
    attachment.name = file.name;
    attachment.sizeBytes = file.sizeBytes;
    attachment.mime = file.mime;
    ChatSendOptions options;
    options.threadRootId = m_threadRootId;
    options.alsoInConversation = m_threadRootId && m_state.alsoInConversation;
    options.voice = voice.note();
    Task<OutboxEntry> stored = m_deps.chat->send(m_conversationId, {attachment}, std::move(options));
    co_await generation(std::move(stored));
    co_return true;
}

void ComposerController::scheduleSave()
{
    cancelSave();
    m_saveTimer = m_deps.clock->schedule(draftDelay, [this] {
        m_saveTimer.reset();
        saveNow();
    });
}

void ComposerController::cancelSave()
{
    if (m_saveTimer)
        m_deps.clock->cancel(*m_saveTimer);
    m_saveTimer.reset();
}

void ComposerController::saveNow() { runDetached(save(m_generations.current()), "composer draft save"); }

Task<> ComposerController::save(RequestTicket generation)
{
    // While editing, the draft is what was put aside; with nothing put aside there is nothing to keep.
    std::optional<ComposerState> draft = m_state.editing ? m_putAside : std::optional(m_state);
    if (!draft)
        co_return;
    std::optional<QString> value;
    if (!draft->isEmpty())
        value = QString::fromUtf8(QJsonDocument(draftJson(*draft)).toJson(QJsonDocument::Compact));
    try {
        co_await generation(m_deps.store->write(draftKey(), value));
    } catch (const std::exception &) {
        // A draft that could not be written is only in memory.
    }
}

void ComposerController::forgetDraft()
{
    auto forget = [](std::shared_ptr<CollabStore> store, QString key) -> Task<> {
        try {
            co_await store->write(key, std::nullopt);
        } catch (const std::exception &) {
        }
    };
    runDetached(forget(m_deps.store, draftKey()), "composer draft removal");
}

const ProviderFamily<ComposerController, QString> composerProvider{
    "composerProvider",
    [](Scope &scope, const QString &key) {
        ComposerController::Dependencies deps;
        deps.key = key;
        deps.store = scope.share(collabStoreProvider);
        deps.clock = scope.share(clockProvider);
        deps.session = &scope.read(collabSessionProvider);
        deps.chat = &scope.read(chatControllerProvider);
        deps.typing = &scope.read(chatTypingProvider);
        auto *spaces = &scope.read(fileSpacesProvider);
        deps.attachmentSpace = [spaces](std::optional<QString> spaceId) {
            return spaces->attachmentSpace(std::move(spaceId));
        };
        auto *transfers = &scope.read(transferControllerProvider);
        deps.upload = [transfers](PickedFile file, FileSpace space) {
            return transfers->upload(std::move(file), std::move(space), std::nullopt, true);
        };
        deps.cancelTransfer = [transfers](const QString &id) { transfers->cancel(id); };
        auto *recorder = &scope.read(voiceRecorderProvider);
        deps.deleteRecording = [recorder](QString path) { return recorder->deleteFile(std::move(path)); };
        return std::make_shared<ComposerController>(std::move(deps));
    },
    Lifetime::Keep};

} // namespace vq
