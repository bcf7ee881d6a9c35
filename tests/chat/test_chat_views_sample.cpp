// The sample of the shared chat views, as vq-render --chat-views draws it: the gallery and each view
// alone render without a warning in both themes, both languages, on the desktop and on a phone.
#include "app/theme/pbx_icons.h"
#include "page_renderer.h"
#include "testsupport.h"

#include <QQuickStyle>
#include <QTest>

using namespace vq;

// Each data row becomes one call of renderPage() with the sample component, and the row's view
// travels in the form option. No picture is saved or compared with an earlier one. A row passes
// when the renderer reports no error and the image has exactly the size asked for.
class ChatViewsSampleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // A failure here stops the whole run, as Qt Test runs no test function after a failed
        // initTestCase().
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void renders_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("view");
        const QStringList views = {QString(),
                                   QStringLiteral("failure"),
                                   QStringLiteral("failureNoRetry"),
                                   QStringLiteral("empty"),
                                   QStringLiteral("emptyInset"),
                                   QStringLiteral("skeleton"),
                                   QStringLiteral("certificateChanged"),
                                   QStringLiteral("noCertificate")};
        // Eight views in two themes with two rows each make 32 rows. Language and device go in
        // pairs: English at 1280 by 800, Polish at 390 by 844.
        for (const QString &view : views) {
            for (const bool dark : {false, true}) {
                const QString name = (view.isEmpty() ? QStringLiteral("gallery") : view)
                    + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"));
                // The values must follow the order of the columns above: size, dark, phone,
                // language, view.
                QTest::newRow(qPrintable(name + " desktop en")) << QSize(1280, 800) << dark << false << "en" << view;
                QTest::newRow(qPrintable(name + " phone pl")) << QSize(390, 844) << dark << true << "pl" << view;
            }
        }
    }
    void renders()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        QFETCH(QString, language);
        QFETCH(QString, view);
        render::RenderOptions options;
        options.component = render::chatViewsSampleUrl();
        options.size = size;
        options.dark = dark;
        options.phone = phone;
        options.language = language;
        options.form = view;
        // Set for every row, so the sample is drawn with the chat offline.
        options.chatOffline = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.image.size(), size);
    }
};

QTEST_MAIN(ChatViewsSampleTest)
#include "test_chat_views_sample.moc"
