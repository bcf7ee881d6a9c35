#pragma once
// The thumbnails of file nodes, fetched once per node and kept for 300 seconds from their fetch even
// while nothing shows them; after that a thumbnail is dropped, with its place in the cache, as soon as
// nothing holds it. A failed
// fetch is not tried again while its entry lives. Without a files client there is no thumbnail; a view
// made before the client came asks again when it does.

#include "core/clock.h"
#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/files/files_api.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>

#include <memory>
#include <optional>

namespace vq {

// One node's thumbnail as it arrives.
class ThumbnailEntry : public QObject {
    Q_OBJECT
public:
    const std::optional<QByteArray> &bytes() const { return m_bytes; }
    bool failed() const { return m_failed; }

Q_SIGNALS:
    void changed();

private:
    friend class ThumbnailCache;
    std::optional<QByteArray> m_bytes;
    bool m_failed = false;
};

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds keepAlive{300};

    ThumbnailCache(Observable<std::shared_ptr<FilesApi>> &api, std::shared_ptr<Clock> clock);
    ~ThumbnailCache() override;

    // The node's entry, fetched on first use; none without a files client.
    std::shared_ptr<ThumbnailEntry> entry(const QString &nodeId);
    // The nodes with an entry held or kept.
    qsizetype size() const { return m_entries.size(); }

Q_SIGNALS:
    // The files client came or changed: entries taken before are dropped and are to be asked for again.
    void clientChanged();

private:
    struct Held {
        std::weak_ptr<ThumbnailEntry> entry;
        // Holds the entry until its keep-alive ends.
        std::shared_ptr<ThumbnailEntry> kept;
        std::optional<Clock::TimerId> timer;
    };
    // An entry went: its place goes unless the node's keep-alive still runs.
    void forget(const QString &nodeId);
    void dropAll();
    Task<> fetch(QString nodeId, std::shared_ptr<FilesApi> api, std::shared_ptr<ThumbnailEntry> entry);

    Observable<std::shared_ptr<FilesApi>> &m_api;
    std::shared_ptr<Clock> m_clock;
    QHash<QString, Held> m_entries;
    TaskGuard m_tasks;
};

extern const Provider<ThumbnailCache> thumbnailProvider;

// Draws a node's thumbnail cropped to fill the item; `shown` tells whether there is one to draw.
class NodeThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId NOTIFY shownChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit NodeThumbnail(QQuickItem *parent = nullptr);
    QString nodeId() const { return m_nodeId; }
    void setNodeId(const QString &id);
    bool shown() const { return !m_image.isNull(); }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shownChanged();

protected:
    void componentComplete() override;

private:
    void follow();
    QString m_nodeId;
    std::shared_ptr<ThumbnailEntry> m_entry;
    QImage m_image;
};

} // namespace vq
