/*
 * Creates shared values on demand, caches them by provider and key bytes, and disposes of them.
 * obtain() records a new value in both the map and the creation order. lease() counts a watcher
 * and returns a handle whose deleter calls release(); when no watcher is left, a disposable value
 * is queued for a later event loop turn and goes through drop(). The serial tells a late release
 * or timer whether its entry has been replaced.
 */
#include "scope.h"

#include "core/ui_thread.h"

#include <QTimer>

#include <algorithm>

namespace vq {

namespace {

// The child of a host that names its scope.
class ScopeAnchor final : public QObject {
    Q_OBJECT
public:
    ScopeAnchor(Scope &scope, QObject &host)
        : QObject(&host)
        , scope(scope)
    {
    }
    Scope &scope;
};

} // namespace

Scope::Scope(Overrides overrides)
    : m_overrides(std::move(overrides))
{
    VQ_ASSERT_UI_THREAD();
}

// m_alive turns false first, so leases released by the values' destructors and disposal timers
// still queued return without touching the dying scope.
Scope::~Scope()
{
    VQ_ASSERT_UI_THREAD();
    *m_alive = false;
    // Hosts that outlive the scope no longer find it.
    for (const auto &anchor : m_anchors)
        delete anchor.data();
    // Dispose in reverse order of creation, so that a value goes before the values it was built from.
    while (!m_creationOrder.empty()) {
        auto id = m_creationOrder.back();
        m_creationOrder.pop_back();
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        // The entry leaves the map before the value is destroyed, so a destructor that calls back
        // cannot find a half-dead value.
        auto value = std::move(it->second.value);
        m_entries.erase(it);
        value.reset();
    }
}

void Scope::attach(QObject &host)
{
    VQ_ASSERT_UI_THREAD();
    for (auto *old : host.findChildren<ScopeAnchor *>(Qt::FindDirectChildrenOnly))
        delete old;
    m_anchors.erase(std::remove(m_anchors.begin(), m_anchors.end(), nullptr), m_anchors.end());
    m_anchors.push_back(new ScopeAnchor(*this, host));
}

Scope &Scope::of(const QObject &host)
{
    VQ_ASSERT_UI_THREAD();
    const auto *anchor = host.findChild<ScopeAnchor *>(QString(), Qt::FindDirectChildrenOnly);
    if (!anchor)
        throw ScopeError("no dependency scope is attached to this engine");
    return anchor->scope;
}

std::shared_ptr<void> Scope::obtain(const detail::ProviderInfo *info, const QByteArray &key,
                                    const std::function<std::shared_ptr<void>(Scope &)> &create)
{
    VQ_ASSERT_UI_THREAD();
    EntryId id{info, key};
    if (auto it = m_entries.find(id); it != m_entries.end())
        return it->second.value;
    // m_creating holds the factories now running. If A's factory reads B and B's reads A, A is
    // still listed, so this throws instead of recursing without end.
    if (std::find(m_creating.begin(), m_creating.end(), id) != m_creating.end())
        throw ScopeError(std::string("provider depends on itself: ") + info->name);
    m_creating.push_back(id);
    std::shared_ptr<void> value;
    try {
        value = create(*this);
    } catch (...) {
        m_creating.pop_back();
        throw;
    }
    m_creating.pop_back();
    if (!value)
        throw ScopeError(std::string("provider created nothing: ") + info->name);
    const quint64 serial = m_nextSerial++;
    m_entries[id] = Entry{value, 0, serial};
    m_creationOrder.push_back(id);
    // The count is still 0 here, but watch() calls lease() in the same turn, so the timer then
    // finds 1 and keeps the value.
    if (info->lifetime == Lifetime::DisposeWhenUnused)
        scheduleDisposal(id, serial);
    return value;
}

std::shared_ptr<void> Scope::lease(const detail::ProviderInfo *info, const QByteArray &key)
{
    EntryId id{info, key};
    auto &entry = m_entries.at(id);
    ++entry.watchers;
    const quint64 serial = entry.serial;
    std::weak_ptr<bool> alive = m_alive;
    // A shared_ptr runs its deleter even for a null pointer, so the last copy's end triggers the
    // release.
    return std::shared_ptr<void>(nullptr, [this, id, serial, alive](void *) {
        if (auto a = alive.lock(); a && *a)
            release(id, serial);
    });
}

void Scope::release(const EntryId &id, quint64 serial)
{
    auto it = m_entries.find(id);
    // If a value with serial 3 was invalidated and recreated as 4, the old Watch still releases 3
    // and must not lower the new count.
    if (it == m_entries.end() || it->second.serial != serial)
        return;
    if (--it->second.watchers == 0 && id.first->lifetime == Lifetime::DisposeWhenUnused)
        scheduleDisposal(id, serial);
}

void Scope::scheduleDisposal(const EntryId &id, quint64 serial)
{
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, id, serial, alive] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        auto it = m_entries.find(id);
        if (it != m_entries.end() && it->second.serial == serial && it->second.watchers == 0)
            drop(id);
    });
}

void Scope::drop(const EntryId &id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Only the scope's reference ends here; a Watch or a shared copy keeps the old value alive
    // after invalidate().
    auto value = std::move(it->second.value);
    m_entries.erase(it);
    m_creationOrder.erase(std::remove(m_creationOrder.begin(), m_creationOrder.end(), id), m_creationOrder.end());
    value.reset();
}

} // namespace vq

#include "scope.moc"
