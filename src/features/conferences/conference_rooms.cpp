/*
 * Reads the conference rooms from the server and offers them to QML as rows, with calls started
 * through the phone controller. setInputs starts the first read, and a session change or a call to
 * reload starts another. Each read passes through fetch, which moves m_rooms between reading,
 * value and failure and emits changed at each step; the getters derive the screen from m_rooms.
 * Joining and ad-hoc conferences are both gated by canCall.
 */
#include "features/conferences/conference_rooms.h"

#include "app/text/texts.h"
#include "core/detached_task.h"
#include "core/json_fields.h"
#include "core/ui_thread.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/record_json.h"
#include "features/phone/phone_controller.h"
#include "l10n/app_localizations.h"
#include <QJsonArray>

#include <QQmlEngine>

namespace vq {

namespace {

ConferenceRoom readRoom(const QJsonObject &json)
{
    // toBool() would turn a missing or mistyped field into false and silently lose the PIN mark,
    // so the type is checked first.
    const QJsonValue pin = json.value(QLatin1String("pinRequired"));
    if (!pin.isBool())
        json::fail("pinRequired", "a bool");
    return ConferenceRoom{json::requireText(json, "id"), json::requireText(json, "name"),
                          json::requireText(json, "number"), pin.toBool(),
                          int(json::requireInt(json, "maxParticipants"))};
}

} // namespace

QList<ConferenceRoom> parseConferenceRooms(const QJsonValue &json)
{
    if (!json.isArray())
        throw JsonFormatError(QStringLiteral("Expected a JSON array."));
    QList<ConferenceRoom> rooms;
    // One malformed room fails the whole list, so a partial list is never returned.
    for (const QJsonValue &room : json.toArray())
        rooms.append(readRoom(expectObject(room)));
    return rooms;
}

ConferencesScreenModel::ConferencesScreenModel(QObject *parent)
    : QObject(parent)
{
    VQ_ASSERT_UI_THREAD();
}

void ConferencesScreenModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_in)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(
        Inputs{scope.read(collabSessionProvider), scope.read(phoneControllerProvider), scope.read(textsProvider)});
}

void ConferencesScreenModel::setInputs(Inputs inputs)
{
    // Inputs holds references and so cannot be assigned; emplace builds it in place. It must come
    // before the connections and reload(), which use m_in.
    m_in.emplace(inputs);
    connect(&m_in->phone, &PhoneController::stateChanged, this, &ConferencesScreenModel::changed);
    connect(&m_in->texts, &Texts::languageChanged, this, &ConferencesScreenModel::changed);
    connect(&m_in->session, &CollabSession::changed, this, &ConferencesScreenModel::reload);
    reload();
}

// fetch() reads m_in unchecked, so the inputs must be set before this is called.
void ConferencesScreenModel::reload() { runDetached(fetch(), "Reading the conference rooms"); }

Task<> ConferencesScreenModel::fetch()
{
    // Taken before the signed-out check, so that signing out also counts as a newer request than a
    // read still waiting for its reply.
    const RequestTicket request = m_reads.next();
    if (!m_in->session.client()) {
        // Signed out: no rooms.
        m_rooms = AsyncValue<QList<ConferenceRoom>>::data({});
        Q_EMIT changed();
        co_return;
    }
    // A copy kept in the coroutine, since the session may change its client during the wait.
    ApiClient client = *m_in->session.client();
    m_rooms = m_rooms.reading();
    Q_EMIT changed();
    std::optional<QList<ConferenceRoom>> rooms;
    std::optional<ApiException> failure;
    try {
        Task<QList<ConferenceRoom>> get =
            client.get<QList<ConferenceRoom>>(QStringLiteral("/v1/mobile/conference-rooms"), &parseConferenceRooms);
        rooms = co_await request(std::move(get));
    } catch (const ApiException &e) {
        failure = e;
    }
    // Exactly one of the two is set here: either the read gave rooms or the catch stored a
    // failure, so *failure is valid.
    m_rooms = rooms ? AsyncValue<QList<ConferenceRoom>>::data(*rooms) : m_rooms.failed(*failure);
    Q_EMIT changed();
}

bool ConferencesScreenModel::canCall() const { return m_in && m_in->phone.canDial(); }

QString ConferencesScreenModel::shows() const
{
    // The value is tested before the error, so a list already read stays on screen when a later
    // read fails.
    if (m_rooms.hasValue())
        return m_rooms.value->isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
    return m_rooms.hasError() ? QStringLiteral("failed") : QStringLiteral("loading");
}

QString ConferencesScreenModel::failure() const
{
    if (!m_in || !m_rooms.hasError())
        return {};
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    // Status 0 gets the offline text; a server answer such as 503 gets the general one.
    return l10n.text(m_rooms.error->statusCode() == 0 ? u"conferencesOffline" : u"contactsListFailed");
}

QVariantList ConferencesScreenModel::rooms() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &l10n = m_in->texts.l10n()->l10n();
    for (const ConferenceRoom &room : m_rooms.valueOrEmpty()) {
        const QString limit = QString::number(room.maxParticipants);
        // The label gathers the row into one comma-separated text: joining by name, then number
        // and limit, then the PIN note if needed.
        QStringList label{l10n.text(u"conferencesJoin", {{QStringLiteral("name"), room.name}}),
                          l10n.text(u"conferencesNumberLimit",
                                    {{QStringLiteral("number"), room.number}, {QStringLiteral("limit"), limit}})};
        if (room.pinRequired)
            label << l10n.text(u"conferencesRequiresPin");
        out.append(QVariantMap{{QStringLiteral("id"), room.id},
                               {QStringLiteral("name"), room.name},
                               {QStringLiteral("number"), room.number},
                               {QStringLiteral("pin"), room.pinRequired},
                               {QStringLiteral("limit"), l10n.conferenceRoomLimit(room.maxParticipants)},
                               {QStringLiteral("label"), label.join(QStringLiteral(", "))}});
    }
    return out;
}

bool ConferencesScreenModel::pinHint() const
{
    // The local copy keeps both iterators on the same list. With no rooms read the answer is
    // false.
    const QList<ConferenceRoom> rooms = m_rooms.valueOrEmpty();
    return std::any_of(rooms.cbegin(), rooms.cend(), [](const ConferenceRoom &room) { return room.pinRequired; });
}

void ConferencesScreenModel::join(const QString &id)
{
    // canCall() also proves that m_in is set, so the code below can use it.
    if (!canCall())
        return;
    for (const ConferenceRoom &room : m_rooms.valueOrEmpty()) {
        // The id is looked up in the present list, so a room dropped by a reload starts no call,
        // and the return limits a repeated id to one call.
        if (room.id == id) {
            runDetached(m_in->phone.call(room.number, room.name, CallConference{room.number, room.pinRequired}),
                        "Joining a conference room");
            return;
        }
    }
}

void ConferencesScreenModel::startAdHoc()
{
    if (canCall())
        m_in->phone.startAdHocConference(m_in->texts.l10n()->l10n().text(u"conferenceName"));
}

} // namespace vq
