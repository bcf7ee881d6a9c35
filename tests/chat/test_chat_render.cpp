// The conversation list, conversations and a thread drawn headless with the renderer's sample chat (a
// direct conversation over two days with reactions, a thread, voice messages and files, a group, a
// colleague who left), and over the conversation the action dialog (the popover on phones), the forward
// screen and the composer editing or over its limit, on the desktop at 1280 by 800 and on an injected
// phone at 390 by 844, in both themes: each loads without a QML warning. The pictures land in the build
// folder's render/.

#include "page_renderer.h"
#include "testsupport.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

class ChatRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void init() { vq::test::failOnWarnings(); }

    void page_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        for (const char *location :
             {"/chat", "/chat/c/c-ewa", "/chat/c/c-sales", "/chat/c/c-piotr", "/chat/c/c-ewa/thread/c-ewa-m4"}) {
            for (const bool phone : {false, true}) {
                for (const bool dark : {false, true}) {
                    const QString name =
                        QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(location), phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(location) << phone << dark;
                }
            }
        }
    }
    void page()
    {
        QFETCH(QString, location);
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        render::RenderOptions options;
        options.location = location;
        options.phone = phone;
        options.size = phone ? QSize(390, 844) : QSize(1280, 800);
        options.dark = dark;
        // Both languages: English in the light theme, Polish in the dark one.
        options.language = dark ? QStringLiteral("pl") : QStringLiteral("en");
        options.sample = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.location, location);
        QCOMPARE(rendered.image.size(), options.size);
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        rendered.image.save(folder
                            + QStringLiteral("/chat%1-%2-%3.png")
                                  .arg(QString(location).replace(QLatin1Char('/'), QLatin1Char('-')),
                                       phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    void form_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        // The fourth bubble from the top is Ewa's; "edit" opens the first own message.
        for (const char *form : {"3", "forward", "edit", "long"}) {
            for (const bool phone : {false, true}) {
                for (const bool dark : {false, true}) {
                    const QString name =
                        QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(form), phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(form) << phone << dark;
                }
            }
        }
    }
    void form()
    {
        QFETCH(QString, form);
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        render::RenderOptions options;
        options.location = QStringLiteral("/chat/c/c-ewa");
        options.component = render::conversationFormsSampleUrl();
        options.form = form;
        options.phone = phone;
        options.size = phone ? QSize(390, 844) : QSize(1280, 800);
        options.dark = dark;
        options.language = dark ? QStringLiteral("pl") : QStringLiteral("en");
        options.sample = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.image.size(), options.size);
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        rendered.image.save(folder
                            + QStringLiteral("/chat-form-%1-%2-%3.png")
                                  .arg(form, phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

QTEST_MAIN(ChatRenderTest)
#include "test_chat_render.moc"
