#pragma once
// The rows of a message timeline as the conversation and thread screens draw them: the list model that
// keeps its rows by key (so a view over it keeps its rows still when rows arrive above or below), the
// maps of the rows kept from one build to the next (so that a live change makes the map of the row it
// changed and no other), the map of one bubble row and of one call row, and a moment's local time in the
// catalogue's language.

#include "features/chat/timeline/timeline.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;

// Rows by key, newest first (index 0 sits at the bottom of a bottom-to-top list). A new list is applied
// as removals and insertions, each contiguous run of rows as one, and changes of the rows whose keys stay
// and whose maps differ; never as a reset while the keys keep their order. A map kept from the last
// list (the same shared map) counts as unchanged without being compared.
class TimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, RowRole };
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // rows: oldest first, as the timeline builds them.
    void setRows(const QList<QVariantMap> &rows);
    Q_INVOKABLE int indexOfKey(const QString &key) const;
    QString keyAt(int index) const;

private:
    QList<QVariantMap> m_rows;
    // The rows' keys, in the same order.
    QList<QString> m_keys;
};

// The maps of a timeline's rows from one build to the next. A row's map is made again only when the row
// changed (its message, its outbox entry, its calls, whether it starts a run or shows its status), when
// its marks changed (highlighted, read by the peer: what the screen gives it besides the row), or when
// what every row is drawn with changed (the context: the language, today's date, the conversation's
// kind, the user, the platform...), which makes every map again. A live message so makes one map.
class TimelineMaps {
public:
    // Starts a build.
    void begin(const QVariantList &context);
    // The row's map, kept or made by make().
    template <typename Make> QVariantMap map(const TimelineRow &row, int marks, Make make)
    {
        Entry &entry = m_entries[row.key];
        if (!entry.made || entry.marks != marks || !(entry.row == row)) {
            entry.row = row;
            entry.marks = marks;
            entry.map = make();
            entry.made = true;
        }
        entry.used = true;
        return entry.map;
    }
    // Ends a build: the maps of rows it did not ask for go.
    void end();
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        TimelineRow row;
        int marks = 0;
        QVariantMap map;
        bool made = false;
        bool used = false;
    };
    QVariantList m_context;
    QHash<QString, Entry> m_entries;
};

// One bubble row as the message row draws it.
QVariantMap bubbleRowMap(const AppLocalizations &l10n, const TimelineRow &row,
                         const std::optional<Conversation> &conversation, const std::optional<QString> &myActorId,
                         bool desktop, bool highlighted, bool canReact, const QString &visibleLocation,
                         const QString &timeText);

// One call row: its title and time line, whether the whole row is missed (error colours), its glyph,
// the action ("Call back", "Call again" or none) and the spoken label.
QVariantMap callRowMap(const AppLocalizations &l10n, const CallGroup &group, const QString &peerName);

// A moment in local time by a date-time skeleton ("Hm", "MMMd"), in the catalogue's locale.
QString timelineLocalTime(const AppLocalizations &l10n, Timestamp moment, QStringView skeleton);

} // namespace vq
