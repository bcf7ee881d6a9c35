// The file drop zone in a scene of its own with an owner that records what it receives: dropped files
// reach the owner (folders refused with the snack), its copies are gone once the owner settles (also
// when it fails), and with a dialog open above it no overlay shows.

#include "../kit/kit_scene.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vq;

namespace {

const QByteArray scene = R"(
Item {
    id: root

    property var received: []
    property var settle: null
    property bool failing: false

    function drop(urls) { zone.dropped(urls) }
    function hover() { zone.dragging = true }
    function busy() { return zone.busy }
    function openDialog() { PbxDialogs.showPbxConfirm(root, "Sure?", "Cancel", "OK", "Title") }
    function finishOwner() {
        if (root.failing)
            root.settle.reject("broken")
        else
            root.settle.resolve()
    }

    FileDropZone {
        id: zone

        anchors.fill: parent
        label: "Drop files to add them to your message"
        onFiles: files => {
            root.received = files
            return new Promise((resolve, reject) => { root.settle = { resolve: resolve, reject: reject } })
        }

        Rectangle { anchors.fill: parent; color: "white" }
    }
    PbxSnackHost {}
}
)";

QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

QVariantList urls(const QStringList &paths)
{
    QVariantList out;
    for (const QString &path : paths)
        out << QUrl::fromLocalFile(path);
    return out;
}

} // namespace

class FileDropZoneTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void dropsReachTheOwnerAndTheCopiesGo_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("the owner succeeds") << false;
        QTest::newRow("the owner fails") << true;
    }
    void dropsReachTheOwnerAndTheCopiesGo()
    {
        QFETCH(bool, failing);
        test::KitScene world(scene);
        world.root->setProperty("failing", failing);
        QDir().mkpath(m_dir.filePath("folder"));
        const QStringList dropped{m_dir.filePath("folder"), write(m_dir.filePath("a.txt"), ""),
                                  write(m_dir.filePath("b.txt"), "")};
        world.call("drop", {QVariant(urls(dropped))});
        QVERIFY(world.call("busy").toBool());
        const QVariantList received = world.root->property("received").toList();
        QCOMPARE(received.size(), 2);
        // The collaboration status is unknown: only empty files are copied, as these two are.
        QStringList copies;
        for (const QVariant &file : received) {
            const QString path = file.toMap().value("path").toString();
            QVERIFY(!dropped.contains(path));
            QVERIFY(QFile::exists(path));
            copies << path;
        }
        QCOMPARE(received.first().toMap().value("name").toString(), QStringLiteral("a.txt"));
        QTRY_VERIFY(world.find("snack") && world.find("snack")->isVisible());
        world.call("finishOwner");
        QTRY_VERIFY(!world.call("busy").toBool());
        for (const QString &copy : copies)
            QVERIFY(!QFile::exists(copy));
    }

    void noOverlayUnderADialog()
    {
        test::KitScene world(scene);
        world.call("hover");
        QVERIFY(world.find("dropOverlay")->isVisible());
        world.call("openDialog");
        QTRY_VERIFY(!world.find("dropOverlay")->isVisible());
    }
};

QTEST_MAIN(FileDropZoneTest)
#include "test_file_drop_zone.moc"
