// ICE servers from the phone session become the media stack's server addresses; malformed ones are
// dropped and credentials cannot change where a TURN address points.

#include "features/phone/media/ice_urls.h"

#include <QTest>

using namespace vq::media;

class TestIceUrls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void converts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("turn");

        QTest::newRow("stun") << "stun:stun.example.com:3478" << "" << "" << "stun://stun.example.com:3478" << "";
        QTest::newRow("stun without port") << "stun:10.0.0.1" << "" << "" << "stun://10.0.0.1" << "";
        QTest::newRow("turn udp") << "turn:turn.example.com:3478?transport=udp" << "u" << "p" << ""
                                  << "turn://u:p@turn.example.com:3478?transport=udp";
        QTest::newRow("turns tcp") << "turns:turn.example.com:443?transport=tcp" << "u" << "p" << ""
                                   << "turns://u:p@turn.example.com:443?transport=tcp";
        QTest::newRow("credentials are escaped")
            << "turn:turn.example.com:3478" << "a@b:c" << "p/w@evil.example:1?x" << ""
            << "turn://a%40b%3Ac:p%2Fw%40evil.example%3A1%3Fx@turn.example.com:3478";
        QTest::newRow("ipv6") << "turn:[2001:db8::1]:3478" << "u" << "p" << "" << "turn://u:p@[2001:db8::1]:3478";
        QTest::newRow("turn without user name") << "turn:turn.example.com:3478" << "" << "p" << "" << "";
        QTest::newRow("other scheme") << "http://turn.example.com" << "u" << "p" << "" << "";
        QTest::newRow("user info in url") << "turn:x@turn.example.com" << "u" << "p" << "" << "";
        QTest::newRow("port out of range") << "stun:stun.example.com:70000" << "" << "" << "" << "";
        QTest::newRow("unknown query") << "turn:turn.example.com?foo=bar" << "u" << "p" << "" << "";
    }
    void converts()
    {
        QFETCH(QString, url);
        QFETCH(QString, username);
        QFETCH(QString, credential);
        QFETCH(QString, stun);
        QFETCH(QString, turn);
        const IceUrls urls = iceUrls({{url, username, credential}});
        QCOMPARE(urls.stun, stun);
        QCOMPARE(urls.turns, turn.isEmpty() ? QStringList() : QStringList{turn});
        QCOMPARE(urls.rejected.isEmpty(), !stun.isEmpty() || !turn.isEmpty());
    }

    void keepsFirstStunAndEveryTurn()
    {
        const IceUrls urls = iceUrls({{"stun:a.example:1", {}, {}},
                                      {"turn:b.example:2", "u", "p"},
                                      {"stun:c.example:3", {}, {}},
                                      {"turns:d.example:4", "v", "q"}});
        QCOMPARE(urls.stun, QStringLiteral("stun://a.example:1"));
        QCOMPARE(urls.turns, (QStringList{"turn://u:p@b.example:2", "turns://v:q@d.example:4"}));
    }

    void rejectedUrlsCarryNoCredentials()
    {
        const IceUrls urls = iceUrls({{"turn:b.example:2", QString(), "secret-credential"}});
        QCOMPARE(urls.rejected.size(), 1);
        QVERIFY(!urls.rejected.first().contains(QLatin1String("secret-credential")));
    }
};

QTEST_GUILESS_MAIN(TestIceUrls)
#include "test_ice_urls.moc"
