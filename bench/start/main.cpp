// How long the application takes to show its first page, what that costs the processor, and how much
// memory it then holds, against two yardsticks of the same size: the bare Qt Quick window, and the
// floor page (the bare window with one line of text and one rounded, bordered box: the least any page
// of the application draws; under Xvfb Mesa's software rasteriser compiles each distinct pipeline on
// the first frame, and caches it in the home's cache folder).
//
// Both starts a user has: a fresh home (every cache empty: the first start after installing), and the
// second start in the same home (every day's). Each run gives each of the three programs a home of its
// own, starts the three in turn on their fresh homes, then again in the same homes, so the yardsticks
// and the application share whatever the machine does meanwhile. For each start it prints the medians
// of the time from the start of the process to the first frame that shows the page's content, the
// process's CPU time up to that frame (as the process itself reports it: a loaded machine stretches the
// wall time, not this), and 3 s after that frame its proportional set size (PSS), resident set size
// (RSS) and private memory (private clean and dirty pages). Goals: the application's second start at
// most 1.3 times the floor page's second start, its fresh start at most 1.3 times the floor page's
// fresh start (both by time to the frame, and printed by CPU time too), its PSS at most 25 MB above the
// floor page's in either start. The machine's load and the cores the runs were allowed are printed with
// the figures: pin the benchmark to quiet cores (taskset -c 0,1 ...) on a busy machine.
//
// All programs run in one D-Bus session, as programs of a desktop session do (the benchmark starts one
// when there is none): without it, each start would launch a bus and a keyring of its own first.
//
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_start [--runs N] [path/to/Velloquin]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int defaultRuns = 11;
constexpr int settleMs = 3000;
constexpr int timeoutMs = 30000;
constexpr double timeGoal = 1.3;
constexpr double pssGoalMb = 25;

struct Sample {
    double firstContentMs = 0;
    double cpuMs = 0;
    double pssKiB = 0;
    double rssKiB = 0;
    double privateKiB = 0;
};

// Fields of the kernel's summary of the process's mappings, in KiB.
std::optional<Sample> memoryOf(qint64 pid, Sample sample)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel's files report no size, so QFile is at their end before reading: read them whole.
    const QList<QByteArray> lines = file.readAll().split('\n');
    bool pss = false;
    for (const QByteArray &line : lines) {
        const auto value = [&line](int at) { return line.mid(at).trimmed().split(' ').value(0).toDouble(); };
        if (line.startsWith("Pss:")) {
            sample.pssKiB = value(4);
            pss = true;
        } else if (line.startsWith("Rss:")) {
            sample.rssKiB = value(4);
        } else if (line.startsWith("Private_Clean:")) {
            sample.privateKiB += value(14);
        } else if (line.startsWith("Private_Dirty:")) {
            sample.privateKiB += value(14);
        }
    }
    if (!pss)
        return std::nullopt;
    return sample;
}

// The process's CPU time so far from the kernel, for a program that does not report its own.
double cpuMsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command name (which may hold spaces) in parentheses; utime and stime are the
    // 14th and 15th fields of the line, the 12th and 13th after the name.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / ticks;
}

std::optional<Sample> startOnce(const QString &program, const QStringList &arguments, const QString &bus,
                                const QString &home)
{
    const QDir dir(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("VELLOQUIN_REPORT_FIRST_CONTENT"), QStringLiteral("1"));
    // Every cache of a start lives in its home: none outside it may carry one run's work to the next.
    environment.remove(QStringLiteral("MESA_SHADER_CACHE_DIR"));
    environment.remove(QStringLiteral("MESA_GLSL_CACHE_DIR"));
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
    static const QRegularExpression reported(QStringLiteral("first content frame \\(cpu ([0-9.]+) ms\\)"));
    while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        out += process.readAllStandardOutput();
        const qsizetype at = out.indexOf("first content frame");
        if (at >= 0 && out.indexOf('\n', at) >= 0) {
            sample = Sample{double(clock.nsecsElapsed()) / 1e6};
            const QRegularExpressionMatch match = reported.match(QString::fromUtf8(out));
            sample->cpuMs = match.hasMatch() ? match.captured(1).toDouble() : cpuMsOf(process.processId());
            break;
        }
    }
    if (sample) {
        QThread::msleep(settleMs);
        sample = memoryOf(process.processId(), *sample);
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
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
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

// The medians of one program's samples of one kind of start.
struct Medians {
    double firstContentMs = 0, cpuMs = 0, pssMb = 0, rssMb = 0, privateMb = 0;
};

Medians mediansOf(const std::vector<Sample> &samples)
{
    const auto of = [&samples](double Sample::*field, double scale) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*field / scale);
        return median(values);
    };
    return {of(&Sample::firstContentMs, 1), of(&Sample::cpuMs, 1), of(&Sample::pssKiB, 1024), of(&Sample::rssKiB, 1024),
            of(&Sample::privateKiB, 1024)};
}

