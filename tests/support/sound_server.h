#pragma once
// A PulseAudio server of the test's own, in the isolated runtime folder, with null sinks as its only
// devices: the speakers (and, through their monitors, the microphones) of tests that play or record
// real sound. Also which sinks streams are playing into, as pactl reports them.

#include <QProcess>
#include <QStringList>

namespace vq::test {

class SoundServer {
public:
    // sinks: the arguments of each null sink, e.g. "sink_name=ring".
    explicit SoundServer(QStringList sinks);
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Starts the server and waits up to 10 s for its socket; false when it did not come up.
    bool start();
    void stop();
    QProcess &process() { return m_server; }

private:
    QStringList m_sinks;
    QProcess m_server;
};

// The names of the sinks streams play into now, one per stream.
QStringList sinksPlayedInto();

} // namespace vq::test
