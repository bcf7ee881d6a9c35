#pragma once
// The port between the phone controller and the operating system's own call user interface. Calls
// are known to it only by their call-UI id (a random UUID the controller makes for each call).

#include "core/scope/scope.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include "core/task.h"

#include <optional>
#include <variant>

namespace vq {

// id: the call-UI id; none for a call announced by push before the controller knew it (phones only).
struct CallUiAccepted {
    std::optional<QString> id;
};
// Declined by the user, or the system's ringing timed out.
struct CallUiDeclined {
    std::optional<QString> id;
};
struct CallUiEnded {
    std::optional<QString> id;
};
struct CallUiMuted {
    std::optional<QString> id;
    bool on = false;
};
struct CallUiHeld {
    std::optional<QString> id;
    bool on = false;
};
struct CallUiDtmf {
    std::optional<QString> id;
    QString tones;
};

using CallUiEvent = std::variant<CallUiAccepted, CallUiDeclined, CallUiEnded, CallUiMuted, CallUiHeld, CallUiDtmf>;

enum class RemoteEndReason { AnsweredElsewhere };

class CallUiGateway : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An incoming call is taken (name: the caller's display name, else the number, else empty).
    virtual Task<> showIncoming(QString id, QString name, QString number) = 0;
    // An outgoing call is allowed (name: the given name, else the number).
    virtual Task<> startOutgoing(QString id, QString name, QString number) = 0;
    // The user answers a ringing call: the gateway emits CallUiAccepted for the id.
    virtual Task<> answer(QString id) = 0;
    virtual Task<> setConnected(QString id) = 0;
    virtual Task<> setHeld(QString id, bool on) = 0;
    virtual Task<> setMuted(QString id, bool on) = 0;
    virtual Task<> setVideo(QString id, bool video) = 0;
    // The call finished, or the line was stopped during a call.
    virtual Task<> end(QString id) = 0;
    // A ringing call was answered on another device; true when the system UI took it.
    virtual Task<bool> endRemotely(QString id, RemoteEndReason reason) = 0;
    // Before placing and before answering; true when the microphone may be used.
    virtual Task<bool> requestMicrophone() = 0;

Q_SIGNALS:
    void event(const vq::CallUiEvent &event);
};

// The gateway of the running system (macOS and Windows, and every desktop: the desktop gateway).
extern const Provider<CallUiGateway> callUiGatewayProvider;

} // namespace vq

Q_DECLARE_METATYPE(vq::CallUiEvent)
