/*
 * Turns the team list, the client book and the typed query into the maps QML draws, and carries
 * its taps back to the phone, the chat and the lists. The getters cache nothing: each read builds
 * its map from the current state, and the shared changed() signal tells QML to read them again.
 * setInputs() has to come first; until then team() is empty and clients() reports loading. The
 * client book is watched from the moment its segment is chosen. Both lists report through
 * follow(), which records their failures before announcing, and a recorded failure is shown only
 * while its list has no value.
 */
#include "features/contacts/contacts_screen.h"

#include "app/router/app_routes.h"
#include "app/text/messages.h"
#include "app/text/phone_number_format.h"
#include "app/text/texts.h"
#include "app/theme/pbx_theme.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/contacts/team_member_summary.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vq {

QList<ContactsSegment> contactsSegments(const PlatformCapabilities &platform)
{
    if (platform.isPhone())
        return {ContactsSegment::team, ContactsSegment::clients, ContactsSegment::phone};
    return {ContactsSegment::team, ContactsSegment::clients};
}

QString contactsQuery(const QString &typed) { return typed.trimmed().toLower(); }

QString clientGroup(const QString &displayName)
{
    // Handled first because the fallback below assumes at least one character.
    if (displayName.isEmpty())
        return QStringLiteral("#");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    // Cutting at a grapheme boundary keeps combined characters whole: for "émile" written as e
    // plus a combining accent, end is 2 and the group is "É", where a plain left(1) would give
    // "E".
    const qsizetype end = graphemes.toNextBoundary();
    return displayName.left(end > 0 ? end : 1).toUpper();
}

QList<ClientContact> shownClients(const QList<ClientContact> &book, const QString &query)
{
    // The lower-cased name is computed once per entry instead of in each comparison of the sort.
    QList<std::pair<QString, ClientContact>> keyed;
    for (const ClientContact &client : book) {
        if (client.matches(query))
            keyed.append({client.displayName.toLower(), client});
    }
    // Stable, so clients whose names differ only in case keep the order of the book. Keys compare
    // by character code and not by locale, which puts "émile" after "zoe".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ClientContact> out;
    for (const auto &[key, client] : keyed)
        out.append(client);
    return out;
}

QString contactsListFailure(const AppLocalizations &l10n, const ApiException &error)
{
    return error.statusCode() == 0 ? l10n.text(u"contactsListOffline") : l10n.text(u"contactsListFailed");
}

ContactsScreenModel::ContactsScreenModel(QObject *parent)
    : ContactsListsModel(parent)
{
}

ContactsScreenModel::~ContactsScreenModel() = default;

ContactsScreenModel::Inputs ContactsScreenModel::inputsOf(Scope &scope)
{
    // The client book is a callback, so nothing watches it until watchClients() calls it. The
    // lambda refers to the scope, which must live as long as these inputs.
    return Inputs{
        commonOf(scope),
        [&scope] { return scope.watch(clientContactsProvider); },
    };
}

void ContactsScreenModel::setInputs(Inputs inputs)
{
    // start() keeps a pointer to the object inside m_in and calls follow(), which reads it, so the
    // inputs must be in place before that call.
    m_in.emplace(std::move(inputs));
    start(*m_in);
}

QVariantList ContactsScreenModel::segments() const
{
    QVariantList out;
    if (!m_in)
        return out;
    for (ContactsSegment segment : contactsSegments(m_in->platform)) {
        // Indexed by the enum's value, so the labels must stay in the order of ContactsSegment; a
        // new segment needs its label at the same position.
        static const char16_t *labels[] = {u"contactsSegmentTeam", u"contactsSegmentClients", u"contactsSegmentPhone"};
        out.append(QVariantMap{{QStringLiteral("value"), int(segment)},
                               {QStringLiteral("label"), l10n().text(labels[int(segment)])}});
    }
    return out;
}

int ContactsScreenModel::segment() const
{
    // The stored choice is left as it is and only the answer changes: with phone (2) chosen on a
    // desktop, this returns team (0).
    if (m_in && !contactsSegments(m_in->platform).contains(m_segment))
        return int(ContactsSegment::team);
    return int(m_segment);
}

