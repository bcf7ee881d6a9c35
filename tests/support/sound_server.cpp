/*
 * Runs a pulseaudio child process whose devices are null sinks, and asks pactl which sinks streams
 * are playing into. start() launches the server and then polls for its socket under
 * XDG_RUNTIME_DIR; the destructor ends it through stop(). sinksPlayedInto() holds no link to a
 * SoundServer object: pactl inherits this process's environment and reports on the server it finds
 * there.
 */
#include "sound_server.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QTest>

namespace vq::test {

SoundServer::SoundServer(QStringList sinks)
    : m_sinks(std::move(sinks))
{
}

SoundServer::~SoundServer() { stop(); }

bool SoundServer::start()
{
    // With -n the default startup script is not loaded, so the modules are those named here. The
    // native protocol module opens the socket that start() waits for.
    QStringList arguments{"-n",
                          "--daemonize=no",
                          "--exit-idle-time=-1",
                          "--disallow-exit",
                          "--use-pid-file=no",
                          "--load=module-native-protocol-unix"};
    for (const QString &sink : std::as_const(m_sinks))
        arguments << QStringLiteral("--load=module-null-sink ") + sink;
    m_server.setProgram(QStringLiteral("pulseaudio"));
    m_server.setArguments(arguments);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start();
    if (!m_server.waitForStarted())
        return false;
    // A started process does not take clients yet; the socket file is the sign that it does.
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
    return QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000);
}

void SoundServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    m_server.waitForFinished(5000);
}

QStringList sinksPlayedInto()
{
    const auto lines = [](const QStringList &arguments) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), arguments);
        pactl.waitForFinished(5000);
        return QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Stream lines name their sink by index only, so the names are collected first: a sink line
    // "0, ring" and a stream line "7, 0" give "ring". An index without a sink line adds an empty
    // string.
    QHash<QString, QString> sinkNames;
    for (const QString &line : lines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1)
            sinkNames.insert(fields[0], fields[1]);
    }
    QStringList out;
    for (const QString &line :
         lines({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1)
            out << sinkNames.value(fields[1]);
    }
    return out;
}

} // namespace vq::test
