// How long the application takes to show its first page, and how much memory it then holds, against a
// bare Qt Quick window of the same size. Runs each 21 times, interleaved, each start with a fresh home
// (so the application starts signed out), and prints the medians: the time from the start of the
// process to the first frame that shows the page's content, and the proportional set size (PSS) 3 s
// after that frame. Goals: at most 1.3 times the bare window's time, at most 10 MB above its PSS.
// A third program, the bare window with one line of text and one rounded box, shows what drawing any
// page costs on this machine's renderer before the application does anything of its own (under Xvfb
// Mesa's software rasteriser compiles each distinct pipeline on the first frame).
// Both run in one D-Bus session, as programs of a desktop session do (the benchmark starts one when
// there is none): without it, each start would launch a bus and a keyring of its own first.
//
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_start [path/to/Velloquin]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int runs = 21;
constexpr int settleMs = 3000;
constexpr int timeoutMs = 30000;

struct Sample {
    double firstContentMs = 0;
    double pssKiB = 0;
};

// The process's PSS in KiB, from the kernel's summary of its mappings.
std::optional<double> pssOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel's files report no size, so QFile is at their end before reading: read them whole.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return std::nullopt;
}

std::optional<Sample> startOnce(const QString &program, const QStringList &arguments, const QString &bus)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("VELLOQUIN_REPORT_FIRST_CONTENT"), QStringLiteral("1"));
    if (!bus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return std::nullopt;
    std::optional<Sample> sample;
    QByteArray out;
    while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        out += process.readAllStandardOutput();
        if (out.contains("first content frame")) {
            sample = Sample{double(clock.nsecsElapsed()) / 1e6, 0};
            break;
        }
    }
    if (sample) {
        QThread::msleep(settleMs);
        if (const std::optional<double> pss = pssOf(process.processId()))
            sample->pssKiB = *pss;
        else
            sample.reset();
    }
    process.kill();
    process.waitForFinished(5000);
    return sample;
}

// A session bus for the runs: the one this program runs in, or one started for the benchmark.
class SessionBus {
public:
    SessionBus()
    {
        m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (!m_address.isEmpty())
            return;
        // Services the bus starts (the keyring) keep their files in a home of the benchmark's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(timeoutMs) && m_daemon.waitForReadyRead(timeoutMs))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~SessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_home;
    QProcess m_daemon;
    QString m_address;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString app = argc > 1 ? QString::fromLocal8Bit(argv[1]) : here.filePath(QStringLiteral("Velloquin"));
    const QString bare = here.filePath(QStringLiteral("bench_start_bare"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "No display: run under xvfb-run (see the comment at the top of bench/start/main.cpp).\n");
        return 2;
    }

    const SessionBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "No D-Bus session bus, and dbus-daemon could not start one.\n");
        return 2;
    }
    std::vector<double> appMs, appPss, bareMs, barePss, pageMs, pagePss;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Sample> b = startOnce(bare, {}, bus.address());
        const std::optional<Sample> a = startOnce(app, {}, bus.address());
        const std::optional<Sample> p = startOnce(bare, {QStringLiteral("--text-and-box")}, bus.address());
        if (!a || !b || !p) {
            std::fprintf(stderr, "Run %d failed: %s did not show its first content frame.\n", i + 1,
                         !b ? "the bare window" : !a ? "the application" : "the window with text and a box");
            return 1;
        }
        bareMs.push_back(b->firstContentMs);
        barePss.push_back(b->pssKiB);
        appMs.push_back(a->firstContentMs);
        appPss.push_back(a->pssKiB);
        pageMs.push_back(p->firstContentMs);
        pagePss.push_back(p->pssKiB);
        std::fprintf(stderr,
                     "run %2d: application %7.1f ms %8.0f KiB, bare window %7.1f ms %8.0f KiB, "
                     "with text and a box %7.1f ms %8.0f KiB\n",
                     i + 1, a->firstContentMs, a->pssKiB, b->firstContentMs, b->pssKiB, p->firstContentMs, p->pssKiB);
    }
    const double ms = median(appMs), baseMs = median(bareMs);
    const double pss = median(appPss), basePss = median(barePss);
    const double ratio = baseMs > 0 ? ms / baseMs : 0;
    const double extraMb = (pss - basePss) / 1024.0;
    std::printf("first content frame: application %.1f ms, bare window %.1f ms, %.2fx (goal at most 1.3x) %s\n", ms,
                baseMs, ratio, ratio <= 1.3 ? "met" : "missed");
    std::printf("PSS 3 s later: application %.1f MB, bare window %.1f MB, %.1f MB above (goal at most 10 MB) %s\n",
                pss / 1024.0, basePss / 1024.0, extraMb, extraMb <= 10 ? "met" : "missed");
    const double floorMs = median(pageMs), floorPss = median(pagePss);
    std::printf("bare window with one line of text and one rounded box: %.1f ms, %.2fx; %.1f MB, %.1f MB above\n",
                floorMs, baseMs > 0 ? floorMs / baseMs : 0, floorPss / 1024.0, (floorPss - basePss) / 1024.0);
    return 0;
}
