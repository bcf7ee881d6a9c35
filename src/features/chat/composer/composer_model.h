#pragma once
// What the composer view shows and does, for QML: the field's text kept in step with the composer's
// content (a restored draft reaches an empty field, an edit started or left replaces the field's text),
// the byte limit of the encoded text, the mention picker of a group and the chips of chosen mentions,
// sending and saving an edit with their messages; the attachments with their chips and the pickers that
// add them, and the voice message recorded here. The content itself lives in the ComposerController of
// the key and outlasts the view; what this model awaits ends with it.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/composer/composer_controller.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <optional>

namespace vq {

class AppLocalizations;
class ChatApi;
class ChatController;
class CollaborationController;
class FilePickers;
class Texts;
class TransferController;
class VoiceRecordingController;

// Where the desktop composer's "From my files" goes: a QML form whose done(value) gives {kind: "nodes",
// nodes}, {kind: "upload"}, {kind: "openFiles"} or nothing. Empty: the node picker sheet, as on phones.
extern const Provider<Observable<QString>> composerDesktopAttachDialogProvider;

class ComposerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    // Empty for the conversation's own composer.
    Q_PROPERTY(QString threadRootId READ threadRootId WRITE setThreadRootId NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
    Q_PROPERTY(bool thread READ thread NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool tooLong READ tooLong NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool alsoInConversation READ alsoInConversation NOTIFY changed)
    // The labels of the chosen mentions.
    Q_PROPERTY(QStringList mentions READ mentions NOTIFY changed)
    // The picker: shown while a mention is being typed in a group.
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(QString pickerHeader READ pickerHeader NOTIFY changed)
    // Each {title, subtitle, enabled, everyone}.
    Q_PROPERTY(QVariantList pickerRows READ pickerRows NOTIFY changed)
    Q_PROPERTY(bool pickerLoading READ pickerLoading NOTIFY changed)
    Q_PROPERTY(QString pickerEmpty READ pickerEmpty NOTIFY changed)
    // The collaboration status allows files (and so voice messages).
    Q_PROPERTY(bool filesEnabled READ filesEnabled NOTIFY changed)
    // A voice recording of this composer is in progress; one of another composer is.
    Q_PROPERTY(bool recordingHere READ recordingHere NOTIFY changed)
    Q_PROPERTY(bool recordingElsewhere READ recordingElsewhere NOTIFY changed)
    // The voice button takes the send button's place.
    Q_PROPERTY(bool voiceShown READ voiceShown NOTIFY changed)
    // Each chip: {name, icon, failed, uploading, progress, state, removeLabel}.
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY changed)
    // The failure text of the first attachment whose upload failed; empty otherwise.
    Q_PROPERTY(QString uploadFailure READ uploadFailure NOTIFY changed)
    // The choices of "Add attachment": {value, label, icon}, and the note off the company network.
    Q_PROPERTY(QVariantList attachActions READ attachActions NOTIFY changed)
    Q_PROPERTY(QString attachNote READ attachNote NOTIFY changed)
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY changed)
    Q_PROPERTY(QString dropLabel READ dropLabel NOTIFY changed)
    Q_PROPERTY(QString desktopAttachDialog READ desktopAttachDialog NOTIFY changed)
