/*
 * Supplies an account screen with the signed-in person, the availability and language choices, the
 * paired devices and the texts for disconnecting this device. The data stays with its owners: wire
 * finds them in the scope and passes on their change signals, and the getters read them afresh. A
 * choice made on the screen comes back as a string from the same option lists and is carried out
 * as a detached task. Saving the availability and disconnecting record their progress or failure
 * in flags and emit changed around the await.
 */
#include "features/session_views/account_model.h"

#include "app/text/locale_controller.h"
#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "features/auth/auth_api.h"
#include "features/auth/auth_controller.h"
#include "features/auth/authenticated_client.h"
#include "features/auth/disconnect_device.h"
#include "features/session_views/availability_rows.h"
#include "features/session_views/device_trust.h"

namespace vq {

namespace {

// Platforms other than these two count as not a computer, so a new desktop platform has to be
// added here for its device row to be marked as one.
bool isComputer(DevicePlatform platform)
{
    return platform == DevicePlatform::macos || platform == DevicePlatform::windows;
}

} // namespace

AccountModel::AccountModel(QObject *parent)
    : ScreenModel(parent)
{
}

AccountModel::~AccountModel() = default;

// Until this has run the pointers are null, and several getters test for that. All of them are set
// here together, so finding one set means the others are too.
void AccountModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    m_client = &scope.read(authenticatedClientProvider);
    m_locale = &scope.read(localeControllerProvider);
    m_clock = &scope.read(clockProvider);
    m_list = scope.watch(pairedDevicesProvider);
    m_trust = scope.watch(contentTrustProvider);
    connect(m_auth, &AuthController::stateChanged, this, &AccountModel::changed);
    // Changes of the device list go out under a signal of their own; the other sources share
    // changed.
    connect(m_list.get(), &PairedDevicesList::changed, this, &AccountModel::devicesChanged);
    connect(m_trust.get(), &ContentTrustHolder::changed, this, &AccountModel::changed);
    connect(m_locale, &LocaleController::stateChanged, this, &AccountModel::changed);
}

// Null when not wired or not signed in. The pointer leads into the auth controller's state, so use
// it at once and do not hold it across an await or an identity update.
const MobileIdentity *AccountModel::identity() const
{
    const auto *in = m_auth ? std::get_if<AuthSignedIn>(&m_auth->state()) : nullptr;
    return in ? &in->identity : nullptr;
}

bool AccountModel::canManageOthers() const { return m_trust && m_trust->value().canManageOthers(); }

QString AccountModel::name() const
{
    const MobileIdentity *id = identity();
    if (!id)
        return {};
    // Trimming serves only the test: a name of blanks falls back to the label, but a real name is
    // returned exactly as stored.
    if (id->person && !id->person->displayName.trimmed().isEmpty())
        return id->person->displayName;
    return id->label;
}

QString AccountModel::numberLine() const
{
    const MobileIdentity *id = identity();
    // Texts are looked up only while attached() holds; here and in the getters below the result is
    // empty otherwise.
    return id && attached() ? text("accountNumber", {{QStringLiteral("number"), id->primaryNumber}}) : QString();
}

bool AccountModel::hasPerson() const
{
    const MobileIdentity *id = identity();
    return id && id->person;
}

QString AccountModel::availability() const
{
    const MobileIdentity *id = identity();
    // Gives the row's fixed name, not a translated word. It matches the value key in
    // availabilityOptions, so QML can find the current choice by comparing the two.
    return id && id->person ? QString::fromLatin1(availabilityRowOf(id->person->availability).name) : QString();
}

QString AccountModel::availabilityLabel() const
{
    const MobileIdentity *id = identity();
    return id && id->person && attached() ? text(availabilityRowOf(id->person->availability).label) : QString();
}

QString AccountModel::availabilityShape() const
{
    const MobileIdentity *id = identity();
    return id && id->person ? QString::fromLatin1(availabilityRowOf(id->person->availability).shape) : QString();
}

QVariantList AccountModel::availabilityOptions() const
{
    QVariantList options;
    if (!attached())
        return options;
    // The same table drives the options and chooseAvailability, so a row added there can be both
    // shown and chosen.
    for (const AvailabilityRow &row : availabilityRows) {
        options << QVariantMap{{QStringLiteral("value"), QString::fromLatin1(row.name)},
                               {QStringLiteral("label"), text(row.label)},
                               {QStringLiteral("detail"), text(row.detail)},
                               {QStringLiteral("leading"), QString::fromLatin1(row.shape)}};
    }
    return options;
}

