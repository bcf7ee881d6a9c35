// A C++ object of an area library reaches QML as a singleton of the module, served from the scope.
#include "app/router/app_router.h"
#include "app/root/app_routing.h"
#include "testsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vq;

namespace {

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
        Scope scope(Scope::Overrides().add(routerSourcesProvider, [](Scope &) { return std::make_shared<SignedInSources>(); }));
        AppRouter &router = scope.read(appRouterProvider);
        router.go(QStringLiteral("/history"));
        {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData("import QtQml\nimport Velloquin\nQtObject {\n"
                              "  property string seen: AppRouter.location\n"
                              "  function go(l) { AppRouter.navigate(l) }\n}",
                              QUrl());
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("seen").toString(), QStringLiteral("/history"));
            QMetaObject::invokeMethod(object.get(), "go", Q_ARG(QVariant, QStringLiteral("/contacts")));
            QCOMPARE(router.location(), QStringLiteral("/contacts"));
            QCOMPARE(object->property("seen").toString(), QStringLiteral("/contacts"));
        }
        // The engine is gone; the scope still owns the router.
        QCOMPARE(scope.read(appRouterProvider).location(), QStringLiteral("/contacts"));
    }
};

QTEST_MAIN(QmlRegistrationTest)
#include "test_qml_registration.moc"
