// The rules of the kit's page and list components, drawn headless: a list row's right padding beside
// trailing elements, the dividers of a facts card, the checklist's numbers, the step page's back button
// by the depth of the navigator, the pane leading control alone, in a root pane and in another pane, and
// the meter's clamp.
#include "app/root/app_routing.h"
#include "app/router/app_router.h"
#include "app/theme/pbx_icons.h"
#include "kit_scene.h"
#include "testsupport.h"

#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;
using vq::test::KitScene;

namespace {

// Every item below top with that object name, in tree order (a repeater's delegates have no QObject
// parent to find them by).
void itemsBelow(QQuickItem *top, const QString &name, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : top->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        itemsBelow(child, name, out);
    }
}
QList<QQuickItem *> shownBelow(QQuickItem *top, const QString &name)
{
    QList<QQuickItem *> all;
    itemsBelow(top, name, all);
    QList<QQuickItem *> shown;
    for (QQuickItem *item : std::as_const(all)) {
        if (item->isVisible())
            shown.append(item);
    }
    return shown;
}

void clickItem(KitScene &s, QQuickItem *item)
{
    QVERIFY(QQuickTest::qWaitForPolish(&s.view));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace

class KitPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init() { vq::test::failOnWarnings(); }

    // Trailing elements limit the right padding to 8 (never more than the row's own padding).
    void rowTrailingPadding_data()
    {
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<qreal>("right");
        QTest::newRow("trailing, padding 20") << true << 20.0 << 8.0;
        QTest::newRow("no trailing, padding 20") << false << 20.0 << 20.0;
        QTest::newRow("trailing, padding 6") << true << 6.0 << 6.0;
    }
    void rowTrailingPadding()
    {
        QFETCH(bool, trailing);
        QFETCH(qreal, padding);
        QFETCH(qreal, right);
        const QByteArray element = trailing ? "Rectangle { objectName: \"end\"; width: 24; height: 24 }" : "";
        KitScene s("Item { PbxListRow { objectName: \"row\"; width: 400; title: \"Voicemail\"; horizontalPadding: "
                   + QByteArray::number(padding) + "; " + element + " } }");
        auto *row = s.find(QStringLiteral("row"));
        QVERIFY(QQuickTest::qWaitForPolish(&s.view));
        QCOMPARE(row->property("rightPadding").toReal(), right);
        if (trailing) {
            auto *end = s.find(QStringLiteral("end"));
            QCOMPARE(end->mapToItem(row, QPointF(end->width(), 0)).x(), row->width() - right);
        }
    }

    // One divider between each two neighbouring facts, inset 16 on both sides; none above the first.
    void factsCardDividers_data()
    {
        QTest::addColumn<int>("facts");
        QTest::addColumn<int>("dividers");
        QTest::newRow("three facts") << 3 << 2;
        QTest::newRow("one fact") << 1 << 0;
    }
    void factsCardDividers()
    {
        QFETCH(int, facts);
        QFETCH(int, dividers);
        QByteArray list;
        for (int i = 0; i < facts; ++i)
            list += "{ label: \"Label " + QByteArray::number(i) + "\", value: \"" + QByteArray::number(200 + i)
                + "\", mono: true },";
        KitScene s("Item { PbxFactsCard { objectName: \"card\"; width: 360; facts: [" + list + "] } }");
        auto *card = s.find(QStringLiteral("card"));
        const QList<QQuickItem *> lines = shownBelow(card, QStringLiteral("factDivider"));
        QCOMPARE(lines.size(), dividers);
        for (QQuickItem *line : lines) {
            QCOMPARE(line->mapToItem(card, QPointF(0, 0)).x(), 16.0);
            QCOMPARE(line->width(), card->width() - 32);
            QCOMPARE(line->height(), 1.0);
        }
    }

    void checklistNumbersItsItemsInOrder()
    {
        KitScene s(R"(
Item {
    PbxChecklist {
        objectName: "list"
        width: 360
        title: "Before you pair"
        items: ["Open the portal", "Choose Devices", "Scan the code", "Wait for the phone"]
    }
})");
        auto *list = s.find(QStringLiteral("list"));
        const QList<QQuickItem *> numbers = shownBelow(list, QStringLiteral("checklistNumber"));
        QStringList texts;
        qreal lastY = -1;
        for (QQuickItem *number : numbers) {
            texts << number->property("text").toString();
            // Each item below the one before.
            const qreal y = number->mapToItem(list, QPointF(0, 0)).y();
            QVERIFY(y > lastY);
            lastY = y;
        }
        QCOMPARE(texts, QStringList({"1", "2", "3", "4"}));
    }

    // The back button stands only when the navigator can go back, 12 from the left edge.
    void stepPageBackButtonByDepth()
    {
        KitScene s("Item { PbxStepScaffold { objectName: \"step\"; anchors.fill: parent; title: \"Address\" } }");
        AppRouter &router = s.scope.read(appRouterProvider);
        // Once the stored session has been looked for (there is none), the start page of signing in.
        const auto atConnect = [&router] {
            if (router.location() != QLatin1String("/connect"))
                router.go(QStringLiteral("/connect"));
            return router.location() == QLatin1String("/connect");
        };
        QTRY_VERIFY(atConnect());
        QVERIFY(!router.canPop());
        auto *step = s.find(QStringLiteral("step"));
        QList<QQuickItem *> back;
        itemsBelow(step, QStringLiteral("stepBack"), back);
        QCOMPARE(back.size(), 1);
        QVERIFY(!back[0]->isVisible());

        router.push(QStringLiteral("/connect/address"));
        QTRY_VERIFY(router.canPop());
        QTRY_VERIFY(back[0]->isVisible());
        QCOMPARE(back[0]->mapToItem(step, QPointF(0, 0)).x(), 12.0);
        QSignalSpy backs(step, SIGNAL(back()));
        clickItem(s, back[0]);
        QCOMPARE(backs.size(), 1);

        router.pop();
        QTRY_VERIFY(!router.canPop());
        QTRY_VERIFY(!back[0]->isVisible());
    }

    // No pane above: the navigator's back; a root pane: nothing; another pane: the pane's own back.
    void paneLeading_data()
    {
        QTest::addColumn<QByteArray>("scene");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("paneBack");
        QTest::newRow("alone") << QByteArray("Item { PbxPaneLeading { objectName: \"leading\" } }") << true << false;
        QTest::newRow("root pane") << QByteArray("PaneScope { objectName: \"paneScope\"; isRoot: true; "
                                                 "Item { PbxPaneLeading { objectName: \"leading\" } } }")
                                   << false << false;
        QTest::newRow("other pane") << QByteArray("PaneScope { objectName: \"paneScope\"; isRoot: false; "
                                                  "Item { PbxPaneLeading { objectName: \"leading\" } } }")
                                    << true << true;
    }
    void paneLeading()
    {
        QFETCH(QByteArray, scene);
        QFETCH(bool, button);
        QFETCH(bool, paneBack);
        KitScene s(scene);
        auto *leading = s.find(QStringLiteral("leading"));
        QList<QQuickItem *> backs;
        itemsBelow(leading, QStringLiteral("paneBack"), backs);
        QCOMPARE(backs.size(), 1);
        QCOMPARE(backs[0]->isVisible(), button);
        QCOMPARE(leading->implicitWidth(), button ? 44.0 : 0.0);
        if (!button)
            return;
        QSignalSpy navigator(leading, SIGNAL(navigateBack()));
        std::unique_ptr<QSignalSpy> pane;
        if (paneBack)
            pane = std::make_unique<QSignalSpy>(s.root.get(), SIGNAL(back()));
        clickItem(s, backs[0]);
        QCOMPARE(navigator.size(), paneBack ? 0 : 1);
        if (pane)
            QCOMPARE(pane->size(), 1);
    }

    void meterClampsItsValue_data()
    {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("filled");
        QTest::newRow("over one") << 1.7 << 200.0;
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("a quarter") << 0.25 << 50.0;
    }
    void meterClampsItsValue()
    {
        QFETCH(qreal, value);
        QFETCH(qreal, filled);
        KitScene s("Item { PbxMeter { objectName: \"meter\"; width: 200; value: " + QByteArray::number(value) + " } }");
        auto *meter = s.find(QStringLiteral("meter"));
        QCOMPARE(meter->height(), 4.0);
        QList<QQuickItem *> fill;
        itemsBelow(meter, QStringLiteral("meterFill"), fill);
        QCOMPARE(fill.size(), 1);
        QCOMPARE(fill[0]->width(), filled);
    }
};

QTEST_MAIN(KitPagesTest)
#include "test_kit_pages.moc"
