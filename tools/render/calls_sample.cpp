// The sample's call history, voicemail, conference rooms and queue work, so that the calls area's
// screens draw populated pages. Times are relative to now.

#include "calls_sample.h"

#include "core/testing/canned_transport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vq::render {

namespace {

// Gives a UTC time in ISO form with milliseconds. At 10:00:00 UTC, ago(95) is 09:58:25 and ago(0)
// is the present moment. The clock is read on each call, so two calls with the same argument can
// differ by a few milliseconds.
QString ago(qint64 seconds) { return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs); }

// One entry of the call history. The age is given in minutes and turned into seconds for ago(): 12
// becomes 720. The talk time is in seconds and is 0 for calls nobody answered.
QJsonObject call(const char *id, qint64 minutesAgo, const char *direction, const char *disposition,
                 const char *counterparty, int seconds, const char *name = nullptr)
{
    QJsonObject c{{"id", id},
                  {"direction", direction},
                  {"disposition", disposition},
                  {"counterparty", counterparty},
                  {"startedAt", ago(minutesAgo * 60)},
                  {"billableSeconds", seconds}};
    // Without a name the key is left out altogether, not sent as null or as an empty string, so
    // the entry has nothing but its counterparty to show.
    if (name)
        c.insert("destinationName", QString::fromUtf8(name));
    return c;
}

// One voicemail message. Name and number are optional independently of each other, which gives the
// list its three kinds of caller: v1 and v4 have both, v2 has a number only and v3 has neither. A
// missing one is an absent key. The box must be the id of one of the mailboxes in the same answer.
QJsonObject message(const char *id, const char *box, const char *name, const char *number, qint64 minutesAgo,
                    int seconds, bool heard)
{
    QJsonObject m{{"id", id},
                  {"mailboxId", box},
                  {"createdAt", ago(minutesAgo * 60)},
                  {"durationSeconds", seconds},
                  {"heard", heard}};
    if (name)
        m.insert("callerName", QString::fromUtf8(name));
    if (number)
        m.insert("callerNumber", number);
    return m;
}

// One queue of the user. The paused flag is the same for all of them, so a paused queue needs
// another parameter here.
QJsonObject queue(const char *id, const char *name, const char *number, const char *mode, bool loggedIn, int waiting,
                  qint64 longestAgo)
{
    // The longest wait is a time only while somebody waits. With waiting at 0 it is an explicit
    // JSON null and longestAgo is ignored, which is why the empty queues can pass 0 for it.
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"number", number},
                       {"mode", mode},
                       {"loggedIn", loggedIn},
                       {"paused", false},
                       {"waiting", waiting},
                       {"longestWaitingSince", waiting > 0 ? QJsonValue(ago(longestAgo)) : QJsonValue()}};
}

} // namespace

