/*
 * Backs three QML screens: a searchable people picker, the start of a direct conversation, and the
 * making of a group. Each model stays idle until its inputs arrive, either from the engine's scope
 * when QML completes it or through setInputs() beforehand. The picker turns typing into a paused
 * query, keeps one entry per query, and derives its content, rows and lookups from the entry of
 * the current query. The other two start one detached request at a time, emit a location when it
 * succeeds, and on failure leave a text to show and accept another attempt. The group model takes
 * its people from the picker by id.
 */
#include "features/chat/people/chat_people_models.h"

#include "app/router/app_routes.h"
#include "app/text/messages.h"
#include "app/text/texts.h"
#include "app/theme/pbx_colors.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/find/chat_find.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/timeline/chat_formats.h"
#include "features/presence/team_presence.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

namespace {

// Looks up the scope through the QML engine that made the model. A model created outside an engine
// gets none, so its m_in stays empty, which is why many methods test m_in first.
template <typename Model> void completeFromEngine(Model *model)
{
    if (auto *engine = qmlEngine(model))
        model->setInputs(Model::inputsOf(Scope::of(*engine)));
}

} // namespace

// -- the people picker --------------------------------------------------------------------------------

PeoplePickerModel::PeoplePickerModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

PeoplePickerModel::~PeoplePickerModel()
{
    // The scheduled callback captures this, so a pending one must not outlive the model.
    if (m_timer && m_in)
        m_in->clock->cancel(*m_timer);
}

void PeoplePickerModel::componentComplete()
{
    // Inputs set before completion win over those of the scope.
    if (!m_in)
        completeFromEngine(this);
}

PeoplePickerModel::Inputs PeoplePickerModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(chatApiProvider), scope.read(collaborationProvider), scope.read(textsProvider),
                  scope.share(clockProvider)};
}

void PeoplePickerModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    // A new client or another user: every query is read again.
    const auto again = [this] {
        // Drops the answers of every query but reads only the current one; the others are asked
        // again when they are next typed.
        m_entries.clear();
        read(m_query);
    };
    connect(&m_in->api, &ObservableBase::changed, this, again);
    // The lambda keeps its own copy of the last seen actor id, hence mutable. The collaboration
    // state changes for other reasons too, and without the comparison each of those would discard
    // all entries and ask again.
    std::optional<QString> actor = m_in->collaboration.state().ownActorId();
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, [this, again, actor]() mutable {
        if (m_in->collaboration.state().ownActorId() == actor)
            return;
        actor = m_in->collaboration.state().ownActorId();
        again();
    });
    connect(&m_in->texts, &Texts::languageChanged, this, &PeoplePickerModel::changed);
    read(m_query);
}

// Dereferences m_in, so it may be called only once the inputs are set.
const AppLocalizations &PeoplePickerModel::l10n() const { return m_in->texts.l10n()->l10n(); }

void PeoplePickerModel::setExcluded(const QStringList &ids)
{
    if (ids == m_excluded)
        return;
    // No query is read again: listed() leaves the excluded people out each time it runs, so an
    // entry still holds them and they reappear once the exclusion ends.
    m_excluded = ids;
    Q_EMIT changed();
}

void PeoplePickerModel::typed(const QString &text)
{
    if (!m_in)
        return;
    // Each keystroke restarts the pause, so only the last text of a quick burst is reported.
    if (m_timer)
        m_in->clock->cancel(*m_timer);
    m_timer = m_in->clock->schedule(pause, [this, text] {
        // Cleared first, so that neither typed() nor the destructor cancels a timer that has
        // already fired.
        m_timer.reset();
        report(text.trimmed());
    });
}

void PeoplePickerModel::report(const QString &query)
{
    // The text arrives trimmed, so typing "ann" and then "ann " reads once. The report still goes
    // out both times.
    if (query != m_query) {
        m_query = query;
        read(query);
    }
    Q_EMIT reported(query);
}

void PeoplePickerModel::retry()
{
    // read() asks only for a query without an entry, so the failed one has to go first.
    m_entries.remove(m_query);
    read(m_query);
}

void PeoplePickerModel::read(const QString &query)
{
    if (!m_in)
        return;
    // Entries are kept, failures included: typing "a", then "an", then "a" again asks twice, and
    // the third step shows the first answer at once.
    if (!m_entries.contains(query)) {
        const std::shared_ptr<ChatApi> api = m_in->api.value();
        if (!api) {
            // Without a client nobody is listed, and nothing is asked.
            m_entries.insert(query, PeopleEntry{false, std::nullopt, {}});
        } else {
            // The entry goes in before the request starts, because fetch() stores its answer only
            // in an entry that exists and is still loading.
            m_entries.insert(query, PeopleEntry{});
            runDetached(fetch(api, query), "Reading the chat people");
        }
    }
    // Needed even when nothing was asked, since the current query may now point at another entry.
    Q_EMIT changed();
}

