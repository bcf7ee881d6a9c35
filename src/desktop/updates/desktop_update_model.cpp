/*
 * Turns the update controller's state into the strings, numbers and undefined values that QML
 * bindings read. Nothing of that state is cached: a getter reads the controller at the moment of
 * the call, and one changed signal, raised by a new state or by the call flag, tells the bindings
 * to read again.
 */
#include "desktop/updates/desktop_update_model.h"

#include "app/text/text_formats.h"
#include "core/ui_thread.h"
#include "desktop/updates/update_settings.h"

#include <QMetaEnum>

namespace vq {

const Provider<DesktopUpdateModel> desktopUpdateModelProvider{
    "desktopUpdateModelProvider", [](Scope &scope) {
        return std::make_shared<DesktopUpdateModel>(scope.share(desktopUpdateControllerProvider),
                                                    scope.share(desktopCallActiveProvider),
                                                    scope.read(desktopUpdateSettingsProvider).installedVersion);
    }};

DesktopUpdateModel::DesktopUpdateModel(std::shared_ptr<DesktopUpdateController> controller,
                                       std::shared_ptr<Observable<bool>> call, QString installedVersion,
                                       QObject *parent)
    : QObject(parent)
    , m_controller(std::move(controller))
    , m_call(std::move(call))
    , m_installedVersion(std::move(installedVersion))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_controller.get(), &DesktopUpdateController::stateChanged, this, &DesktopUpdateModel::changed);
    // callActive comes from this observable and not from the controller's state, so without this
    // second connection its bindings would miss a call that leaves the state untouched.
    connect(m_call.get(), &ObservableBase::changed, this, &DesktopUpdateModel::changed);
}

QString DesktopUpdateModel::phase() const
{
    // The enumerator names themselves reach QML, so renaming one in DesktopUpdatePhase changes the
    // values that views receive.
    return QString::fromLatin1(QMetaEnum::fromType<DesktopUpdatePhase>().valueToKey(int(state().phase)));
}

qint64 DesktopUpdateModel::sizeBytes() const
{
    return state().offer && state().offer->sizeBytes ? *state().offer->sizeBytes : -1;
}

qint64 DesktopUpdateModel::total() const
{
    if (state().expected)
        return *state().expected;
    return sizeBytes();
}

QVariant DesktopUpdateModel::progress() const
{
    const std::optional<double> value = state().progress();
    // An invalid QVariant arrives in QML as undefined, which keeps an unknown total apart from a
    // progress of 0.
    return value ? QVariant(*value) : QVariant();
}

QString DesktopUpdateModel::failure() const
{
    if (!state().failure)
        return {};
    switch (*state().failure) {
    case DesktopUpdateFailure::network:
        return QStringLiteral("network");
    case DesktopUpdateFailure::signature:
        return QStringLiteral("signature");
    case DesktopUpdateFailure::other:
        break;
    }
    return QStringLiteral("other");
}

QString DesktopUpdateModel::checkedAtText(const QString &language) const
{
    if (!state().checkedAt)
        return {};
    return formatSkeleton(language, u"Hm", state().checkedAt->toLocalTime());
}

} // namespace vq
