// The desktop contacts area's model; see the header.
#include "desktop/contacts/desktop_contacts_model.h"

#include "app/router/app_routes.h"
#include "app/text/phone_number_format.h"
#include "app/text/texts.h"
#include "app/theme/pbx_theme.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "desktop/contacts/desktop_people.h"
#include "features/chat/data/chat_actions.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/contacts/contacts_screen.h"
#include "features/contacts/team_member_summary.h"
#include "features/history/history_format.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace vq {

int desktopContactRowRadius(const PlatformCapabilities &platform) { return platform.os == AppOs::windows ? 10 : 12; }

DesktopContactsModel::DesktopContactsModel(QObject *parent)
    : ContactsListsModel(parent)
{
}

DesktopContactsModel::~DesktopContactsModel() = default;

DesktopContactsModel::Inputs DesktopContactsModel::inputsOf(Scope &scope)
{
    // The calls function captures the same watch that is kept in the inputs, so the calls shown
    // and the change signal come from one controller.
    Watch<CallHistoryController> history = scope.watch(callHistoryProvider);
    return Inputs{
        commonOf(scope),
        scope.watch(teamListProvider),
        scope.watch(clientContactsProvider),
        [history] { return history->state().calls.value_or(QList<HistoryCall>{}); },
        [](const AppLocalizations &l10n, const HistoryCall &call) { return callKind(l10n, call); },
        history,
    };
}

void DesktopContactsModel::setInputs(Inputs inputs)
{
    // Stored first, since the connections and start() below work on m_in.
    m_in.emplace(std::move(inputs));
    connect(m_in->clients.get(), &DirectoryList::changed, this, &DesktopContactsModel::follow);
    // The history is optional: without it the calls function still supplies the recent calls, but
    // nothing announces their changes.
    if (m_in->history)
        connect(m_in->history.get(), &CallHistoryController::callsChanged, this, &DesktopContactsModel::changed);
    start(*m_in);
}

// Hands both lists' states to keepFailure before it emits, because list() uses the two kept
// failures to tell a failed read from one still under way.
void DesktopContactsModel::follow()
{
    keepFailure(m_in->team->state(), m_teamFailure);
    keepFailure(m_in->clients->state(), m_clientsFailure);
    Q_EMIT changed();
}

