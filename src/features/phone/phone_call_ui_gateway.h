#pragma once
// The call-UI gateway of phones in its least form. The system call screens of phones are not part of
// this build, so nothing is shown to a system UI: answering reports the call accepted at once (the
// in-app call screen answered it), no system UI ever takes a call ended elsewhere, and the microphone
// is left to the system's own prompt at first use.

#include "features/phone/call_ui_gateway.h"

namespace vq {

class PhoneCallUiGateway final : public CallUiGateway {
    Q_OBJECT
public:
    using CallUiGateway::CallUiGateway;

    Task<> showIncoming(QString id, QString name, QString number) override;
    Task<> startOutgoing(QString id, QString name, QString number) override;
    Task<> answer(QString id) override;
    Task<> setConnected(QString id) override;
    Task<> setHeld(QString id, bool on) override;
    Task<> setMuted(QString id, bool on) override;
    Task<> setVideo(QString id, bool video) override;
    Task<> end(QString id) override;
    Task<bool> endRemotely(QString id, RemoteEndReason reason) override;
    Task<bool> requestMicrophone() override;
};

} // namespace vq
