/*
 * Turns each shared-files operation into a request on the collaboration client and reads the
 * answer into a typed record. Paths come from nodePath and uploadPath, bodies from ordered JSON,
 * and a reader function passed along with the request checks the answer. The coroutines take their
 * arguments by value, because the caller's objects may be gone by the time they resume. An upload
 * is a sequence across methods: createUpload opens the session, putChunk sends each piece,
 * completeUpload closes it, and receivedChunks tells which pieces the PBX already holds.
 */
#include "features/files/files_api.h"

#include "core/json_fields.h"
#include "core/ordered_json.h"
#include "features/chat/data/record_json.h"

namespace vq {

namespace {

// The inline prefix is defined earlier in this translation unit, so it is initialised before this
// copy is made.
const QString files = FilesApi::prefix;

// Accepts any body, so trash, restore and cancelUpload do not depend on what the PBX writes into
// its answer.
bool unread(const QJsonValue &) { return true; }

template <typename T> T readObject(const QJsonValue &value) { return T::fromJson(expectObject(value)); }

// Takes two shapes: a bare list, or an object with the list under "items". An empty list means no
// spaces, while an object without "items" fails instead of passing for an empty list.
QList<FileSpace> readSpaces(const QJsonValue &value)
{
    QJsonArray list;
    if (value.isArray()) {
        list = value.toArray();
    } else {
        const QJsonObject object = expectObject(value);
        if (!object.value(QLatin1String("items")).isArray())
            json::fail("items", "a list");
        list = object.value(QLatin1String("items")).toArray();
    }
    QList<FileSpace> spaces;
    for (const QJsonValue &element : std::as_const(list)) {
        // One bad element fails the whole answer; toObject would quietly turn it into an empty
        // object.
        if (!element.isObject())
            json::fail("items", "a list of objects");
        spaces.append(FileSpace::fromJson(element.toObject()));
    }
    return spaces;
}

// The result is a set, so neither the order of the indexes nor a repeated one matters.
QSet<qint64> readChunks(const QJsonValue &value)
{
    const QJsonObject object = expectObject(value);
    const QJsonValue list = object.value(QLatin1String("receivedChunks"));
    if (!list.isArray())
        json::fail("receivedChunks", "a list");
    QSet<qint64> chunks;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isDouble())
            json::fail("receivedChunks", "a list of numbers");
        chunks.insert(json::toInt(element));
    }
    return chunks;
}

} // namespace

FilesApi::FilesApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client))
{
}

QString FilesApi::nodePath(const QString &nodeId) { return files + QStringLiteral("/nodes/") + pathSegment(nodeId); }

QString FilesApi::uploadPath(const QString &uploadId)
{
    return files + QStringLiteral("/uploads/") + pathSegment(uploadId);
}

Task<QList<FileSpace>> FilesApi::spaces()
{
    co_return co_await m_client->get<QList<FileSpace>>(files + QStringLiteral("/spaces"), readSpaces);
}

Task<NodePage> FilesApi::nodes(QString spaceId, std::optional<QString> parentId, std::optional<QString> cursor,
                               bool trashed)
{
    QUrlQuery query;
    // QUrlQuery leaves characters such as a plus sign as they are, so the values from outside are
    // encoded before they are added.
    query.addQueryItem(QStringLiteral("spaceId"), pathSegment(spaceId));
    if (parentId)
        query.addQueryItem(QStringLiteral("parentId"), pathSegment(*parentId));
    if (trashed)
        query.addQueryItem(QStringLiteral("trashed"), QStringLiteral("true"));
    if (cursor)
        query.addQueryItem(QStringLiteral("cursor"), pathSegment(*cursor));
    co_return co_await m_client->get<NodePage>(files + QStringLiteral("/nodes"), readObject<NodePage>, query);
}

Task<FileNode> FilesApi::createFolder(QString name, std::optional<QString> parentId, QString spaceId)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("spaceId"), spaceId).insert(QStringLiteral("name"), name);
    if (parentId)
        body.insert(QStringLiteral("parentId"), *parentId);
    co_return co_await m_client->post<FileNode>(files + QStringLiteral("/folders"), readObject<FileNode>, body);
}

Task<FileNode> FilesApi::rename(FileNode node, QString name)
{
    OrderedJsonObject body;
    // The version is the one from the listing the user acted on, which lets the PBX notice a
    // change based on an outdated node.
    body.insert(QStringLiteral("name"), name).insert(QStringLiteral("expectedVersion"), node.version);
    co_return co_await m_client->patch<FileNode>(nodePath(node.id), readObject<FileNode>, body);
}

