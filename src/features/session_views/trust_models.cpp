/*
 * Turns the shared list of paired devices and the content trust state into texts and signals for
 * the views. One model follows this device's own trust: each change is compared with the last
 * known state, so the moment a limit ends can be told from other changes. The other looks its
 * device up by id on every read, so its texts follow the list without a cached copy. Its confirm
 * and revoke share one coroutine and one busy flag, and end in a single message.
 */
#include "features/session_views/trust_models.h"

#include "app/text/text_formats.h"
#include "core/detached_task.h"
#include "features/auth/auth_controller.h"
#include "features/session_views/device_trust.h"

#include <QTimer>

namespace vq {

ContentTrustModel::ContentTrustModel(QObject *parent)
    : ScreenModel(parent)
{
}

ContentTrustModel::~ContentTrustModel() = default;

void ContentTrustModel::wire(Scope &scope)
{
    // Asked before watch(), so the answer is about a list from before this model and not one that
    // its own watch brings into being.
    m_listExisted = scope.exists(pairedDevicesProvider);
    m_list = scope.watch(pairedDevicesProvider);
    m_trust = scope.watch(contentTrustProvider);
    m_clock = &scope.read(clockProvider);
    // The starting point for follow(): a device that is not limited at wiring sends no trusted()
    // until it has been limited and then freed.
    m_wasLimited = limited();
    connect(m_trust.get(), &ContentTrustHolder::changed, this, &ContentTrustModel::follow);
    // Applies a value set before wiring, when the setter had no list to work on; a later one goes
    // through the setter directly.
    setRefreshOnShow(m_refreshOnShow);
}

void ContentTrustModel::setRefreshOnShow(bool refresh)
{
    m_refreshOnShow = refresh;
    // A list kept from before is read again on the next turn, if the view is still shown.
    if (m_refreshOnShow && m_listExisted && m_list) {
        // Cleared so that setting the property again does not queue another refresh from this
        // model.
        m_listExisted = false;
        QTimer::singleShot(0, this, [this] { m_list->refresh(); });
    }
}

void ContentTrustModel::follow()
{
    const bool now = limited();
    // Only the step from limited to not limited counts: true then false confirms, while false then
    // false does not.
    const bool confirmed = m_wasLimited && !now;
    m_wasLimited = now;
    Q_EMIT changed();
    if (confirmed)
        Q_EMIT trusted();
}

QStringList ContentTrustModel::pendingIds() const
{
    QStringList ids;
    if (m_trust) {
        for (const PairedDevice &d : m_trust->value().pending)
            ids << d.id;
    }
    return ids;
}

ContentTrustModel::Copy ContentTrustModel::copy() const
{
    // The device is dereferenced below without a check of its own, so this test must come first.
    if (!limited() || !attached())
        return {};
    const PairedDevice &device = *m_trust->value().device;
    std::optional<QString> when;
    if (device.contentFrom)
        when = formatPairingMoment(l10n(), *device.contentFrom, m_clock->now());
    // The local device hides the inherited device(), which supplies the wording for the kind of
    // device; hence this->.
    const ContentLimitCopy c = contentLimitCopy(this->device(), device, when);
    return {c.title, c.body, c.strong};
}

DeviceTrustModel::DeviceTrustModel(QObject *parent)
    : ScreenModel(parent)
{
}

DeviceTrustModel::~DeviceTrustModel() = default;

void DeviceTrustModel::wire(Scope &scope)
{
    m_auth = &scope.read(authControllerProvider);
    m_list = scope.watch(pairedDevicesProvider);
    m_clock = &scope.read(clockProvider);
    m_confirm = [&scope](PairedDevice device) { return confirmPairedDevice(scope, std::move(device)); };
    m_revoke = [&scope](PairedDevice device) { return revokePairedDevice(scope, std::move(device)); };
    connect(m_list.get(), &PairedDevicesList::changed, this, &DeviceTrustModel::changed);
    // The title also uses the signed-in number, so it must be read again when the sign-in state
    // changes.
    connect(m_auth, &AuthController::stateChanged, this, &DeviceTrustModel::changed);
}

void DeviceTrustModel::setDeviceId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT changed();
}

void DeviceTrustModel::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    Q_EMIT changed();
}

std::optional<PairedDevice> DeviceTrustModel::device() const
{
    if (!m_list)
        return std::nullopt;
    // Returns a copy, so the caller's device does not depend on the list staying unchanged.
    for (const PairedDevice &d : m_list->devices()) {
        if (d.id == m_id)
            return d;
    }
    return std::nullopt;
}

QString DeviceTrustModel::name() const
{
    const auto d = device();
    return d ? d->name : QString();
}

QString DeviceTrustModel::title() const
{
    const auto d = device();
    if (!d || !attached())
        return {};
    // Null unless signed in; the title then gets an empty number.
    const auto *in = std::get_if<AuthSignedIn>(&m_auth->state());
    return pendingBannerTitle(l10n(), *d, in ? in->identity.primaryNumber : QString(), m_compact);
}

QString DeviceTrustModel::text() const
{
    const auto d = device();
    if (!d || !attached())
        return {};
    std::optional<QString> when;
    if (d->contentFrom)
        when = formatMoment(l10n(), *d->contentFrom, m_clock->now());
    return pendingBannerText(l10n(), *d, when, m_compact);
}

QString DeviceTrustModel::revokeTitle() const
{
    // Qualified because this class's own text() hides the inherited lookup by id.
    return attached() ? ScreenModel::text("deviceRevokeTitle", {{QStringLiteral("name"), name()}}) : QString();
}

QString DeviceTrustModel::revokeMessage() const
{
    return attached() ? ScreenModel::text("deviceRevokeMessage") : QString();
}

void DeviceTrustModel::confirm()
{
    const auto d = device();
    // The flag covers both actions, so a running confirm also blocks a revoke, and the other way
    // round.
    if (m_busy || !d)
        return;
    runDetached(change(*d, true), "Confirming a paired device");
}

void DeviceTrustModel::revoke()
{
    const auto d = device();
    if (m_busy || !d)
        return;
    runDetached(change(*d, false), "Disconnecting a paired device");
}

Task<> DeviceTrustModel::change(PairedDevice device, bool confirming)
{
    m_busy = true;
    Q_EMIT changed();
    // Kept for the final message, because the device is moved away below.
    const QString name = device.name;
    std::optional<ApiException> failure;
    try {
        if (confirming)
            co_await m_tasks(m_confirm(std::move(device)));
        else
            co_await m_tasks(m_revoke(std::move(device)));
    } catch (const ApiException &e) {
        failure = e;
    } catch (const std::exception &) {
        // Other exceptions clear the flag too, or the model would refuse every later action.
        m_busy = false;
        Q_EMIT changed();
        Q_EMIT done(ScreenModel::text("apiSomethingWentWrong"));
        co_return;
    }
    // Cleared before done() is sent, so a handler of it already finds the model ready for another
    // action.
    m_busy = false;
    Q_EMIT changed();
    if (failure)
        Q_EMIT done(deviceTrustErrorMessage(l10n(), *failure, platform()));
    else
        Q_EMIT done(
            ScreenModel::text(confirming ? "deviceConfirmed" : "deviceRevoked", {{QStringLiteral("name"), name}}));
}

} // namespace vq
