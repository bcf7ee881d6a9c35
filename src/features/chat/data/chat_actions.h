#pragma once
// What the areas below the chat sync (shared files, contacts, history) may ask of the chat: open a
// direct conversation with a person, send into a conversation through the outbox, and read the
// conversations and the chat people. They may not call the chat controller, which sits above them, so
// they ask this port; the composition root binds it to the chat controller and the chat people.

#include "core/scope/scope.h"
#include "features/chat/data/outbox_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include "core/task.h"

#include <optional>

namespace vq {

class ChatActions : public QObject {
    Q_OBJECT
public:
    // The direct conversation with that actor, created when there is none; fails with the request's
    // ApiException (or, without a link to the PBX, another error) and changes nothing then.
    virtual Task<Conversation> openDirect(QString actorId) = 0;
    // Stores the message in the outbox and queues it; fails when it could not be stored.
    virtual Task<> send(QString conversationId, QList<OutboxAttachment> attachments, std::optional<QString> text) = 0;
    // Newest first.
    virtual QList<Conversation> conversations() const = 0;
    virtual QList<Person> people() const = 0;

Q_SIGNALS:
    void conversationsChanged();
    void peopleChanged();
};

// Bound by the composition root; unbound it throws ScopeError.
extern const Provider<ChatActions> chatActionsProvider;

} // namespace vq
