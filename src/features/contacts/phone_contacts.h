#pragma once
// The phone's own contacts segment (iOS and Android; never offered on the desktop): the entries built
// from the address book (each phone with its dialable number, repeats dropped), the search by name or
// by the digits typed, the texts of a row, a call to a customer resolved through the PBX, and the
// segment's model for QML: the access check on start and on every return to the foreground, the
// introduction while access is not granted, the list with its banners, and the handset offer for the
// numbers the PBX will not connect.

#include "core/scope/observable.h"
#include "features/contacts/device_contacts.h"
#include "features/contacts/outbound_calling.h"

#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

namespace vq {

class AppLocalizations;
class PhoneController;
class Texts;

struct PhoneContactChoice {
    DevicePhone phone;
    QString dialable;
};

struct PhoneContactEntry {
    DeviceContact contact;
    QList<PhoneContactChoice> choices;
};

// In the gateway's order; contacts left without a dialable number are dropped.
QList<PhoneContactEntry> phoneContactEntries(const QList<DeviceContact> &contacts);
// query: trimmed and lower-cased. Its digits, when it has any, also match the dialable numbers.
QList<PhoneContactEntry> matchingPhoneContacts(const QList<PhoneContactEntry> &entries, const QString &query);
// The phone's own label, else its kind's ("Mobile", "Work", "Home", "Other").
QString phoneLabel(const AppLocalizations &l10n, const DevicePhone &phone);
// One choice: its label and formatted number; several: their count ("2 numbers").
QString phoneContactSubtitle(const AppLocalizations &l10n, const PhoneContactEntry &entry);
// What to do to call that dialable number: the PBX's answer, or the fallback when it cannot be asked.
Task<OutboundStep> customerCallStep(OutboundDialResolver resolver, const AppLocalizations &l10n, QString dialable);

class PhoneContactsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Trimmed and lower-cased by the contacts screen.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // "waiting" (no answer yet), "intro" (not asked, denied, blocked) or "list" (allowed, limited).
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    // {header, lead, facts: [text], notice, button, opensSettings, asking}.
    Q_PROPERTY(QVariantMap intro READ intro NOTIFY changed)
    // {shows: "loading"|"failed"|"empty"|"rows", failure, emptyTitle, emptyBody, callingOff: {title, body},
    // limited, settingsLabel, banner, rows: [{id, name, detail, callLabel}]}.
    Q_PROPERTY(QVariantMap list READ list NOTIFY changed)
    // Customer calling is available and the phone can dial.
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
public:
    struct Inputs {
        std::shared_ptr<DeviceContactsGateway> gateway;
        // Watched once access is granted.
        std::function<Watch<DeviceContactsList>()> contacts;
        Watch<OutboundCallingAvailability> outbound;
        OutboundDialResolver resolver;
        PhoneController &phone;
        // A return to the foreground checks the access again.
        Observable<bool> &foreground;
        Texts &texts;
    };
    static Inputs inputsOf(Scope &scope);

    explicit PhoneContactsModel(QObject *parent = nullptr);
    // Tests pass what QML takes from the engine's scope.
    void setInputs(Inputs inputs);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString shows() const;
    QVariantMap intro() const;
    QVariantMap list() const;
    bool canCall() const;
    std::optional<DeviceContactsAccess> access() const { return m_access; }

    // Asks for the permission ("Show contacts").
    Q_INVOKABLE void ask();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void retry();
    // The picker's actions for a contact of several numbers, [{value, label}]; none for one number.
    Q_INVOKABLE QVariantList choices(const QString &id) const;
    // Calls the contact: its one number, or the dialable number chosen in the picker.
    Q_INVOKABLE void call(const QString &id, const QString &dialable = {});
    // After the handset offer was accepted: the contact's card.
    Q_INVOKABLE void openCard(const QString &id);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A short message for the snack bar.
    void message(const QString &text);
    // The PBX will not connect the number: offer the contact card (title, body and the two buttons).
    void handsetOffered(const QString &id, const QString &title, const QString &body, const QString &openLabel,
                        const QString &cancelLabel);

private:
    const AppLocalizations &l10n() const;
    const PhoneContactEntry *entry(const QString &id) const;
    void watchContacts(bool reload);
    void contactsChanged();
    Task<> check();
    Task<> request();
    Task<> place(QString id, QString dialable, QString name);
    Task<> showCard(QString id);

    std::optional<Inputs> m_in;
    QString m_query;
    std::optional<DeviceContactsAccess> m_access;
    bool m_asking = false;
    Watch<DeviceContactsList> m_contacts;
    // Built from the contacts last loaded.
    QList<PhoneContactEntry> m_entries;
    TaskGuard m_tasks;
    LatestRequest m_checks{m_tasks};
};

} // namespace vq
