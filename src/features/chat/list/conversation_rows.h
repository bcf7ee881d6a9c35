#pragma once
// The rows of the conversation list as an item model, so that the list on screen touches only what
// changed: a changed conversation is one row changed, moved, inserted or removed with the model's row
// signals, never a rebuilt list. Rows stay ordered by a key (the newest activity first, then the newest
// update, then the chat list's own rank), so a row's place is found by a binary search of the rows and
// a move shifts only the rows between its two places (a deque: a move to the top shifts none).
//
// One role, "row": the map a ConversationRow shows ({id, name, number, group, presence, time, preview,
// tone, emphasised, call, count, muted, sendFailed, selected, accessibleName}); with one role the
// delegate also reads it as modelData. A row's map is made when it is first read and kept until its
// conversation changes: a burst over thousands of conversations makes maps only for the rows a view
// shows.

#include "features/chat/data/chat_time.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vq {

class ConversationRows : public QAbstractListModel {
    Q_OBJECT
public:
    // Where a row stands: the newer activity first, then the newer update, then the higher rank.
    struct Key {
        Timestamp activity{};
        Timestamp updatedAt{};
        quint64 rank = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static bool standsAbove(const Key &a, const Key &b)
    {
        if (a.activity != b.activity)
            return a.activity > b.activity;
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return a.rank > b.rank;
    }
    struct Entry {
        QString id;
        Key key;
        // What it shows changed (its map is made again when read); else only its place may have.
        bool changed = true;
        // The map, once made.
        mutable std::optional<QVariantMap> row{};
    };
    enum Role { rowRole = Qt::UserRole + 1 };
    // Makes the map of a row by its conversation's id.
    using Maker = std::function<QVariantMap(const QString &id)>;

    explicit ConversationRows(Maker make, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings one conversation's row up to date: none takes it out. A row that did not change announces
    // nothing but its move.
    void put(const QString &id, std::optional<Entry> entry);
    // Several rows at once. A few go one by one as put() would; more (a burst) are taken out where they
    // stand and put in at their new places in contiguous runs, so that the view hears a few removals and
    // insertions rather than hundreds of single moves.
    void putAll(std::vector<std::pair<QString, std::optional<Entry>>> rows);
    // Every row at once, in order: a few differences go one by one as put() would, many as a reset.
    void assign(std::vector<Entry> entries);
    // Every row's map is made again when next read (the language changed, say).
    void changeAll();
    bool contains(const QString &id) const { return m_keyOf.contains(id); }
    QVariantList rows() const;

private:
    qsizetype placeOf(const QString &id) const;
    qsizetype placeFor(const Key &key) const;
    const QVariantMap &mapOf(const Entry &entry) const;
    void announceChanged(qsizetype at);

    Maker m_make;

    std::deque<Entry> m_rows;
    QHash<QString, Key> m_keyOf;
};

} // namespace vq