// Registers one ready answer for each GET path of the calls area. The JSON is built while this
// function runs, so the times are fixed at that moment and the ages grow if the pages are drawn
// much later. Call it before the screens ask for their data.
void addCallsSample(testing::CannedTransport &pbx)
{
    // The ages spread the entries over several days: 60 * 20 minutes is 20 hours, 60 * 26 is 26
    // hours and 60 * 24 * 9 is nine days. The mix covers answered, missed and busy calls in both
    // directions, with and without a name. c5 has an empty counterparty, which is a key with an
    // empty string and not an absent one. The total of 30 is larger than the seven items listed,
    // as on the first page of a longer history.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/calls"),
           testing::CannedAnswer::json(
               200,
               QJsonObject{{"items",
                            QJsonArray{
                                call("c1", 12, "inbound", "answered", "202", 185),
                                call("c2", 55, "inbound", "no_answer", "+48 600-100-200", 0),
                                call("c3", 130, "outbound", "answered", "203", 65, "Ewa Nowak"),
                                call("c4", 60 * 20, "outbound", "no_answer", "+48 22 123 45 67", 0),
                                call("c5", 60 * 26, "inbound", "no_answer", "", 0),
                                call("c6", 60 * 50, "inbound", "answered", "+48 600-100-200", 312),
                                call("c7", 60 * 24 * 9, "outbound", "busy", "700", 0, "Recepcja"),
                            }},
                           {"total", 30},
                           {"sourceAvailable", true}}));
    // The counts are written by hand and have to agree with the messages below. The own box holds
    // v1, not heard, and v3, heard, hence 1 unread of 2, and the sales box holds v2 and v4 in the
    // same way. The night box is marked unavailable and has no messages. v2 and v4 carry the same
    // number in two notations, one plain and one with separators. When adding or moving a message,
    // change the unread and total of its box too.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/voicemail"),
           testing::CannedAnswer::json(
               200,
               QJsonObject{{"mailboxes",
                            QJsonArray{QJsonObject{{"id", "own"},
                                                   {"label", "Mine"},
                                                   {"number", "201"},
                                                   {"own", true},
                                                   {"shared", false},
                                                   {"unread", 1},
                                                   {"total", 2}},
                                       QJsonObject{{"id", "sales"},
                                                   {"label", "Sales"},
                                                   {"number", "200"},
                                                   {"own", false},
                                                   {"shared", true},
                                                   {"unread", 1},
                                                   {"total", 2}},
                                       QJsonObject{{"id", "night"},
                                                   {"label", "Night line"},
                                                   {"number", "290"},
                                                   {"own", false},
                                                   {"shared", true},
                                                   {"unread", 0},
                                                   {"total", 0},
                                                   {"unavailable", true}}}},
                           {"items",
                            QJsonArray{message("v1", "own", "Adam Kowalski", "202", 25, 12, false),
                                       message("v2", "sales", nullptr, "+48600100200", 60 * 5, 40, false),
                                       message("v3", "own", nullptr, nullptr, 60 * 27, 7, true),
                                       message("v4", "sales", "Marta Wiśniewska", "+48 600-100-200", 60 * 24 * 6, 75,
                                               true)}}}));
    // This answer is a bare array at the top level, so it is wrapped in a QJsonDocument, unlike
    // the object answers around it. The rooms differ in what a row can show: one without a PIN for
    // ten people, one with a PIN for three, and one that holds a single participant.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/conference-rooms"),
           testing::CannedAnswer::json(200,
                                       QJsonDocument(QJsonArray{QJsonObject{{"id", "r1"},
                                                                            {"name", "Daily stand-up"},
                                                                            {"number", "800"},
                                                                            {"pinRequired", false},
                                                                            {"maxParticipants", 10}},
                                                                QJsonObject{{"id", "r2"},
                                                                            {"name", "Board room"},
                                                                            {"number", "801"},
                                                                            {"pinRequired", true},
                                                                            {"maxParticipants", 3}},
                                                                QJsonObject{{"id", "r3"},
                                                                            {"name", "One to one"},
                                                                            {"number", "802"},
                                                                            {"pinRequired", false},
                                                                            {"maxParticipants", 1}}})));
    // The queues and the waiting list describe the same callers and must be changed together. q1
    // counts 2 waiting, and two entries name it. Its longest wait of 95 s is the entry time of the
    // caller at position 1, while the second came 20 s ago and has a null number, as a caller who
    // withholds it. The three queues show a dynamic one logged in, a dynamic one logged out and a
    // fixed one.
    pbx.on(
        "GET", QStringLiteral("/api/v1/mobile/queues"),
        testing::CannedAnswer::json(200,
                                    QJsonObject{{"stateVersion", 4},
                                                {"configurationVersion", "cfg-1"},
                                                {"runtimeStatus", "confirmed"},
                                                {"queues",
                                                 QJsonArray{queue("q1", "Sales", "500", "dynamic", true, 2, 95),
                                                            queue("q2", "Support", "501", "dynamic", false, 0, 0),
                                                            queue("q3", "Front office", "502", "fixed", false, 0, 0)}},
                                                {"waiting",
                                                 QJsonArray{QJsonObject{{"queueId", "q1"},
                                                                        {"callerNumber", "+48 600-100-200"},
                                                                        {"enteredAt", ago(95)},
                                                                        {"position", 1}},
                                                            QJsonObject{{"queueId", "q1"},
                                                                        {"callerNumber", QJsonValue()},
                                                                        {"enteredAt", ago(20)},
                                                                        {"position", 2}}}},
                                                {"pauseReasons",
                                                 QJsonArray{QJsonObject{{"id", "lunch"}, {"label", "Lunch"}},
                                                            QJsonObject{{"id", "training"}, {"label", "Training"}}}},
                                                {"waitingAvailable", true},
                                                {"observedAt", ago(0)}}));
    // The average fits the sum: 3725 s of talk over 14 answered calls is 266 s after rounding. The
    // total is 1 h 2 min 5 s, long enough to need hours when drawn, and the two pauses add up to
    // 21 min 30 s.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/queues/statistics/today"),
           testing::CannedAnswer::json(200,
                                       QJsonObject{{"answeredCalls", 14},
                                                   {"missedCalls", 2},
                                                   {"totalTalkSeconds", 3725},
                                                   {"averageTalkSeconds", 266},
                                                   {"averageWaitSeconds", 21},
                                                   {"pauseCount", 2},
                                                   {"pauseSeconds", 1290}}));
}

} // namespace vq::render
