#pragma once
// What the contacts screen shows and does, for QML: the search and the segments (Team, Clients, and on
// phones Phone), the team list with live presence, call and write buttons, the client book grouped by
// first letter, the failure texts, and the 5-second re-read that brings a failed list (or a team whose
// live presence is not known yet) back by itself. A list once shown stays while it is read again. The
// lists themselves, and what the desktop's contacts area shares with this screen, are
// ContactsListsModel's.

#include "features/contacts/contacts_lists_model.h"

#include <QVariantList>
#include <QVariantMap>

namespace vq {

enum class ContactsSegment { team, clients, phone };

// The segments this system offers: Team and Clients, and Phone on iOS and Android.
QList<ContactsSegment> contactsSegments(const PlatformCapabilities &platform);
// The search text as the lists match it: trimmed and lower-cased.
QString contactsQuery(const QString &typed);
// The group of a client: the first user-perceived character of the name, upper-cased; "#" for none.
QString clientGroup(const QString &displayName);
// The client book as shown: the matching entries sorted by lower-cased name.
QList<ClientContact> shownClients(const QList<ClientContact> &book, const QString &query);
// "No connection ..." for an error without an HTTP status, else "Could not read the list.".
QString contactsListFailure(const AppLocalizations &l10n, const ApiException &error);

class ContactsScreenModel : public vq::ContactsListsModel {
    Q_OBJECT
    // [{value, label}] in order.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
    // The segment shown (a ContactsSegment); team when the chosen one is not offered here.
    Q_PROPERTY(int segment READ segment WRITE setSegment NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool canDial READ canDial NOTIFY changed)
    // {shows: "rows"|"loading"|"failed", failure, header, banner, rows: [{name, ownMark, presenceLabel,
    // presenceColor, presenceShape, detail, number, self, personId, callLabel, writeLabel}]}.
    Q_PROPERTY(QVariantMap team READ team NOTIFY changed)
    // {shows, failure, caption, banner, rows: [{group} or {name, detail, number, callLabel}]}.
    Q_PROPERTY(QVariantMap clients READ clients NOTIFY changed)
public:
    struct Inputs : Common {
        // Asked for when the clients segment is first shown.
        std::function<Watch<ClientContacts>()> clients;
    };
    // What the screen reads of the scope (the engine's scope in QML).
    static Inputs inputsOf(Scope &scope);

    explicit ContactsScreenModel(QObject *parent = nullptr);
    ~ContactsScreenModel() override;
    // Tests pass what QML takes from the engine's scope.
    void setInputs(Inputs inputs);

    QVariantList segments() const;
    int segment() const;
    void setSegment(int segment);
    QString query() const { return m_query; }
    using ContactsListsModel::canDial;
    QVariantMap team() const;
    QVariantMap clients() const;

    // Stores the typed text as the query.
    Q_INVOKABLE void search(const QString &typed);
    Q_INVOKABLE void call(const QString &number, const QString &name);
    // Opens the direct conversation with that chat person; openConversation or message tells the end.
    Q_INVOKABLE void write(const QString &personId);
    Q_INVOKABLE void retryTeam();
    Q_INVOKABLE void retryClients();

protected:
    void wire(Scope &scope) override { setInputs(inputsOf(scope)); }
    void follow() override;
    void reread() override;

private:
    void watchClients();
    Task<> openDirect(QString personId);

    std::optional<Inputs> m_in;
    ContactsSegment m_segment = ContactsSegment::team;
    QString m_query;
    Watch<ClientContacts> m_clients;
};

} // namespace vq
