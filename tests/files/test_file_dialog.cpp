// The system's file dialog itself, in a widgets application as the product runs: the test finds the
// dialog window, types a path into it and accepts, as a user would. The pickers hand back what was
// chosen (nothing on Cancel), open in the documents folder and then where the last file was picked;
// in the conversation screen signed in to the simulated PBX the chosen file becomes the composer's
// chip, and in Files it is uploaded into the folder.

#include "../kit/kit_scene.h"
#include "pbx_sim_fixture.h"
#include "replies_ended.h"
#include "sim_session.h"
#include "testsupport.h"

#include "app/theme/pbx_theme.h"
#include "core/detached_task.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/collab_store_provider.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/files/file_pickers.h"
#include "features/files/file_spaces.h"
#include "features/files/files_screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

using namespace vq;

namespace {

// The file dialog on screen, if one is.
QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// A key pressed and released on a widget, as the keyboard gives it (the test's precompiled QtTest has
// no widget overloads).
void press(QWidget *widget, int key, const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &up);
}

// Waits for the dialog, then types the text into its file name field and presses Enter (or Escape
// when the text is empty); a path or a list of quoted names is pasted, since the dialog moves to each
// folder typed and completes names while they are typed.
// Gives the folder the dialog showed when it opened.
QString answerDialog(const QString &typed)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 15000))
        return QStringLiteral("(no dialog)");
    const QString folder = dialog->directory().absolutePath();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field)
        return QStringLiteral("(no field)");
    field->setFocus();
    if (typed.isEmpty()) {
        press(field, Qt::Key_Escape);
    } else if (typed.contains(u'/') || typed.contains(u'"')) {
        field->setText(typed);
        press(field, Qt::Key_Return);
    } else {
        for (const QChar c : typed)
            press(field, c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown), QString(c));
        press(field, Qt::Key_Return);
    }
    return folder;
}

template <typename T> struct Outcome {
    std::optional<T> value;
    bool failed = false;
};

// Runs the task to its end while the event loop turns (the dialog needs it).
template <typename T> Task<> into(Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const std::exception &) {
        out->failed = true;
    }
}

QString write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

