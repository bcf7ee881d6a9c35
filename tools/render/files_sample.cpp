// The sample's shared files, so that the files screens draw populated lists: a personal space near its
// quota, a shared number and a group, a space waiting for its handover, a folder two levels down, and
// a trash.

#include "files_sample.h"

#include "core/testing/canned_transport.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace vq::render {

namespace {

// Used and quota are plain byte counts. The number is the last optional argument, so a space that
// has one must also spell out its state, as Reception does with "active".
QJsonObject space(const char *id, const char *kind, const char *title, qint64 used, qint64 quota,
                  const char *state = "active", const char *number = nullptr)
{
    QJsonObject s{{"id", id},          {"kind", kind},        {"title", QString::fromUtf8(title)},
                  {"usedBytes", used}, {"quotaBytes", quota}, {"state", state}};
    if (number)
        s.insert("numberLabel", number);
    return s;
}

// The mime type decides the kind: with one the node is a file, with null a folder. Each node
// claims the personal space and no thumbnail, whichever listing it ends up in.
QJsonObject node(const char *id, const char *name, const char *mime = nullptr, qint64 size = -1, int daysAgo = 3)
{
    // Counted back from the current time, so a node keeps the same age in days on every run while
    // its timestamp changes.
    const QString updated = QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::ISODateWithMs);
    QJsonObject n{{"id", id},
                  {"spaceId", "sp-personal"},
                  {"kind", mime ? "file" : "folder"},
                  {"name", QString::fromUtf8(name)},
                  {"version", 1},
                  {"hasThumbnail", false},
                  {"createdByName", "Anna Nowak"},
                  {"updatedAt", updated}};
    if (mime)
        n.insert("mime", mime);
    // The default of -1 means no size and drops the key, as for folders; a size of 0 would still
    // be sent, as an empty file.
    if (size >= 0)
        n.insert("sizeBytes", size);
    return n;
}

// The breadcrumbs key is sent even when there are none, as an empty array.
QJsonObject page(QJsonArray items, QJsonArray breadcrumbs = {})
{
    return QJsonObject{{"items", items}, {"breadcrumbs", breadcrumbs}};
}

} // namespace

void addFilesSample(testing::CannedTransport &pbx)
{
    // Thumbnails of two pictures sent in chat: a wide one and a tall one (drawn in their proportions).
    const auto picture = [](int width, int height) {
        // A new QImage holds uninitialised pixels; the loops below set every one of them.
        QImage image(width, height, QImage::Format_RGB32);
        // Red grows from left to right and blue from top to bottom. Multiplying before the integer
        // division keeps the steps: at x = 200 of 400 red is 40 + 160 * 200 / 400 = 120, whereas
        // 200 / 400 on its own would be 0. The largest values are 199 for red and 219 for blue,
        // within the range of a byte.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(40 + 160 * x / width, 110, 60 + 160 * y / height));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format must be named because a buffer has no file suffix to take it from, and it has
        // to agree with the content type below.
        image.save(&buffer, "PNG");
        return testing::CannedAnswer{200, bytes, {{"content-type", "image/png"}}};
    };
    // The ids are what tie these pictures to a node. n-photo is also in the trash listing below,
    // where its hasThumbnail is still false.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/files/nodes/n-photo/thumbnail"), picture(400, 240));
    pbx.on("GET", QStringLiteral("/api/v1/mobile/files/nodes/n-portrait/thumbnail"), picture(240, 400));
    // The user of the chat sample too: this status answers in place of the chat sample's, and the chat
    // knows the user's own messages by this id.
    const QJsonObject actor{{"id", "a0000000-0000-4000-8000-000000000201"},
                            {"displayName", "Anna Nowak"},
                            {"kind", "person"},
                            {"state", "active"}};
    // The byte limits are whole mebibytes: 100 for a file, 10 for a remote one and 4 for a chunk,
    // so a file of the largest size makes 25 chunks.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/collaboration"),
           testing::CannedAnswer::json(200,
                                       QJsonObject{{"chatEnabled", true},
                                                   {"filesEnabled", true},
                                                   {"actor", actor},
                                                   {"notice",
                                                    QJsonObject{{"version", 0},
                                                                {"chatRetention", "24_months"},
                                                                {"adminFileAccess", "open_with_reason"}}},
                                                   {"limits",
                                                    QJsonObject{{"maxMessageBytes", 4000},
                                                                {"maxFileBytes", 104857600},
                                                                {"remoteMaxFileBytes", 10485760},
                                                                {"maxGroupMembers", 50},
                                                                {"chunkBytes", 4194304}}},
                                                   {"onCompanyNetwork", true},
                                                   {"trashDays", 30}}));
    // The personal space is 95% full (1020054732 of 1073741824 bytes). The others have 512 MiB
    // each and use little of it, Reception the most with 70 MiB.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/files/spaces"),
           testing::CannedAnswer::json(
               200,
               QJsonDocument(QJsonArray{
                   space("sp-personal", "personal", "My files", 1020054732, 1073741824),
                   space("sp-reception", "shared_number", "Reception", 73400320, 536870912, "active", "200"),
                   space("sp-project", "group", "Project Alpha", 5242880, 536870912),
                   space("sp-warehouse", "group", "Warehouse", 1048576, 536870912, "awaiting_handover"),
               })));
    // A function instead of a fixed answer, because the trash, the folder and the top level share
    // this path and differ only in the query. The space asked for is not looked at, so each space
    // lists the same nodes.
    pbx.on("GET", QStringLiteral("/api/v1/mobile/files/nodes"), [](const HttpRequest &request) {
        const QUrlQuery query(request.url);
        // Checked before the folder, so a request carrying both trashed=true and a parentId gets
        // the trash.
        if (query.queryItemValue("trashed") == QLatin1String("true"))
            return testing::CannedAnswer::json(
                200,
                page({node("n-draft", "old-draft.docx",
                           "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 48213, 1),
                      node("n-photo", "whiteboard.jpg", "image/jpeg", 2411724, 2)}));
        // The breadcrumbs run from the top down and end with the open folder itself: Reports, then
        // 2025. No listing here contains f-2025, so it is reached by asking for its id.
        if (query.queryItemValue("parentId") == QLatin1String("f-2025"))
            return testing::CannedAnswer::json(
                200,
                page({node("f-q4", "Q4"),
                      node("n-dec", "december.xlsx",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 12288, 5),
                      node("n-min", "board minutes with a rather long name for two lines.pdf", "application/pdf", 1536,
                           9),
                      node("n-old", "notes", nullptr)},
                     {QJsonObject{{"id", "f-reports"}, {"name", "Reports"}},
                      QJsonObject{{"id", "f-2025"}, {"name", "2025"}}}));
        // The fallback for whatever matched neither case, including any other parentId: f-reports
        // or f-q4 gets this top-level list too, with empty breadcrumbs.
        return testing::CannedAnswer::json(200,
                                           page({node("f-reports", "Reports"), node("f-contracts", "Contracts"),
                                                 node("n-q1", "q1-summary.pdf", "application/pdf", 204800, 2),
                                                 node("n-prices", "price list.csv", "text/csv", 3400, 4),
                                                 node("n-logo", "logo.png", "image/png", 58213, 6),
                                                 node("n-call", "call recording.m4a", "audio/mp4", 1843200, 8),
                                                 node("n-zip", "scans.zip", "application/zip", 31457280, 12),
                                                 node("n-notes", "notes.txt", "text/plain", 19, 20)}));
    });
}

} // namespace vq::render
