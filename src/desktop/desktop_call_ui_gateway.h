#pragma once
// The call-UI gateway of desktop systems. The application draws its own call views from the phone
// state, so this gateway draws nothing: it remembers which calls were shown as incoming and answers
// a call by reporting it accepted at once, which keeps the controller's sequence the same as on
// phones.

#include "features/phone/call_ui_gateway.h"

#include <QSet>

namespace vq {

class DesktopCallUiGateway final : public CallUiGateway {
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

    bool isShown(const QString &id) const { return m_incoming.contains(id); }

private:
    QSet<QString> m_incoming;
};

} // namespace vq
