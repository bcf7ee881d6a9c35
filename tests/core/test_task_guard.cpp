// The lifetime rule of member coroutines: a frame whose object is gone, or whose request was
// superseded, does not go on after its await; and a task let go with runDetached reports what it threw.
// And the tests' own wait for a task: one that never ends fails its test within the wait's cap.

#include "core/detached_task.h"
#include "core/task_guard.h"
#include "core/testing/wait_for.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <chrono>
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

    // The never-ending wait runs in a child process, since its timeout ends the program there (QtTest
    // 6.4 stops at an exception out of a test function). The child's output must name its test, the
    // step and the place of the wait; and it must end after the cap, not long after.
    void aWaitThatNeverEndsFailsItsTestWithinTheCap()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VQ_CHILD_NEVER_ENDING_WAIT"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer elapsed;
        elapsed.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("neverEndingWaitInChild")});
        QVERIFY(child.waitForFinished(60000));
        const qint64 took = elapsed.elapsed();
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, output.constData());
        QVERIFY2(output.contains("FAIL!  : TaskGuardTest::neverEndingWaitInChild() waitFor: the gate's opening did not "
                                 "end within 1500 ms"),
                 output.constData());
        QVERIFY2(output.contains("test_task_guard.cpp("), output.constData());
        QVERIFY2(!output.contains("the wait returned"), output.constData());
        QVERIFY2(took >= 1500, QByteArray::number(took).constData());
    }

    void neverEndingWaitInChild()
    {
        if (!qEnvironmentVariableIsSet("VQ_CHILD_NEVER_ENDING_WAIT"))
            QSKIP("runs as the child of aWaitThatNeverEndsFailsItsTestWithinTheCap");
        Gate gate;
        testing::waitFor(gate.wait(), "the gate's opening", std::chrono::milliseconds(1500));
        QFAIL("the wait returned");
    }
};

QTEST_GUILESS_MAIN(TaskGuardTest)
#include "test_task_guard.moc"
