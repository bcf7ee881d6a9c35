#pragma once
// A headless scene for the kit's controls: a scope with a fake clock, a recording browser port and the
// desktop or phone platform, and a window showing one QML item.

#include "app/kit/qml_network_guard.h"
#include "app/kit/url_opener.h"
#include "app/root/composition.h"
#include "app/text/locale_controller.h"
#include "core/clock.h"
#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "desktop/sound/ringtone.h"
#include "desktop/system/desktop_system.h"
#include "desktop/window/desktop_window.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <functional>
#include <memory>

namespace vq::test {

struct KitSceneOptions {
    AppOs os = AppOs::windows;
    QSize size{1280, 800};
    QStringList systemLanguages{QStringLiteral("en-GB")};
    bool openerAccepts = true;
    // Further overrides of a test (a fake phone engine, say).
    std::function<void(Scope::Overrides &)> configure;
    // Runs on the new scope before the scene's QML is made (to store a session, say).
    std::function<void(Scope &)> prepare;
};

// The scene's window as the call presenter sees it: always shown and focused, and nothing it is asked
// to do (compact modes, hiding, quitting) touches the scene's window. Tests that want those bind
// their own.
class StillDesktopWindow final : public DesktopWindow {
public:
    Task<> bringToFront() override { co_return; }
    Task<> hide() override { co_return; }
    Task<> minimize() override { co_return; }
    Task<> toggleMaximize() override { co_return; }
    Task<> requestClose() override { co_return; }
    Task<> quit() override { co_return; }
    Task<> enterCompact(QSize, Qt::Alignment) override { co_return; }
    Task<> leaveCompact() override { co_return; }
    bool isFocused() const override { return true; }
    bool isVisible() const override { return true; }
};

// The macOS system service speaks to the native side, which scenes do not have: under an injected
// macOS the scene's system answers nothing and shows nothing.
class QuietDesktopSystem final : public DesktopSystem {
public:
    Task<std::optional<bool>> launchAtLogin() override { co_return std::nullopt; }
    Task<bool> setLaunchAtLogin(bool) override { co_return false; }
    Task<bool> openFile(QString, QString) override { co_return false; }
    Task<bool> prepareNotices() override { co_return false; }
    Task<> showNotice(DesktopNotice) override { co_return; }
    Task<> closeNotice(QString) override { co_return; }
    Task<> requestAttention(bool) override { co_return; }
};

// Scenes ring without sound.
class SilentRingtone final : public DesktopRingtone {
public:
    void start() override { }
    void stop() override { }
};

inline Scope::Overrides kitSceneOverrides(const KitSceneOptions &options, const std::shared_ptr<FakeClock> &clock,
                                          const std::shared_ptr<RecordingUrlOpener> &opener)
{
    Scope::Overrides overrides;
    overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock))
        .addValue(urlOpenerProvider, std::static_pointer_cast<UrlOpener>(opener))
        .addValue(platformCapabilitiesProvider,
                  std::make_shared<PlatformCapabilities>(PlatformCapabilities{options.os}))
        .addValue(systemLanguagesProvider, std::make_shared<Observable<QStringList>>(options.systemLanguages));
    if (options.configure)
        options.configure(overrides);
    overrides.bind(desktopWindowProvider, [](Scope &) { return std::make_shared<StillDesktopWindow>(); })
        .bind(desktopRingtoneProvider, [](Scope &) { return std::make_shared<SilentRingtone>(); });
    if (options.os == AppOs::macos)
        overrides.bind(desktopSystemProvider, [](Scope &) { return std::make_shared<QuietDesktopSystem>(); });
    return overrides;
}

class KitScene {
public:
    explicit KitScene(const QByteArray &qml, KitSceneOptions options = {})
        : clock(std::make_shared<FakeClock>())
        , opener(std::make_shared<RecordingUrlOpener>(options.openerAccepts))
        , scope(withApplicationBindings(kitSceneOverrides(options, clock, opener)))
    {
        if (options.prepare)
            options.prepare(scope);
        guardQmlNetwork(*view.engine());
        scope.attach(*view.engine());
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(options.size);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloquin\n" + qml, QUrl(QStringLiteral("qrc:/kit-scene.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setParentItem(view.contentItem());
        root->setSize(view.size());
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the scene's window was not shown");
    }

    // By QObject children first, then through the item tree: screens a Loader or StackView made, and
    // delegates, are items of the scene without being QObject children of its root.
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        if (T *inScene = root->findChild<T *>(name))
            return inScene;
        if (T *inWindow = view.contentItem()->findChild<T *>(name))
            return inWindow;
        return findInItems<T>(view.contentItem(), name);
    }
    template <typename T> static T *findInItems(QQuickItem *item, const QString &name)
    {
        for (QQuickItem *child : item->childItems()) {
            if (T *found = child->findChild<T *>(name))
                return found;
            if (auto *self = qobject_cast<T *>(child); self && (name.isEmpty() || child->objectName() == name))
                return self;
            if (T *deeper = findInItems<T>(child, name))
                return deeper;
        }
        return nullptr;
    }
    // The first shown item of that name at or below top, walking the item tree (a hidden item hides
    // what it holds); none when top is none.
    static QQuickItem *shownIn(QQuickItem *top, const QString &name)
    {
        if (!top || !top->isVisible())
            return nullptr;
        if (top->objectName() == name)
            return top;
        for (QQuickItem *child : top->childItems()) {
            if (QQuickItem *found = shownIn(child, name))
                return found;
        }
        return nullptr;
    }
    QVariant call(const char *function, QVariantList args = {})
    {
        QVariant out;
        QGenericArgument a[4];
        QList<QVariant> held = args;
        for (int i = 0; i < held.size() && i < 4; ++i)
            a[i] = Q_ARG(QVariant, held[i]);
        QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, out), a[0], a[1], a[2], a[3]);
        return out;
    }
    void key(Qt::Key key, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&view, &press);
        if (!autoRepeat) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &release);
        }
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RecordingUrlOpener> opener;
    Scope scope;
    // The root outlives the window, so that forms still open when the window goes report to a live scene.
    std::unique_ptr<QQuickItem> root;
    QQuickView view;
};

} // namespace vq::test
