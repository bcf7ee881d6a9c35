#pragma once
// A phone's call UI the test drives by hand: the microphone request waits until the user (the test)
// answers it, and answering a call reports it accepted.

#include "features/phone/call_ui_gateway.h"

#include <QCoro/QCoroSignal>
#include <QStringList>
#include <QTest>

namespace vq::test {

class FakeCallUi final : public CallUiGateway {
    Q_OBJECT
public:
    int microphoneRequests = 0;
    QStringList outgoing;

    vq::Task<> showIncoming(QString, QString, QString) override { co_return; }
    vq::Task<> startOutgoing(QString id, QString, QString) override
    {
        outgoing << id;
        co_return;
    }
    vq::Task<> answer(QString id) override
    {
        Q_EMIT event(CallUiAccepted{id});
        co_return;
    }
    vq::Task<> setConnected(QString) override { co_return; }
    vq::Task<> setHeld(QString, bool) override { co_return; }
    vq::Task<> setMuted(QString, bool) override { co_return; }
    vq::Task<> setVideo(QString, bool) override { co_return; }
    vq::Task<> end(QString) override { co_return; }
    vq::Task<bool> endRemotely(QString, RemoteEndReason) override { co_return false; }
    vq::Task<bool> requestMicrophone() override
    {
        ++microphoneRequests;
        co_await qCoro(this, &FakeCallUi::microphoneAnswered);
        ++m_answered;
        co_return m_allowed;
    }
    // Answers the waiting requests; true once each has handed its answer on to its asker. (The
    // answer reaches a request on a later turn of the event loop.)
    [[nodiscard]] bool answerMicrophone(bool allowed)
    {
        m_allowed = allowed;
        Q_EMIT microphoneAnswered();
        return QTest::qWaitFor([this] { return m_answered == microphoneRequests; });
    }

Q_SIGNALS:
    void microphoneAnswered();

private:
    bool m_allowed = false;
    int m_answered = 0;
};

} // namespace vq::test
