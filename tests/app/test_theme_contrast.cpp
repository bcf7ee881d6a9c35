// The contrast of the colour pairs the kit draws, in both themes, by the WCAG 2.1 formula: text on its
// background at least 4.5:1; focus rings and control outlines against what they border at least 3:1.
// The colours are read by name from the theme object the views read (PbxTheme.colors.<token>), set to
// light or dark the way a user's choice sets it.
#include "app/theme/pbx_theme.h"
#include "app/theme/theme_mode.h"
#include "core/platform_capabilities.h"
#include "core/scope/scope.h"

#include <QColor>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vq;

namespace theme_contrast_test {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Relative luminance of an opaque sRGB colour.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double textLeast = 4.5;
constexpr double ringLeast = 3.0;

struct Pair {
    const char *where;
    const char *ink;
    const char *ground;
    double least;
};

// What the kit draws on what. Text and glyphs need 4.5:1; focus rings, the inner ring of a focused
// filled button, outlines and tracks need 3:1 against the colour they sit on.
const Pair drawnPairs[] = {
    // Filled, destructive, outlined and text buttons: their label on their fill, at rest, hovered and held.
    {"filled button", "onPrimary", "primary", textLeast},
    {"filled button hovered", "onPrimary", "primaryHover", textLeast},
    {"filled button pressed", "onPrimary", "primaryPressed", textLeast},
    {"destructive button", "onDanger", "dangerFill", textLeast},
    {"outlined button", "text", "surface", textLeast},
    {"outlined button pressed", "text", "muted", textLeast},
    {"text button", "primary", "background", textLeast},
    {"text button on a card", "primary", "surface", textLeast},
    {"text button hovered", "primaryHover", "background", textLeast},
    // The call buttons: white ink on the answer green and the end red, the same in both themes.
    {"answer button", "onDanger", "callAccept", textLeast},
    {"end button", "onDanger", "callEnd", textLeast},
    // Page, card and dialog text.
    {"page text", "text", "background", textLeast},
    {"card text", "text", "surface", textLeast},
    {"dialog text", "text", "surfaceRaised", textLeast},
    {"page secondary text", "textMuted", "background", textLeast},
    {"card secondary text", "textMuted", "surface", textLeast},
    {"dialog secondary text", "textMuted", "surfaceRaised", textLeast},
    {"danger text", "danger", "background", textLeast},
    {"danger text on a card", "danger", "surface", textLeast},
    // Fields: the search field on its quiet fill, the text field on the surface.
    {"search field text", "text", "muted", textLeast},
    {"search field hint", "textHint", "muted", textLeast},
    {"search field glyph", "textMuted", "muted", textLeast},
    {"text field hint", "textHint", "surface", textLeast},
    {"text field error", "danger", "surface", textLeast},
    // Selected and highlighted rows, chips, menu items, segments.
    {"selected row", "text", "primarySoft", textLeast},
    {"selected row secondary", "textMuted", "primarySoft", textLeast},
    {"highlighted menu item", "onPrimarySoft", "primarySoft", textLeast},
    {"menu check mark", "primary", "surfaceRaised", textLeast},
    {"segment unselected", "textMuted", "muted", textLeast},
    // Badges, banners, tiles and confirmations.
    {"count badge", "onPrimary", "primary", textLeast},
    {"danger badge", "danger", "dangerSoft", textLeast},
    {"warning banner", "warning", "warningSoft", textLeast},
    {"warning banner body", "textMuted", "warningSoft", textLeast},
    {"primary tile", "onPrimarySoft", "primarySoft", textLeast},
    // Tool tips, snack bars and the logo on the night fill.
    {"tool tip", "onNight", "night", textLeast},
    {"logo second half", "onNightMuted", "night", textLeast},

    // The keyboard focus ring against the grounds it is drawn on.
    {"focus ring on the page", "focus", "background", ringLeast},
    {"focus ring on a card", "focus", "surface", ringLeast},
    {"focus ring in a dialog", "focus", "surfaceRaised", ringLeast},
    {"focus ring of the search field", "focus", "muted", ringLeast},
    {"focus ring of a highlighted item", "focus", "primarySoft", ringLeast},
    // A focused filled button draws a ring in its ink inside the focus border.
    {"focus inner ring, filled button", "onPrimary", "primary", ringLeast},
    {"focus inner ring, filled button hovered", "onPrimary", "primaryHover", ringLeast},
    {"focus inner ring, destructive button", "onDanger", "dangerFill", ringLeast},
    {"focus inner ring, answer button", "onDanger", "callAccept", ringLeast},
    {"focus inner ring, end button", "onDanger", "callEnd", ringLeast},
    // Control outlines: outlined buttons, fields, selection marks, the off switch's edge and thumb.
    {"outline on the page", "outline", "background", ringLeast},
    {"outline on a card", "outline", "surface", ringLeast},
    {"outline in a dialog", "outline", "surfaceRaised", ringLeast},
    {"switch off, edge and thumb on its track", "outline", "muted", ringLeast},
    {"switch on, track on the page", "primary", "background", ringLeast},
    {"switch on, track on a card", "primary", "surface", ringLeast},
    {"switch on, thumb on its track", "onPrimary", "primary", ringLeast},
    {"text field error edge", "danger", "surface", ringLeast},
};

} // namespace theme_contrast_test

