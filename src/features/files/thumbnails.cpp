#include "features/files/thumbnails.h"

#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/files/file_spaces.h"

#include <QPainter>
#include <QPointer>
#include <QQmlEngine>

namespace vq {

ThumbnailCache::ThumbnailCache(Observable<std::shared_ptr<FilesApi>> &api, std::shared_ptr<Clock> clock)
    : m_api(api)
    , m_clock(std::move(clock))
{
    VQ_ASSERT_UI_THREAD();
    // A new files client: what the old one fetched may not belong to this session.
    connect(&m_api, &ObservableBase::changed, this, [this] {
        dropAll();
        Q_EMIT clientChanged();
    });
}

ThumbnailCache::~ThumbnailCache() { dropAll(); }

void ThumbnailCache::dropAll()
{
    // Taken out first: an entry whose last hold goes here asks the cache to forget it.
    const QHash<QString, Held> entries = std::exchange(m_entries, {});
    for (const Held &held : entries) {
        if (held.timer)
            m_clock->cancel(*held.timer);
    }
}

std::shared_ptr<ThumbnailEntry> ThumbnailCache::entry(const QString &nodeId)
{
    const std::shared_ptr<FilesApi> api = m_api.value();
    if (!api || nodeId.isEmpty())
        return nullptr;
    Held &held = m_entries[nodeId];
    if (auto existing = held.entry.lock())
        return existing;
    // The entry's slot goes with the entry when its keep-alive has ended before it (a view still held it).
    auto fresh =
        std::shared_ptr<ThumbnailEntry>(new ThumbnailEntry, [cache = QPointer(this), nodeId](ThumbnailEntry *e) {
            delete e;
            if (cache)
                cache->forget(nodeId);
        });
    held.entry = fresh;
    held.kept = fresh;
    held.timer = m_clock->schedule(std::chrono::duration_cast<milliseconds>(keepAlive), [this, nodeId] {
        auto it = m_entries.find(nodeId);
        if (it == m_entries.end())
            return;
        it->timer.reset();
        // Let go here; the entry's last hold going takes its place with it (forget()).
        const std::shared_ptr<ThumbnailEntry> kept = std::exchange(it->kept, nullptr);
    });
    runDetached(fetch(nodeId, api, fresh), "Fetching a thumbnail");
    return fresh;
}

void ThumbnailCache::forget(const QString &nodeId)
{
    const auto it = m_entries.find(nodeId);
    if (it != m_entries.end() && !it->kept && it->entry.expired())
        m_entries.erase(it);
}

Task<> ThumbnailCache::fetch(QString nodeId, std::shared_ptr<FilesApi> api, std::shared_ptr<ThumbnailEntry> entry)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_tasks(api->thumbnail(nodeId));
    } catch (const ApiException &) {
        bytes.reset();
    }
    if (bytes)
        entry->m_bytes = bytes;
    else
        entry->m_failed = true;
    Q_EMIT entry->changed();
}

const Provider<ThumbnailCache> thumbnailProvider{"thumbnailProvider", [](Scope &scope) {
                                                     return std::make_shared<ThumbnailCache>(
                                                         scope.read(filesApiProvider), scope.share(clockProvider));
                                                 }};

NodeThumbnail::NodeThumbnail(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void NodeThumbnail::setNodeId(const QString &id)
{
    if (id == m_nodeId)
        return;
    m_nodeId = id;
    if (isComponentComplete())
        follow();
}

void NodeThumbnail::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    follow();
}

void NodeThumbnail::follow()
{
    if (m_entry)
        disconnect(m_entry.get(), nullptr, this, nullptr);
    m_entry.reset();
    m_image = QImage();
    auto *engine = qmlEngine(this);
    if (engine && !m_nodeId.isEmpty()) {
        ThumbnailCache &cache = Scope::of(*engine).read(thumbnailProvider);
        connect(&cache, &ThumbnailCache::clientChanged, this, &NodeThumbnail::follow, Qt::UniqueConnection);
        m_entry = cache.entry(m_nodeId);
    }
    const auto take = [this] {
        m_image = QImage();
        if (m_entry && m_entry->bytes())
            m_image.loadFromData(*m_entry->bytes());
        // The picture's own size, so that a view can keep its proportions.
        setImplicitSize(m_image.width(), m_image.height());
        Q_EMIT shownChanged();
        update();
    };
    if (m_entry)
        connect(m_entry.get(), &ThumbnailEntry::changed, this, take);
    take();
}

void NodeThumbnail::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF target = size();
    // Cropped to cover: the image's middle part of the item's proportions.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    const QRectF shown((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2, scaled.width(),
                       scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(shown, m_image);
}

} // namespace vq
