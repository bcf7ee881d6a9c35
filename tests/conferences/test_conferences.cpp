// Conference rooms without QML: reading the rooms (an object answer is refused) and the participant
// limit in both languages.

#include "core/api_exception.h"
#include "features/conferences/conference_rooms.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vq;

class TestConferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading()
    {
        // The limit of 3.7 checks that a fraction is cut off and not rounded: 3 is expected, not
        // 4.
        const QJsonDocument rooms = QJsonDocument::fromJson(
            R"([{"id": "r", "name": "Board", "number": "801", "pinRequired": true, "maxParticipants": 3.7}])");
        const QList<ConferenceRoom> read = parseConferenceRooms(rooms.array());
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].maxParticipants, 3);
        QVERIFY(read[0].pinRequired);
        // An object is refused even though it holds a list of rooms, so a wrong answer is not
        // taken for an empty list.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError,
                                 parseConferenceRooms(QJsonDocument::fromJson(R"({"rooms": []})").object()));
        // This room lacks only pinRequired. A missing flag must be an error and not be read as
        // false.
        QVERIFY_THROWS_EXCEPTION(
            JsonFormatError,
            parseConferenceRooms(
                QJsonDocument::fromJson(R"([{"id": "r", "name": "B", "number": "8", "maxParticipants": 3}])").array()));
    }

    void limits_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        QTest::newRow("1") << 1 << "Up to 1 person"
                           << "Do 1 osoby";
        // Polish plural rules put 3 and 10 in different groups, so both are tested although the
        // word is the same here. Only 1 takes the singular.
        QTest::newRow("3") << 3 << "Up to 3 people" << QString::fromUtf8("Do 3 osób");
        QTest::newRow("10") << 10 << "Up to 10 people" << QString::fromUtf8("Do 10 osób");
    }
    void limits()
    {
        QFETCH(int, limit);
        QFETCH(QString, en);
        QFETCH(QString, pl);
        // The language is named in each lookup, so the result does not depend on the machine's
        // locale.
        QCOMPARE(lookupAppLocalizations(u"en").conferenceRoomLimit(limit), en);
        QCOMPARE(lookupAppLocalizations(u"pl").conferenceRoomLimit(limit), pl);
    }
};

QTEST_GUILESS_MAIN(TestConferences)
#include "test_conferences.moc"