using namespace theme_contrast_test;

class ThemeContrastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formula_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<int>("hundredths");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 2100;
        QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 100;
        // The answer green the call buttons had: 3.16:1 under white.
        QTest::newRow("white on the former answer green") << QColor(Qt::white) << QColor(0x22, 0xA6, 0x53) << 316;
        QTest::newRow("order does not matter") << QColor(0x22, 0xA6, 0x53) << QColor(Qt::white) << 316;
    }
    void formula()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(int, hundredths);
        QCOMPARE(qRound(contrast(a, b) * 100), hundredths);
    }

    void pairs_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("ink");
        QTest::addColumn<QByteArray>("ground");
        QTest::addColumn<double>("least");
        for (const bool dark : {false, true}) {
            for (const Pair &pair : drawnPairs) {
                QTest::addRow("%s: %s, %s on %s", dark ? "dark" : "light", pair.where, pair.ink, pair.ground)
                    << dark << QByteArray(pair.ink) << QByteArray(pair.ground) << pair.least;
            }
        }
    }
    void pairs()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, ink);
        QFETCH(QByteArray, ground);
        QFETCH(double, least);

        Scope scope(Scope::Overrides()
                        .addValue(platformCapabilitiesProvider,
                                  std::make_shared<PlatformCapabilities>(PlatformCapabilities{AppOs::windows}))
                        .addValue(systemDarkModeProvider, std::make_shared<Observable<bool>>(!dark))
                        .addValue(chosenThemeModeProvider,
                                  std::make_shared<Observable<ThemeMode>>(dark ? ThemeMode::dark : ThemeMode::light)));
        PbxTheme &theme = scope.read(pbxThemeProvider);
        theme.finishTransition();
        QCOMPARE(theme.dark(), dark);

        const QVariant inkValue = theme.colors()->property(ink.constData());
        const QVariant groundValue = theme.colors()->property(ground.constData());
        QVERIFY2(inkValue.isValid(), ("the theme has no colour " + ink).constData());
        QVERIFY2(groundValue.isValid(), ("the theme has no colour " + ground).constData());
        const QColor inkColor = inkValue.value<QColor>();
        const QColor groundColor = groundValue.value<QColor>();
        // Both are opaque, so that the pair is what the screen shows.
        QCOMPARE(inkColor.alpha(), 255);
        QCOMPARE(groundColor.alpha(), 255);

        const double ratio = contrast(inkColor, groundColor);
        QVERIFY2(ratio >= least,
                 qPrintable(QStringLiteral("%1 on %2: %3:1, at least %4:1 needed")
                                .arg(inkColor.name(), groundColor.name())
                                .arg(ratio, 0, 'f', 2)
                                .arg(least, 0, 'f', 1)));
    }
};

QTEST_MAIN(ThemeContrastTest)
#include "test_theme_contrast.moc"
