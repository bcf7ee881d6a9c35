// QML sees the process's phone controller, its state and the phone enumerations.

#include "features/phone/phone_controller.h"
#include "testsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vq;

// Loads a small QML object whose bindings read the PhoneController singleton, then changes the
// state from both sides. A change made in C++ has to show in the bindings, and a call made from
// QML has to show in the C++ controller, which proves that both hold the same instance.
class TestPhoneQml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Turns warnings into failures, so a binding that fails to resolve a name can't pass
    // unnoticed.
    void init() { vq::test::failOnWarnings(); }

    void stateReachesQml()
    {
        Scope scope;
        auto &controller = scope.read(phoneControllerProvider);
        QQmlEngine engine;
        // Attached before the component is created, so that its first bindings already find this
        // scope's controller.
        scope.attach(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Velloquin\nQtObject {\n"
                          "  property bool idle: PhoneController.state.status === PhoneEnums.Idle\n"
                          "  property bool error: PhoneController.state.status === PhoneEnums.Error\n"
                          "  property bool callScreen: PhoneController.showsCallScreen\n"
                          "  property bool canDial: PhoneController.canDial\n"
                          "  property bool speakerOn: PhoneController.state.isSpeakerOn\n"
                          "  function speaker() { PhoneController.toggleSpeaker() }\n}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(object->property("idle").toBool());
        QVERIFY(!object->property("callScreen").toBool());
        // The bindings are read straight afterwards, with no event loop in between, so the change
        // signal has to be sent during stop().
        controller.stop(PhoneStatus::Error);
        QVERIFY(object->property("error").toBool());
        QVERIFY(!object->property("canDial").toBool());
        QMetaObject::invokeMethod(object.get(), "speaker");
        QVERIFY(controller.state().isSpeakerOn);
        QVERIFY(object->property("speakerOn").toBool());
    }
};

QTEST_MAIN(TestPhoneQml)
#include "test_phone_qml.moc"
