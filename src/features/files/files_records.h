#pragma once
// The records of the shared files: the file spaces of the PBX, the files and folders in them (nodes),
// the path to a folder, one page of a listing, the upload session the PBX grants, and the job of the
// local transfer queue with its failure. Server records are read from the files API's answers; a job
// writes itself to the local store and reads itself back after a restart.

#include "features/chat/data/chat_time.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vq {

enum class SpaceKind { personal, sharedNumber, group };
enum class SpaceState { active, awaitingHandover, closed };
enum class NodeKind { folder, file };
enum class TransferKind { upload, download };
// The order counts: a job before failed is still pending. (The phone's call transfer owns the
// shorter name.)
enum class TransferJobStatus { queued, running, waiting, failed, done };

struct FileSpace {
    QString id;
    SpaceKind kind = SpaceKind::personal;
    QString title;
    // A second label shown with the title.
    std::optional<QString> numberLabel;
    qint64 usedBytes = 0;
    qint64 quotaBytes = 0;
    SpaceState state = SpaceState::active;

    static FileSpace fromJson(const QJsonObject &json);
    friend bool operator==(const FileSpace &, const FileSpace &) = default;
};

struct FileNode {
    QString id;
    QString spaceId;
    NodeKind kind = NodeKind::file;
    QString name;
    std::optional<qint64> sizeBytes;
    std::optional<QString> mime;
    // Sent back as the expected version by rename and move.
    qint64 version = 0;
    bool hasThumbnail = false;
    QString createdByName;
    Timestamp updatedAt{};

    static FileNode fromJson(const QJsonObject &json);
    friend bool operator==(const FileNode &, const FileNode &) = default;
};

struct Breadcrumb {
    QString id;
    QString name;
    static Breadcrumb fromJson(const QJsonObject &json);
    friend bool operator==(const Breadcrumb &, const Breadcrumb &) = default;
};

struct NodePage {
    QList<FileNode> items;
    // From the top of the space down to the listed folder.
    QList<Breadcrumb> breadcrumbs;
    // None on the last page.
    std::optional<QString> nextCursor;
    static NodePage fromJson(const QJsonObject &json);
};

// The file goes in chunkCount pieces of chunkBytes each; the last may be shorter.
struct UploadTicket {
    QString uploadId;
    qint64 chunkBytes = 0;
    qint64 chunkCount = 0;
    static UploadTicket fromJson(const QJsonObject &json);
};

struct TransferFailure {
    // A server code, or one of the engine's own ("CLIENT_FILE_MISSING", "FILES_QUOTA_EXCEEDED", ...).
    QString code;
    std::optional<qint64> requiredBytes{};
    std::optional<qint64> availableBytes{};
    friend bool operator==(const TransferFailure &, const TransferFailure &) = default;
};

// One job of the transfer queue. Only name, status, doneBytes, failure, the upload session, nodeId
// and etag change after the job is made.
struct Transfer {
    // A random UUID; a chat attachment names its upload by it.
    QString id;
    TransferKind kind = TransferKind::upload;
    // Shown; for an upload also the name sent (the free one after a conflict).
    QString name;
    qint64 sizeBytes = 0;
    QString mime;
    TransferJobStatus status = TransferJobStatus::queued;
    qint64 doneBytes = 0;
    std::optional<TransferFailure> failure{};
    std::optional<QString> spaceId{};
    // None for an upload into a personal space.
    std::optional<QString> spaceTitle{};
    std::optional<qint64> quotaBytes{};
    // Empty for the space's root.
    std::optional<QString> parentId{};
    // An upload's private copy, or a download's final target.
    std::optional<QString> localPath{};
    std::optional<QString> uploadId{};
    std::optional<qint64> chunkBytes{};
    std::optional<qint64> chunkCount{};
    // A download's node, or the node a finished upload created.
    std::optional<QString> nodeId{};
    std::optional<qint64> version{};
    bool attachment = false;
    bool open = false;
    std::optional<QString> etag{};

    // Done bytes over the size, within 0..1; 0 for an empty file.
    double progress() const;
    // A copy changed by one function.
    template <typename F> Transfer copyWith(F &&change) const
    {
        Transfer copy = *this;
        std::forward<F>(change)(copy);
        return copy;
    }
    // Without its upload session.
    Transfer withoutUpload() const;

    // The stored form of an upload job; version, open and etag are not kept.
    QJsonObject toJson() const;
    // Throws JsonFormatError for a row that does not read (an unknown kind or status among them).
    static Transfer fromJson(const QJsonObject &json);
    friend bool operator==(const Transfer &, const Transfer &) = default;
};

} // namespace vq
