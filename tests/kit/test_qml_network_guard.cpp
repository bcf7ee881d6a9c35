// The QML engine of the application loads nothing from the network: an image, rich text with an image
// and a request from script, all aimed at a local listener, fail at once and the listener hears
// nothing; resources still load.
#include "app/kit/qml_network_guard.h"
#include "kit_scene.h"

#include <QQuickStyle>
#include <QTcpServer>
#include <QTest>

using namespace vq;

// The listener is opened once in initTestCase and then shared: remoteLoadsFail builds its
// addresses from the listener's port and reads m_connections afterwards. localAddresses checks the
// address rule on its own through isLocalQmlUrl, without a scene, while remoteLoadsFail loads a
// scene and watches both what QML reports and what reaches the socket.
class QmlNetworkGuardTest : public QObject {
    Q_OBJECT
    QTcpServer m_listener;
    // Counts accepted TCP connections, not requests, so even a connection that sends no data is
    // noticed.
    int m_connections = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // No port is given, so the system picks a free one; remoteLoadsFail must ask for it with
        // serverPort().
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it returns null.
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }

    void localAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("resource") << QUrl(QStringLiteral("qrc:/qt/qml/Velloquin/x.png")) << true;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///tmp/x.png")) << true;
        QTest::newRow("data") << QUrl(QStringLiteral("data:image/png;base64,AAAA")) << true;
        // The scheme alone does not decide: a host in a file address points at a network share, so
        // this one counts as remote.
        QTest::newRow("file on another machine") << QUrl(QStringLiteral("file://server/share/x.png")) << false;
        QTest::newRow("http") << QUrl(QStringLiteral("http://127.0.0.1/x.png")) << false;
        QTest::newRow("https") << QUrl(QStringLiteral("https://example.com/x.png")) << false;
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://example.com/x.png")) << false;
    }
    void localAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, local);
        QCOMPARE(isLocalQmlUrl(url), local);
    }

    void remoteLoadsFail()
    {
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(m_listener.serverPort());
        test::KitScene scene("Item {\n"
                             "  property alias image: image\n"
                             "  property string xhr: \"\"\n"
                             "  Image { id: image; source: \""
                             + address
                             + "/image.png\" }\n"
                               "  Text { objectName: \"rich\"; textFormat: Text.RichText; text: \"<img src='"
                             + address
                             + "/rich.png'>\" }\n"
                               "  Component.onCompleted: {\n"
                               "    const r = new XMLHttpRequest()\n"
                               "    r.onreadystatechange = function() { if (r.readyState === XMLHttpRequest.DONE) "
                               "xhr = \"done \" + r.status }\n"
                               "    r.open(\"GET\", \""
                             + address
                             + "/xhr\")\n"
                               "    r.send()\n"
                               "  }\n"
                               "}\n");
        auto *image = scene.root->property("image").value<QObject *>();
        QVERIFY(image);
        // Image.Error
        QTRY_COMPARE(image->property("status").toInt(), 3);
        // Status 0 means that no HTTP response arrived. The listener closes sockets without
        // answering, so a request that did reach it could end the same way; only the connection
        // count below tells the two apart.
        QTRY_COMPARE(scene.root->property("xhr").toString(), QStringLiteral("done 0"));
        // The rich text image reports no status here, so the event loop runs for another 500 ms to
        // let a late connection show up. qWaitFor returns true as soon as one is counted, hence
        // the negation.
        QVERIFY(!QTest::qWaitFor([this] { return m_connections > 0; }, 500));
        QCOMPARE(m_connections, 0);
    }
};

QTEST_MAIN(QmlNetworkGuardTest)
#include "test_qml_network_guard.moc"
