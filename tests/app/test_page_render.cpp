// Pages drawn headless in the light and the dark theme: the theme's colours, text in Geist and icons
// drawn from the icon font (not the empty box of a missing glyph).
#include "app/theme/pbx_colors.h"
#include "page_renderer.h"
#include "testsupport.h"

#include <QDir>
#include <QPainter>
#include <QQuickStyle>
#include <QTest>

using namespace vq;

namespace {

// The columns and rows of area whose pixels differ from the background colour.
QRect inkBounds(const QImage &image, const QRect &area, QRgb background)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(background)) + qAbs(qGreen(p) - qGreen(background)) + qAbs(qBlue(p) - qBlue(background)) > 60)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

bool inked(const QImage &image, int x, int y, QRgb background)
{
    return inkBounds(image, QRect(x, y, 1, 1), background).isValid();
}

// "Velloquin" drawn by QPainter in font, cut to its ink.
QImage drawn(const QFont &font, QRgb text, QRgb background)
{
    QImage canvas(200, 40, QImage::Format_RGB32);
    canvas.fill(background);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(text));
    painter.drawText(QPointF(10, 28), QStringLiteral("Velloquin"));
    painter.end();
    return canvas.copy(inkBounds(canvas, canvas.rect(), background));
}

// Mean difference per pixel and channel between the ink of image in area and reference, laid over each
// other at their top-left corners; pixels only one of them covers count against them.
double difference(const QImage &image, const QRect &area, const QImage &reference, QRgb background)
{
    const int width = std::max(area.width(), reference.width());
    const int height = std::max(area.height(), reference.height());
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb a = x < area.width() && y < area.height() ? image.pixel(area.left() + x, area.top() + y) : background;
            const QRgb b = x < reference.width() && y < reference.height() ? reference.pixel(x, y) : background;
            sum += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (width * height * 3);
}

} // namespace

class PageRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void init() { vq::test::failOnWarnings(); }

    void samplePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void samplePage()
    {
        QFETCH(bool, dark);
        render::RenderOptions options;
        options.location = QStringLiteral("/history");
        options.dark = dark;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.location, QStringLiteral("/history"));
        const QImage image = rendered.image.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(1280, 800));
        // Kept for a look by eye.
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/history-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

        const PbxColorSet &colors = dark ? PbxColorSet::dark() : PbxColorSet::light();
        const QRgb background = colors.values[PbxColors::Token_background];
        // The middle of the page, right of the rail and above the dock.
        QCOMPARE(image.pixel(640, 400) & 0xFFFFFF, background & 0xFFFFFF);
        QCOMPARE(image.pixel(640, 39) & 0xFFFFFF, colors.values[PbxColors::Token_divider] & 0xFFFFFF);

        // The title "Velloquin" in the title bar looks like Geist draws it, not like the fallback font.
        const QRect title = inkBounds(image, QRect(0, 0, 400, 39), background);
        QVERIFY(title.isValid());
        const QRgb text = colors.values[PbxColors::Token_text];
        QFont geist(QStringLiteral("Geist"));
        geist.setPixelSize(12);
        QFont fallback(QStringLiteral("DejaVu Sans"));
        fallback.setPixelSize(12);
        const double toGeist = difference(image, title, drawn(geist, text, background), background);
        const double toFallback = difference(image, title, drawn(fallback, text, background), background);
        QVERIFY2(toGeist * 3 < toFallback,
                 qPrintable(QStringLiteral("difference to Geist %1, to the fallback %2").arg(toGeist).arg(toFallback)));

        // The close button shows the "x" glyph: ink on the diagonals, none in the middle of the edges
        // (where the box of a missing glyph would be drawn).
        const QRect cross = inkBounds(image, QRect(1234, 0, 46, 39), background);
        QVERIFY(cross.isValid());
        QVERIFY(cross.width() >= 6 && cross.width() <= 16);
        QVERIFY(inked(image, cross.center().x(), cross.center().y(), background));
        QVERIFY(!inked(image, cross.center().x(), cross.top(), background));
        QVERIFY(!inked(image, cross.left(), cross.center().y(), background));
        QVERIFY(inked(image, cross.left(), cross.top(), background) || inked(image, cross.left() + 1, cross.top() + 1, background));
    }

    void phoneLayoutHasTheTabShellAndNoDesktopFrame()
    {
        render::RenderOptions options;
        options.phone = true;
        options.size = QSize(390, 844);
        // With the sample's calls, so that the page's list fills the middle of the screen.
        options.sample = true;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        const QImage image = rendered.image.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(390, 844));
        const QRgb background = PbxColorSet::light().values[PbxColors::Token_background];
        // No title bar (no window buttons at the top right), but the shell's title at the top left.
        QVERIFY(!inkBounds(image, QRect(200, 0, 190, 40), background).isValid());
        QVERIFY(inkBounds(image, QRect(0, 0, 200, 50), background).isValid());
        QVERIFY(inkBounds(image, QRect(0, 300, 390, 244), background).isValid());
        // The tab bar at the bottom, on the surface colour under its divider line.
        const PbxColorSet &colors = PbxColorSet::light();
        QCOMPARE(image.pixel(195, 844 - 56) & 0xFFFFFF, colors.values[PbxColors::Token_divider] & 0xFFFFFF);
        QCOMPARE(image.pixel(5, 844 - 10) & 0xFFFFFF, colors.values[PbxColors::Token_surface] & 0xFFFFFF);
    }

    void kitControls_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void kitControls()
    {
        QFETCH(bool, dark);
        render::RenderOptions options;
        options.component = render::kitSampleUrl();
        options.size = QSize(1280, 400);
        options.dark = dark;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        const QImage image = rendered.image.convertToFormat(QImage::Format_RGB32);
        const QString folder = qEnvironmentVariable("VQ_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/render");
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/kit-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

        // The row of buttons (48 high from y 187, one every 132 px from x 24): filled in primary,
        // disabled in muted, outlined in surface, text without fill, destructive in dangerFill.
        const PbxColorSet &colors = dark ? PbxColorSet::dark() : PbxColorSet::light();
        const auto fillOf = [&image](int n) { return image.pixel(24 + 132 * n + 6, 211) & 0xFFFFFF; };
        const auto token = [&colors](int t) { return colors.values[size_t(t)] & 0xFFFFFF; };
        QCOMPARE(fillOf(0), token(PbxColors::Token_primary));
        QCOMPARE(fillOf(1), token(PbxColors::Token_muted));
        QCOMPARE(fillOf(2), token(PbxColors::Token_surface));
        QCOMPARE(fillOf(3), token(PbxColors::Token_background));
        QCOMPARE(fillOf(4), token(PbxColors::Token_dangerFill));
    }

    void splashOnTheNightColour()
    {
        render::RenderOptions options;
        options.states.auth = RedirectAuth::Loading;
        const render::Rendered rendered = render::renderPage(options);
        QVERIFY2(rendered.errors.isEmpty(), qPrintable(rendered.errors));
        QCOMPARE(rendered.location, QStringLiteral("/splash"));
        const QImage image = rendered.image.convertToFormat(QImage::Format_RGB32);
        const QRgb night = PbxColorSet::light().values[PbxColors::Token_night];
        QCOMPARE(image.pixel(100, 700) & 0xFFFFFF, night & 0xFFFFFF);
        // The logo and the spinner sit in the middle.
        const QRect content = inkBounds(image, QRect(0, 41, 1280, 759), night);
        QVERIFY(content.isValid());
        QVERIFY(qAbs(content.center().x() - 640) <= 2);
    }
};

QTEST_MAIN(PageRenderTest)
#include "test_page_render.moc"
