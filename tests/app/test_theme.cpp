// Theme tokens, their cross-fade, the choice of light or dark, the type scale and the icon names.
#include "app/root/composition.h"
#include "app/theme/pbx_colors.h"
#include "app/theme/pbx_icons.h"
#include "app/theme/pbx_shadows.h"
#include "app/theme/pbx_theme.h"
#include "app/theme/pbx_type_scale.h"
#include "core/keychain_storage.h"
#include "core/platform_capabilities.h"
#include "core/testing/wait_for.h"
#include "desktop/preferences/desktop_preferences.h"

#include <QCoro/QCoroTask>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

// names() and values are parallel lists, so the index of a name is the index of its colour. An
// unknown name aborts the whole run through qFatal, which does not return, so a misspelt token
// cannot pass as some colour.
QRgb token(const PbxColorSet &set, const char *name)
{
    const auto &names = PbxColorSet::names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (qstrcmp(names[i], name) == 0)
            return set.values[i];
    }
    qFatal("no token %s", name);
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other functions and skips them if it fails. The font and
    // icon tests below need the fonts registered, or the system would quietly substitute others.
    void initTestCase() { QVERIFY(loadPbxFonts()); }

    void tokenSets()
    {
        const PbxColorSet &light = PbxColorSet::light();
        const PbxColorSet &dark = PbxColorSet::dark();
        // Collecting the names in a set makes a name listed twice lower the total, so this checks
        // uniqueness along with the number.
        QCOMPARE(QSet<QString>(PbxColorSet::names().begin(), PbxColorSet::names().end()).size(), 44);
        QCOMPARE(QLatin1String(PbxColorSet::names().front()), QLatin1String("background"));
        QCOMPARE(QLatin1String(PbxColorSet::names().back()), QLatin1String("callEnd"));

        // The quiet edge is invisible in light and drawn in dark.
        QCOMPARE(qAlpha(token(light, "mutedEdge")), 0);
        QCOMPARE(token(dark, "mutedEdge"), QRgb(0xFF1C2D48));
        // The night palette from onNight on is the same in both; night and nightDeep are not.
        for (int i = 33; i < 44; ++i)
            QCOMPARE(light.values[size_t(i)], dark.values[size_t(i)]);
        QVERIFY(token(light, "night") != token(dark, "night"));
        QVERIFY(token(light, "nightDeep") != token(dark, "nightDeep"));
        // Danger text and fill are one colour in light, two in dark.
        QCOMPARE(token(light, "danger"), token(light, "dangerFill"));
        QCOMPARE(token(dark, "danger"), QRgb(0xFFFF7B7E));
        QCOMPARE(token(dark, "dangerFill"), QRgb(0xFFD92B30));
        // The leading byte is the alpha: 0x66 is 102 of 255, or 40 %, in light, and 0xA8 is 168 of
        // 255, about 66 %, in dark.
        QCOMPARE(token(light, "scrim"), QRgb(0x66040D1E));
        QCOMPARE(token(dark, "scrim"), QRgb(0xA800040C));
    }

    void halfWayEveryTokenIsTheMix()
    {
        const PbxColorSet &light = PbxColorSet::light();
        const PbxColorSet &dark = PbxColorSet::dark();
        const PbxColorSet half = PbxColorSet::lerp(light, dark, 0.5);
        for (size_t i = 0; i < size_t(PbxColorSet::count); ++i) {
            const QRgb a = light.values[i], b = dark.values[i], m = half.values[i];
            // Doubling the mix keeps the check in whole numbers and permits either rounding. For
            // 10 and 13 the exact middle is 11.5: a result of 11 gives 22 - 23 = -1 and 12 gives
            // 24 - 23 = 1, and both pass.
            QVERIFY(qAbs(qRed(m) * 2 - qRed(a) - qRed(b)) <= 1);
            QVERIFY(qAbs(qGreen(m) * 2 - qGreen(a) - qGreen(b)) <= 1);
            QVERIFY(qAbs(qBlue(m) * 2 - qBlue(a) - qBlue(b)) <= 1);
            QVERIFY(qAbs(qAlpha(m) * 2 - qAlpha(a) - qAlpha(b)) <= 1);
        }
        // The ends must be exact, with no rounding allowed, so that a finished transition equals
        // the real set.
        QCOMPARE(PbxColorSet::lerp(light, dark, 0.0), light);
        QCOMPARE(PbxColorSet::lerp(light, dark, 1.0), dark);
    }

    void shadowListsOfDifferentLengths()
    {
        // Light low has two shadows, dark low one: the second fades to nothing.
        const PbxShadowList half = PbxShadowSet::lerpList(PbxShadowSet::light().low, PbxShadowSet::dark().low, 0.5);
        QCOMPARE(half.size(), 2);
        QCOMPARE(half[1].offset, QPointF(0, 2));
        QCOMPARE(half[1].blurRadius, 6.0);
        // fromRgba keeps the alpha, here 0x0F, whereas the QColor constructor that takes a QRgb
        // would ignore it and make the colour opaque.
        QCOMPARE(half[1].color, QColor::fromRgba(0x0F071B3D));
        // The mixed list keeps the longer length even at 1.0: it still has two entries although
        // dark low itself has one.
        QCOMPARE(PbxShadowSet::lerp(PbxShadowSet::light(), PbxShadowSet::dark(), 1.0).low.size(), 2);
        QCOMPARE(PbxShadowSet::dark().medium[0].spreadRadius, 1.0);
    }

    void lightOrDark_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop light over a dark system") << true << "light" << true << false;
        QTest::newRow("desktop dark over a light system") << true << "dark" << false << true;
        QTest::newRow("desktop follows a dark system") << true << "system" << true << true;
        QTest::newRow("desktop follows a light system") << true << "system" << false << false;
        // The stored preference says light and the result is still dark: on a phone the preference
        // is not consulted.
        QTest::newRow("phone follows the system") << false << "light" << true << true;
    }
    void lightOrDark()
    {
        QFETCH(bool, desktop);
        QFETCH(QString, preference);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);

        KeychainStorage storage;
        // Stored before the scope exists, so that the preferences find it when they are restored.
        // For the dark row the text written is {"themeMode":"dark"}.
        testing::waitFor(storage.write(desktopPreferencesKey, QStringLiteral(R"({"themeMode":"%1"})").arg(preference)));
        Scope scope(withApplicationBindings(Scope::Overrides()
                        .addValue(platformCapabilitiesProvider,
                                  std::make_shared<PlatformCapabilities>(PlatformCapabilities{desktop ? AppOs::windows : AppOs::android}))
                        .addValue(systemDarkModeProvider, std::make_shared<Observable<bool>>(systemDark))));
        PbxTheme &theme = scope.read(pbxThemeProvider);
        // Restoring is asynchronous. Without this wait the theme could still be following the
        // system when it is checked.
        if (desktop)
            testing::waitFor(scope.read(desktopPreferencesProvider).restored());
        // Applying the preference may start a cross-fade, so the transition is completed first;
        // otherwise the colours below could be somewhere between the two sets.
        theme.finishTransition();
        QCOMPARE(theme.dark(), dark);
        const PbxColorSet &expected = dark ? PbxColorSet::dark() : PbxColorSet::light();
        QCOMPARE(theme.colors()->background(), expected.color(PbxColors::Token_background));
        // Text styles carry a colour of their own, which has to come from the same set as the
        // theme's colours.
        QCOMPARE(theme.type()->bodySmall().color, expected.color(PbxColors::Token_textMuted));
    }

    void systemChangeCrossFades()
    {
        // The rows of lightOrDark leave their last preference, light, in the keychain. On a
        // desktop that would override the system, and the change below would have no effect.
        testing::waitFor(KeychainStorage().remove(desktopPreferencesKey));
        // The test keeps its own pointer to the value it hands to the scope, so that it can switch
        // the system to dark later.
        auto system = std::make_shared<Observable<bool>>(false);
        Scope scope(withApplicationBindings(Scope::Overrides().addValue(systemDarkModeProvider, system)));
        PbxTheme &theme = scope.read(pbxThemeProvider);
        testing::waitFor(scope.read(desktopPreferencesProvider).restored());
        QSignalSpy darkChanged(&theme, &PbxTheme::darkChanged);
        system->set(true);
        // The flag flips at once and signals once; only the colours take time, as the next check
        // shows.
        QVERIFY(theme.dark());
        QCOMPARE(darkChanged.count(), 1);
        // The colours move there over the transition, not at once.
        QCOMPARE(theme.colors()->background(), PbxColorSet::light().color(PbxColors::Token_background));
        theme.finishTransition();
        QCOMPARE(theme.colors()->background(), PbxColorSet::dark().color(PbxColors::Token_background));
    }

    void typeScale_data()
    {
        QTest::addColumn<PbxTextStyle>("style");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("lineHeight");
        PbxColors colors;
        PbxTypeScale scale(colors);
        QTest::newRow("displaySmall") << scale.displaySmall() << "Geist" << 44 << 600 << 48.0;
        QTest::newRow("bodyMedium") << scale.bodyMedium() << "Geist" << 14 << 400 << 20.0;
        QTest::newRow("labelSmall") << scale.labelSmall() << "Geist" << 12 << 500 << 16.0;
        QTest::newRow("lead") << scale.lead() << "Geist" << 15 << 400 << 22.0;
        QTest::newRow("technical") << scale.technical() << "Geist Mono" << 13 << 400 << 20.0;
        QTest::newRow("groupHeader") << scale.groupHeader() << "Geist" << 13 << 600 << 18.0;
        // mono() takes an existing style and gives it the monospaced family, here at 16 pixels,
        // weight 600 and a line height of 22.
        QTest::newRow("mono") << scale.mono(scale.titleSmall()) << "Geist Mono" << 16 << 600 << 22.0;
    }
    void typeScale()
    {
        QFETCH(PbxTextStyle, style);
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(qreal, lineHeight);
        const QFont font = style.font();
        // QFontInfo names the font actually matched, so a family that failed to load shows up
        // here; font.family() would only repeat what was asked for.
        QCOMPARE(QFontInfo(font).family(), family);
        QCOMPARE(font.pixelSize(), size);
        QCOMPARE(font.weight(), weight);
        QCOMPARE(style.lineHeight, lineHeight);
        QVERIFY(style.tabularFigures);
    }

    void digitsHaveEqualWidths_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << 400;
        QTest::newRow("medium") << 500;
        QTest::newRow("semibold") << 600;
        QTest::newRow("bold") << 700;
    }
    // Columns of numbers stay aligned only if each digit is as wide as the others, so every
    // advance is compared with the first, once for each weight.
    void digitsHaveEqualWidths()
    {
        QFETCH(int, weight);
        PbxTextStyle style;
        style.weight = weight;
        style.size = 16;
        const QRawFont raw = QRawFont::fromFont(style.font());
        // QRawFont maps the characters to glyphs without shaping, so the widths are those of the
        // font's plain digit glyphs.
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("0123456789")));
        for (const QPointF &advance : advances)
            QCOMPARE(advance.x(), advances.front().x());
    }

    void iconsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codepoint");
        QTest::newRow("chat") << "message-square" << 0xE117u;
        QTest::newRow("calls") << "phone" << 0xE133u;
        QTest::newRow("contacts") << "users" << 0xE1A4u;
        QTest::newRow("files") << "folder" << 0xE0D7u;
        QTest::newRow("account") << "user" << 0xE19Fu;
        QTest::newRow("new conversation") << "square-pen" << 0xE172u;
    }
    // Follows a name all the way: to its code point, to the loaded icon family, and to a glyph
    // that this font really contains.
    void iconsByName()
    {
        QFETCH(QString, name);
        QFETCH(uint, codepoint);
        PbxIcons icons;
        QVERIFY(icons.size() > 1000);
        QCOMPARE(uint(icons.codepoint(name)), codepoint);
        QFont font(icons.family());
        QCOMPARE(QFontInfo(font).family(), icons.family());
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.supportsCharacter(char32_t(codepoint)));
        // Index 0 is the glyph for a missing character. value(0) also gives 0 for an empty list,
        // so an empty result fails the check instead of reading out of range.
        QVERIFY(raw.glyphIndexesForString(icons.glyph(name)).value(0) != 0);
    }

    // A name is found whole: not as the start or end of a longer one, nor as what it names.
    void iconsByWholeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codepoint");
        // The expected values here are in decimal: 57410 is 0xE042 and its neighbour 57411 is
        // 0xE043. An expected 0 means that the name is not found.
        QTest::newRow("a name that starts others") << "arrow-down" << 57410u;
        QTest::newRow("one of those") << "arrow-down-left" << 57411u;
        QTest::newRow("part of a name") << "message" << 0u;
        QTest::newRow("a code point as a name") << "57400" << 0u;
        QTest::newRow("empty") << "" << 0u;
        // The quotes belong to the name asked for, so phone wrapped in them must not be found
        // although phone itself exists.
        QTest::newRow("quotes") << "\"phone\"" << 0u;
        QTest::newRow("asked twice") << "phone" << 0xE133u;
    }
    void iconsByWholeName()
    {
        QFETCH(QString, name);
        QFETCH(uint, codepoint);
        PbxIcons icons;
        QCOMPARE(uint(icons.codepoint(name)), codepoint);
        // The second call on the same object must repeat the first answer, for names that are
        // found and for those that give 0.
        QCOMPARE(uint(icons.codepoint(name)), codepoint);
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