void DesktopContactsModel::setTab(int tab)
{
    // Tab 0 is the team and tab 1 the clients; other values are ignored, so the code below can
    // treat "not 0" as the clients.
    if (tab < 0 || tab > 1 || tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void DesktopContactsModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

// The key is a subscriber id or a client id and is not checked here. One that neither list holds
// gives a detail of kind "none".
void DesktopContactsModel::select(const QString &key)
{
    if (key == m_selected)
        return;
    m_selected = key;
    Q_EMIT changed();
}

// Before the inputs are set the platform is unknown, and the radius used outside Windows applies.
int DesktopContactsModel::rowRadius() const { return m_in ? desktopContactRowRadius(m_in->platform) : 12; }

// Builds the open tab's list anew on each read. A source without a value gives only "loading" or
// "failed"; one with a value gives rows, plus a banner when no row is left.
QVariantMap DesktopContactsModel::list() const
{
    QVariantMap out;
    if (!m_in)
        return QVariantMap{{QStringLiteral("shows"), QStringLiteral("loading")}};
    const AppLocalizations &texts = l10n();
    const PbxColorSet &colors = m_in->theme.colors()->set();
    // Reached only when the source has no value: while a list still holds one, its rows are shown
    // even if a failure is kept.
    const auto failureOr = [&](const std::optional<ApiException> &failure) {
        out.insert(QStringLiteral("shows"), failure ? QStringLiteral("failed") : QStringLiteral("loading"));
        if (failure)
            out.insert(QStringLiteral("failure"), contactsListFailure(texts, *failure));
        return out;
    };
    QVariantList rows;
    // Remembers whether the source itself was empty, which the banner below must tell apart from a
    // filter that matches nothing.
    bool sourceEmpty = false;
    if (m_tab == 0) {
        const auto &state = m_in->team->state();
        if (!state.hasValue())
            return failureOr(m_teamFailure);
        const QList<TeamMember> &members = *state.value;
        sourceEmpty = members.isEmpty();
        // Counted before the filter: with 40 members and 3 matches the count is still that of 40.
        // The clients tab sets no count.
        out.insert(QStringLiteral("count"), desktopPeopleCount(texts, members.size()));
        for (const TeamMember &member : members) {
            if (!desktopMemberListed(m_filter, member))
                continue;
            const TeamPresence shown = shownPresence(member);
            // Available and unknown get no label, neither in the row nor in the spoken text; their
            // colour and shape are still passed on.
            const bool labelled = shown != TeamPresence::available && shown != TeamPresence::unknown;
            const PresenceInfo info = presenceInfo(texts, colors, shown);
            // A member with number 214 in the department Sales reads "214, Sales"; without a
            // department the number stands alone.
            QString subtitle = member.primaryNumber;
            if (member.departmentName && !member.departmentName->isEmpty())
                subtitle += QStringLiteral(", ") + *member.departmentName;
            // The spoken text has the name, then the presence if it is labelled, then the
            // subtitle, so a row is read in one go.
            QStringList spoken{member.displayName};
            if (labelled)
                spoken << info.label;
            spoken << subtitle;
            rows.append(QVariantMap{
                {QStringLiteral("key"), member.subscriberId},
                {QStringLiteral("title"), member.displayName},
                {QStringLiteral("suffix"), member.self ? texts.text(u"desktopContactsYou") : QString()},
                {QStringLiteral("presenceLabel"), labelled ? info.label : QString()},
                {QStringLiteral("presenceColor"), info.color},
                {QStringLiteral("presenceShape"), presenceShapeName(presenceShape(shown))},
                {QStringLiteral("subtitle"), subtitle},
                {QStringLiteral("selected"), member.subscriberId == m_selected},
                {QStringLiteral("round"), true},
                {QStringLiteral("self"), member.self},
                {QStringLiteral("accessible"), spoken.join(QStringLiteral(", "))},
            });
        }
    } else {
        const auto &state = m_in->clients->state();
        if (!state.hasValue())
            return failureOr(m_clientsFailure);
        sourceEmpty = state.value->isEmpty();
        for (const ClientContact &client : *state.value) {
            if (!desktopClientListed(m_filter, client))
                continue;
            // Formatted for display only; call() dials the number as the contact holds it.
            QString subtitle = formatPhoneNumber(client.phoneNumber);
            if (client.organization && !client.organization->isEmpty())
                subtitle += QStringLiteral(", ") + *client.organization;
            // Clients have no presence, but the row carries the same keys as a member's with empty
            // values, so one delegate can read both.
            rows.append(QVariantMap{
                {QStringLiteral("key"), client.id},
                {QStringLiteral("title"), client.displayName},
                {QStringLiteral("suffix"), QString()},
                {QStringLiteral("presenceLabel"), QString()},
                {QStringLiteral("presenceColor"), QColor()},
                {QStringLiteral("presenceShape"), QString()},
                {QStringLiteral("subtitle"), subtitle},
                {QStringLiteral("selected"), client.id == m_selected},
                {QStringLiteral("round"), false},
                {QStringLiteral("self"), false},
                {QStringLiteral("accessible"), client.displayName + QStringLiteral(", ") + subtitle},
            });
        }
    }
    out.insert(QStringLiteral("shows"), QStringLiteral("rows"));
    out.insert(QStringLiteral("rows"), rows);
    if (rows.isEmpty()) {
        // Five contacts and a filter that matches none give "no results"; a source without entries
        // gives the tab's own text, even while a filter is typed.
        if (!sourceEmpty) {
            out.insert(QStringLiteral("banner"), texts.text(u"contactsNoResults"));
            out.insert(QStringLiteral("bannerIcon"), QStringLiteral("search-x"));
        } else if (m_tab == 0) {
            out.insert(QStringLiteral("banner"), texts.text(u"contactsTeamEmpty"));
            out.insert(QStringLiteral("bannerIcon"), QStringLiteral("users"));
        } else {
            out.insert(QStringLiteral("banner"), texts.text(u"desktopContactsClientsEmpty"));
            out.insert(QStringLiteral("bannerIcon"), QStringLiteral("building-2"));
        }
    }
    return out;
}

// Finds the selected member in the team's current value, or null when there is none. The pointer
// leads into that list, so use it at once and look it up again after a reload or an await.
const TeamMember *DesktopContactsModel::shownMember() const
{
    if (!m_in || m_selected.isEmpty() || !m_in->team->state().hasValue())
        return nullptr;
    const QList<TeamMember> &members = *m_in->team->state().value;
    const auto it = std::find_if(members.cbegin(), members.cend(),
                                 [&](const TeamMember &m) { return m.subscriberId == m_selected; });
    return it == members.cend() ? nullptr : &*it;
}

// The same lookup among the clients, with the same short-lived pointer. Neither lookup asks for
// the tab, so the detail stays when the user changes tabs.
const ClientContact *DesktopContactsModel::shownClient() const
{
    if (!m_in || m_selected.isEmpty() || !m_in->clients->state().hasValue())
        return nullptr;
    const QList<ClientContact> &book = *m_in->clients->state().value;
    const auto it =
        std::find_if(book.cbegin(), book.cend(), [&](const ClientContact &c) { return c.id == m_selected; });
    return it == book.cend() ? nullptr : &*it;
}

// Finds the member's chat person by comparing the chat's subscriber number with the member's
// primary number. The result is empty when chat is not usable or nobody has that number; detail()
// then hides the message button and writeMessage() does nothing.
QString DesktopContactsModel::chatPersonFor(const TeamMember &member) const
{
    if (!chatUsable())
        return {};
    // Kept in a local list so that the iterator stays valid until the id has been taken from it.
    // If two people share the number, the first one wins.
    const QList<Person> people = m_in->chat().people();
    const auto person = std::find_if(people.cbegin(), people.cend(),
                                     [&](const Person &p) { return p.subscriberNumber == member.primaryNumber; });
    return person == people.cend() ? QString() : person->actor.id;
}

// Returns a list with one section, or an empty list without recent calls. Callers can therefore
// add the result with += and never show a heading with nothing under it.
QVariantList DesktopContactsModel::recentSection(const QString &title, const QString &number) const
{
    const AppLocalizations &texts = l10n();
    // Binds the current language, so that recentCallFacts needs to pass only the call to name its
    // kind.
    const auto kindOf = [&](const HistoryCall &call) { return m_in->callKind(texts, call); };
    const QList<ContactFact> facts = recentCallFacts(texts, m_in->calls(), number, m_in->clock->now(), kindOf);
    if (facts.isEmpty())
        return {};
    QVariantList shown;
    for (const ContactFact &fact : facts) {
        shown.append(QVariantMap{{QStringLiteral("label"), fact.label},
                                 {QStringLiteral("value"), fact.value},
                                 {QStringLiteral("emphasis"), fact.emphasis}});
    }
    return {QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("facts"), shown}}};
}

