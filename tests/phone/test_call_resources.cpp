// A working day of calls must not grow the process: every call gives back the threads and the
// descriptors (sockets of the ICE agent, the SIP side's and the media's) that it took. Five calls in
// a row through Kamailio with tools/vq-peer, placed and received, ended from either side; after each
// the process's threads and open descriptors are what they were before the first.

#include "features/phone/phone_controller.h"
#include "features/phone/sip_ua_phone_engine.h"
#include "signed_in_app.h"
#include "vq_peer_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

#include <unistd.h>

using namespace vq;

using App = test::SignedInApp;

namespace {

// What the process holds now: its threads by name and its open descriptors by what they point at.
struct Holdings {
    QMap<QString, int> threads;
    QMap<QString, int> descriptors;

    int threadCount() const { return total(threads); }
    int descriptorCount() const { return total(descriptors); }
    // Nothing of any kind is held beyond what the other holds.
    bool within(const Holdings &other) const
    {
        return within(threads, other.threads) && within(descriptors, other.descriptors);
    }

private:
    static int total(const QMap<QString, int> &counts)
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
    static bool within(const QMap<QString, int> &counts, const QMap<QString, int> &limit)
    {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > limit.value(it.key()))
                return false;
        }
        return true;
    }
};

Holdings holdingsNow()
{
    Holdings now;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            ++now.threads[QString::fromUtf8(comm.readAll()).trimmed()];
    }
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // A socket's, pipe's or event's target names its inode: only its kind is compared.
        char buffer[4096];
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        const ssize_t length = readlink(path.constData(), buffer, sizeof buffer - 1);
        if (length < 0)
            continue; // the descriptor of the listing itself, closed meanwhile
        QString target = QString::fromUtf8(buffer, length);
        if (!target.startsWith(u'/'))
            target = target.left(target.indexOf(u':'));
        ++now.descriptors[target];
    }
    return now;
}

// What differs between two holdings, for the failure message.
QString difference(const QMap<QString, int> &before, const QMap<QString, int> &after)
{
    QStringList lines;
    QMap<QString, int> all = before;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        all.insert(it.key(), 0);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const int was = before.value(it.key());
        const int is = after.value(it.key());
        if (was != is)
            lines << QStringLiteral("%1: %2 -> %3").arg(it.key()).arg(was).arg(is);
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

class TestCallResources : public QObject {
    Q_OBJECT

    test::PbxSimFixture m_sim;
    test::SipServerFixture m_sip;
    std::unique_ptr<test::PeerProcess> m_peer;
    std::unique_ptr<App> m_app;

    bool settled()
    {
        return QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Ready && m_app->calls().isEmpty(); },
                               30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        QVERIFY2(m_sip.start(m_sim, {{m_sim.sipUsername(), m_sim.sipPassword()}, {"202", "pw-202"}}),
                 qPrintable(m_sip.errorString()));
        QVERIFY(m_sim.setPhone({{"url", m_sip.wssUrl()}}));
        m_peer = std::make_unique<test::PeerProcess>();
        QVERIFY(m_peer->start(m_sim, m_sip, {{"202", "pw-202"}}));
        m_app = std::make_unique<App>();
        QVERIFY(m_app->begin(m_sim, m_sip));
    }
    void cleanupTestCase()
    {
        m_app.reset();
        m_peer.reset();
    }

    void everyCallGivesBackItsThreadsAndDescriptors()
    {
        // The line is up and the media stack warmed up (the line starts it; its last step starts the
        // media clock's thread, which the process keeps): what a call takes from here on is its own.
        QVERIFY(
            QTest::qWaitFor([] { return holdingsNow().threads.contains(QStringLiteral("GstSystemClock")); }, 30000));
        const Holdings before = holdingsNow();
        for (int call = 1; call <= 5; ++call) {
            // Placed here and hung up here, or placed by the colleague and ended there.
            const bool placed = call % 2 == 1;
            if (placed) {
                m_app->phone->placeCall(QStringLiteral("202"));
            } else {
                m_peer->send(QStringLiteral("call 202 ") + m_sim.sipUsername());
                QVERIFY(QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::Incoming; }, 30000));
                m_app->phone->answerCall();
            }
            QVERIFY2(!m_peer->waitFor(QStringLiteral("confirmed 202")).isEmpty(), qPrintable(QString::number(call)));
            QVERIFY(QTest::qWaitFor([&] { return m_app->state().status == PhoneStatus::InCall; }, 30000));
            QVERIFY(m_app->engine->media(m_app->calls().first()));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return m_app->engine->media(m_app->calls().first())->state()
                        == media::MediaSession::State::Connected;
                },
                30000));
            // The call holds its media's threads and sockets.
            const Holdings during = holdingsNow();
            QVERIFY(during.threadCount() > before.threadCount());
            QVERIFY(during.descriptorCount() > before.descriptorCount());
            if (placed)
                m_app->phone->hangUp();
            else
                m_peer->send(QStringLiteral("hangup 202"));
            QVERIFY(!m_peer->waitFor(QStringLiteral("ended 202")).isEmpty());
            QVERIFY(settled());

            // The media stack ends its threads and closes its sockets as the call's pipeline goes;
            // its streaming threads, idle in GLib's pool, end a second later.
            Holdings after;
            const bool back = QTest::qWaitFor(
                [&] {
                    after = holdingsNow();
                    return after.within(before);
                },
                30000);
            QVERIFY2(back,
                     qPrintable(QStringLiteral("after call %1: threads %2 (in the call %3), descriptors %4 (in "
                                               "the call %5); threads: %6; descriptors: %7")
                                    .arg(call)
                                    .arg(after.threadCount())
                                    .arg(during.threadCount())
                                    .arg(after.descriptorCount())
                                    .arg(during.descriptorCount())
                                    .arg(difference(before.threads, after.threads),
                                         difference(before.descriptors, after.descriptors))));
            qInfo("call %d: threads %d -> %d in the call -> %d, descriptors %d -> %d -> %d", call, before.threadCount(),
                  during.threadCount(), after.threadCount(), before.descriptorCount(), during.descriptorCount(),
                  after.descriptorCount());
        }
    }
};

QTEST_MAIN(TestCallResources)
#include "test_call_resources.moc"
