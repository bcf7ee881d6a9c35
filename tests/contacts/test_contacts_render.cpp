// The contacts page drawn headless with the renderer's sample directory, at the desktop size and a
// narrow one, in both themes and languages: it loads without a QML warning and draws its rows.

#include "page_renderer.h"
#include "testsupport.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

// Renders the page once per data row and checks that no error was collected, that the location is
// still the contacts page and that the picture has the size asked for. How the picture looks is
// not compared; it is saved so that a person can look at it. The warning guard is set again before
// each row, the style just once.
class ContactsRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The style has to be chosen before the first Qt Quick Controls page is loaded, so it cannot
    // wait for the test function.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void init() { vq::test::failOnWarnings(); }

    void contactsPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        // Two sizes, two themes and two languages make 8 rows, with names such as "360x480 dark
        // pl".
        for (const QSize size : {QSize(1280, 800), QSize(360, 480)}) {
            for (const bool dark : {false, true}) {
                for (const char *language : {"en", "pl"}) {
                    const QString name = QStringLiteral("%1x%2 %3 %4")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  QString::fromLatin1(language));
                    QTest::newRow(qPrintable(name)) << size << dark << QString::fromLatin1(language);
                }
            }
        }
    }
    void contactsPage()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        render::RenderOptions options;
        options.location = QStringLiteral("/contacts");
        options.size = size;
        options.dark = dark;
        options.language = language;
        options.sample = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.location, QStringLiteral("/contacts"));
        QCOMPARE(rendered.image.size(), size);
        // Without VQ_BINARY_DIR the pictures go below the working directory.
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        // Saving an image does not create its folder.
        QDir().mkpath(folder);
        rendered.image.save(folder
                            + QStringLiteral("/contacts-%1x%2-%3-%4.png")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language));
    }
};

QTEST_MAIN(ContactsRenderTest)
#include "test_contacts_render.moc"
