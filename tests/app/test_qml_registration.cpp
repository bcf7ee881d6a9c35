// A C++ object of an area library reaches QML as a singleton of the module, served from the scope.
#include "app/router/app_router.h"
#include "app/root/app_routing.h"
#include "testsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vq;

namespace {

// Only auth is set, which is enough for the redirects to let the pages used here stand: a
// signed-in session stays on /history and /contacts, while one still loading would be sent to
// /splash.
class SignedInSources final : public RouterSources {
public:
    RedirectInput snapshot() const override
    {
        RedirectInput input;
        input.auth = RedirectAuth::SignedIn;
        return input;
    }
};

} // namespace

class QmlRegistrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { vq::test::failOnWarnings(); }

    void singletonIsTheScopesObject()
    {
        // The override goes in with the constructor, so it is in place before the router is first
        // read. The scope is declared outside the inner block, which keeps the router reference
        // valid after the engine has gone.
        Scope scope(Scope::Overrides().add(routerSourcesProvider, [](Scope &) { return std::make_shared<SignedInSources>(); }));
        AppRouter &router = scope.read(appRouterProvider);
        router.go(QStringLiteral("/history"));
        {
            QQmlEngine engine;
            // Must come before create(): the binding on AppRouter is evaluated there and needs the
            // scope to serve it.
            scope.attach(engine);
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            // The property is a binding, so it follows later moves of the router. The function's
            // parameter is untyped, which the meta-object system treats as a QVariant, hence the
            // Q_ARG type in the call below.
            component.setData("import QtQml\nimport Velloquin\nQtObject {\n"
                              "  property string seen: AppRouter.location\n"
                              "  function go(l) { AppRouter.navigate(l) }\n}",
                              QUrl());
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("seen").toString(), QStringLiteral("/history"));
            // A round trip: QML moves the router, C++ sees the new location on its own reference,
            // and the binding picks the change up again.
            QMetaObject::invokeMethod(object.get(), "go", Q_ARG(QVariant, QStringLiteral("/contacts")));
            QCOMPARE(router.location(), QStringLiteral("/contacts"));
            QCOMPARE(object->property("seen").toString(), QStringLiteral("/contacts"));
        }
        // The engine is gone; the scope still owns the router.
        QCOMPARE(scope.read(appRouterProvider).location(), QStringLiteral("/contacts"));
    }

    // Singletons come from the scope attached to their engine, not from whichever scope began last.
    void enginesOfScopesThatEndOutOfOrder()
    {
        // Held by unique_ptr so that a scope can end before one made later, which plain locals
        // could not do.
        const auto makeScope = [](const char *location) {
            auto scope = std::make_unique<Scope>(
                Scope::Overrides().add(routerSourcesProvider, [](Scope &) { return std::make_shared<SignedInSources>(); }));
            scope->read(appRouterProvider).go(QString::fromLatin1(location));
            return scope;
        };
        const auto seenBy = [](Scope &scope) {
            QQmlEngine engine;
            scope.attach(engine);
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData("import QtQml\nimport Velloquin\nQtObject { property string seen: AppRouter.location }", QUrl());
            std::unique_ptr<QObject> object(component.create());
            // On failure the error text is returned in place of a location, so the comparison in
            // the test prints the cause.
            return object ? object->property("seen").toString() : component.errorString();
        };
        auto first = makeScope("/contacts");
        auto second = makeScope("/history");
        // The older scope ends while the newer one still has to serve an engine.
        first.reset();
        QCOMPARE(seenBy(*second), QStringLiteral("/history"));
        second.reset();
        auto third = makeScope("/contacts");
        QCOMPARE(seenBy(*third), QStringLiteral("/contacts"));
    }
};

QTEST_MAIN(QmlRegistrationTest)
#include "test_qml_registration.moc"
