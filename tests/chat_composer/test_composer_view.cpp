// The composer view in a real scene, signed in to the simulated PBX with a real SQLite file: on desktop
// Enter sends and never inserts a line, Shift with Enter does, the byte limit counts mention tokens, an
// edit reports a missing answer, a closed edit window and an unchanged text; on a phone Enter starts a
// new line and the mention button opens the picker of the group's members, whose chip removes the
// mention again.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "sim_session.h"
#include "testsupport.h"

#include "app/theme/pbx_theme.h"
#include "core/secure_session_store.h"
#include "core/testing/wait_for.h"
#include "features/chat/composer/composer_controller.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"

#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>

using namespace vq;

namespace {

// One signed-in window over the simulator that the whole test class shares. The constructor only
// looks up ids; the window, its scope and the composer exist from open() on, so every helper that
// reads scene needs a successful open() first. The simulator is held by reference and must outlive
// this.
struct ComposerScene {
    test::PbxSimFixture &sim;
    QString direct;
    QString group;
    QString adam;
    std::unique_ptr<test::KitScene> scene;

    explicit ComposerScene(test::PbxSimFixture &simulator)
        : sim(simulator)
    {
        const QJsonObject state = sim.control("GET", "/_sim/chat/state").json().toObject();
        // Everything that is not "direct" counts as the group, and a later conversation of the
        // same kind replaces an earlier one, so this expects one of each.
        for (const QJsonValue &c : state.value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                direct = c.toObject().value("id").toString();
            else
                group = c.toObject().value("id").toString();
        }
        // The actor id of number 202, from which byteLimit() builds the mention token.
        adam = state.value("actors").toObject().value("202").toString();
    }
    ~ComposerScene()
    {
        // Without open() there is no scope to ask for a store, so there is nothing to wipe.
        if (!scene)
            return;
        // The order matters: the store is taken while the scope still exists, then the window and
        // scope go, and the wipe runs last, when the scene no longer uses the data. The shared
        // pointer keeps the store alive in between.
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
    }

    // The composer of the conversation, alone in the window, once the chat is live and knows it.
    bool open(const QString &conversationId, AppOs os)
    {
        test::KitSceneOptions options;
        options.os = os;
        // Any system other than Windows gets the narrow phone window.
        options.size = os == AppOs::windows ? QSize(900, 400) : QSize(360, 640);
        // The callback keeps a pointer to this object, so the object must stay where it is while
        // the scene is built.
        options.prepare = [this](Scope &scope) {
            scope.read(pbxThemeProvider).finishTransition();
            test::storeSimSession(scope, sim);
        };
        // The id is pasted into the QML source unescaped, so it must not contain a quote or a
        // backslash. Anchored to the bottom, the composer grows upwards as lines are added.
        scene = std::make_unique<test::KitScene>(
            "Item { Composer { objectName: \"composer\"; width: parent.width; anchors.bottom: parent.bottom; "
            "conversationId: \""
                + conversationId.toUtf8() + "\" } }",
            options);
        ChatController &chat = scene->scope.read(chatControllerProvider);
        // Both conditions are needed, since a live link alone does not show that this conversation
        // has been loaded. After 20 seconds the result is false, and the calling test turns that
        // into a failure.
        return QTest::qWaitFor(
            [&] { return chat.state().link == ChatLink::live && chat.state().byId(conversationId).has_value(); },
            20000);
    }
    QObject *model() const { return scene->find<QObject>(QStringLiteral("composerModel")); }
    QQuickItem *field() const { return scene->find(QStringLiteral("composerField")); }
    // What the user sees: a mention appears here as its label, not as its token.
    QString fieldText() const { return field()->property("text").toString(); }
    // Waits for pending layout work, so that sizes and visibility read afterwards are current. A
    // failed check returns from this helper only; the test is still marked as failed.
    void settle() { QVERIFY(QQuickTest::qWaitForPolish(&scene->view)); }
    void focusField()
    {
        // Keys go to the window, which hands them to the item with active focus, so a test calls
        // this before it types.
        field()->forceActiveFocus();
        QTRY_VERIFY(field()->hasActiveFocus());
    }
    // Typed as the keyboard would, one character after the other.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // The event carries the character as text with key code 0, which lets letters such as
            // "ń" through without a matching key. Keys whose code or modifiers matter go through
            // press().
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&scene->view, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&scene->view, &release);
        }
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&scene->view, key, modifiers);
    }
    ComposerController &composer(const QString &conversationId)
    {
        return scene->scope.read(composerProvider, conversationId);
    }
    QStringList serverTexts(const QString &conversationId)
    {
        // The simulator performs the request as the signed-in number, so the result is what the
        // PBX has stored and not what the app shows. A reply without items gives an empty list,
        // which lets callers poll.
        const QJsonObject page = sim.control("POST", "/_sim/chat/act",
                                             {{"number", sim.number()},
                                              {"method", "GET"},
                                              {"path", "/chat/conversations/" + conversationId + "/messages"},
                                              {"query", "limit=200"}})
                                     .json()
                                     .toObject();
        QStringList out;
        for (const QJsonValue &m : page.value("items").toArray())
            out << m.toObject().value("text").toString();
        return out;
    }
    // The status is dereferenced unchecked, so it must have arrived: call this after open() has
    // seen the link live.
    int maxBytes() { return int(scene->scope.read(collaborationProvider).state().status->limits.maxMessageBytes); }
};

} // namespace

class ComposerViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PbxSimFixture> m_sim;

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_sim = std::make_unique<test::PbxSimFixture>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    }
    void init()
    {
        // Runs before each test function and each data row, so a row never sees messages, failures
        // or limits set by the one before.
        test::failOnWarnings();
        QVERIFY(m_sim->reset());
    }
    // The scenes are locals of the test functions, so none still refers to the simulator when it
    // goes.
    void cleanupTestCase() { m_sim.reset(); }

    // Enter sends and inserts nothing; Enter in an empty composer does nothing; Shift with Enter adds a line.
    void desktopKeys()
    {
        ComposerScene s(*m_sim);
        QVERIFY(s.open(s.direct, AppOs::windows));
        QCOMPARE(s.model()->property("hint").toString(), "Write to: Adam Kowalski");
        QVERIFY(s.scene->find(QStringLiteral("keyHint"))->isVisible());
        auto *hint = s.scene->find(QStringLiteral("composerHint"));
        QVERIFY(hint->isVisible());
        s.focusField();
        // The border is a grouped property, so its width is read through the object it returns.
        QCOMPARE(s.scene->find(QStringLiteral("composerBox"))->property("border").value<QObject *>()->property("width"),
                 2);
        s.press(Qt::Key_Return);
        QCOMPARE(s.fieldText(), QString());
        s.type("Dzień dobry");
        s.press(Qt::Key_Return, Qt::ShiftModifier);
        s.type("Jak leci?");
        QCOMPARE(s.fieldText(), "Dzień dobry\nJak leci?");
        // The spy is in place before the key press, so a signal sent at once is counted too. The
        // model is known here only as a QObject, hence the signal by name.
        QSignalSpy sent(s.model(), SIGNAL(sent()));
        // The keypad's Enter is a key of its own and brings a modifier; it has to send just as
        // Return does.
        s.press(Qt::Key_Enter, Qt::KeypadModifier);
        // Compared without waiting: the field is emptied within the key press, before the PBX is
        // known to have the message.
        QCOMPARE(s.fieldText(), QString());
        QTRY_COMPARE(sent.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverTexts(s.direct).contains("Dzień dobry\nJak leci?"), 10000);
        s.press(Qt::Key_Return);
        QCOMPARE(s.fieldText(), QString());
        // A single POST in total shows that neither Enter in the empty field, before and after the
        // message, sent anything.
        QCOMPARE(m_sim->requests("/api/v1/mobile/chat/conversations/" + s.direct + "/messages", "POST").size(), 1);
    }

    // Exactly the limit can be sent, one byte more cannot; a mention counts with its token.
    void byteLimit_data()
    {
        QTest::addColumn<int>("over");
        QTest::addColumn<bool>("mention");
        QTest::newRow("exactly the limit") << 0 << false;
        QTest::newRow("one byte more") << 1 << false;
        QTest::newRow("token over the limit") << 1 << true;
    }
    void byteLimit()
    {
        QFETCH(int, over);
        QFETCH(bool, mention);
        ComposerScene s(*m_sim);
        QVERIFY(s.open(s.group, AppOs::windows));
        const int limit = s.maxBytes();
        // Leaves room for the mention and some letters, so the repeat count below stays positive.
        QVERIFY(limit > 100);
        const QString label = QStringLiteral("@Adam Kowalski");
        const QString token = "<@" + s.adam + ">";
        // Two bytes a letter: "ł".
        QString text = mention ? label + " " : QString();
        // The bytes the mention takes when counted: the token in place of the label, plus the
        // space after it.
        const int used = mention ? int(token.toUtf8().size()) + 1 : 0;
        // Fills up to exactly limit + over bytes. With a limit of 1000, over 1 and no mention,
        // 1001 / 2 gives 500 letters or 1000 bytes, and the remainder adds one "x" for 1001.
        // Counting characters instead of bytes would find only 501 and miss the excess.
        text += QString(u'ł').repeated((limit + over - used) / 2);
        if ((limit + over - used) % 2)
            text += u'x';
        // The text goes in first, so the label is already there when the mention is registered for
        // it.
        s.field()->setProperty("text", text);
        if (mention)
            s.composer(s.group).addMention({label, token});
        s.settle();
        QCOMPARE(s.model()->property("tooLong").toBool(), over > 0);
        QCOMPARE(s.scene->find(QStringLiteral("sendButton"))->isEnabled(), over == 0);
        QCOMPARE(s.scene->find(QStringLiteral("tooLongNotice"))->isVisible(), over > 0);
        if (over > 0) {
            QCOMPARE(s.scene->find(QStringLiteral("tooLongNotice"))->property("message").toString(),
                     "This message is too long. Shorten it or send it in two parts.");
            // Only the row at exactly the limit goes on to send. It has no mention, so the stored
            // text can be compared with the typed one as it is.
            return;
        }
        s.focusField();
        s.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(s.serverTexts(s.group).contains(text), 10000);
    }

    // Edits of an own message: no answer, a closed window, and an unchanged text.
    void editing()
    {
        ComposerScene s(*m_sim);
        QVERIFY(s.open(s.direct, AppOs::windows));
        const MessagePage page = testing::waitFor(s.scene->scope.read(chatApiProvider).value()->messages(s.direct, 20));
        Message mine;
        for (const Message &m : page.items) {
            if (m.text == QStringLiteral("Jasne, dzwonię za 5 minut."))
                mine = m;
        }
        // A default message has an empty id, so this fails if the text was not among the messages
        // fetched.
        QVERIFY(!mine.id.isEmpty());
        // A draft that each edit has to put aside and bring back.
        s.field()->setProperty("text", "szkic");
        QSignalSpy messages(s.model(), SIGNAL(message(QString)));
        ComposerController &c = s.composer(s.direct);
        c.startEdit(mine, "everyone");
        QTRY_COMPARE(s.fieldText(), "Jasne, dzwonię za 5 minut.");
        QTRY_VERIFY(s.field()->hasActiveFocus());
        QVERIFY(s.scene->find(QStringLiteral("editingBar"))->isVisible());

        // Unchanged: no request, and still "Change saved.".
        s.press(Qt::Key_Return);
        QTRY_COMPARE(messages.size(), 1);
        // Taking the entry out empties the spy, so the next wait for size 1 means a new message.
        QCOMPARE(messages.takeFirst().first().toString(), "Change saved.");
        QTRY_COMPARE(s.fieldText(), "szkic");
        QCOMPARE(m_sim->requests({}, "PATCH").size(), 0);

        const QString path = "/api/v1/mobile/chat/conversations/" + s.direct + "/messages/" + mine.id;
        c.startEdit(mine, "everyone");
        QTRY_COMPARE(s.fieldText(), "Jasne, dzwonię za 5 minut.");
        s.field()->setProperty("text", "Jasne, za 10 minut.");
        // Set before Enter and limited to PATCH on this one message, so the chat's other requests
        // still get through.
        QVERIFY(m_sim->fail({{"method", "PATCH"}, {"path", path}, {"drop", true}, {"times", 0}}));
        s.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.takeFirst().first().toString(),
                 "Editing needs a connection to the PBX. The text stays in the field.");
        // A failed save keeps edit mode and the new text, which is why the next Enter can try the
        // same edit again without typing.
        QVERIFY(s.model()->property("editing").toBool());
        QCOMPARE(s.fieldText(), "Jasne, za 10 minut.");

        // The dropped requests have to end first, or the PBX could never answer that the window is
        // closed.
        QVERIFY(m_sim->clearFailures());
        QCOMPARE(m_sim->control("POST", "/_sim/chat/limits", {{"editWindowSeconds", 0}}).status, 200);
        s.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        QCOMPARE(messages.takeFirst().first().toString(),
                 "This message can no longer be edited. You can edit for 24 hours after sending.");
        QVERIFY(s.model()->property("editing").toBool());

        // Escape leaves edit mode and brings the draft back.
        s.press(Qt::Key_Escape);
        // The draft has outlived both failed saves.
        QTRY_COMPARE(s.fieldText(), "szkic");
        QVERIFY(!s.model()->property("editing").toBool());
    }

    // On a phone Enter starts a new line; the mention button opens the picker, a row puts the label in
    // the text and a chip; deleting the chip leaves the plain name.
    void phoneMentions()
    {
        ComposerScene s(*m_sim);
        QVERIFY(s.open(s.group, AppOs::android));
        QVERIFY(!s.scene->find(QStringLiteral("keyHint"))->isVisible());
        QCOMPARE(s.model()->property("hint").toString(), "Write a message");
        s.focusField();
        s.type("Hej");
        s.press(Qt::Key_Return);
        QCOMPARE(s.fieldText(), "Hej\n");
        s.type("do");
        auto *button = s.scene->find(QStringLiteral("mentionButton"));
        QVERIFY(button->isVisible());
        // The argument is the cursor position, here 6, the end of "Hej\ndo". A space is put before
        // the "@" because it would otherwise touch the word. The cast is needed as the size is not
        // an int.
        QMetaObject::invokeMethod(s.model(), "startMention", Q_ARG(int, int(s.fieldText().size())));
        QTRY_COMPARE(s.fieldText(), "Hej\ndo @");
        QVERIFY(s.model()->property("picking").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(s.model()->property("pickerRows").toList().size() == 3, 10000);
        const QVariantList rows = s.model()->property("pickerRows").toList();
        QStringList titles;
        for (const QVariant &row : rows)
            titles << row.toMap().value("title").toString();
        QCOMPARE(titles, QStringList({"Ewa Nowak", "Adam Kowalski", "@everyone"}));
        QCOMPARE(rows.last().toMap().value("subtitle").toString(),
                 "Notifies 2 people, but not those who muted the conversation");
        // Typed after the "@", this narrows the rows regardless of case and leaves Adam Kowalski
        // as row 0, the one chosen next.
        s.type("ada");
        QTRY_COMPARE(s.model()->property("pickerRows").toList().size(), 1);
        QMetaObject::invokeMethod(s.model(), "chooseMention", Q_ARG(int, 0));
        // The choice replaces the whole "@ada" with the label and a space.
        QTRY_COMPARE(s.fieldText(), "Hej\ndo @Adam Kowalski ");
        QVERIFY(!s.model()->property("picking").toBool());
        QCOMPARE(s.model()->property("mentions").toStringList(), QStringList{"@Adam Kowalski"});
        QVERIFY(s.scene->find(QStringLiteral("mentionChips"))->isVisible());

        QMetaObject::invokeMethod(s.model(), "removeMention", Q_ARG(int, 0));
        QTRY_COMPARE(s.fieldText(), "Hej\ndo Adam Kowalski ");
        QVERIFY(s.model()->property("mentions").toStringList().isEmpty());
    }
};

// The class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(ComposerViewTest)
#include "test_composer_view.moc"
