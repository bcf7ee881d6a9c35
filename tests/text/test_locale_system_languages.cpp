// Without a choice, the language follows the languages the system really reports. Each case runs this
// program again with the system's language settings in its environment.

#include "app/text/locale_controller.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>

#include <cstdio>

using namespace vq;

// Checks which language the controller settles on for a given system locale, by running the same
// executable as a child process. In the parent, QTest walks the table and starts one child per row
// with --probe and that row's locale variables. The child takes the controller from a fresh Scope,
// prints its language and exits without setting up a test. The parent then compares that output
// with the row's language.
class TestLocaleSystemLanguages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheSystem_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE="} << "pl";
        // LANGUAGE is a colon-separated list in order of preference: German finds no match, so
        // en_US decides and gives en, while German alone ends at pl.
        QTest::newRow("German then English") << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=de_DE:en_US"} << "en";
        QTest::newRow("English") << QStringList{"LANG=en_GB.UTF-8", "LANGUAGE="} << "en";
        QTest::newRow("Polish") << QStringList{"LANG=pl_PL.UTF-8", "LANGUAGE="} << "pl";
        QTest::newRow("Hebrew by its old code, then English") << QStringList{"LANG=he_IL.UTF-8", "LANGUAGE=iw:en"}
                                                               << "en";
        QTest::newRow("C locale") << QStringList{"LANG=C.UTF-8", "LANGUAGE="} << "pl";
    }

    void followsTheSystem()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, language);
        QProcess probe;
        QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
        // The prefix LANG also matches LANGUAGE. An LC_ALL or LC_MESSAGES left over from the
        // caller would outrank the LANG of the row.
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [](const QString &entry) {
                                     return entry.startsWith(QLatin1String("LANG")) || entry.startsWith(QLatin1String("LC_"));
                                 }),
                  env.end());
        probe.setEnvironment(env + environment);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), language);
    }
};

int main(int argc, char **argv)
{
    // Handled before QTest sees the arguments, because the child's output must hold the language
    // code alone.
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) {
        QCoreApplication app(argc, argv);
        Scope scope;
        std::printf("%s\n", qPrintable(scope.read(localeControllerProvider).language()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestLocaleSystemLanguages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_locale_system_languages.moc"
