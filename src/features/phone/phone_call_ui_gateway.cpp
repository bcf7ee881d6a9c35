/*
 * Satisfies the call UI interface without a system UI: its tasks finish without waiting, and only
 * answering emits an event.
 */
#include "features/phone/phone_call_ui_gateway.h"

namespace vq {

const Provider<CallUiGateway> callUiGatewayProvider{
    "callUiGatewayProvider", [](Scope &) -> std::shared_ptr<CallUiGateway> {
        // Reading the provider before it is bound fails with this error instead of yielding a null
        // gateway.
        throw ScopeError("callUiGatewayProvider is bound by the composition root");
    }};

Task<> PhoneCallUiGateway::showIncoming(QString, QString, QString) { co_return; }

Task<> PhoneCallUiGateway::startOutgoing(QString, QString, QString) { co_return; }

Task<> PhoneCallUiGateway::answer(QString id)
{
    Q_EMIT event(CallUiAccepted{id});
    co_return;
}

Task<> PhoneCallUiGateway::setConnected(QString) { co_return; }

Task<> PhoneCallUiGateway::setHeld(QString, bool) { co_return; }

Task<> PhoneCallUiGateway::setMuted(QString, bool) { co_return; }

Task<> PhoneCallUiGateway::setVideo(QString, bool) { co_return; }

Task<> PhoneCallUiGateway::end(QString) { co_return; }

// False tells the caller to end the call in the ordinary way through end().
Task<bool> PhoneCallUiGateway::endRemotely(QString, RemoteEndReason) { co_return false; }

Task<bool> PhoneCallUiGateway::requestMicrophone() { co_return true; }

} // namespace vq
