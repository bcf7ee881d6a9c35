#pragma once
// A jittery network between two media sessions on loopback: a relay that carries every UDP packet of a
// call from one side to the other, each late by a delay of its own drawn evenly from base ± spread (so
// packets also overtake each other, as on a real network). It takes the place of each side in the
// description the other side gets (its candidates point at the relay), and it runs on a thread of its
// own with its own timing, so a busy test thread does not add to the jitter.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace vq::test {

class JitteryRelay {
public:
    using Clock = std::chrono::steady_clock;

    JitteryRelay(std::chrono::milliseconds base, std::chrono::milliseconds spread)
        : m_base(base)
        , m_spread(spread)
    {
        for (Side &side : m_sides) {
            side.socket = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(side.socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
            socklen_t length = sizeof address;
            ::getsockname(side.socket, reinterpret_cast<sockaddr *>(&address), &length);
            side.port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { run(); });
    }

    ~JitteryRelay()
    {
        m_stop.store(true);
        m_thread.join();
        for (Side &side : m_sides)
            ::close(side.socket);
    }

    // The caller's description as the callee gets it, and the callee's as the caller gets it: the
    // side's one UDP candidate now points at the relay (its other candidates are left out).
    QString towardsCallee(const QString &callerSdp) { return through(callerSdp, 0); }
    QString towardsCaller(const QString &calleeSdp) { return through(calleeSdp, 1); }

    // Packets carried so far.
    int carried() const { return m_carried.load(); }

private:
    // Side 0 stands for the caller towards the callee, side 1 for the callee towards the caller:
    // what arrives at one side's socket goes out of the other's to the real address of the side it
    // stands for.
    struct Side {
        int socket = -1;
        quint16 port = 0;
        std::atomic<quint16> realPort{0};
    };
    struct Due {
        int from; // the socket it leaves from
        quint16 toPort;
        std::vector<char> data;
    };

    QString through(const QString &sdp, int side)
    {
        static const QRegularExpression candidate(
            QStringLiteral("^a=candidate:(\\S+) (\\d+) (\\S+) (\\d+) (\\S+) (\\d+) (typ .*)$"));
        QStringList out;
        for (const QString &line : sdp.split(QStringLiteral("\r\n"))) {
            const auto match = candidate.match(line);
            if (!match.hasMatch()) {
                out << line;
                continue;
            }
            if (match.captured(3).compare(QLatin1String("UDP"), Qt::CaseInsensitive) != 0)
                continue;
            m_sides[side].realPort.store(quint16(match.captured(6).toUInt()));
            out << QStringLiteral("a=candidate:%1 %2 %3 %4 127.0.0.1 %5 %6")
                       .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4))
                       .arg(m_sides[side].port)
                       .arg(match.captured(7));
        }
        return out.join(QStringLiteral("\r\n"));
    }

    void run()
    {
        std::mt19937 random(46);
        std::uniform_int_distribution<int> delayUs(int((m_base - m_spread).count() * 1000),
                                                   int((m_base + m_spread).count() * 1000));
        std::multimap<Clock::time_point, Due> queue;
        std::vector<char> buffer(65536);
        while (!m_stop.load()) {
            const Clock::time_point now = Clock::now();
            while (!queue.empty() && queue.begin()->first <= now) {
                const Due &due = queue.begin()->second;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(due.toPort);
                (void)::sendto(due.from, due.data.data(), due.data.size(), 0, reinterpret_cast<sockaddr *>(&to),
                               sizeof to);
                m_carried.fetch_add(1);
                queue.erase(queue.begin());
            }
            int waitMs = 20;
            if (!queue.empty()) {
                const auto until = std::chrono::ceil<std::chrono::milliseconds>(queue.begin()->first - now);
                waitMs = int(std::clamp<qint64>(until.count(), 0, 20));
            }
            pollfd fds[2] = {{m_sides[0].socket, POLLIN, 0}, {m_sides[1].socket, POLLIN, 0}};
            if (::poll(fds, 2, waitMs) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const ssize_t size = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                const quint16 toPort = m_sides[i].realPort.load();
                if (size <= 0 || toPort == 0)
                    continue;
                queue.emplace(
                    Clock::now() + std::chrono::microseconds(delayUs(random)),
                    Due{m_sides[1 - i].socket, toPort, std::vector<char>(buffer.begin(), buffer.begin() + size)});
            }
        }
    }

    std::chrono::milliseconds m_base;
    std::chrono::milliseconds m_spread;
    Side m_sides[2];
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_carried{0};
    std::thread m_thread;
};

} // namespace vq::test
