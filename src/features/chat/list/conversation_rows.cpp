#include "features/chat/list/conversation_rows.h"

#include <QSet>

#include <algorithm>

namespace vq {

namespace {

// More changes of order than this in one assign(), and more than an eighth of the rows, go as one reset:
// a new filter, say, where moving row by row would cost more than drawing the list afresh.
constexpr qsizetype manyChanges = 32;
// Up to this many rows at once move one by one (a view keeps their delegates); more go as runs.
constexpr qsizetype fewChanges = 16;

} // namespace

ConversationRows::ConversationRows(Maker make, QObject *parent)
    : QAbstractListModel(parent)
    , m_make(std::move(make))
{
}

const QVariantMap &ConversationRows::mapOf(const Entry &entry) const
{
    if (!entry.row)
        entry.row = m_make(entry.id);
    return *entry.row;
}

void ConversationRows::announceChanged(qsizetype at)
{
    m_rows[std::size_t(at)].row.reset();
    const QModelIndex changed = index(int(at));
    Q_EMIT dataChanged(changed, changed, {rowRole});
}

void ConversationRows::changeAll()
{
    if (m_rows.empty())
        return;
    for (Entry &entry : m_rows)
        entry.row.reset();
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {rowRole});
}

int ConversationRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ConversationRows::data(const QModelIndex &index, int role) const
{
    if (role != rowRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return mapOf(m_rows[std::size_t(index.row())]);
}

QHash<int, QByteArray> ConversationRows::roleNames() const { return {{rowRole, QByteArrayLiteral("row")}}; }

QVariantList ConversationRows::rows() const
{
    QVariantList out;
    out.reserve(qsizetype(m_rows.size()));
    for (const Entry &entry : m_rows)
        out.append(mapOf(entry));
    return out;
}

qsizetype ConversationRows::placeFor(const Key &key) const
{
    return std::lower_bound(m_rows.begin(), m_rows.end(), key,
                            [](const Entry &e, const Key &k) { return standsAbove(e.key, k); })
        - m_rows.begin();
}

qsizetype ConversationRows::placeOf(const QString &id) const
{
    const auto key = m_keyOf.constFind(id);
    if (key == m_keyOf.cend())
        return -1;
    // Keys are unique by their rank; equal keys would still be found among their neighbours.
    for (auto at = std::size_t(placeFor(*key)); at < m_rows.size() && m_rows[at].key == *key; ++at) {
        if (m_rows[at].id == id)
            return qsizetype(at);
    }
    const auto walk = std::find_if(m_rows.begin(), m_rows.end(), [&id](const Entry &e) { return e.id == id; });
    return walk == m_rows.end() ? -1 : walk - m_rows.begin();
}

void ConversationRows::put(const QString &id, std::optional<Entry> entry)
{
    const qsizetype from = placeOf(id);
    if (!entry) {
        if (from < 0)
            return;
        beginRemoveRows({}, int(from), int(from));
        m_rows.erase(m_rows.begin() + from);
        m_keyOf.remove(id);
        endRemoveRows();
        return;
    }
    if (from < 0) {
        const qsizetype to = placeFor(entry->key);
        beginInsertRows({}, int(to), int(to));
        m_keyOf.insert(id, entry->key);
        m_rows.insert(m_rows.begin() + to, std::move(*entry));
        endInsertRows();
        return;
    }
    Entry &held = m_rows[std::size_t(from)];
    const bool rowChanged = entry->changed;
    qsizetype at = from;
    if (!(held.key == entry->key)) {
        // Its new place among the others: placeFor() counts the row itself while it still stands at
        // from, which is also the destination beginMoveRows() wants.
        const qsizetype to = placeFor(entry->key);
        m_keyOf.insert(id, entry->key);
        if (to == from || to == from + 1) {
            held.key = entry->key;
        } else {
            at = to > from ? to - 1 : to;
            beginMoveRows({}, int(from), int(from), {}, int(to));
            Entry moved = std::move(held);
            moved.key = entry->key;
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + at, std::move(moved));
            endMoveRows();
        }
    }
    if (rowChanged)
        announceChanged(at);
}

