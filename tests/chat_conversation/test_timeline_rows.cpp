// The timeline's rows as the views hear of them, as tables: a new list applied to the model announces
// each run of rows that came or went as one insertion or removal, and changes only the rows whose maps
// differ, starting over only when the rows that stay change their order; the maps kept between builds
// are made again only for a changed row, changed marks (highlighted, read by the peer) or a changed
// context, and forgotten with their rows.

#include "features/chat/conversation/timeline_rows.h"

#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

// Rows oldest first, as the timeline builds them: each "key" or "key:text".
QList<QVariantMap> rowsOf(const QStringList &specs)
{
    QList<QVariantMap> rows;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(u':');
        rows << QVariantMap{{QStringLiteral("key"), parts[0]}, {QStringLiteral("text"), parts.value(1)}};
    }
    return rows;
}

TimelineRow bubbleRow(const QString &key, const QString &text)
{
    TimelineRow row;
    row.key = key;
    row.bubble.key = key;
    row.bubble.text = text;
    return row;
}

} // namespace

class TimelineRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // before and after: oldest first. Each announcement as "kind first-last" (indexes newest first).
    void setRowsAnnouncesRuns_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("announced");
        const QStringList five{"d1", "a", "b", "c", "d"};
        QTest::newRow("a new message") << five << QStringList{"d1", "a", "b", "c", "d", "e"}
                                       << QStringList{"insert 0-0"};
        QTest::newRow("a new day and its message")
            << five << QStringList{"d1", "a", "b", "c", "d", "d2", "e"} << QStringList{"insert 0-1"};
        QTest::newRow("an edit") << five << QStringList{"d1", "a", "b:changed", "c", "d"} << QStringList{"change 2-2"};
        QTest::newRow("two rows changed apart")
            << five << QStringList{"d1", "a:x", "b", "c:y", "d"} << QStringList{"change 1-1", "change 3-3"};
        QTest::newRow("the oldest let go below their day row")
            << five << QStringList{"d1", "c", "d"} << QStringList{"remove 2-3"};
        QTest::newRow("older ones loaded above") << QStringList{"d1", "c", "d"} << five << QStringList{"insert 2-3"};
        QTest::newRow("a row gone from the middle")
            << five << QStringList{"d1", "a", "c", "d"} << QStringList{"remove 2-2"};
        QTest::newRow("nothing changed") << five << five << QStringList{};
        QTest::newRow("rows that stay in another order")
            << five << QStringList{"d1", "b", "a", "c", "d"} << QStringList{"reset"};
    }
    void setRowsAnnouncesRuns()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, announced);
        TimelineModel model;
        model.setRows(rowsOf(before));
        QStringList heard;
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex &, int first, int last) {
            heard << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&](const QModelIndex &, int first, int last) {
            heard << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        connect(&model, &QAbstractItemModel::dataChanged, &model, [&](const QModelIndex &a, const QModelIndex &b) {
            heard << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
        });
        connect(&model, &QAbstractItemModel::modelReset, &model, [&] { heard << QStringLiteral("reset"); });
        model.setRows(rowsOf(after));
        QCOMPARE(heard, announced);
        // The model holds the new list, newest first.
        QStringList keys;
        for (int i = 0; i < model.rowCount(); ++i) {
            keys.prepend(model.keyAt(i));
            QCOMPARE(model.data(model.index(i), TimelineModel::RowRole).toMap(), rowsOf(after)[after.size() - 1 - i]);
        }
        QStringList expected;
        for (const QString &spec : std::as_const(after))
            expected << spec.section(u':', 0, 0);
        QCOMPARE(keys, expected);
    }

    // What a second build makes again, after a first build of rows "a" and "b" with no marks in context
    // "en": "row" (a's row changed), "marks" (a read by the peer), "context", "none".
    void mapsAreMadeAgainOnlyForWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("nothing") << QStringLiteral("none") << QStringList{};
        QTest::newRow("a row's message") << QStringLiteral("row") << QStringList{"a"};
        QTest::newRow("a receipt") << QStringLiteral("marks") << QStringList{"a"};
        QTest::newRow("the language") << QStringLiteral("context") << QStringList{"a", "b"};
    }
    void mapsAreMadeAgainOnlyForWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, made);
        TimelineMaps maps;
        QStringList makes;
        const auto build = [&](const QString &language, const QString &textOfA, int marksOfA) {
            QList<QVariantMap> out;
            maps.begin(QVariantList{language});
            for (const TimelineRow &row :
                 {bubbleRow(QStringLiteral("a"), textOfA), bubbleRow(QStringLiteral("b"), {})}) {
                out << maps.map(row, row.key == u"a" ? marksOfA : 0, [&] {
                    makes << row.key;
                    return QVariantMap{{QStringLiteral("key"), row.key},
                                       {QStringLiteral("text"), row.bubble.text.value_or(QString())}};
                });
            }
            maps.end();
            return out;
        };
        const QList<QVariantMap> first = build(QStringLiteral("en"), QStringLiteral("hello"), 0);
        QCOMPARE(makes, (QStringList{"a", "b"}));
        makes.clear();
        const QList<QVariantMap> second = build(
            change == u"context" ? QStringLiteral("pl") : QStringLiteral("en"),
            change == u"row" ? QStringLiteral("hello again") : QStringLiteral("hello"), change == u"marks" ? 2 : 0);
        QCOMPARE(makes, made);
        // A map kept is the same shared map.
        if (!made.contains(QStringLiteral("b")))
            QVERIFY(second[1].constBegin() == first[1].constBegin());
    }

    // A row no longer asked for lets its map go.
    void mapsOfRowsGoneAreForgotten()
    {
        TimelineMaps maps;
        const auto make = [] { return QVariantMap(); };
        maps.begin(QVariantList{});
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            maps.map(bubbleRow(key, {}), 0, make);
        maps.end();
        QCOMPARE(maps.size(), 3);
        maps.begin(QVariantList{});
        maps.map(bubbleRow(QStringLiteral("c"), {}), 0, make);
        maps.end();
        QCOMPARE(maps.size(), 1);
    }
};

QTEST_MAIN(TimelineRowsTest)
#include "test_timeline_rows.moc"
