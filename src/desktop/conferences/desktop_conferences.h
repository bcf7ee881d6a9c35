#pragma once
// The conferences page of the calls area: the company's rooms as a table with a details panel for the
// chosen room, joining a room by calling its number, and a new ad-hoc conference. The rooms are read
// by the conferences screen's model (each time the page is opened, and again with "Try again"); this
// model adds the page's layout (the panel beside a chosen room and the columns the list has room for),
// the chosen room and the rows' spoken labels.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

namespace vq {

class ConferencesScreenModel;
class Texts;

class DesktopConferencesViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY layoutChanged)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY changed)
    // The chosen room while the list holds it ({} otherwise), with the fields of a row.
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY changed)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY changed)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY changed)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY changed)
    Q_PROPERTY(bool participantsShown READ participantsShown NOTIFY changed)
    Q_PROPERTY(bool accessShown READ accessShown NOTIFY changed)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    // "loading", "failed", "empty" or "rows".
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // [{id, name, number, pin, limit, label}].
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY changed)
public:
    explicit DesktopConferencesViewModel(QObject *parent = nullptr);

    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    QVariantMap selected() const;
    bool panelShown() const;
    double panelWidth() const;
    double listWidth() const;
    bool participantsShown() const;
    bool accessShown() const;
    bool canCall() const;
    QString shows() const;
    QString failure() const;
    QVariantList rooms() const;

    Q_INVOKABLE void reload();
    // Calls the room with its number and its conference (number and PIN flag); does not choose it.
    Q_INVOKABLE void join(const QString &id);
    Q_INVOKABLE void startAdHoc();
    // Puts the number on the clipboard; true when "Number copied." is to be shown.
    Q_INVOKABLE bool copyNumber(const QString &number);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void layoutChanged();

private:
    QVariantMap rowOf(int index) const;

    ConferencesScreenModel *m_rooms;
    Texts *m_texts = nullptr;
    double m_pageWidth = 0;
    QString m_selectedId;
};

} // namespace vq
