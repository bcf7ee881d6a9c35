#pragma once
// The queues page of the calls area: the login summary with the break in the header, the agent's
// queues as a table (state, who waits now, the login switch), the waiting callers, and the day's
// figures in a column of their own. The queues screen's model keeps the queue work controller it
// started polling (and stops that same one), repaints every second on the injected clock and runs
// the commands; this model lays the page out, taking one PBX-clock time for every clock of a build.

#include "features/contacts/directory.h"
#include "features/queues/queues_screen.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace vq {

class AuthController;
class Clock;
class QueueWorkController;
class Texts;

class DesktopQueuesViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Loading, failure and empty blocks, notices, pause reasons, today's figures and the commands.
    Q_PROPERTY(vq::QueuesScreenModel *screen READ screen CONSTANT)
    // One build of the page: {header: {shown, onBreak, active, text, canBreak, canResume},
    // card: {shown, form, title, clock, text, canResume}, locked, rows: [{id, name, number, state,
    // error, pending, fixed, loggedIn, now, switchLabel, switchEnabled}], waitingTitle,
    // waiting: [{caller, queue, position, time}]}.
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
public:
    explicit DesktopQueuesViewModel(QObject *parent = nullptr);

    QueuesScreenModel *screen() const { return m_screen; }
    QVariantMap page() const;

    // 320 from 640 of body width, else 42 % of it.
    Q_INVOKABLE double sideWidth(double bodyWidth) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QueuesScreenModel *m_screen;
    QueueWorkController *m_work = nullptr;
    AuthController *m_auth = nullptr;
    Texts *m_texts = nullptr;
    std::shared_ptr<Clock> m_clock;
    // The client book, kept while the page is shown, for the waiting callers' names.
    Watch<ClientContacts> m_clients;
};

} // namespace vq
