#pragma once
// The chat's live link as the views read it: chatLinkProvider follows ChatState.link of the chat
// controller, and ChatLinkStatus hands QML whether it is offline (the offline banner above the chat
// screens shows while it is). A test of the views overrides chatLinkProvider.

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "features/chat/sync/chat_state.h"

#include <QObject>

namespace vq {

extern const Provider<Observable<ChatLink>> chatLinkProvider;

class ChatLinkStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
public:
    explicit ChatLinkStatus(Observable<ChatLink> &link);

    bool offline() const { return m_link.value() == ChatLink::offline; }

Q_SIGNALS:
    void changed();

private:
    Observable<ChatLink> &m_link;
};

extern const Provider<ChatLinkStatus> chatLinkStatusProvider;

} // namespace vq
