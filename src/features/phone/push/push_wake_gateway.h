#pragma once
// Incoming calls announced by push, push-token changes and the calls of other native phone apps.
// Phones fill these streams from their push and call services; the desktop build has none of them, so
// its gateway never reports anything.

#include "core/scope/scope.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "core/task.h"

namespace vq {

// An incoming call announced by push before its SIP invitation arrived.
struct WakeCall {
    QString callId;
    QString callerName;
    QString callerNumber;
    bool operator==(const WakeCall &) const = default;
};

// The announcement of callId was withdrawn.
struct WakeCancel {
    QString callId;
    bool operator==(const WakeCancel &) const = default;
};

class PushWakeGateway : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Announcements that arrived before anyone listened; each is handed out once.
    virtual Task<QList<WakeCall>> takePending() = 0;

Q_SIGNALS:
    void wakes(const vq::WakeCall &call);
    void cancellations(const vq::WakeCancel &cancel);
    void tokenChanges();
    // Another native call connected or ended (by its call id).
    void callConnections(const QString &callId);
    void callEndings(const QString &callId);
};

// The gateway of this build: its streams never emit and nothing is ever pending.
class NativePushWakeGateway final : public PushWakeGateway {
    Q_OBJECT
public:
    using PushWakeGateway::PushWakeGateway;
    Task<QList<WakeCall>> takePending() override;
};

extern const Provider<PushWakeGateway> pushWakeGatewayProvider;

} // namespace vq

Q_DECLARE_METATYPE(vq::WakeCall)
Q_DECLARE_METATYPE(vq::WakeCancel)
