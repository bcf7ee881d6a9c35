#pragma once
// The kit's timer for QML: like Timer, but it runs on the application's Clock, so that tests move it
// with a FakeClock instead of waiting.
//
//     PbxTimer { interval: 4000; running: snack.shown; onTriggered: snack.close() }

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

namespace vq {

class PbxTimer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
public:
    explicit PbxTimer(QObject *parent = nullptr);
    ~PbxTimer() override;

    // The clock; QML leaves it to the engine's kit (set before the component completes).
    void setClock(Clock *clock);

    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat);

    Q_INVOKABLE void start() { setRunning(true); }
    Q_INVOKABLE void stop() { setRunning(false); }
    // Starts the interval afresh.
    Q_INVOKABLE void restart();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void triggered();
    void intervalChanged();
    void runningChanged();
    void repeatChanged();

private:
    void arm();
    void disarm();
    void fire();

    QPointer<Clock> m_clock;
    int m_interval = 1000;
    bool m_running = false;
    bool m_repeat = false;
    bool m_complete = false;
    Clock::TimerId m_timer = 0;
};

} // namespace vq
