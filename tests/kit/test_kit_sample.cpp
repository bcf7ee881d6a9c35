// The kit's sample, as vq-render --kit draws it: every form of it renders without a warning, and the
// keyboard reaches its controls, each showing the focus border.
#include "app/theme/pbx_icons.h"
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
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("form");
        for (const QSize size : {QSize(1280, 800), QSize(360, 480)}) {
            for (const bool dark : {false, true}) {
                const QString name = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
                QTest::newRow(qPrintable(name + " desktop en")) << size << dark << false << "en" << "";
                QTest::newRow(qPrintable(name + " phone pl")) << size << dark << true << "pl" << "";
            }
        }
        for (const char *form : {"options", "actions", "confirm", "prompt", "panel", "snack"}) {
            QTest::newRow(qPrintable(QStringLiteral("desktop %1").arg(form))) << QSize(1280, 800) << false << false << "en" << form;
            QTest::newRow(qPrintable(QStringLiteral("phone %1").arg(form))) << QSize(360, 480) << true << true << "pl" << form;
        }
    }
    void renders()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        QFETCH(QString, language);
        QFETCH(QString, form);
        render::RenderOptions options;
        options.component = render::kitSampleUrl();
        options.size = size;
        options.dark = dark;
        options.phone = phone;
        options.language = language;
        options.form = form;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.image.size(), size);
    }

    void everyControlTakesTheKeyboard()
    {
        test::KitScene s("Loader { anchors.fill: parent; source: \"qrc:/vq-render/KitSample.qml\" }");
        QSet<QQuickItem *> reached;
        QStringList kinds;
        for (int i = 0; i < 80; ++i) {
            s.key(Qt::Key_Tab);
            QQuickItem *focused = s.view.activeFocusItem();
            QVERIFY(focused);
            reached.insert(focused);
            kinds.append(QString::fromLatin1(focused->metaObject()->className()));
        }
        // Six buttons, three fields (the disabled ones are passed over), two switches, the select, three
        // segments, two chips, the privacy link, the status line's Retry and the banner's two buttons,
        // two language menus, a list row, the search field and three tabs; 80 presses go round twice.
        QVERIFY2(reached.size() == 28, qPrintable(kinds.join(QLatin1Char(' '))));
        auto *field = s.find(QStringLiteral("selectField"));
        QVERIFY(field);
        field->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(field->property("border").value<QObject *>()->property("width").toReal(), 2.0);
    }
};

QTEST_MAIN(KitSampleTest)
#include "test_kit_sample.moc"