Task<FileNode> FilesApi::move(FileNode node, std::optional<QString> parentId, QString spaceId)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("expectedVersion"), node.version);
    // The top of a space is written as an explicit null. Leaving the field out, as createFolder
    // does, would not tell the PBX that the parent changes.
    body.insert(QStringLiteral("parentId"), parentId ? QJsonValue(*parentId) : QJsonValue(QJsonValue::Null));
    // The space is named only for a move into another one.
    if (spaceId != node.spaceId)
        body.insert(QStringLiteral("spaceId"), spaceId);
    co_return co_await m_client->patch<FileNode>(nodePath(node.id), readObject<FileNode>, body);
}

Task<> FilesApi::trash(QString nodeId) { co_await m_client->del<bool>(nodePath(nodeId), unread); }

Task<> FilesApi::restore(QString nodeId)
{
    co_await m_client->post<bool>(nodePath(nodeId) + QStringLiteral("/restore"), unread);
}

Task<QByteArray> FilesApi::thumbnail(QString nodeId)
{
    co_return co_await m_client->getBytes(nodePath(nodeId) + QStringLiteral("/thumbnail"));
}

Task<> FilesApi::putThumbnail(QString nodeId, QByteArray jpeg)
{
    co_await m_client->putBytes(nodePath(nodeId) + QStringLiteral("/thumbnail"), std::move(jpeg),
                                QStringLiteral("image/jpeg"));
}

Task<ApiByteStream> FilesApi::content(QString nodeId, std::shared_ptr<CancelToken> cancel, qint64 from,
                                      std::optional<QString> etag)
{
    ApiClient::Headers headers;
    // From 0 the whole content is asked for without a range. From 500 the header reads
    // "bytes=500-", open to the end. With If-Range the server sends the full content when the etag
    // no longer matches, so a caller that resumes must be ready for an answer that starts at byte
    // 0.
    if (from > 0) {
        headers.append({"range", "bytes=" + QByteArray::number(from) + "-"});
        if (etag)
            headers.append({"if-range", etag->toUtf8()});
    }
    co_return co_await m_client->openStream(nodePath(nodeId) + QStringLiteral("/content"), std::move(cancel),
                                            std::move(headers));
}

Task<UploadTicket> FilesApi::createUpload(QString spaceId, std::optional<QString> parentId, QString name,
                                          qint64 sizeBytes, QString mime, bool attachment)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("spaceId"), spaceId)
        .insert(QStringLiteral("name"), name)
        .insert(QStringLiteral("sizeBytes"), sizeBytes)
        .insert(QStringLiteral("mime"), mime);
    if (parentId)
        body.insert(QStringLiteral("parentId"), *parentId);
    // An ordinary upload carries no purpose at all.
    if (attachment)
        body.insert(QStringLiteral("purpose"), QStringLiteral("attachment"));
    co_return co_await m_client->post<UploadTicket>(files + QStringLiteral("/uploads"), readObject<UploadTicket>, body);
}

Task<QSet<qint64>> FilesApi::receivedChunks(QString uploadId)
{
    // Asks for the session itself, whose record lists the received indexes.
    co_return co_await m_client->get<QSet<qint64>>(uploadPath(uploadId), readChunks);
}

Task<FileNode> FilesApi::completeUpload(QString uploadId, QString sha256)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("sha256"), sha256);
    co_return co_await m_client->post<FileNode>(uploadPath(uploadId) + QStringLiteral("/complete"),
                                                readObject<FileNode>, body);
}

Task<> FilesApi::cancelUpload(QString uploadId) { co_await m_client->del<bool>(uploadPath(uploadId), unread); }

Task<> FilesApi::putChunk(QString uploadId, qint64 index, QByteArray bytes, std::shared_ptr<CancelToken> cancel,
                          ApiClient::SendProgress onProgress)
{
    // Index 3 of session "abc" goes to the path ending in "/uploads/abc/chunks/3".
    const QString path = uploadPath(uploadId) + QStringLiteral("/chunks/") + pathSegment(QString::number(index));
    co_await m_client->putBytes(path, std::move(bytes), QStringLiteral("application/octet-stream"), std::move(cancel),
                                std::move(onProgress));
}

} // namespace vq
