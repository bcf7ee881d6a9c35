#pragma once
// The theme in force: light or dark by the root's theme mode, its colour tokens, shadows and type
// scale. A change of mode cross-fades every token over 200 ms (linear).
//
//     Rectangle { color: PbxTheme.colors.background }

#include "core/scope/observable.h"
#include "core/scope/scope.h"
#include "app/theme/pbx_colors.h"
#include "app/theme/pbx_shadows.h"
#include "app/theme/pbx_type_scale.h"
#include "app/theme/theme_mode.h"

#include <QObject>
#include <QVariantAnimation>
#include <QVariantList>

namespace vq {

class PbxTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // "system", "light" or "dark": what decides the theme.
    Q_PROPERTY(QString mode READ mode NOTIFY darkChanged)
    Q_PROPERTY(vq::PbxColors *colors READ colors CONSTANT)
    Q_PROPERTY(vq::PbxTypeScale *type READ type CONSTANT)
    Q_PROPERTY(QVariantList shadowLow READ shadowLow NOTIFY shadowsChanged)
    Q_PROPERTY(QVariantList shadowMedium READ shadowMedium NOTIFY shadowsChanged)
    Q_PROPERTY(QVariantList shadowHigh READ shadowHigh NOTIFY shadowsChanged)
    // The system the theme draws for: "macos", "windows", "ios" or "android", the running system's
    // unless set (tests draw the macOS forms here).
    Q_PROPERTY(QString platform READ platform WRITE setPlatform NOTIFY platformChanged)
    // The desktop controls follow the theme's platform, not the running system.
    Q_PROPERTY(bool isMacDesktop READ isMacDesktop NOTIFY platformChanged)
    // The corner radius of every desktop control: 10 on macOS, 8 elsewhere.
    Q_PROPERTY(int desktopControlRadius READ desktopControlRadius NOTIFY platformChanged)
public:
    static constexpr int transitionMs = 200;

    // The desktop follows its theme preference (system: the system's mode); phones follow the system.
    explicit PbxTheme(Scope &scope, QObject *parent = nullptr);

    bool dark() const { return m_dark; }
    QString mode() const;
    PbxColors *colors() { return &m_colors; }
    PbxTypeScale *type() { return &m_type; }
    const PbxShadowSet &shadows() const { return m_shadows; }
    QVariantList shadowLow() const;
    QVariantList shadowMedium() const;
    QVariantList shadowHigh() const;

    QString platform() const { return m_platform; }
    void setPlatform(const QString &platform);
    bool isMacDesktop() const { return m_platform == QLatin1String("macos"); }
    int desktopControlRadius() const { return isMacDesktop() ? 10 : 8; }

    // Ends a running cross-fade at once.
    Q_INVOKABLE void finishTransition();

Q_SIGNALS:
    void darkChanged();
    void shadowsChanged();
    void platformChanged();

private:
    void decide(bool animate);
    void show(double t);

    bool m_isDesktop;
    QString m_platform;
    Observable<bool> &m_systemDark;
    Observable<ThemeMode> &m_chosen;
    bool m_dark = false;
    PbxColors m_colors;
    PbxTypeScale m_type;
    PbxShadowSet m_shadows;
    PbxColorSet m_fromColors;
    PbxShadowSet m_fromShadows;
    QVariantAnimation m_transition;
};

// Whether the system prefers dark: from the platform's appearance, else from its palette; follows
// changes of either.
extern const Provider<Observable<bool>> systemDarkModeProvider;

extern const Provider<PbxTheme> pbxThemeProvider;

} // namespace vq
