#pragma once
// The rows of a message timeline as the conversation and thread screens draw them: the list model that
// keeps its rows by key (so a view over it keeps its rows still when rows arrive above or below), the
// map of one bubble row and of one call row, and a moment's local time in the catalogue's language.

#include "features/chat/timeline/timeline.h"

#include <QAbstractListModel>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace vq {

class AppLocalizations;

// Rows by key, newest first (index 0 sits at the bottom of a bottom-to-top list). A new list is applied
// as removals, insertions and changes of the rows whose keys stay, never as a reset while the keys keep
// their order.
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
