#pragma once
// The header bar of an open conversation on the desktop: the name, who is in a group and how many of
// them are available, or the peer's number and presence; calling the peer, the group's files, and the
// side panel (details or a thread) opened and closed. The members of a group come from
// desktopMembersProvider, one list per conversation, read again when the collaboration client changes.

#include "core/scope/scope.h"
#include "features/chat/people/conversation_details.h"

#include <QObject>
#include <QQmlParserStatus>

#include <optional>

namespace vq {

class ChatController;
class ChatPresenceController;
class PhoneController;
class Texts;
struct Conversation;
struct Person;

// Per conversation id; dropped when no header watches it. A failed read is not retried by itself.
extern const ProviderFamily<ConversationMembers, QString> desktopMembersProvider;

class DesktopConversationHeaderModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    // The router's visible location: a thread or the details open beside the conversation.
    Q_PROPERTY(QString visibleLocation READ visibleLocation WRITE setVisibleLocation NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // The peer's presence by name ("available", ...); empty for a group or without a directory entry.
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(bool showsCall READ showsCall NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    Q_PROPERTY(QString callTooltip READ callTooltip NOTIFY changed)
    // Empty without a file space.
    Q_PROPERTY(QString spaceId READ spaceId NOTIFY changed)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY changed)
    Q_PROPERTY(QString panelTooltip READ panelTooltip NOTIFY changed)
public:
    struct Inputs {
        ChatController &chat;
        Watch<ChatPresenceController> people;
        PhoneController &phone;
        Texts &texts;
        // The members of a conversation, watched while the header shows a group.
        std::function<Watch<ConversationMembers>(const QString &)> members;
    };
    static Inputs inputsOf(Scope &scope);

    explicit DesktopConversationHeaderModel(QObject *parent = nullptr);
    ~DesktopConversationHeaderModel() override;
    void setInputs(Inputs inputs);

    void classBegin() override { }
    void componentComplete() override;

    QString conversationId() const { return m_id; }
    void setConversationId(const QString &id);
    QString visibleLocation() const { return m_location; }
    void setVisibleLocation(const QString &location);

    bool known() const { return conversation().has_value(); }
    bool group() const;
    QString title() const;
    QString subtitle() const;
    QString presence() const;
    bool showsCall() const;
    bool canCall() const;
    QString callTooltip() const;
    QString spaceId() const;
    bool panelOpen() const;
    QString panelTooltip() const;

    Q_INVOKABLE void call();
    // Where the details toggle goes: back to the conversation when the panel is open, else its details.
    Q_INVOKABLE QString toggleLocation() const;
    // The group's file space.
    Q_INVOKABLE QString filesLocation() const;

Q_SIGNALS:
    void changed();

private:
    std::optional<Conversation> conversation() const;
    std::optional<Person> peer() const;
    void follow();

    std::optional<Inputs> m_in;
    QString m_id;
    QString m_location;
    bool m_canCall = false;
    Watch<ConversationMembers> m_members;
    QString m_membersOf;
};

} // namespace vq
