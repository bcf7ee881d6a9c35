// The lifetime rule of member coroutines: a frame whose object is gone, or whose request was
// superseded, does not go on after its await; and a task let go with runDetached reports what it threw.

#include "core/detached_task.h"
#include "core/task_guard.h"
#include "core/testing/wait_for.h"

#include <QObject>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <memory>
#include <stdexcept>

using namespace vq;

namespace {

// Something to wait on that the test finishes by hand.
class Gate : public QObject {
    Q_OBJECT
public:
    Task<int> wait()
    {
        co_await qCoro(this, &Gate::opened);
        if (m_failure)
            throw std::runtime_error(m_failure);
        co_return m_value;
    }
    void open(int value)
    {
        m_value = value;
        Q_EMIT opened();
    }
    void fail(const char *failure)
    {
        m_failure = failure;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();

private:
    int m_value = 0;
    const char *m_failure = nullptr;
};

// An object with a member coroutine that writes its member after the wait.
class Owner {
public:
    explicit Owner(Gate &gate)
        : m_gate(gate)
    {
    }
    Task<> fetch()
    {
        const int value = co_await m_tasks(m_gate.wait());
        m_value = value;
        ++m_resumed;
    }
    Task<> fetchLatest()
    {
        const RequestTicket request = m_requests.next();
        const int value = co_await request(m_gate.wait());
        m_value = value;
    }
    void supersede() { m_requests.supersede(); }
    int value() const { return m_value; }

private:
    Gate &m_gate;
    int m_value = 0;
    int m_resumed = 0;
    TaskGuard m_tasks;
    LatestRequest m_requests{m_tasks};
};

// Whether the task ended with TaskCanceled.
bool canceled(vq::Task<> task)
{
    try {
        testing::waitFor(std::move(task));
    } catch (const TaskCanceled &) {
        return true;
    }
    return false;
}

Task<> outlive(Task<> inner, bool *reached)
{
    co_await inner;
    *reached = true;
}

} // namespace

class TaskGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resumesWhileTheOwnerLives()
    {
        Gate gate;
        Owner owner(gate);
        auto task = owner.fetch();
        gate.open(7);
        testing::waitFor(std::move(task));
        QCOMPARE(owner.value(), 7);
    }

    void aFrameOfAGoneOwnerDoesNotResume_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answer") << false;
        QTest::newRow("failure") << true;
    }
    void aFrameOfAGoneOwnerDoesNotResume()
    {
        QFETCH(bool, fails);
        Gate gate;
        auto owner = std::make_unique<Owner>(gate);
        bool reached = false;
        auto task = outlive(owner->fetch(), &reached);
        owner.reset();
        // Writing the member now would write freed memory (AddressSanitizer reports it).
        if (fails)
            gate.fail("gone");
        else
            gate.open(7);
        QVERIFY(canceled(std::move(task)));
        QVERIFY(!reached);
    }

    void aNewerRequestSupersedesTheOlder()
    {
        Gate gate;
        Owner owner(gate);
        auto older = owner.fetchLatest();
        auto newer = owner.fetchLatest();
        gate.open(5);
        QVERIFY(canceled(std::move(older)));
        testing::waitFor(std::move(newer));
        QCOMPARE(owner.value(), 5);

        auto dropped = owner.fetchLatest();
        owner.supersede();
        gate.open(9);
        QVERIFY(canceled(std::move(dropped)));
        QCOMPARE(owner.value(), 5);
    }

    void aDetachedFailureIsLogged()
    {
        Gate gate;
        runDetached([](Gate &gate) -> Task<> { co_await gate.wait(); }(gate), "Waiting at the gate");
        QTest::ignoreMessage(QtWarningMsg, "Waiting at the gate failed: closed for good");
        gate.fail("closed for good");
        // (The gate's signal resumes its waiter on the next turn of the event loop.)
        QCoreApplication::processEvents();
    }

    void aDetachedTaskOfAGoneOwnerEndsQuietly()
    {
        Gate gate;
        auto owner = std::make_unique<Owner>(gate);
        runDetached(owner->fetch(), "Fetching");
        owner.reset();
        // Nothing is logged: any message would fail here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        gate.open(1);
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TaskGuardTest)
#include "test_task_guard.moc"
