#include "features/phone/phone_call_ui_gateway.h"

namespace vq {

const Provider<CallUiGateway> callUiGatewayProvider{
    "callUiGatewayProvider", [](Scope &) -> std::shared_ptr<CallUiGateway> {
        throw ScopeError("callUiGatewayProvider is bound by the composition root");
    }};

QCoro::Task<> PhoneCallUiGateway::showIncoming(QString, QString, QString) { co_return; }

QCoro::Task<> PhoneCallUiGateway::startOutgoing(QString, QString, QString) { co_return; }

QCoro::Task<> PhoneCallUiGateway::answer(QString id)
{
    Q_EMIT event(CallUiAccepted{id});
    co_return;
}

QCoro::Task<> PhoneCallUiGateway::setConnected(QString) { co_return; }

QCoro::Task<> PhoneCallUiGateway::setHeld(QString, bool) { co_return; }

QCoro::Task<> PhoneCallUiGateway::setMuted(QString, bool) { co_return; }

QCoro::Task<> PhoneCallUiGateway::setVideo(QString, bool) { co_return; }

QCoro::Task<> PhoneCallUiGateway::end(QString) { co_return; }

QCoro::Task<bool> PhoneCallUiGateway::endRemotely(QString, RemoteEndReason) { co_return false; }

QCoro::Task<bool> PhoneCallUiGateway::requestMicrophone() { co_return true; }

} // namespace vq