Task<> PeoplePickerModel::fetch(std::shared_ptr<ChatApi> api, QString query)
{
    PeopleEntry entry{false, std::nullopt, {}};
    // An empty query is passed on as no query at all, not as an empty text.
    std::optional<QString> asked;
    if (!query.isEmpty())
        asked = query;
    try {
        entry.people = co_await m_tasks(api->people(asked));
        // The user is taken out of the answer itself, so no row or lookup can offer them. While
        // their own actor id is unknown, nobody is removed.
        if (const std::optional<QString> me = m_in->collaboration.state().ownActorId())
            entry.people.removeIf([&](const Person &p) { return p.actor.id == *me; });
    } catch (const ApiException &error) {
        entry.error = l10n().text(error.statusCode() == 0 ? u"chatErrorNoConnection" : u"chatPeopleFailed");
    }
    // Only an entry still asked for takes the answer (a retry or a new client replaced it).
    const auto it = m_entries.find(query);
    // Looked up only after the wait, as other queries may have changed the map meanwhile. The
    // answer is stored under its own query even if the user has typed on, ready for a return to
    // it.
    if (it == m_entries.end() || !it->loading)
        co_return;
    *it = entry;
    Q_EMIT changed();
}

const PeopleEntry *PeoplePickerModel::entry() const
{
    // The result points into m_entries and holds only until the map is next changed.
    const auto it = m_entries.constFind(m_query);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

QList<Person> PeoplePickerModel::listed() const
{
    QList<Person> out;
    if (const PeopleEntry *e = entry()) {
        for (const Person &person : e->people) {
            if (!m_excluded.contains(person.actor.id))
                out << person;
        }
    }
    return out;
}

std::optional<Person> PeoplePickerModel::person(const QString &id) const
{
    // Searches what is listed now, so someone excluded, or found only by another query, gives
    // none.
    for (const Person &person : listed()) {
        if (person.actor.id == id)
            return person;
    }
    return std::nullopt;
}

QString PeoplePickerModel::content() const
{
    const PeopleEntry *e = entry();
    // A missing entry, as before the inputs are set, counts as loading. The failure comes before
    // the empty case, since a failed entry has no people either.
    if (!e || e->loading)
        return QStringLiteral("loading");
    if (e->error)
        return QStringLiteral("failed");
    // Exclusions count here: if everyone found is excluded, the content is "none".
    return listed().isEmpty() ? QStringLiteral("none") : QStringLiteral("people");
}

QString PeoplePickerModel::errorText() const
{
    const PeopleEntry *e = entry();
    return e && e->error ? *e->error : QString();
}

QString PeoplePickerModel::noneText() const
{
    if (!m_in)
        return {};
    return l10n().text(m_query.isEmpty() ? u"chatPeopleNobody" : u"chatPeopleNoResults");
}

QVariantList PeoplePickerModel::rows() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    for (const Person &person : listed()) {
        // The actor's own label comes first, then the subscriber number, else an empty text, which
        // is left out of the spoken name.
        const QString number = person.actor.numberLabel.value_or(person.subscriberNumber.value_or(QString()));
        QStringList detail;
        if (person.departmentName)
            detail << *person.departmentName;
        // Only the label is used, so the choice of the light colours has no effect on the row.
        // With department "Sales" and label "Away" the detail reads "Sales, Away".
        detail << presenceInfo(texts, PbxColorSet::light(), person.presence).label;
        QStringList spoken{person.actor.displayName};
        if (!number.isEmpty())
            spoken << texts.text(u"chatNumberSpoken", {{QStringLiteral("number"), number}});
        spoken << detail.join(QStringLiteral(", "));
        out.append(QVariantMap{
            {QStringLiteral("id"), person.actor.id},
            {QStringLiteral("name"), person.actor.displayName},
            {QStringLiteral("number"), number},
            {QStringLiteral("detail"), detail.join(QStringLiteral(", "))},
            {QStringLiteral("presence"), presenceName(person.presence)},
            {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
        });
    }
    return out;
}

// -- the new conversation sheet -----------------------------------------------------------------------

NewConversationModel::NewConversationModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

NewConversationModel::~NewConversationModel() = default;

void NewConversationModel::componentComplete()
{
    if (!m_in)
        completeFromEngine(this);
}

NewConversationModel::Inputs NewConversationModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(chatControllerProvider), scope.read(collaborationProvider), scope.read(textsProvider)};
}

void NewConversationModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(&m_in->collaboration, &CollaborationController::stateChanged, this, &NewConversationModel::changed);
    Q_EMIT changed();
}

void NewConversationModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

bool NewConversationModel::showsNewGroup() const
{
    // A search hides the entry for a new group. With no query it shows unless the status is known
    // and leaves group creation to administrators; an unknown status shows it.
    if (!m_query.isEmpty())
        return false;
    const auto &status = m_in ? m_in->collaboration.state().status : std::nullopt;
    return !status || status->groupCreation != GroupCreation::administrators;
}

void NewConversationModel::open(const QString &personId)
{
    // One opening at a time: m_opening is cleared only on failure, so after a success further
    // calls do nothing.
    if (!m_in || m_opening)
        return;
    m_opening = personId;
    m_error.clear();
    Q_EMIT changed();
    runDetached(run(personId), "Opening a direct conversation");
}