// Describes the selected entry. The team is searched before the clients, as in call(), so the pane
// and the call button mean the same entry; a key found in neither gives "none".
QVariantMap DesktopContactsModel::detail() const
{
    if (!m_in)
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("none")}};
    const AppLocalizations &texts = l10n();
    const auto fact = [](const QString &label, const QString &value, bool emphasis) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("emphasis"), emphasis}};
    };
    if (const TeamMember *member = shownMember()) {
        const TeamPresence shown = shownPresence(*member);
        const PresenceInfo info = presenceInfo(texts, m_in->theme.colors()->set(), shown);
        // Begins with the separator so that it can follow the presence label: for the department
        // Sales it is ", Sales, " and then the number's text.
        QString rest;
        if (member->departmentName && !member->departmentName->isEmpty())
            rest += QStringLiteral(", ") + *member->departmentName;
        rest += QStringLiteral(", ")
            + texts.text(u"desktopContactsNumber", {{QStringLiteral("number"), member->primaryNumber}});
        // The number is a fact in any case, so the contact section is never empty; the department
        // joins it only when it has a name.
        QVariantList facts{fact(texts.text(u"internalNumber"), member->primaryNumber, true)};
        if (member->departmentName && !member->departmentName->isEmpty())
            facts.append(fact(texts.text(u"desktopContactsDepartment"), *member->departmentName, false));
        QVariantList sections{QVariantMap{{QStringLiteral("title"), texts.text(u"desktopContactsContact")},
                                          {QStringLiteral("facts"), facts}}};
        sections += recentSection(texts.text(u"desktopContactsRecent"), member->primaryNumber);
        // The user's own entry skips the chat lookup, which hides the message button; showCall is
        // off for it too.
        const QString person = member->self ? QString() : chatPersonFor(*member);
        return QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("member")},
            {QStringLiteral("title"), member->displayName},
            {QStringLiteral("round"), true},
            {QStringLiteral("presenceShape"), presenceShapeName(presenceShape(shown))},
            {QStringLiteral("presenceLabel"), info.label},
            {QStringLiteral("presenceColor"), info.color},
            {QStringLiteral("rest"), rest},
            {QStringLiteral("canCall"), canDial()},
            {QStringLiteral("showCall"), !member->self},
            {QStringLiteral("showMessage"), !person.isEmpty()},
            {QStringLiteral("showCopy"), false},
            {QStringLiteral("sideBySide"), true},
            {QStringLiteral("sections"), sections},
        };
    }
    if (const ClientContact *client = shownClient()) {
        QVariantList sections{QVariantMap{{QStringLiteral("title"), texts.text(u"desktopContactsNumbers")},
                                          {QStringLiteral("facts"),
                                           QVariantList{fact(texts.text(u"desktopContactsMainNumber"),
                                                             formatPhoneNumber(client->phoneNumber), true)}}}};
        // The recent calls are looked up by the number as stored, while the fact above shows the
        // formatted one.
        sections += recentSection(texts.text(u"desktopContactsClientCalls"), client->phoneNumber);
        return QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("client")},
            {QStringLiteral("title"), client->displayName},
            {QStringLiteral("round"), false},
            {QStringLiteral("presenceShape"), QString()},
            {QStringLiteral("presenceLabel"), QString()},
            {QStringLiteral("presenceColor"), QColor()},
            {QStringLiteral("rest"), clientSubtitle(*client)},
            {QStringLiteral("canCall"), canDial()},
            {QStringLiteral("showCall"), true},
            {QStringLiteral("showMessage"), false},
            {QStringLiteral("showCopy"), true},
            {QStringLiteral("sideBySide"), false},
            {QStringLiteral("sections"), sections},
        };
    }
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("none")}};
}

