/*
 * Keeps the set of calls ringing in and reports answers. showIncoming adds an id; answer, end and
 * endRemotely take it out, and answer also emits CallUiAccepted. The other commands change
 * nothing.
 */
#include "desktop/desktop_call_ui_gateway.h"

namespace vq {

const Provider<CallUiGateway> callUiGatewayProvider{
    "callUiGatewayProvider", [](Scope &) { return std::make_shared<DesktopCallUiGateway>(); }};

Task<> DesktopCallUiGateway::showIncoming(QString id, QString, QString)
{
    m_incoming.insert(id);
    co_return;
}

Task<> DesktopCallUiGateway::startOutgoing(QString, QString, QString)
{
    co_return;
}

Task<> DesktopCallUiGateway::answer(QString id)
{
    // Forgotten before the event goes out, so a directly connected listener already finds isShown
    // false.
    m_incoming.remove(id);
    Q_EMIT event(CallUiAccepted{id});
    co_return;
}

Task<> DesktopCallUiGateway::setConnected(QString)
{
    co_return;
}

Task<> DesktopCallUiGateway::setHeld(QString, bool)
{
    co_return;
}

Task<> DesktopCallUiGateway::setMuted(QString, bool)
{
    co_return;
}

Task<> DesktopCallUiGateway::setVideo(QString, bool)
{
    co_return;
}

Task<> DesktopCallUiGateway::end(QString id)
{
    m_incoming.remove(id);
    co_return;
}

Task<bool> DesktopCallUiGateway::endRemotely(QString id, RemoteEndReason)
{
    // True only if the call was still held as incoming; after answer or end it is false.
    co_return m_incoming.remove(id);
}

Task<bool> DesktopCallUiGateway::requestMicrophone()
{
    co_return true;
}

} // namespace vq