QVariantList AccountModel::languageOptions() const
{
    if (!attached())
        return {};
    // The language in use now, whether chosen or taken from the system; anything other than pl is
    // named as English.
    const QString inForce = text(m_locale->language() == u"pl" ? "languageNamePolish" : "languageNameEnglish");
    // The empty value stands for following the system: languageValue returns it when nothing is
    // chosen, and chooseLanguage turns it back into no choice.
    QVariantMap system{{QStringLiteral("value"), QString()},
                       {QStringLiteral("label"), device().languageSystem()},
                       {QStringLiteral("detail"), text("languageNow", {{QStringLiteral("language"), inForce}})}};
    QVariantMap pl{{QStringLiteral("value"), QStringLiteral("pl")}, {QStringLiteral("label"), text("languagePolish")}};
    QVariantMap en{{QStringLiteral("value"), QStringLiteral("en")}, {QStringLiteral("label"), text("languageEnglish")}};
    // A language is described only where its name in the language shown differs from its label.
    for (auto [option, nameId] : {std::pair{&pl, "languageTitlePolish"}, std::pair{&en, "languageTitleEnglish"}}) {
        const QString languageName = text(nameId);
        if (languageName != option->value(QStringLiteral("label")).toString())
            option->insert(QStringLiteral("detail"), languageName);
    }
    // The list takes copies of the maps, so the details had to be inserted before this point.
    return {system, pl, en};
}

QString AccountModel::languageValue() const
{
    return m_locale ? m_locale->state().chosen.value_or(QString()) : QString();
}

QString AccountModel::languageLabel() const
{
    const QString value = languageValue();
    // With nothing chosen the empty value matches the system entry, so that label is returned. A
    // chosen language outside the list gives an empty label.
    for (const QVariant &option : languageOptions()) {
        const QVariantMap map = option.toMap();
        if (map.value(QStringLiteral("value")).toString() == value)
            return map.value(QStringLiteral("label")).toString();
    }
    return {};
}

QString AccountModel::devicesStatus() const
{
    if (!m_list)
        return QStringLiteral("loading");
    // Each status has its own case and there is no default, so a compiler that warns about
    // unhandled enum values will point here when one is added.
    switch (m_list->status()) {
    case PairedDevicesList::Status::loading:
        return QStringLiteral("loading");
    case PairedDevicesList::Status::failed:
        return QStringLiteral("failed");
    case PairedDevicesList::Status::ready:
        break;
    }
    return QStringLiteral("ready");
}

QString AccountModel::countText() const
{
    // Ready is returned only when the list exists, so this check also covers the null pointer. The
    // count takes in all devices, this one and the pending ones too.
    if (devicesStatus() != u"ready")
        return {};
    return l10n().devicesCount(m_list->devices().size());
}

// Picks out the other devices with limited access, but only for a device that may manage others.
// For one that may not, the result is empty and listedDevices shows those devices among the rest.
QList<PairedDevice> AccountModel::pending() const
{
    QList<PairedDevice> out;
    if (!canManageOthers() || devicesStatus() != u"ready")
        return out;
    for (const PairedDevice &d : m_list->devices()) {
        if (!d.current && d.contentAccess == ContentAccess::limited)
            out << d;
    }
    return out;
}

QStringList AccountModel::pendingIds() const
{
    QStringList ids;
    for (const PairedDevice &d : pending())
        ids << d.id;
    return ids;
}

// Lists what pending leaves over, so a device appears in one of the two lists and not in both.
QVariantList AccountModel::listedDevices() const
{
    QVariantList rows;
    if (devicesStatus() != u"ready" || !attached())
        return rows;
    // Collected once before the loop, because pendingIds walks the whole device list each time.
    const QStringList pendingList = pendingIds();
    const bool manage = m_trust->value().canManageOthers();
    // One reading of the clock for all rows, so that their moments are worded against the same
    // time.
    const QDateTime now = m_clock->now();
    for (const PairedDevice &d : m_list->devices()) {
        if (pendingList.contains(d.id))
            continue;
        const bool limited = d.contentAccess == ContentAccess::limited;
        QString contentLine;
        if (limited) {
            // A limited device with a known starting moment names it; without one the text speaks
            // of the time since pairing. A device that is not limited keeps an empty line.
            contentLine = d.contentFrom
                ? text("deviceContentFrom",
                       {{QStringLiteral("moment"), formatPairingMoment(l10n(), *d.contentFrom, now)}})
                : text("deviceContentSincePairing");
        }
        // Disconnecting from a row is for other devices that are not limited, and only if this
        // device may manage others. This device goes through disconnectThis instead.
        rows << QVariantMap{
            {QStringLiteral("id"), d.id},
            {QStringLiteral("name"), d.name},
            {QStringLiteral("computer"), isComputer(d.platform)},
            {QStringLiteral("current"), d.current},
            {QStringLiteral("tag"), d.current ? device().get(u"accountThisDevice") : QString()},
            {QStringLiteral("status"), deviceStatusLine(l10n(), d, formatMoment(l10n(), d.lastSeenAt, now))},
            {QStringLiteral("limited"), limited},
            {QStringLiteral("contentLine"), contentLine},
            {QStringLiteral("canDisconnect"), !d.current && !limited && manage},
        };
    }
    return rows;
}

