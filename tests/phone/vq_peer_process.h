#pragma once
// Runs tools/vq-peer (colleagues that answer, transfer and send tones) against a test's SIP server,
// and reads what it reports, a line each.

#include "pbx_sim_fixture.h"
#include "sip_server_fixture.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace vq::test {

class PeerProcess {
public:
    ~PeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // users: number and password of each colleague. Waits until every one registered; a colleague
    // whose first connection was lost (the user agent gives a connection 10 s, then tries again) still
    // registers within the wait. A failure says what the peer reported and what the SIP server saw.
    bool start(const PbxSimFixture &sim, SipServerFixture &sip, const QList<SipUser> &users)
    {
        QStringList arguments{
            QStringLiteral("--server"),  sip.wssUrl(), QStringLiteral("--ca"),      sim.caPath(),
            QStringLiteral("--domain"),  sip.domain(), QStringLiteral("--ring-ms"), QStringLiteral("300"),
            QStringLiteral("--loopback")};
        for (const auto &u : users)
            arguments << QStringLiteral("--user") << u.username + u':' + u.password;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/vq-peer"), arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        endWithParent(m_process);
        for (const auto &u : users) {
            const QString registered = QStringLiteral("registered ") + u.username;
            if (!QTest::qWaitFor([&] { return m_lines.contains(registered); }, 60000)) {
                QStringList seen;
                for (const auto &r : sip.seenRequests(QStringLiteral("REGISTER")))
                    seen << r.fromUser + u' ' + r.transport + QStringLiteral(" expires=") + r.expires;
                qWarning() << "vq-peer did not register" << u.username << m_process.state() << m_lines
                           << "the SIP server's REGISTER requests:" << seen
                           << "its last lines:" << sip.log().right(3000);
                return false;
            }
        }
        return true;
    }
    void send(const QString &command) { m_process.write((command + u'\n').toUtf8()); }
    // Waits for a report that starts with the text (after those already taken); returns it, or an
    // empty text after the time-out (generous: a peer answering under a loaded machine's sanitizers).
    QString waitFor(const QString &start, int timeoutMs = 30000)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (int i = m_taken; i < m_lines.size(); ++i) {
                    if (m_lines[i].startsWith(start)) {
                        found = m_lines[i];
                        m_taken = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    const QStringList &lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
    int m_taken = 0;
};

} // namespace vq::test
