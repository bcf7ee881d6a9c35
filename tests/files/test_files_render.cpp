// The files pages drawn headless with the renderer's sample files (the root, a space's top level, a
// folder two levels down, a space waiting for its handover, a trash), at the desktop size and a narrow
// one, in both themes and languages: each loads without a QML warning.

#include "page_renderer.h"
#include "testsupport.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

// Draws each page or sample form once for every mix of size, theme and language and fails on any
// error the renderer reports. filesPage_data builds the rows, and filesPage turns a row into
// render options, checks the result and saves the picture for a look by eye. A location that
// starts with "sample:" is no route but names a form of the sample component.
class FilesRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The style has to be chosen before the first QML with controls is loaded, and later calls
    // have no effect. A fixed one keeps the pictures from following the platform's own style.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    // Runs before every row, not just once for the class.
    void init() { vq::test::failOnWarnings(); }

    void filesPage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        const std::pair<const char *, const char *> pages[] = {
            {"root", "/files"},
            {"space", "/files/space/sp-personal"},
            {"folder", "/files/space/sp-personal?folder=f-2025"},
            {"handover", "/files/space/sp-warehouse"},
            {"trash", "/files/space/sp-personal/trash"},
            {"widgets", "sample:"},
            {"folder-picker", "sample:folderPicker"},
            {"file-picker", "sample:filePicker"},
            {"conversation-picker", "sample:conversationPicker"},
        };
        // Nine pages in two sizes, two themes and two languages make 72 rows.
        for (const auto &[page, location] : pages)
            for (const QSize size : {QSize(1280, 800), QSize(360, 480)}) {
                for (const bool dark : {false, true}) {
                    for (const char *language : {"en", "pl"}) {
                        // The page's name comes first and holds no blank, because filesPage cuts
                        // the row's tag at the first blank to name the picture.
                        const QString name = QStringLiteral("%5 %1x%2 %3 %4")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                      QString::fromLatin1(language), QString::fromLatin1(page));
                        QTest::newRow(qPrintable(name))
                            << QString::fromLatin1(location) << size << dark << QString::fromLatin1(language);
                    }
                }
            }
    }
    void filesPage()
    {
        QFETCH(QString, location);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        render::RenderOptions options;
        options.location = location;
        options.size = size;
        options.dark = dark;
        options.language = language;
        options.sample = true;
        // The prefix has 7 characters, so "sample:filePicker" gives the form "filePicker" and a
        // bare "sample:" an empty one. The location is set to a real route, which the check after
        // rendering compares with.
        if (location.startsWith(QLatin1String("sample:"))) {
            options.component = render::filesSampleUrl();
            options.form = location.mid(7);
            options.location = QStringLiteral("/files");
        }
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.location, options.location);
        QCOMPARE(rendered.image.size(), size);
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        // Saved after the checks, so a row that fails writes no picture. A name looks like
        // "files-root-1280x800-light-en.png".
        rendered.image.save(folder
                            + QStringLiteral("/files-%5-%1x%2-%3-%4.png")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language,
                                       QString(QTest::currentDataTag()).section(' ', 0, 0)));
    }
};

QTEST_MAIN(FilesRenderTest)
#include "test_files_render.moc"
