/*
 * Decides between light and dark and drives the fade between them. A change of the system's
 * appearance, or on a desktop of the chosen mode, leads to decide(), which snapshots what is shown
 * and starts the animation; each step of it calls show(), which mixes snapshot and target. Colours
 * and shadows thus move together, and the type scale follows the colours.
 */
#include "app/theme/pbx_theme.h"

#include "core/platform_capabilities.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <qpa/qplatformtheme.h>
#include <private/qguiapplication_p.h>

namespace vq {

namespace {

QString platformName(AppOs os)
{
    switch (os) {
    case AppOs::android:
        return QStringLiteral("android");
    case AppOs::ios:
        return QStringLiteral("ios");
    case AppOs::macos:
        return QStringLiteral("macos");
    case AppOs::windows:
        break;
    }
    return QStringLiteral("windows");
}

QVariantList toVariants(const PbxShadowList &list)
{
    QVariantList out;
    for (const PbxBoxShadow &shadow : list)
        out.append(QVariant::fromValue(shadow));
    return out;
}

// Asks Qt's platform theme first, through private headers that may change between Qt releases. If
// that gives no answer, a window colour darker than its text counts as dark; equal lightness
// counts as light.
bool systemPrefersDark()
{
    if (const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme()) {
        switch (theme->appearance()) {
        case QPlatformTheme::Appearance::Dark:
            return true;
        case QPlatformTheme::Appearance::Light:
            return false;
        default:
            break;
        }
    }
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// Follows the system's appearance through the events Qt sends when it changes.
class SystemDarkMode final : public Observable<bool> {
public:
    SystemDarkMode()
        : Observable<bool>(systemPrefersDark())
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application object sees the events of other objects too, hence the check
        // of watched. Returning false lets each event go on to its receiver.
        if (watched == QCoreApplication::instance()
            && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
            set(systemPrefersDark());
        return false;
    }
};

} // namespace

// m_type keeps a reference to m_colors, so m_colors must stay declared before it. The last call,
// without animation, fills the colours and shadows before anyone can read them.
PbxTheme::PbxTheme(Scope &scope, QObject *parent)
    : QObject(parent)
    , m_isDesktop(scope.read(platformCapabilitiesProvider).isDesktop())
    , m_platform(platformName(scope.read(platformCapabilitiesProvider).os))
    , m_systemDark(scope.read(systemDarkModeProvider))
    , m_chosen(scope.read(chosenThemeModeProvider))
    , m_type(m_colors)
    , m_shadows(PbxShadowSet::light())
{
    if (m_isDesktop)
        connect(&m_chosen, &ObservableBase::changed, this, [this] { decide(true); });
    connect(&m_systemDark, &ObservableBase::changed, this, [this] { decide(true); });

    m_transition.setDuration(transitionMs);
    m_transition.setEasingCurve(QEasingCurve::Linear);
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) { show(t.toDouble()); });
    decide(false);
}

QString PbxTheme::mode() const
{
    return m_isDesktop ? wireName(m_chosen.value()) : QStringLiteral("system");
}

void PbxTheme::setPlatform(const QString &platform)
{
    if (platform == m_platform)
        return;
    m_platform = platform;
    Q_EMIT platformChanged();
}

void PbxTheme::decide(bool animate)
{
    bool dark = m_systemDark.value();
    if (m_isDesktop && m_chosen.value() != ThemeMode::system)
        dark = m_chosen.value() == ThemeMode::dark;
    const bool changed = dark != m_dark;
    m_dark = dark;
    if (!animate) {
        m_fromColors = m_colors.set();
        m_fromShadows = m_shadows;
        show(1.0);
    } else if (changed) {
        // A fade starts from what is shown now, even half-way through another.
        m_transition.stop();
        // set() returns the live set, so it is copied here, before the first step overwrites it.
        m_fromColors = m_colors.set();
        m_fromShadows = m_shadows;
        m_transition.start();
    }
    // Sent after the fade has started: listeners find dark() already at its new value while the
    // colours are still near the old ones.
    if (changed || !animate)
        Q_EMIT darkChanged();
}

void PbxTheme::show(double t)
{
    const PbxColorSet &target = m_dark ? PbxColorSet::dark() : PbxColorSet::light();
    const PbxShadowSet &targetShadows = m_dark ? PbxShadowSet::dark() : PbxShadowSet::light();
    // At the end the target itself is used, not a mix, so shadows shrunk to nothing leave the list
    // too.
    m_colors.setSet(t >= 1.0 ? target : PbxColorSet::lerp(m_fromColors, target, t));
    const PbxShadowSet shadows = t >= 1.0 ? targetShadows : PbxShadowSet::lerp(m_fromShadows, targetShadows, t);
    if (!(shadows == m_shadows)) {
        m_shadows = shadows;
        Q_EMIT shadowsChanged();
    }
}

void PbxTheme::finishTransition()
{
    // Stopping leaves the animation at its present value; the call below brings the colours and
    // shadows to the target.
    if (m_transition.state() == QAbstractAnimation::Running)
        m_transition.stop();
    show(1.0);
}

QVariantList PbxTheme::shadowLow() const { return toVariants(m_shadows.low); }
QVariantList PbxTheme::shadowMedium() const { return toVariants(m_shadows.medium); }
QVariantList PbxTheme::shadowHigh() const { return toVariants(m_shadows.high); }

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to its source file.
const Provider<Observable<bool>> systemDarkModeProvider{
    "systemDarkModeProvider", [](Scope &) { return std::make_shared<SystemDarkMode>(); }};

const Provider<PbxTheme> pbxThemeProvider{"pbxThemeProvider",
                                          [](Scope &scope) { return std::make_shared<PbxTheme>(scope); }};

} // namespace vq
