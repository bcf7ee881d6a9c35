#pragma once
// The details of one conversation, for QML: who a direct conversation is with and a call to them; a
// group's name (owners rename it), size, files and members (owners add and remove people); the user's
// notification level; leaving a group. What is shown comes from the chat state, so a change made
// elsewhere shows at once; every change goes through the chat controller's operations. The member list
// is read from the PBX per conversation and kept while a screen watches it.

#include "core/platform_capabilities.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatApi;
class ChatController;
class ChatPresenceController;
class CollaborationController;
class PhoneController;
class Texts;

struct ConversationMembersState {
    QList<ConversationMember> members;
    // No answer yet: the first read, or a read again after a change.
    bool loading = true;
    // The last read failed.
    bool failed = false;
    // A read has answered (the members are the PBX's list).
    bool read = false;
    friend bool operator==(const ConversationMembersState &, const ConversationMembersState &) = default;
};

// The members of one conversation as the PBX lists them. Read when made and on refresh(); a failure is
// not retried by itself. Without a collaboration client the list is empty and nothing is asked; a new
// client reads it again.
class ConversationMembers : public QObject {
    Q_OBJECT
public:
    ConversationMembers(QString conversationId, Observable<std::shared_ptr<ChatApi>> &api);
    ~ConversationMembers() override;

    const ConversationMembersState &state() const { return m_state; }
    // Reads the list again; the members read before stay shown meanwhile.
    void refresh();

Q_SIGNALS:
    void stateChanged();

private:
    Task<> fetch(std::shared_ptr<ChatApi> api, RequestTicket read);
    void setState(ConversationMembersState state);

    QString m_id;
    Observable<std::shared_ptr<ChatApi>> &m_api;
    ConversationMembersState m_state;
    TaskGuard m_tasks;
    LatestRequest m_reads{m_tasks};
};

// Per conversation id; dropped when no screen watches it.
extern const ProviderFamily<ConversationMembers, QString> conversationMembersProvider;

class ConversationDetailsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    // The conversation is in the chat state (else the screen shows that it is gone).
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    // The user owns the group: rename, add and remove.
    Q_PROPERTY(bool owner READ owner NOTIFY changed)
    // The "Call" row: a direct conversation with a number whose peer has not left; tappable while the
    // phone line can call.
    Q_PROPERTY(bool showsCall READ showsCall NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    Q_PROPERTY(QString notifyLabel READ notifyLabel NOTIFY changed)
    // The level is not "all" (a muted bell).
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    // A level change runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The "Group files" row: a group with a file space while files are on.
    Q_PROPERTY(bool showsFiles READ showsFiles NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // "loading" (the first read), "failed" or "read".
    Q_PROPERTY(QString membersContent READ membersContent NOTIFY changed)
    // The number of listed members, once read.
    Q_PROPERTY(QString membersCount READ membersCount NOTIFY changed)
    // [{id, name, number, you, owner, removable, removeText, accessibleName}]
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(QStringList memberIds READ memberIds NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
public:
    struct Inputs {
        ChatController &chat;
        Watch<ConversationMembers> members;
        CollaborationController &collaboration;
        Watch<ChatPresenceController> people;
        PhoneController &phone;
        Texts &texts;
        PlatformCapabilities platform;
    };
    static Inputs inputsOf(Scope &scope, const QString &conversationId);

    explicit ConversationDetailsModel(QObject *parent = nullptr);
    ~ConversationDetailsModel() override;
    void setInputs(QString conversationId, Inputs inputs);

    QString conversationId() const { return m_id; }
    void setConversationId(const QString &id);
    bool known() const { return conversation().has_value(); }
    bool group() const;
    QString title() const;
    QString subtitle() const;
    QString presence() const;
    bool owner() const;
    bool showsCall() const;
    bool canCall() const;
    QString notifyLabel() const;
    bool muted() const;
    bool busy() const { return m_busy; }
    bool showsFiles() const;
    QString errorText() const { return m_error; }
    QString membersContent() const;
    QString membersCount() const;
    QVariantList members() const;
    QStringList memberIds() const;
    bool desktop() const { return m_in && m_in->platform.isDesktop(); }

    // The level picker's contents: {title, subtitle, footnote, options: [{value, label, detail}],
    // selected}. Remembers the level it offers as the current one.
    Q_INVOKABLE QVariantMap levelPicker();
    // The level chosen in the picker; the level it offered as current sends nothing.
    Q_INVOKABLE void chooseLevel(const QString &level);
    // The name the rename sheet starts with; remembers the version the rename is based on.
    Q_INVOKABLE QString startRename();
    // Settles with the text the sheet shows, or an empty one once renamed.
    Q_INVOKABLE QCoro::QmlTask rename(const QString &title);
    // Renames the group from the version startRename() saw; gives the failure's text, or an empty one.
    Task<QString> renameTo(QString title);
    Q_INVOKABLE void call();
    Q_INVOKABLE void addMember(const QString &actorId);
    Q_INVOKABLE void removeMember(const QString &actorId);
    Q_INVOKABLE void leave();
    Q_INVOKABLE void retryMembers();
    // Closes the desktop details (back to the conversation).
    Q_INVOKABLE void close();
    Q_INVOKABLE void openFiles();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // Replaces the location.
    void navigate(const QString &location);
    // Stacks a page above the details.
    void pushLocation(const QString &location);

private:
    const AppLocalizations &l10n() const;
    std::optional<Conversation> conversation() const;
    std::optional<QString> myActor() const;
    std::optional<Person> peer() const;
    void follow();
    // Runs a change of the members or the level: the error text on failure, the members read again on
    // success.
    Task<> runChange(Task<> change);
    Task<> changeLevel(NotifyLevel level);
    Task<> leaveGroup();
    void fail(std::exception_ptr failure);

    std::optional<Inputs> m_in;
    QString m_id;
    // What the chat state held at the last rebuild, so that only a change of this conversation counts.
    std::optional<Conversation> m_shown;
    std::optional<NotifyLevel> m_offeredLevel;
    std::optional<qint64> m_renameVersion;
    bool m_busy = false;
    QString m_error;
    TaskGuard m_tasks;
};

} // namespace vq
