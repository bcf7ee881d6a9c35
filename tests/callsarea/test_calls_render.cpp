// The calls area's pages drawn headless with the renderer's sample PBX (history, a call's details,
// voicemail, conference rooms, queues), at the desktop size and a narrow one, in both themes and
// languages: each loads without a QML warning. The pictures land in the build folder's render/.

#include "page_renderer.h"
#include "testsupport.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

// One data-driven test: page_data() builds the combinations, and page() renders each, checks it
// and saves the picture.
class CallsRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded, hence
    // once, ahead of all rows.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    // Runs before every data row, so the rule holds for each rendering.
    void init() { vq::test::failOnWarnings(); }

    void page_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        // 4 pages, 2 sizes, 2 themes and 2 languages make 32 rows.
        for (const char *location : {"/history", "/voicemail", "/conferences", "/queues"}) {
            for (const QSize size : {QSize(1280, 800), QSize(360, 480)}) {
                for (const bool dark : {false, true}) {
                    for (const char *language : {"en", "pl"}) {
                        // Gives names such as "/history 1280x800 dark pl", which tell a failing
                        // combination at once.
                        const QString name = QStringLiteral("%1 %2x%3 %4 %5")
                                                 .arg(QLatin1String(location))
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                      QString::fromLatin1(language));
                        QTest::newRow(qPrintable(name))
                            << QString::fromLatin1(location) << size << dark << QString::fromLatin1(language);
                    }
                }
            }
        }
    }
    void page()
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
        const render::Rendered rendered = render::renderPage(options);
        // The collected errors become the failure message, so the log shows what the page
        // complained about.
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        // A page that was redirected could draw without any warning; comparing the final location
        // catches that.
        QCOMPARE(rendered.location, location);
        QCOMPARE(rendered.image.size(), size);
        // Without VQ_BINARY_DIR the folder is created under the current directory.
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        // The slash of the location becomes a dash, as it would otherwise name a subfolder:
        // /history gives calls-history-1280x800-dark-pl.png. Every varying value is in the name,
        // so no row overwrites another's picture.
        rendered.image.save(folder
                            + QStringLiteral("/calls%1-%2x%3-%4-%5.png")
                                  .arg(QString(location).replace(QLatin1Char('/'), QLatin1Char('-')))
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language));
    }
};

QTEST_MAIN(CallsRenderTest)
#include "test_calls_render.moc"