QStringList namesOf(const QList<PickedFile> &files)
{
    QStringList out;
    for (const PickedFile &file : files)
        out << file.name + QStringLiteral(": ") + QString::number(file.sizeBytes);
    return out;
}

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::PbxSimFixture> m_sim;
    // Outlives a test's dialog, which a failed test leaves open until cleanup() closes it.
    std::unique_ptr<NativeFilePickers> m_pickers;

    QString documents() const { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(QDir().mkpath(documents()));
    }
    void init()
    {
        // Every warning fails the test but the offscreen platform's own about what a window asks of it
        // (raising, grabbing the keyboard), which a dialog asks.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support |QUnifiedTimer::stopAnimationDriver: driver is not running$).*")));
    }
    void cleanup()
    {
        while (QFileDialog *left = shownDialog())
            left->reject();
        QTest::qWait(0);
    }
    void cleanupTestCase()
    {
        m_sim.reset();
        m_pickers.reset();
    }

    // Typed names, relative to the folder the dialog shows or whole paths, several at once; Cancel
    // gives nothing. Each dialog opens in the documents folder until a file was picked, then in the
    // folder of the last file picked.
    void pickedThroughTheDialog()
    {
        const QString report = write(documents() + "/report.txt", "report");
        const QString photo = write(m_dir.filePath("photos/shot.txt"), "a photo's notes");
        const QString other = write(m_dir.filePath("photos/other.txt"), "x");
        m_pickers = std::make_unique<NativeFilePickers>(m_dir.filePath("scratch"));
        NativeFilePickers &pickers = *m_pickers;
        QCOMPARE(pickers.startFolder(), QDir(documents()).absolutePath());

        struct Step {
            QString typed;
            QString opensIn;
            QStringList picked;
        };
        const QList<Step> steps{
            {QStringLiteral("report.txt"), documents(), {"report.txt: 6"}},
            {QString(), documents(), {}},
            {photo, documents(), {"shot.txt: 15"}},
            {"\"shot.txt\" \"other.txt\"", QFileInfo(other).absolutePath(), {"shot.txt: 15", "other.txt: 1"}},
        };
        for (const Step &step : steps) {
            auto out = std::make_shared<Outcome<QList<PickedFile>>>();
            runDetached(into(pickers.files(), out), "picking in a test");
            QCOMPARE(answerDialog(step.typed), QDir(step.opensIn).absolutePath());
            QTRY_VERIFY2_WITH_TIMEOUT(out->value || out->failed, qPrintable(step.typed), 10000);
            QVERIFY(!out->failed);
            QCOMPARE(namesOf(*out->value), step.picked);
            // The dialog goes once it has answered.
            QTRY_VERIFY(!shownDialog());
        }
        QVERIFY(QFile::exists(report));
    }

    // Photos for a message through the dialog: the picked image comes back as a JPEG copy.
    void photoForAMessage()
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath("pictures/holiday.png");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(image.save(path));
        m_pickers = std::make_unique<NativeFilePickers>(m_dir.filePath("scratch"));
        auto out = std::make_shared<Outcome<QList<PickedFile>>>();
        runDetached(into(m_pickers->photos(true), out), "picking a photo in a test");
        QCOMPARE(answerDialog(path), QDir(documents()).absolutePath());
        QTRY_VERIFY_WITH_TIMEOUT(out->value || out->failed, 10000);
        QVERIFY(!out->failed);
        QCOMPARE(out->value->size(), 1);
        QCOMPARE(out->value->first().name, QStringLiteral("holiday.jpg"));
        QCOMPARE(out->value->first().mime, QStringLiteral("image/jpeg"));
    }

    // The conversation screen: the paperclip's File opens the dialog, and the file typed there becomes
    // the composer's chip and goes with the message.
    void attachedInAConversation()
    {
        QVERIFY(startSim());
        const QString report = write(documents() + "/offer.txt", "offer!");
        QString direct;
        for (const QJsonValue &c :
             m_sim->control("GET", "/_sim/chat/state").json().toObject().value("conversations").toArray()) {
            if (c.toObject().value("kind").toString() == "direct")
                direct = c.toObject().value("id").toString();
        }
        QVERIFY(!direct.isEmpty());
        auto scene =
            openScene("ConversationScreen { anchors.fill: parent; conversationId: \"" + direct.toUtf8() + "\" }");
        QVERIFY(scene);
        ChatController &chat = scene->scope.read(chatControllerProvider);
        QVERIFY(QTest::qWaitFor(
            [&] {
                QQuickItem *attach = scene->find(QStringLiteral("attachButton"));
                return chat.state().link == ChatLink::live && attach && attach->isVisible();
            },
            20000));
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        QQuickItem *attach = scene->find(QStringLiteral("attachButton"));
        QTest::mouseClick(&scene->view, Qt::LeftButton, {},
                          attach->mapToScene(QPointF(attach->width() / 2, attach->height() / 2)).toPoint());
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = form(*scene, QStringLiteral("Add attachment"))) != nullptr);
        QMetaObject::invokeMethod(sheet, "finish", Q_ARG(QVariant, QStringLiteral("file")));
        QCOMPARE(answerDialog(QStringLiteral("offer.txt")), QDir(documents()).absolutePath());
        QObject *composer = scene->find<QObject>(QStringLiteral("composerModel"));
        const auto chips = [&] {
            QStringList out;
            for (const QVariant &chip : composer->property("attachments").toList())
                out << chip.toMap().value("name").toString() + ": " + chip.toMap().value("state").toString();
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(chips(), QStringList{"offer.txt: 6 B"}, 15000);
        QVERIFY(QFile::exists(report));
        closeScene(scene);
    }

    // Files: Upload opens the dialog, and the file typed there is uploaded into the folder.
    void uploadedInFiles()
    {
        QVERIFY(startSim());
        write(documents() + "/minutes.txt", "minutes of the meeting");
        auto scene = openScene("Item { }");
        QVERIFY(scene);
        // Past the first-use notice, once the files can be reached.
        auto &collaboration = scene->scope.read(collaborationProvider);
        QVERIFY(QTest::qWaitFor([&] { return collaboration.state().status.has_value(); }, 20000));
        testing::waitFor(collaboration.acceptNotice());
        auto &api = scene->scope.read(filesApiProvider);
        QVERIFY(QTest::qWaitFor([&] { return api.value() != nullptr; }, 20000));
        auto folder = std::make_unique<FolderScreenModel>();
        folder->setSpaceId(QStringLiteral("sp-personal"));
        folder->setInputs(FilesScreenInputs::of(scene->scope));
        QTRY_COMPARE_WITH_TIMEOUT(folder->shows(), QStringLiteral("rows"), 20000);
        folder->upload(QStringLiteral("file"));
        QCOMPARE(answerDialog(QStringLiteral("minutes.txt")), QDir(documents()).absolutePath());
        const auto uploaded = [&] {
            for (const QJsonValue &n :
                 m_sim->control("GET", "/_sim/files/state").json().toObject().value("nodes").toArray()) {
                if (n.toObject().value("name").toString() == QLatin1String("minutes.txt"))
                    return n.toObject().value("contentLength").toInteger();
            }
            return qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(uploaded(), qint64(22), 30000);
        // The folder shows it once it has read itself again.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QVariant &row : folder->rows()) {
                    if (row.toMap().value("name").toString() == QLatin1String("minutes.txt"))
                        return true;
                }
                return false;
            }(),
            15000);
        folder.reset();
        closeScene(scene);
    }

private:
    bool startSim()
    {
        if (!m_sim) {
            m_sim = std::make_unique<test::PbxSimFixture>();
            if (!m_sim->start())
                return false;
        }
        return m_sim->reset();
    }
    std::unique_ptr<test::KitScene> openScene(const QByteArray &qml)
    {
        test::KitSceneOptions options;
        options.os = AppOs::windows;
        options.size = QSize(1280, 800);
        options.prepare = [this](Scope &scope) {
            scope.read(pbxThemeProvider).finishTransition();
            test::storeSimSession(scope, *m_sim);
        };
        return std::make_unique<test::KitScene>("Item { " + qml + " PbxSnackHost {} }", options);
    }
    static void closeScene(std::unique_ptr<test::KitScene> &scene)
    {
        std::shared_ptr<CollabStore> store = scene->scope.share(collabStoreProvider);
        scene.reset();
        testing::waitFor(store->wipe());
        vq::test::awaitOpenRepliesEnded();
    }
    // An open form of the kit by its title.
    static QObject *form(test::KitScene &scene, const QString &title)
    {
        for (QObject *o : scene.view.contentItem()->findChildren<QObject *>()) {
            if (o->property("title").toString() == title && o->property("opened").toBool())
                return o;
        }
        return nullptr;
    }
};

int main(int argc, char *argv[])
{
    // The product's application object: the file dialog is a widget.
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    FileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_dialog.moc"