QString AccountModel::disconnectTitle() const
{
    if (!attached())
        return {};
    const MobileIdentity *id = identity();
    // The title names the device only off the desktop and when it has a name; otherwise the
    // general title is used.
    if (!desktop() && id && id->device && !id->device->name.isEmpty())
        return text("accountDisconnectNamed", {{QStringLiteral("name"), id->device->name}});
    return device().get(u"accountDisconnectTitle");
}

QString AccountModel::disconnectMessage() const
{
    return attached() ? device().get(u"accountDisconnectMessage") : QString();
}

QString AccountModel::disconnectLabel() const
{
    return attached() ? device().get(u"accountDisconnectThis") : QString();
}

QString AccountModel::disconnectIcon() const { return desktop() ? QString() : QStringLiteral("smartphone"); }

QVariantList AccountModel::disconnectPoints() const
{
    const MobileIdentity *id = identity();
    // The points are an extra for devices other than desktops, and the first needs the number from
    // the identity.
    if (desktop() || !attached() || !id)
        return {};
    auto point = [](const char *icon, const QString &text) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("text"), text}};
    };
    return {point("smartphone", text("accountPointRinging", {{QStringLiteral("number"), id->primaryNumber}})),
            point("message-square", text("accountPointChat")), point("qr-code", text("accountPointQr"))};
}

void AccountModel::chooseAvailability(const QString &value)
{
    const MobileIdentity *id = identity();
    if (!id || !id->person)
        return;
    for (const AvailabilityRow &row : availabilityRows) {
        if (value == QLatin1String(row.name)) {
            // Choosing the value already in force sends no request. A string that matches no row
            // falls out of the loop and does nothing.
            if (row.value != id->person->availability)
                runDetached(saveAvailability(row.value), "Changing the availability");
            return;
        }
    }
}

Task<> AccountModel::saveAvailability(EmployeeAvailability value)
{
    const auto client = m_client->client();
    // Leaves before any flag is touched, so without a client the screen does not get stuck in
    // saving.
    if (!client)
        co_return;
    // Set and announced before the await, so the screen shows the saving state and drops an
    // earlier failure while the request runs.
    m_savingAvailability = true;
    m_availabilityFailed = false;
    Q_EMIT changed();
    AccountApi api(*client);
    try {
        const MobileIdentity updated = co_await m_tasks(api.setAvailability(value));
        // The answer is a whole identity, so it replaces the one in the auth controller, from
        // which the getters here read the new availability.
        m_auth->updateIdentity(updated);
    } catch (const ApiException &) {
        m_availabilityFailed = true;
    } catch (const std::exception &) {
        m_availabilityFailed = true;
    }
    // The handlers above do not return, so both success and a caught failure reach this point and
    // end the saving state.
    m_savingAvailability = false;
    Q_EMIT changed();
}

void AccountModel::chooseLanguage(const QString &value)
{
    if (!m_locale)
        return;
    // An empty string becomes no choice, which follows the system, while "pl" is passed on as the
    // chosen language.
    runDetached(m_locale->select(value.isEmpty() ? std::nullopt : std::optional<QString>(value)),
                "Choosing the language");
}

void AccountModel::disconnectThis()
{
    // An identity exists only after wire and while signed in, so disconnect can use the auth
    // controller and the client holder without checking them.
    if (identity())
        runDetached(disconnect(), "Disconnecting this device");
}

Task<> AccountModel::disconnect()
{
    const auto client = m_client->client();
    if (!client)
        co_return;
    // Clears the mark of an earlier attempt before trying again. Success sets nothing here: the
    // screen then follows the auth controller's state.
    m_disconnectFailed = false;
    Q_EMIT changed();
    try {
        // Started outside the await: GCC 12 mishandles temporaries with destructors inside one.
        Task<> disconnecting = disconnectThisDevice(*m_auth, *client);
        co_await m_tasks(std::move(disconnecting));
    } catch (const ApiException &) {
        m_disconnectFailed = true;
        Q_EMIT changed();
    } catch (const std::exception &) {
        m_disconnectFailed = true;
        Q_EMIT changed();
    }
}

void AccountModel::signOut()
{
    // Asks the auth controller alone and does not go through disconnectThisDevice, so the failure
    // flag above plays no part.
    if (m_auth)
        runDetached(m_auth->logout(), "Signing out");
}

} // namespace vq