void DesktopContactsModel::retry()
{
    if (!m_in)
        return;
    // The team tab reloads teamList, the raw list that reread() checks too, although its rows are
    // read from team.
    if (m_tab == 0)
        m_in->teamList->reload();
    else
        m_in->clients->reload();
}

void DesktopContactsModel::call()
{
    // Asked again at the moment of the call, since the answer may have changed after detail()
    // reported canCall.
    if (!canDial())
        return;
    if (const TeamMember *member = shownMember()) {
        // The user's own entry ends here without a call; having matched a member, it does not go
        // on to the clients.
        if (!member->self)
            runDetached(m_in->phone.call(member->primaryNumber, member->displayName), "Calling a colleague");
    } else if (const ClientContact *client = shownClient()) {
        runDetached(m_in->phone.call(client->phoneNumber, client->displayName), "Calling a client");
    }
}

void DesktopContactsModel::writeMessage()
{
    // Member and chat person are looked up again rather than taken from detail(), as either may
    // have gone since the button was shown.
    const TeamMember *member = shownMember();
    if (!member || member->self)
        return;
    const QString person = chatPersonFor(*member);
    if (person.isEmpty())
        return;
    // The selected key goes along as a copy, so that openDirect() can compare it with the
    // selection once the answer is there.
    runDetached(openDirect(person, m_selected), "Opening a direct conversation from the contacts");
}

// Both parameters are taken by value: the coroutine goes on after writeMessage() has returned,
// when references to its locals would dangle.
Task<> DesktopContactsModel::openDirect(QString personId, QString key)
{
    // Started outside the await: GCC 12 mishandles temporaries with destructors inside one.
    Task<OpenedDirect> opening = openDirectConversation(std::move(personId));
    const OpenedDirect opened = co_await m_tasks(std::move(opening));
    // The pane may have closed (or shown another entry) meanwhile: then nothing follows.
    if (m_selected != key || !shownMember())
        co_return;
    // If A was selected at the start and B is selected now, the check above has already ended the
    // task. Otherwise a path opens the conversation and a failure shows a message; with neither,
    // it ends silently.
    if (opened.path)
        Q_EMIT openConversation(*opened.path);
    else if (opened.failure)
        Q_EMIT message(l10n().text(u"desktopContactsFailed"));
}

void DesktopContactsModel::copyNumber()
{
    // Only a client's number is copied, in line with showCopy; without a selected client nothing
    // is copied and no message appears.
    const ClientContact *client = shownClient();
    if (!client)
        return;
    // Copies the number formatted as the pane shows it, not in the stored form that call() dials.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(formatPhoneNumber(client->phoneNumber));
    Q_EMIT message(l10n().text(u"historyNumberCopied"));
}

// Reloads the team list when its last read failed, or while the presence has no version; with a
// good list and a version it does nothing.
void DesktopContactsModel::reread()
{
    // The raw list and the presence version are read once per tick.
    if (m_in->teamList->state().hasError()) {
        m_in->teamList->reload();
        // Returns here so that one tick does not start two reloads when the version is absent too.
        return;
    }
    if (!m_in->presence->state().version)
        m_in->teamList->reload();
}

} // namespace vq