void ContactsScreenModel::setSegment(int segment)
{
    // The range is checked before the cast, so m_segment only ever holds a declared segment.
    // Choosing the current one again announces nothing.
    if (segment < int(ContactsSegment::team) || segment > int(ContactsSegment::phone) || segment == int(m_segment))
        return;
    m_segment = ContactsSegment(segment);
    if (m_segment == ContactsSegment::clients)
        watchClients();
    Q_EMIT changed();
}

void ContactsScreenModel::search(const QString &typed)
{
    const QString query = contactsQuery(typed);
    // Compares the normalized text, so typing a space after "anna" leaves the query equal and the
    // lists are not rebuilt.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

void ContactsScreenModel::watchClients()
{
    // The watch is taken once and then held for the rest of the model's life, also after another
    // segment is chosen.
    if (m_clients || !m_in)
        return;
    m_clients = m_in->clients();
    connect(m_clients.get(), &DirectoryList::changed, this, &ContactsScreenModel::follow);
    // The book may have arrived or failed before the connection was made, so its present state is
    // taken in by hand.
    follow();
}

void ContactsScreenModel::follow()
{
    keepFailure(m_in->team->state(), m_teamFailure);
    if (m_clients)
        keepFailure(m_clients->state(), m_clientsFailure);
    Q_EMIT changed();
}

QVariantMap ContactsScreenModel::team() const
{
    QVariantMap out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    const auto &state = m_in->team->state();
    // A value wins over a recorded failure: rows once read stay on screen when a later read fails.
    // Without a value, the kept failure decides between "failed" and "loading", so a retry does
    // not switch the view back to loading.
    if (!state.hasValue()) {
        out.insert(QStringLiteral("shows"), m_teamFailure ? QStringLiteral("failed") : QStringLiteral("loading"));
        if (m_teamFailure)
            out.insert(QStringLiteral("failure"), contactsListFailure(texts, *m_teamFailure));
        return out;
    }
    out.insert(QStringLiteral("shows"), QStringLiteral("rows"));
    const QList<TeamMember> &members = *state.value;
    QList<Person> people;
    // While chat is not usable the list stays empty, every personId below comes out empty, and
    // write() ignores such an id.
    if (chatUsable())
        people = m_in->chat().people();
    QVariantList rows;
    for (const TeamMember &member : members) {
        if (!member.matches(m_query))
            continue;
        const TeamMemberSummaryText summary = teamMemberSummary(texts, m_in->theme.colors()->set(), member, false);
        QString personId;
        // The user's own row never gets a personId. For the others the first chat person with the
        // member's primary number is taken, and a member without a match keeps an empty id.
        if (!member.self) {
            const auto person = std::find_if(people.cbegin(), people.cend(), [&](const Person &p) {
                return p.subscriberNumber == member.primaryNumber;
            });
            if (person != people.cend())
                personId = person->actor.id;
        }
        const TextArgs name{{QStringLiteral("name"), member.displayName}};
        rows.append(QVariantMap{
            {QStringLiteral("name"), summary.name},
            {QStringLiteral("ownMark"), summary.ownMark},
            {QStringLiteral("presenceLabel"), summary.presence.label},
            {QStringLiteral("presenceColor"), summary.presence.color},
            {QStringLiteral("presenceShape"), presenceShapeName(summary.presence.shape)},
            {QStringLiteral("detail"), summary.detail},
            {QStringLiteral("number"), member.primaryNumber},
            {QStringLiteral("self"), member.self},
            {QStringLiteral("personId"), personId},
            {QStringLiteral("callLabel"), texts.text(u"contactsCall", name)},
            {QStringLiteral("writeLabel"), texts.text(u"contactsMessage", name)},
        });
    }
    out.insert(QStringLiteral("rows"), rows);
    // The header counts the whole team and not the matches: with 12 members and 3 rows left by the
    // search it still says 12. With no rows, a banner tells an empty team from a search that found
    // nothing.
    if (!rows.isEmpty())
        out.insert(QStringLiteral("header"), texts.teamPeopleCount(members.size()));
    else
        out.insert(QStringLiteral("banner"),
                   members.isEmpty() ? texts.text(u"contactsTeamEmpty") : texts.text(u"contactsNoResults"));
    return out;
}

QVariantMap ContactsScreenModel::clients() const
{
    QVariantMap out;
    if (!m_in || !m_clients)
        return QVariantMap{{QStringLiteral("shows"), QStringLiteral("loading")}};
    const AppLocalizations &texts = l10n();
    const auto &state = m_clients->state();
    if (!state.hasValue()) {
        out.insert(QStringLiteral("shows"), m_clientsFailure ? QStringLiteral("failed") : QStringLiteral("loading"));
        if (m_clientsFailure)
            out.insert(QStringLiteral("failure"), contactsListFailure(texts, *m_clientsFailure));
        return out;
    }
    out.insert(QStringLiteral("shows"), QStringLiteral("rows"));
    out.insert(QStringLiteral("caption"), texts.text(u"contactsClientsCaption"));
    const QList<ClientContact> shown = shownClients(*state.value, m_query);
    // Tells an empty book from a query without matches; the rows are still inserted below, as an
    // empty list.
    if (shown.isEmpty())
        out.insert(QStringLiteral("banner"),
                   state.value->isEmpty() ? texts.text(u"contactsClientsEmpty") : texts.text(u"contactsNoResults"));
    QVariantList rows;
    QString group;
    for (const ClientContact &client : shown) {
        const QString next = clientGroup(client.displayName);
        // A heading row is added whenever the group differs from the previous client's, which
        // relies on the sorted order. "Adam", "Anna" and "Bert" give five rows: A, Adam, Anna, B,
        // Bert.
        if (rows.isEmpty() || next != group) {
            group = next;
            rows.append(QVariantMap{{QStringLiteral("group"), group}});
        }
        // The formatted number is for display only; the row's "number" keeps the value from the
        // book, the one meant for dialling.
        const QString number = formatPhoneNumber(client.phoneNumber);
        rows.append(QVariantMap{
            {QStringLiteral("name"), client.displayName},
            {QStringLiteral("detail"),
             client.organization ? *client.organization + QStringLiteral(", ") + number : number},
            {QStringLiteral("number"), client.phoneNumber},
            {QStringLiteral("callLabel"), texts.text(u"contactsCall", {{QStringLiteral("name"), client.displayName}})},
        });
    }
    out.insert(QStringLiteral("rows"), rows);
    return out;
}

void ContactsScreenModel::call(const QString &number, const QString &name)
{
    // Checked again at the tap, since the phone's state can change after QML last read canDial. It
    // also covers a model without inputs.
    if (!canDial())
        return;
    runDetached(m_in->phone.call(number, name), "Calling from the contacts");
}

void ContactsScreenModel::write(const QString &personId)
{
    // Inputs are tested first because chatUsable() reads through them.
    if (!m_in || personId.isEmpty() || !chatUsable())
        return;
    runDetached(openDirect(personId), "Opening a direct conversation");
}

Task<> ContactsScreenModel::openDirect(QString personId)
{
    // Started outside the await: GCC 12 mishandles temporaries with destructors inside one.
    Task<OpenedDirect> opening = openDirectConversation(std::move(personId));
    const OpenedDirect opened = co_await m_tasks(std::move(opening));
    // openDirectConversation() sets the failure whenever it leaves the path empty, so the
    // dereference in the else branch has a value.
    if (opened.path)
        Q_EMIT openConversation(*opened.path);
    else
        Q_EMIT message(chatErrorMessage(l10n(), *opened.failure));
}

void ContactsScreenModel::retryTeam() { m_in->team->reload(); }

void ContactsScreenModel::retryClients()
{
    // Before the clients segment is first shown there is no list to reload.
    if (m_clients)
        m_clients->reload();
}

void ContactsScreenModel::reread()
{
    // Goes by segment() and not m_segment, so a chosen segment that is not offered here re-reads
    // the team that is shown in its place.
    switch (ContactsSegment(segment())) {
    case ContactsSegment::team:
        // A healthy list is not read again on each tick. The team is reloaded after an error, or
        // while the presence has no version, meaning that no presence table has been read yet.
        if (m_in->team->state().hasError() || !m_in->presence->state().version)
            m_in->team->reload();
        break;
    case ContactsSegment::clients:
        if (m_clients && m_clients->state().hasError())
            m_clients->reload();
        break;
    case ContactsSegment::phone:
        break;
    }
}

} // namespace vq
