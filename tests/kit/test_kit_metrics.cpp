// The numbers of the kit's controls: the anchored menu's size and place, segment widths, badge texts,
// initials, avatar sizes, panel sizes and the text a prompt selects.
#include "app/kit/kit_metrics.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QTest>

using namespace vq;
using namespace vq::kit;

namespace {
// Shared by the menu rows, whose expected rectangles are worked out for exactly this size:
// changing it means reworking them.
const QSizeF window(1280, 800);
}

// Qt Test runs each slot that has a partner ending in _data once per row of that partner. The
// expected values are written out as numbers instead of being computed by the kit, so a change to
// a size or threshold there must be matched here by hand. No scene or window is made; apart from
// the font measuring, the checks are plain arithmetic.
class KitMetricsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each data row too, not just once per test function.
    void init() { vq::test::failOnWarnings(); }

    void menu_data()
    {
        QTest::addColumn<QRectF>("anchor"); // invalid: none
        QTest::addColumn<bool>("anyDetail");
        // Qt Test checks a value's type against its column, so heights in the rows are written
        // 120.0; a plain 120 would be an int and stop the run.
        QTest::addColumn<qreal>("contentHeight");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<bool>("floating");
        // A 40-pixel anchor in the right half: right edges align, 4 pixels below.
        QTest::newRow("right half") << QRectF(1000, 100, 100, 40) << false << 120.0 << QRectF(880, 144, 220, 120)
                                    << false;
        QTest::newRow("left half") << QRectF(100, 100, 100, 40) << false << 120.0 << QRectF(100, 144, 220, 120)
                                   << false;
        // A detail raises the preferred width from 220 to 300; the left edge stays on the
        // anchor's.
        QTest::newRow("with a detail") << QRectF(100, 100, 100, 40) << true << 120.0 << QRectF(100, 144, 300, 120)
                                       << false;
        // An anchor wider than the preferred 220 sets the menu's width itself.
        QTest::newRow("wide anchor") << QRectF(100, 100, 400, 40) << false << 120.0 << QRectF(100, 144, 400, 120)
                                     << false;
        // Kept 8 pixels inside the window.
        QTest::newRow("clamped left") << QRectF(2, 100, 30, 40) << false << 120.0 << QRectF(8, 144, 220, 120) << false;
        // More room above and too tall for below: opens above.
        QTest::newRow("above") << QRectF(100, 700, 100, 40) << false << 200.0 << QRectF(100, 496, 220, 200) << false;
        // Equal room above and below: below, limited to the room and scrolling.
        QTest::newRow("equal room") << QRectF(100, 380, 100, 40) << false << 500.0 << QRectF(100, 424, 220, 368)
                                    << false;
        // A whole page as anchor, or none: floating, centred, at a third of the free height.
        QTest::newRow("tall anchor") << QRectF(0, 0, 1280, 760) << false << 200.0 << QRectF(460, 200, 360, 200) << true;
        // Centred: (1280 - 360) / 2 = 460. A third of the free height: (800 - 200) / 3 = 200. The
        // width is 360 with or without a detail.
        QTest::newRow("no anchor") << QRectF() << true << 200.0 << QRectF(460, 200, 360, 200) << true;
        // The list is cut to 800 - 2 * 8 = 784. A third of the remaining 16 would put it at 5.3,
        // so the 8-pixel margin decides the top edge.
        QTest::newRow("no anchor, tall list") << QRectF() << false << 1000.0 << QRectF(460, 8, 360, 784) << true;
    }
    void menu()
    {
        QFETCH(QRectF, anchor);
        QFETCH(bool, anyDetail);
        QFETCH(qreal, contentHeight);
        QFETCH(QRectF, expected);
        QFETCH(bool, floating);
        std::optional<QRectF> a;
        // A default QRectF has no width or height and so is not valid; such a row reaches
        // placeMenu as an empty optional.
        if (anchor.isValid())
            a = anchor;
        const MenuPlacement p = placeMenu(window, Insets{}, a, menuPreferredWidth(anyDetail), contentHeight);
        QCOMPARE(p.rect, expected);
        QCOMPARE(p.floating, floating);
    }

    void narrowWindowFloatingMenu()
    {
        // The floating width of 360 does not fit in 300, so it becomes 300 - 2 * 8 = 284. The
        // inset of 24 comes off the height as well as both margins, leaving 440.
        const MenuPlacement p = placeMenu(QSizeF(300, 480), Insets{0, 24, 0, 0}, std::nullopt, 220, 100);
        QCOMPARE(p.rect.width(), 284.0);
        QCOMPARE(p.rect.x(), 8.0);
        QCOMPARE(p.maxHeight, 480.0 - 24 - 16);
    }

    // In these rows the segments share 3 pixels less than the available width: 403 gives 400, 193
    // gives 190 and 203 gives 200.
    void segments_data()
    {
        QTest::addColumn<QList<qreal>>("labels");
        QTest::addColumn<QList<bool>>("counts");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("tight");
        QTest::newRow("short labels share equally")
            << QList<qreal>{30, 30, 30, 30} << QList<bool>{false, false, false, false} << 403.0
            << QList<qreal>{100, 100, 100, 100} << true << false;
        // One long label: shares by natural width (label rounded up + 15, + 12 with a count).
        QTest::newRow("by label width") << QList<qreal>{84.2, 25} << QList<bool>{false, true} << 193.0
                                        << QList<qreal>{190.0 * 100 / 152, 190.0 * 52 / 152} << false << false;
        // The natural widths are 185 + 15 = 200 and 85 + 15 = 100, together 300 for only 200
        // pixels. Each segment keeps its proportion, about 133.3 and 66.7, and the labels have to
        // shrink.
        QTest::newRow("tight") << QList<qreal>{185, 85} << QList<bool>{false, false} << 203.0
                               << QList<qreal>{200.0 * 200 / 300, 200.0 * 100 / 300} << false << true;
    }
    void segments()
    {
        QFETCH(QList<qreal>, labels);
        QFETCH(QList<bool>, counts);
        QFETCH(qreal, available);
        QFETCH(QList<qreal>, widths);
        QFETCH(bool, equal);
        QFETCH(bool, tight);
        const SegmentShares shares = shareSegments(labels, counts, available);
        QCOMPARE(shares.equal, equal);
        QCOMPARE(shares.tight, tight);
        // A failed QCOMPARE leaves the function, so the loop below cannot index past the end of a
        // shorter list.
        QCOMPARE(shares.widths.size(), widths.size());
        for (qsizetype i = 0; i < widths.size(); ++i)
            QVERIFY2(qAbs(shares.widths[i] - widths[i]) < 1e-9, qPrintable(QString::number(shares.widths[i])));
        // Shrunk labels fit their segment in full; others keep their size.
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // For the first label of the tight row the scale may be at most (133.3 - 15) / 185,
            // about 0.64. The 1e-9 absorbs rounding when the label fills its room exactly.
            if (tight)
                QVERIFY(labels[i] * shares.scales[i] <= shares.widths[i] - 15 + 1e-9);
            else
                QCOMPARE(shares.scales[i], 1.0);
        }
    }

    void labelsAreMeasuredWithTheFont()
    {
        // Glyph widths depend on the font and its rendering, so the checks below are bounds and
        // ratios, not exact widths.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        const qreal one = labelWidth(font, QStringLiteral("Keypad"));
        QVERIFY(one > 20);
        QVERIFY(labelWidth(font, QStringLiteral("Keypad"), 2.0) > 1.8 * one);
        // More than twice, because the space between the words has a width too.
        QVERIFY(labelWidth(font, QStringLiteral("Keypad Keypad")) > 2 * one);
    }

    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        // The first count that is capped; 99 is still written in full.
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("250") << 250 << "99+";
    }
    void badge()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(badgeText(count), text);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("spaces around") << " anna maria "
                                       << "A";
        // Digits and the space after them are skipped to reach the first letter, while a bracket,
        // below, is taken as it stands. A name with nothing but digits gives an empty initial.
        QTest::newRow("digits first") << "123 bob"
                                      << "B";
        QTest::newRow("digits only") << "42"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("brackets") << "(anna) kowalska"
                                  << "(";
        QTest::newRow("tabs and newlines") << "\t\n żaneta"
                                           << "Ż";
        // This letter takes two UTF-16 units, so the initial must be read and upper-cased as a
        // whole code point; the first QChar alone would be half a character.
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U00010428x") << QString::fromUcs4(U"\U00010400");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(initialsOf(name), initial);
    }

    void avatar_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<qreal>("letterSpacing");
        QTest::addColumn<qreal>("squareRadius");
        QTest::addColumn<qreal>("markSize");
        QTest::addColumn<qreal>("markMargin");
        QTest::newRow("40") << 40.0 << 14.0 << 0.0 << 11.2 << 12.0 << 2.0;
        QTest::newRow("44") << 44.0 << 15.0 << 0.0 << 12.32 << 13.0 << 2.0;
        QTest::newRow("48") << 48.0 << 16.0 << 0.0 << 13.44 << 14.0 << 2.5;
        // The corner ratio changes between 48 and 72: 48 * 0.28 = 13.44, but 72 * 0.24 = 17.28.
        // The font size here is 72 * 0.34 = 24.48.
        QTest::newRow("72") << 72.0 << 24.48 << -0.5 << 17.28 << 14.0 << 2.5;
        QTest::newRow("96") << 96.0 << 32.64 << -0.5 << 23.04 << 14.0 << 2.5;
    }
    void avatar()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, fontSize);
        QFETCH(qreal, letterSpacing);
        QFETCH(qreal, squareRadius);
        QFETCH(qreal, markSize);
        QFETCH(qreal, markMargin);
        QCOMPARE(avatarFontSize(size), fontSize);
        QCOMPARE(avatarLetterSpacing(size), letterSpacing);
        QVERIFY(qFuzzyCompare(avatarRadius(size, true), squareRadius));
        QCOMPARE(avatarRadius(size, false), size / 2);
        QCOMPARE(presenceMarkSize(size), markSize);
        // The margin follows from the mark's size, not the avatar's: marks of 12 and 13 get 2, a
        // mark of 14 gets 2.5.
        QCOMPARE(presenceMarkMargin(presenceMarkSize(size)), markMargin);
    }

    void panel_data()
    {
        QTest::addColumn<QSizeF>("desired");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QSizeF>("shown");
        // The window less 48 in each direction is the limit: 500 - 48 = 452 and 600 - 48 = 552.
        QTest::newRow("limited") << QSizeF(520, 560) << QSizeF(500, 600) << QSizeF(452, 552);
        QTest::newRow("fits") << QSizeF(640, 560) << QSizeF(1280, 800) << QSizeF(640, 560);
        // 30 - 48 and 40 - 48 are negative; the size stops at zero.
        QTest::newRow("tiny window") << QSizeF(480, 560) << QSizeF(30, 40) << QSizeF(0, 0);
    }
    void panel()
    {
        QFETCH(QSizeF, desired);
        // Hides the constant of the same name above: each row brings its own window.
        QFETCH(QSizeF, window);
        QFETCH(QSizeF, shown);
        QCOMPARE(panelSize(desired, window), shown);
    }

    void promptSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        // The selection ends before the last dot, not the first.
        QTest::newRow("a.b.c") << "a.b.c" << 3;
        // A dot at the very start does not begin an extension, so the whole name is selected.
        QTest::newRow(".env") << ".env" << 4;
        QTest::newRow("notes") << "notes" << 5;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("report.pdf") << "report.pdf" << 6;
    }
    void promptSelection()
    {
        QFETCH(QString, text);
        QFETCH(int, end);
        // The kit:: is needed: inside the class the plain name means this test slot.
        QCOMPARE(kit::promptSelection(text), (TextRange{0, end}));
    }

    void phoneRows_data()
    {
        QTest::addColumn<bool>("leading");
        QTest::addColumn<bool>("anyDetail");
        QTest::addColumn<qreal>("height");
        QTest::newRow("plain") << false << false << 52.0;
        QTest::newRow("detail in the list") << false << true << 56.0;
        QTest::newRow("mark") << true << false << 64.0;
    }
    void phoneRows()
    {
        QFETCH(bool, leading);
        QFETCH(bool, anyDetail);
        QFETCH(qreal, height);
        QCOMPARE(phoneOptionRowHeight(leading, anyDetail), height);
    }
};

// Also creates the GUI application object, which QFont needs in labelsAreMeasuredWithTheFont.
QTEST_MAIN(KitMetricsTest)
#include "test_kit_metrics.moc"
