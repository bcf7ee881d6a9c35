// A pairing link given on the command line leaves the process's arguments once the application has read
// them: other local users read /proc/<pid>/cmdline, and the link's code is good for one pairing. The
// real program is started with a link and an option; the option stays, the link goes, and the program
// still runs (the link was taken, not lost).
#include "features/connect/app_link_listener.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vq;

namespace {

QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class LinkArgumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In memory: links are zeroed in place, options and empty arguments stay.
    void clearsOnlyLinks()
    {
        char option[] = "--background";
        char link[] = "velloquin://pair?p=c2VjcmV0";
        char empty[] = "";
        char *argv[] = {option, link, empty};
        clearLinkArguments(3, argv);
        QCOMPARE(QByteArray(option), QByteArray("--background"));
        QCOMPARE(QByteArray(link, sizeof link), QByteArray(sizeof link, '\0'));
        QCOMPARE(QByteArray(empty), QByteArray());
    }

    void programDropsTheLinkFromItsCommandLine()
    {
        const QByteArray code = "c2VjcmV0LW9uZS10aW1lLWNvZGU";
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Leaks are the in-process tests' business; this one looks at the command line only.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        program.setProcessEnvironment(environment);
        program.start(
            qEnvironmentVariable("VQ_BINARY_DIR") + QStringLiteral("/bin/Velloquin"),
            {QStringLiteral("--background"), QStringLiteral("velloquin://pair?p=") + QString::fromLatin1(code)});
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(!commandLine(pid).isEmpty() && !commandLine(pid).contains(code), 30000);
        QVERIFY(commandLine(pid).contains("--background"));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(LinkArgumentsTest)
#include "test_link_arguments.moc"
