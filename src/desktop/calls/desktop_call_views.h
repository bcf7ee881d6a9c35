#pragma once
// What the desktop's call views (the call dock with its panels, the incoming-call card and the mini
// call window) work out besides the phone state itself: the running time of a call, where a call
// panel stands in the window, what the incoming card says under the caller's name (the number, that
// the caller is a client, when the user last spoke with them), the name the directory knows for the
// number on the line, and, for QML, the DesktopCallViews singleton and the card's
// DesktopIncomingCardModel and the dock's DesktopCallPartyModel over them.

#include "core/scope/scope.h"
#include "features/contacts/directory_records.h"
#include "features/history/history_records.h"

#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;

// The whole seconds from from to to, clamped to 0 to 359999, as minutes (at least two digits, never
// folded into hours) and two-digit seconds: "00:00", "01:01", "5999:59".
QString desktopElapsed(const QDateTime &from, const QDateTime &to);

// The left edge of a call panel: 416 in a window at least 860 wide, else 16.
double desktopCallPanelLeft(double windowWidth);

// The digits 0 to 9 of a number alone.
QString numberDigits(const QString &number);

// Some contact of the client book has a phone number of exactly these digits (not empty).
bool isClientNumber(const QString &digits, const QList<ClientContact> &clients);

// "Last today at 14:05, 3 min 7 s" or "Last Dec 11, 14:05, 3 min 7 s": the first answered call of the
// list whose counterparty has these digits (not empty), its start in zone; none without one.
std::optional<QString> lastCallLine(const AppLocalizations &l10n, const QString &digits,
                                    const QList<HistoryCall> &calls, const QDateTime &now,
                                    const QTimeZone &zone = QTimeZone::systemTimeZone());

// The card's lines under the title: the formatted number (with ", client" for a client) when the
// caller has both a name and a number, then the last-call line when there is one.
QStringList incomingCardDetails(const AppLocalizations &l10n, const std::optional<QString> &name,
                                const std::optional<QString> &number, const QList<ClientContact> &clients,
                                const QList<HistoryCall> &calls, const QDateTime &now,
                                const QTimeZone &zone = QTimeZone::systemTimeZone());

// Who is on the line as the call dock and the mini call window name them (one rule for both): the
// line's own name, else the name the directory gives its number; the title is that name, else the
// formatted number, else "Unknown number"; the subtitle is the formatted number under a name.
struct DesktopCallParty {
    QString name;
    QString title;
    QString subtitle;
};
DesktopCallParty desktopCallParty(const AppLocalizations &l10n, const QString &remoteName, const QString &directoryName,
                                  const QString &remoteNumber);

// DesktopCallViews.elapsed(phone.connectedAt, ticker.now), DesktopCallViews.panelLeft(width)
class DesktopCallViews : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Empty text while from is not a time (a call not yet connected).
    Q_INVOKABLE QString elapsed(const QDateTime &from, const QDateTime &to) const;
    Q_INVOKABLE double panelLeft(double windowWidth) const { return desktopCallPanelLeft(windowWidth); }
};

// The incoming card's side: the caller's detail lines. It reads the client
// book and the desktop history only while the caller's number has a digit (and keeps the history
// polled while it does):
//     DesktopIncomingCardModel { name: phone.remoteName; number: phone.remoteNumber }  ... details
class DesktopIncomingCardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY changed)
    Q_PROPERTY(QStringList details READ details NOTIFY changed)
public:
    explicit DesktopIncomingCardModel(QObject *parent = nullptr);
    ~DesktopIncomingCardModel() override;

    // Tests pass what QML takes from the engine's scope.
    void setScope(Scope &scope);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString number() const { return m_number; }
    void setNumber(const QString &number);
    QStringList details() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void follow();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    QString m_name;
    QString m_number;
};

// Who is on the line (desktopCallParty): the line's name, else the one the team directory, else the
// client book, gives its number (only digits are compared), so that a typed number shows as the
// colleague or client it reaches. It holds the two lists only while the number has a digit:
//     DesktopCallPartyModel { remoteName: phone.remoteName; number: phone.remoteNumber }
//     ... name, title, subtitle
class DesktopCallPartyModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY changed)
    Q_PROPERTY(QString remoteName READ remoteName WRITE setRemoteName NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    explicit DesktopCallPartyModel(QObject *parent = nullptr);
    ~DesktopCallPartyModel() override;

    // Tests pass what QML takes from the engine's scope.
    void setScope(Scope &scope);

    QString number() const { return m_number; }
    void setNumber(const QString &number);
    QString remoteName() const { return m_remoteName; }
    void setRemoteName(const QString &name);
    QString name() const { return party().name; }
    QString title() const { return party().title; }
    QString subtitle() const { return party().subtitle; }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void follow();
    QString directoryName() const;
    DesktopCallParty party() const;

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    QString m_number;
    QString m_remoteName;
};

} // namespace vq
