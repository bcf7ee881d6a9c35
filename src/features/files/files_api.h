#pragma once
// The REST client of the PBX's shared files: spaces, folder listings with cursor paging, folders,
// rename and move with the version the change was based on, trash and restore, thumbnails, the
// content with byte ranges, and the resumable upload sessions. A thin layer over the collaboration
// client; every failure is that client's ApiException. Ids from outside (node ids also arrive in chat
// attachments of other users) always go into the path as one encoded segment.

#include "core/api_client.h"
#include "features/files/files_records.h"

#include <QSet>

#include <memory>

namespace vq {

class FilesApi {
public:
    static inline const QString prefix = QStringLiteral("/v1/mobile/files");

    explicit FilesApi(std::shared_ptr<ApiClient> client);
    ApiClient &client() const { return *m_client; }

    Task<QList<FileSpace>> spaces();
    Task<NodePage> nodes(QString spaceId, std::optional<QString> parentId = {}, std::optional<QString> cursor = {},
                         bool trashed = false);
    Task<FileNode> createFolder(QString name, std::optional<QString> parentId, QString spaceId);
    Task<FileNode> rename(FileNode node, QString name);
    // parentId none is the target space's root.
    Task<FileNode> move(FileNode node, std::optional<QString> parentId, QString spaceId);
    Task<> trash(QString nodeId);
    Task<> restore(QString nodeId);
    Task<QByteArray> thumbnail(QString nodeId);
    Task<> putThumbnail(QString nodeId, QByteArray jpeg);
    // Asks for the bytes from "from" on (with If-Range when an etag is known) when from is above 0.
    Task<ApiByteStream> content(QString nodeId, std::shared_ptr<CancelToken> cancel, qint64 from = 0,
                                std::optional<QString> etag = {});
    Task<UploadTicket> createUpload(QString spaceId, std::optional<QString> parentId, QString name, qint64 sizeBytes,
                                    QString mime, bool attachment);
    Task<QSet<qint64>> receivedChunks(QString uploadId);
    // sha256: lower-case hex.
    Task<FileNode> completeUpload(QString uploadId, QString sha256);
    Task<> cancelUpload(QString uploadId);
    // One chunk of an upload session, counted from 0.
    Task<> putChunk(QString uploadId, qint64 index, QByteArray bytes, std::shared_ptr<CancelToken> cancel,
                    ApiClient::SendProgress onProgress);

    static QString nodePath(const QString &nodeId);
    static QString uploadPath(const QString &uploadId);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace vq