void ConversationRows::putAll(std::vector<std::pair<QString, std::optional<Entry>>> rows)
{
    // The lowest first: rows that all go to the top then each go above the one before, none between others.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        if (!a.second || !b.second)
            return a.second.has_value() < b.second.has_value();
        return standsAbove(b.second->key, a.second->key);
    });
    if (qsizetype(rows.size()) <= fewChanges) {
        for (auto &[id, entry] : rows)
            put(id, std::move(entry));
        return;
    }
    // Rows that stay in place change there; the others are taken out, then put in at their places.
    std::vector<qsizetype> out;
    std::vector<Entry> in;
    for (auto &[id, entry] : rows) {
        const qsizetype at = placeOf(id);
        if (at >= 0 && entry && m_rows[std::size_t(at)].key == entry->key) {
            if (entry->changed)
                announceChanged(at);
            continue;
        }
        if (at >= 0) {
            out.push_back(at);
            if (entry && !entry->changed)
                entry->row = m_rows[std::size_t(at)].row;
        }
        if (entry)
            in.push_back(std::move(*entry));
    }
    // Taken out from the bottom up, each contiguous run as one removal.
    std::sort(out.begin(), out.end(), std::greater<>());
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i + 1;
        while (j < out.size() && out[j] == out[j - 1] - 1)
            ++j;
        const qsizetype first = out[j - 1];
        const qsizetype last = out[i];
        beginRemoveRows({}, int(first), int(last));
        for (qsizetype r = first; r <= last; ++r)
            m_keyOf.remove(m_rows[std::size_t(r)].id);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        i = j;
    }
    // Put in from the top down; rows that land next to each other go in as one run.
    std::sort(in.begin(), in.end(), [](const Entry &a, const Entry &b) { return standsAbove(a.key, b.key); });
    for (std::size_t i = 0; i < in.size();) {
        const qsizetype at = placeFor(in[i].key);
        std::size_t j = i + 1;
        while (j < in.size() && placeFor(in[j].key) == at)
            ++j;
        beginInsertRows({}, int(at), int(at + qsizetype(j - i) - 1));
        for (std::size_t k = i; k < j; ++k)
            m_keyOf.insert(in[k].id, in[k].key);
        m_rows.insert(m_rows.begin() + at, std::make_move_iterator(in.begin() + std::ptrdiff_t(i)),
                      std::make_move_iterator(in.begin() + std::ptrdiff_t(j)));
        endInsertRows();
        i = j;
    }
}

void ConversationRows::assign(std::vector<Entry> entries)
{
    QSet<QString> incoming;
    incoming.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        incoming.insert(entry.id);
    QStringList gone;
    std::vector<const QString *> staying;
    staying.reserve(m_rows.size());
    for (const Entry &row : m_rows) {
        if (incoming.contains(row.id))
            staying.push_back(&row.id);
        else
            gone << row.id;
    }
    // The rows added, taken out, and (roughly) those staying whose place among the others changes: the
    // keys of rows that keep their order may all change (the chat list read again ranks it afresh).
    qsizetype changes = gone.size();
    std::size_t next = 0;
    for (const Entry &entry : entries) {
        if (next < staying.size() && *staying[next] == entry.id)
            ++next;
        else
            ++changes;
    }
    if (changes > manyChanges && changes * 8 > qsizetype(std::max(m_rows.size(), entries.size()))) {
        for (Entry &entry : entries) {
            if (!entry.changed) {
                if (const qsizetype at = placeOf(entry.id); at >= 0)
                    entry.row = m_rows[std::size_t(at)].row;
            }
        }
        beginResetModel();
        m_rows.clear();
        m_keyOf.clear();
        m_keyOf.reserve(qsizetype(entries.size()));
        for (Entry &entry : entries) {
            m_keyOf.insert(entry.id, entry.key);
            m_rows.push_back(std::move(entry));
        }
        endResetModel();
        return;
    }
    for (const QString &id : std::as_const(gone))
        put(id, std::nullopt);
    for (Entry &entry : entries) {
        const QString id = entry.id;
        put(id, std::move(entry));
    }
}

} // namespace vq