Task<> NewConversationModel::run(QString personId)
{
    std::exception_ptr failure;
    try {
        const Conversation conversation = co_await m_tasks(m_in->chat.openDirect(personId));
        Q_EMIT opened(AppRoutes::conversation(conversation.id));
        co_return;
    } catch (const ApiException &) {
        // Both kinds of failure are kept as a pointer, so that one piece of code after the
        // handlers resets the state and words the error.
        failure = std::current_exception();
    } catch (const ChatNotConnected &) {
        failure = std::current_exception();
    }
    m_opening.reset();
    m_error = chatFailureText(m_in->texts.l10n()->l10n(), failure);
    Q_EMIT changed();
}

// -- the new group screen -----------------------------------------------------------------------------

NewGroupModel::NewGroupModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

NewGroupModel::~NewGroupModel() = default;

void NewGroupModel::componentComplete()
{
    if (!m_in)
        completeFromEngine(this);
}

NewGroupModel::Inputs NewGroupModel::inputsOf(Scope &scope)
{
    return Inputs{scope.read(chatControllerProvider), scope.read(collaborationProvider), scope.read(textsProvider)};
}

void NewGroupModel::setInputs(Inputs inputs)
{
    m_in.emplace(std::move(inputs));
    connect(&m_in->texts, &Texts::languageChanged, this, &NewGroupModel::changed);
    Q_EMIT changed();
}

const AppLocalizations &NewGroupModel::l10n() const { return m_in->texts.l10n()->l10n(); }

void NewGroupModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    // Kept as typed, spaces included; canCreate() and run() trim it themselves.
    m_name = name;
    Q_EMIT changed();
}

QVariantList NewGroupModel::chosen() const
{
    QVariantList out;
    for (const Person &person : m_chosen)
        out.append(
            QVariantMap{{QStringLiteral("id"), person.actor.id}, {QStringLiteral("name"), person.actor.displayName}});
    return out;
}

QStringList NewGroupModel::chosenIds() const
{
    QStringList out;
    for (const Person &person : m_chosen)
        out << person.actor.id;
    return out;
}

QString NewGroupModel::chosenLabel() const
{
    return m_in ? l10n().text(u"chatGroupChosen") + QString::number(m_chosen.size()) : QString();
}

QString NewGroupModel::createLabel() const { return m_in ? createGroupLabel(l10n(), m_chosen.size()) : QString(); }

// A name of spaces alone does not count, and neither does a group without chosen people.
bool NewGroupModel::canCreate() const { return !m_name.trimmed().isEmpty() && !m_chosen.isEmpty() && !m_creating; }

void NewGroupModel::toggle(const Person &person)
{
    m_error.clear();
    // chosenIds() keeps the order of m_chosen, so the index fits both. Matching by id still finds
    // a person whose other details were read afresh.
    const qsizetype at = chosenIds().indexOf(person.actor.id);
    if (at >= 0) {
        m_chosen.removeAt(at);
    } else {
        // The limit applies only to adding; taking someone out is possible even when the group is
        // full.
        const qint64 limit = groupLimit(m_in ? m_in->collaboration.state().status : std::nullopt);
        if (groupHasRoom(m_chosen.size(), limit))
            m_chosen << person;
        else
            m_error = l10n().text(u"chatGroupLimit", {{QStringLiteral("n"), QString::number(limit)}});
    }
    Q_EMIT changed();
}

void NewGroupModel::toggleFrom(PeoplePickerModel *picker, const QString &personId)
{
    if (!picker)
        return;
    // Works only for people the picker lists at the moment; a chosen person whom the current
    // search does not show is taken out through remove().
    if (const std::optional<Person> person = picker->person(personId))
        toggle(*person);
}

void NewGroupModel::remove(const QString &personId)
{
    const qsizetype at = chosenIds().indexOf(personId);
    // The argument refers to an element of m_chosen that toggle() then removes, so toggle() must
    // not read the person after the removal.
    if (at >= 0)
        toggle(m_chosen.at(at));
}

void NewGroupModel::create()
{
    // canCreate() is false while a creation runs, so a second press starts no second group.
    if (!m_in || !canCreate())
        return;
    m_creating = true;
    m_error.clear();
    Q_EMIT changed();
    runDetached(run(), "Creating a group");
}

Task<> NewGroupModel::run()
{
    std::exception_ptr failure;
    try {
        const Conversation group = co_await m_tasks(m_in->chat.createGroup(m_name.trimmed(), chosenIds()));
        // The screen is being left; the creating flag stays.
        Q_EMIT created(AppRoutes::conversation(group.id));
        co_return;
    } catch (const ApiException &) {
        failure = std::current_exception();
    } catch (const ChatNotConnected &) {
        failure = std::current_exception();
    }
    // The name and the chosen people stay, so create() can be tried again as it is.
    m_creating = false;
    m_error = chatFailureText(l10n(), failure);
    Q_EMIT changed();
}

} // namespace vq