public:
    struct Inputs {
        ComposerController &composer;
        ChatController &chat;
        CollaborationController &collaboration;
        Observable<std::shared_ptr<ChatApi>> &api;
        Texts &texts;
        PlatformCapabilities platform;
        VoiceRecordingController &voice;
        TransferController &transfers;
        std::function<FilePickers &()> pickers;
        // The phone shows a call.
        Observable<bool> &callScreen;
        Observable<QString> &desktopAttachDialog;
    };
    static Inputs inputsOf(Scope &scope, const QString &key);

    static constexpr int defaultMaxMessageBytes = 8192;

    explicit ComposerModel(QObject *parent = nullptr);
    ~ComposerModel() override;
    void setInputs(Inputs inputs);

    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &id);
    QString threadRootId() const { return m_threadRootId; }
    void setThreadRootId(const QString &id);
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }
    bool thread() const { return !m_threadRootId.isEmpty(); }
    bool group() const;
    QString hint() const;
    bool editing() const { return m_in && state().editing.has_value(); }
    bool tooLong() const;
    bool canSend() const;
    bool alsoInConversation() const { return m_in && state().alsoInConversation; }
    QStringList mentions() const;
    bool picking() const { return m_query.has_value(); }
    QString pickerHeader() const;
    QVariantList pickerRows() const;
    bool pickerLoading() const { return m_membersLoading; }
    QString pickerEmpty() const;
    bool filesEnabled() const;
    bool recordingHere() const;
    bool recordingElsewhere() const;
    bool voiceShown() const;
    QVariantList attachments() const;
    QString uploadFailure() const;
    QVariantList attachActions() const;
    QString attachNote() const;
    QString conversationName() const;
    QString dropLabel() const;
    QString desktopAttachDialog() const;

    // The field changed (typed, or set by the view): its text and the caret.
    Q_INVOKABLE void edited(const QString &text, int caret);
    // The send button, Enter on desktop: sends, or saves the edit.
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void setAlsoInConversation(bool value);
    // The mention button: "@" (or " @") at the caret.
    Q_INVOKABLE void startMention(int caret);
    // A row of the picker.
    Q_INVOKABLE void chooseMention(int row);
    // The delete button of a chip.
    Q_INVOKABLE void removeMention(int index);

    // A picker of this device: "photo" (scaled for messages) or "file"; the picked files are attached.
    Q_INVOKABLE void attach(const QString &kind);
    // Files of the shared files: [{id, name, sizeBytes, mime}].
    Q_INVOKABLE void attachNodes(const QVariantList &nodes);
    // Files dropped on the screen: [{path, name, sizeBytes, mime}]; settles once they are attached (or not).
    Q_INVOKABLE QCoro::QmlTask attachDropped(const QVariantList &files);
    // The remove button of a chip.
    Q_INVOKABLE void removeAttachment(int index);
    // Starts a voice recording of this composer; holding: the voice button is held down.
    Q_INVOKABLE void startVoice(bool holding);
    // Stops the recording and sends it.
    Q_INVOKABLE void finishVoice();
    Q_INVOKABLE void cancelVoice();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // The field takes this text with the caret at the position; focus: it also takes the focus.
    void setField(const QString &text, int caret, bool focus);
    void message(const QString &text);
    // A message was handed over for sending.
    void sent();
    // A start of a held recording ended without a recording of this composer.
    void holdLost();

private:
    struct Candidate {
        QString title;
        QString subtitle;
        bool enabled = true;
        ComposerMention mention;
    };
    const ComposerState &state() const { return m_in->composer.state(); }
    const AppLocalizations &l10n() const;
    std::optional<Conversation> conversation() const;
    int maxMessageBytes() const;
    std::optional<QString> myActorId() const;
    QString everyoneWord() const;
    void composerChanged();
    void fill(const QString &text, int caret, bool focus);
    QList<Candidate> candidates() const;
    void loadMembers();
    Task<> loadMembersNow(std::shared_ptr<ChatApi> api);
    Task<> sendNow();
    Task<> saveNow();
    Task<> pickAndAttach(QString kind);
    Task<> attachPicked(QList<PickedFile> files);
    Task<> startVoiceNow(bool holding);
    Task<> finishVoiceNow();
    void recordingChanged();
    void callScreenChanged();
    std::optional<Transfer> transferOf(const ComposerAttachment &attachment) const;

    std::optional<Inputs> m_in;
    QString m_conversationId;
    QString m_threadRootId;
    QString m_fieldText;
    std::optional<QString> m_editingId;
    std::optional<MentionQuery> m_query;
    std::optional<QList<ConversationMember>> m_members;
    bool m_membersLoading = false;
    // Whether the recording was this composer's before its last change, and after it.
    bool m_wasRecordingHere = false;
    bool m_recordingHere = false;
    TaskGuard m_tasks;
};

} // namespace vq
