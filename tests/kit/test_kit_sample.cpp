// The kit's sample, as vq-render --kit draws it: every form of it renders without a warning, and the
// keyboard reaches its controls, each showing the focus border. The shared chat views' sample (vq-render
// --chat-views) renders without a warning too, the gallery and each view alone.
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_theme.h"
#include "kit_scene.h"
#include "page_renderer.h"
#include "testsupport.h"

#include <QQuickStyle>
#include <QSet>
#include <QTest>

using namespace vq;

class KitSampleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    void renders_data()
    {
        QTest::addColumn<QUrl>("sample");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("form");
        const QUrl kit = render::kitSampleUrl();
        for (const QSize size : {QSize(1280, 800), QSize(360, 480)}) {
            for (const bool dark : {false, true}) {
                const QString name =
                    QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
                QTest::newRow(qPrintable(name + " desktop en")) << kit << size << dark << false << "en"
                                                                << "";
                QTest::newRow(qPrintable(name + " phone pl")) << kit << size << dark << true << "pl"
                                                              << "";
            }
        }
        for (const char *form : {"options", "actions", "confirm", "prompt", "panel", "snack"}) {
            QTest::newRow(qPrintable(QStringLiteral("desktop %1").arg(form)))
                << kit << QSize(1280, 800) << false << false << "en" << form;
            QTest::newRow(qPrintable(QStringLiteral("phone %1").arg(form)))
                << kit << QSize(360, 480) << true << true << "pl" << form;
        }
        // The shared chat views (vq-render --chat-views): the gallery, and each view alone.
        const QUrl chat = render::chatViewsSampleUrl();
        for (const char *view : {"", "failure", "failureNoRetry", "empty", "emptyInset", "skeleton",
                                 "certificateChanged", "noCertificate"}) {
            for (const bool dark : {false, true}) {
                const QString name =
                    QStringLiteral("chat views %1 %2").arg(*view ? view : "gallery", dark ? "dark" : "light");
                QTest::newRow(qPrintable(name + " desktop en"))
                    << chat << QSize(1280, 800) << dark << false << "en" << view;
                QTest::newRow(qPrintable(name + " phone pl"))
                    << chat << QSize(390, 844) << dark << true << "pl" << view;
            }
        }
    }
    void renders()
    {
        QFETCH(QUrl, sample);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        QFETCH(QString, language);
        QFETCH(QString, form);
        render::RenderOptions options;
        options.component = sample;
        options.size = size;
        options.dark = dark;
        options.phone = phone;
        options.language = language;
        options.form = form;
        // The chat views' sample shows the offline banner.
        options.chatOffline = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.image.size(), size);
    }

    void everyControlTakesTheKeyboard()
    {
        test::KitScene s("Loader { anchors.fill: parent; source: \"qrc:/vq-render/KitSample.qml\" }");
        const QRgb focus = s.scope.read(pbxThemeProvider).colors()->focus().rgb();
        const QRgb danger = s.scope.read(pbxThemeProvider).colors()->danger().rgb();
        QSet<QQuickItem *> reached;
        QStringList kinds;
        for (int i = 0; i < 80; ++i) {
            s.key(Qt::Key_Tab);
            QQuickItem *focused = s.view.activeFocusItem();
            QVERIFY(focused);
            const QString kind = QString::fromLatin1(focused->metaObject()->className());
            kinds.append(kind);
            if (reached.contains(focused))
                continue;
            reached.insert(focused);
            // A visible 2-pixel border in the focus colour on the control (a field with an error
            // keeps its border red), once its 150 ms fade has run.
            const QRgb colour = showsError(focused) ? danger : focus;
            QTRY_VERIFY2(hasFocusBorder(focused, colour), qPrintable(kind));
        }
        // Six buttons, three fields (the disabled ones are passed over), two switches, the select, three
        // segments, two chips, the privacy link, the status line's Retry and the banner's two buttons,
        // two language menus, a list row, the search field and three tabs; 80 presses go round twice.
        QVERIFY2(reached.size() == 28, qPrintable(kinds.join(QLatin1Char(' '))));
    }

private:
    static bool showsError(QQuickItem *item)
    {
        for (; item; item = item->parentItem()) {
            if (item->property("hasError").toBool())
                return true;
        }
        return false;
    }
    // Whether item, or the control around it (up to two levels up), shows a visible 2-pixel border in
    // that colour.
    static bool hasFocusBorder(QQuickItem *item, QRgb colour)
    {
        QQuickItem *control = item;
        for (int up = 0; up < 3 && control; ++up, control = control->parentItem()) {
            if (bordered(control, colour))
                return true;
        }
        return false;
    }
    static bool bordered(QQuickItem *item, QRgb colour)
    {
        if (!item->isVisible())
            return false;
        if (const QObject *pen = item->property("border").value<QObject *>()) {
            if (pen->property("width").toReal() == 2 && pen->property("color").value<QColor>().rgb() == colour)
                return true;
        }
        for (QQuickItem *child : item->childItems()) {
            if (bordered(child, colour))
                return true;
        }
        return false;
    }
};

QTEST_MAIN(KitSampleTest)
#include "test_kit_sample.moc"