std::string loadNow()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromUtf8(fields.value(0)), QString::fromUtf8(fields.value(1)), QString::fromUtf8(fields.value(2)))
        .toStdString();
}

std::string allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "unknown";
    QStringList cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cores.append(QString::number(cpu));
    }
    return QStringLiteral("%1 of %2")
        .arg(cores.join(u','), QString::number(sysconf(_SC_NPROCESSORS_ONLN)))
        .toStdString();
}

const char *verdict(bool met) { return met ? "met" : "NOT MET"; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    QString app = here.filePath(QStringLiteral("Velloquin"));
    int runs = defaultRuns;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else
            app = arguments[i];
    }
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

    struct Program {
        const char *name;
        QString path;
        QStringList arguments;
    };
    const std::array<Program, 3> programs{{{"bare window", bare, {}},
                                           {"floor page", bare, {QStringLiteral("--text-and-box")}},
                                           {"application", app, {}}}};
    enum Start { Fresh, Second };
    // samples[start][program]
    std::array<std::array<std::vector<Sample>, 3>, 2> samples;
    const std::string loadBefore = loadNow();
    std::printf("%d runs on cores %s, load average before %s\n", runs, allowedCores().c_str(), loadBefore.c_str());
    std::fflush(stdout);
    for (int i = 0; i < runs; ++i) {
        std::array<std::unique_ptr<QTemporaryDir>, 3> homes;
        for (auto &home : homes) {
            home = std::make_unique<QTemporaryDir>();
            if (!home->isValid()) {
                std::fprintf(stderr, "Cannot make a home for the runs.\n");
                return 1;
            }
        }
        for (const Start start : {Fresh, Second}) {
            std::fprintf(stderr, "run %2d %-7s", i + 1, start == Fresh ? "fresh" : "second");
            for (size_t p = 0; p < programs.size(); ++p) {
                const std::optional<Sample> sample =
                    startOnce(programs[p].path, programs[p].arguments, bus.address(), homes[p]->path());
                if (!sample) {
                    std::fprintf(stderr, "\nRun %d failed: the %s did not show its first content frame.\n", i + 1,
                                 programs[p].name);
                    return 1;
                }
                samples[start][p].push_back(*sample);
                std::fprintf(stderr, " | %s %6.0f ms cpu %6.0f ms %6.1f MB", programs[p].name, sample->firstContentMs,
                             sample->cpuMs, sample->pssKiB / 1024);
            }
            std::fprintf(stderr, "\n");
        }
    }
    const std::string loadAfter = loadNow();

    std::array<std::array<Medians, 3>, 2> m;
    for (const Start start : {Fresh, Second}) {
        std::printf("\n%s (medians of %d):\n",
                    start == Fresh ? "fresh home, every cache empty" : "second start, same home", runs);
        std::printf("  %-12s %14s %14s %9s %9s %11s\n", "", "first frame", "CPU to it", "PSS", "RSS", "private");
        for (size_t p = 0; p < programs.size(); ++p) {
            m[start][p] = mediansOf(samples[start][p]);
            const Medians &x = m[start][p];
            std::printf("  %-12s %11.1f ms %11.1f ms %6.1f MB %6.1f MB %8.1f MB\n", programs[p].name, x.firstContentMs,
                        x.cpuMs, x.pssMb, x.rssMb, x.privateMb);
        }
    }
    constexpr size_t floorPage = 1, theApplication = 2;
    std::printf("\ngoals (load average before %s, after %s):\n", loadBefore.c_str(), loadAfter.c_str());
    for (const Start start : {Second, Fresh}) {
        const Medians &a = m[start][theApplication];
        const Medians &f = m[start][floorPage];
        const double wall = f.firstContentMs > 0 ? a.firstContentMs / f.firstContentMs : 0;
        const double cpu = f.cpuMs > 0 ? a.cpuMs / f.cpuMs : 0;
        std::printf("  %s: first content frame %.1f ms, %.2fx the floor page's %.1f ms (at most %.1fx) %s; "
                    "CPU to it %.1f ms, %.2fx the floor page's %.1f ms %s\n",
                    start == Fresh ? "fresh home" : "second start", a.firstContentMs, wall, f.firstContentMs, timeGoal,
                    verdict(wall <= timeGoal), a.cpuMs, cpu, f.cpuMs, verdict(cpu <= timeGoal));
    }
    for (const Start start : {Second, Fresh}) {
        const Medians &a = m[start][theApplication];
        const Medians &f = m[start][floorPage];
        const double above = a.pssMb - f.pssMb;
        std::printf(
            "  PSS 3 s after the %s: application %.1f MB, floor page %.1f MB, %.1f MB above (at most %.0f MB) %s\n",
            start == Fresh ? "fresh start" : "second start", a.pssMb, f.pssMb, above, pssGoalMb,
            verdict(above <= pssGoalMb));
    }
    return 0;
}
