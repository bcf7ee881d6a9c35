#pragma once
// The port through which the chat reaches the platform's notices and push service. The desktop edition
// implements it over its system notices; the composition root binds the implementation.

#include <QHash>
#include <QObject>
#include <QString>

#include "core/scope/scope.h"
#include "core/task.h"

#include <optional>

namespace vq {

enum class PushTokenKind { apns };

// "apnsToken".
inline QString wireName(PushTokenKind) { return QStringLiteral("apnsToken"); }

// A clicked chat notice asks for its conversation. Equal (and hashed alike) by conversation id alone.
struct ChatOpenRequest {
    QString conversationId;
    // False in every request of the desktop edition; the chat never reads it.
    bool flag = false;
    friend bool operator==(const ChatOpenRequest &a, const ChatOpenRequest &b)
    {
        return a.conversationId == b.conversationId;
    }
};

inline size_t qHash(const ChatOpenRequest &request, size_t seed = 0) { return qHash(request.conversationId, seed); }

class ChatPushGateway : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // When false the chat connects nothing to the gateway and never registers.
    virtual bool isAvailable() const = 0;
    virtual Task<std::optional<QString>> token() = 0;
    virtual Task<std::optional<QString>> pushKey() = 0;
    virtual PushTokenKind tokenKind() const = 0;
    // A request that was pending before anyone listened; taken once.
    virtual Task<std::optional<ChatOpenRequest>> takeOpenRequest() = 0;
    virtual Task<bool> requestPermission() = 0;
    virtual Task<> showMessage(QString body, QString conversationId, QString title) = 0;
    // Told whenever the conversation on screen or the foreground state changes.
    virtual Task<> activeConversationChanged() = 0;

Q_SIGNALS:
    void tokenChanged();
    void openRequested(const vq::ChatOpenRequest &request);
};

// The gateway of the phone editions as this edition carries it: not available, no token, no key, no
// requests; it shows nothing.
class NativeChatPushGateway final : public ChatPushGateway {
public:
    bool isAvailable() const override { return false; }
    Task<std::optional<QString>> token() override;
    Task<std::optional<QString>> pushKey() override;
    PushTokenKind tokenKind() const override { return PushTokenKind::apns; }
    Task<std::optional<ChatOpenRequest>> takeOpenRequest() override;
    Task<bool> requestPermission() override;
    Task<> showMessage(QString body, QString conversationId, QString title) override;
    Task<> activeConversationChanged() override;
};

// Bound by the composition root by platform; unbound it throws ScopeError.
extern const Provider<ChatPushGateway> chatPushGatewayProvider;

} // namespace vq
