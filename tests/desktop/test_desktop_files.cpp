// The desktop files area in the application's window against the simulator: the list of places with
// the usage of the own place and the trash, the folder table's columns as the main column narrows, the
// next page asked for once near the end, trash with Undo, a refused trash, renames in the details
// panel, files dropped into the folder shown, a place awaiting its handover, and files sent into a
// conversation by reference (from the panel, and attached in the composer through the attach dialog).
#include "app/theme/pbx_icons.h"
#include "core/open_replies.h"
#include "desktop/files/desktop_attach_model.h"
#include "desktop/files/desktop_folder_model.h"
#include "desktop/files/desktop_spaces_model.h"
#include "desktop_app.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace vq;

namespace {

struct FilesApp : test::DesktopApp {
    DesktopFolderModel *folder() const
    {
        for (auto *model : scene->root->findChildren<DesktopFolderModel *>()) {
            if (model->shows() == QLatin1String("rows") || model->shows() == QLatin1String("empty"))
                return model;
        }
        return nullptr;
    }
    // Opens the attach dialog as the composer does; the panel (a popup).
    QObject *openAttach()
    {
        QQmlExpression open(
            qmlContext(scene->root.get()), scene->root.get(),
            QStringLiteral("PbxDialogs.open(\"qrc:/qt/qml/Velloquin/desktop/files/DesktopAttachPanel.qml\", "
                           "this, { title: \"Anna Nowak\" })"));
        return open.evaluate().value<QObject *>();
    }
    // The shown item of that name in this panel (a panel closing a moment ago may still show its own).
    static QQuickItem *inPanel(QObject *panel, const QString &name)
    {
        return test::KitScene::shownIn(panel ? panel->property("contentItem").value<QQuickItem *>() : nullptr, name);
    }
    // Clicks an item of a panel just opened or changed: its rows and buttons take their places when
    // the window lays out (polishes) next, and a click before that lands where they stood first.
    void clickLaidOut(QQuickItem *item)
    {
        QVERIFY(QQuickTest::qWaitForPolish(&scene->view));
        click(item);
    }
    // The shown item whose title is title (list rows, attach rows).
    QQuickItem *titled(const QString &title) const
    {
        for (QQuickItem *item : items()) {
            if (item->isVisible() && item->property("title").toString() == title)
                return item;
        }
        return nullptr;
    }
    // The panel hangs off the window's top item, not the scene's root.
    DesktopAttachModel *attach() const
    {
        for (QObject *top : {static_cast<QObject *>(scene->view.contentItem()), scene->view.contentItem()->parent()}) {
            if (!top)
                continue;
            if (auto *model = top->findChild<DesktopAttachModel *>())
                return model;
        }
        return nullptr;
    }
    // The attach row of that name.
    QQuickItem *attachRow(const QString &name) const
    {
        for (QQuickItem *item : items()) {
            if (item->isVisible() && item->objectName().startsWith(QLatin1String("attachRow"))
                && item->property("title").toString() == name)
                return item;
        }
        return nullptr;
    }
    DesktopSpacesModel *spaces() const { return scene->root->findChild<DesktopSpacesModel *>(); }
    QStringList rowNames() const
    {
        QStringList names;
        if (DesktopFolderModel *model = folder()) {
            for (const QVariant &row : model->tableRows())
                names << row.toMap().value(QStringLiteral("name")).toString();
        }
        return names;
    }
};

QJsonObject filesState(test::PbxSimFixture &sim)
{
    return sim.control("GET", QStringLiteral("/_sim/files/state")).json().toObject();
}

QString nodeNamed(test::PbxSimFixture &sim, const QString &name)
{
    for (const QJsonValue &node : filesState(sim).value("nodes").toArray()) {
        if (node.toObject().value("name").toString() == name)
            return node.toObject().value("id").toString();
    }
    return {};
}

// A group conversation of the signed-in number, by id and title.
bool addConversation(test::PbxSimFixture &sim, const QString &id, const QString &title)
{
    return sim.control("POST", QStringLiteral("/_sim/chat/conversation"),
                       {{"number", sim.number()}, {"id", id}, {"kind", "group"}, {"title", title}})
               .status
        == 200;
}

// The node ids of the messages sent into that conversation, one list a message.
QList<QStringList> sentNodeIds(test::PbxSimFixture &sim, const QString &conversationId)
{
    QList<QStringList> out;
    for (const QJsonValue &r :
         sim.requests(QStringLiteral("/api/v1/mobile/chat/conversations/%1/messages").arg(conversationId),
                      QStringLiteral("POST"))) {
        QStringList ids;
        for (const QJsonValue &id : r.toObject().value("json").toObject().value("attachmentNodeIds").toArray())
            ids << id.toString();
        out << ids;
    }
    return out;
}

} // namespace

class DesktopFilesTest : public QObject {
    Q_OBJECT
    test::PbxSimFixture m_sim;
    std::unique_ptr<FilesApp> m_app;

    void open(const QString &location, QSize size = QSize(1280, 800))
    {
        m_app = std::make_unique<FilesApp>();
        m_app->begin(m_sim, size);
        m_app->router().go(location);
        QVERIFY(QTest::qWaitFor([&] { return m_app->folder() != nullptr; }, 20000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QVERIFY(loadPbxFonts());
    }
    void init()
    {
        test::failOnWarnings();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }
    void cleanup()
    {
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(openNetworkReplies() == 0, 60000);
        m_sim.stop();
    }

    // "/files" while the places load: an empty pane and the refresh button off; once they are read, the
    // first personal space, the location unchanged.
    void filesWhileLoading()
    {
        QVERIFY(m_sim.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/mobile/files/spaces"), 4000));
        m_app = std::make_unique<FilesApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/files"));
        QTRY_VERIFY(m_app->shown(QStringLiteral("filesRefresh")));
        QVERIFY(!m_app->shown(QStringLiteral("filesRefresh"))->isEnabled());
        for (const char *name : {"filesPane", "filesEmpty", "desktopEmptyPane"})
            QVERIFY2(!m_app->shown(QString::fromLatin1(name)), name);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->shown(QStringLiteral("filesPane")), 20000);
        QVERIFY(m_app->shown(QStringLiteral("filesRefresh"))->isEnabled());
        QCOMPARE(m_app->router().location(), QStringLiteral("/files"));
        QTRY_VERIFY(m_app->spaces() && m_app->spaces()->items().size() > 1);
        const QVariantMap first = m_app->spaces()->items().value(1).toMap();
        QCOMPARE(first.value("title").toString(), QStringLiteral("My files"));
        QVERIFY(first.value("selected").toBool());
    }

    // The own place with its usage, the shared places, the trash; choosing the trash selects it alone.
    void spacesList()
    {
        QCOMPARE(m_sim
                     .control("POST", QStringLiteral("/_sim/files/space"),
                              {{"id", "sp-personal"}, {"usedBytes", 536870912.0}, {"quotaBytes", 10737418240.0}})
                     .status,
                 200);
        open(QStringLiteral("/files"));
        QTRY_VERIFY(m_app->spaces() && !m_app->spaces()->items().isEmpty());
        QStringList lines;
        for (const QVariant &v : m_app->spaces()->items()) {
            const QVariantMap item = v.toMap();
            lines << item.value("title").toString() + "|" + item.value("subtitle").toString() + "|"
                    + (item.value("selected").toBool() ? "selected" : "");
        }
        QCOMPARE(lines,
                 (QStringList{"Yours||", "My files|512 MB of 10 GB|selected", "Shared||", "Reception|200|",
                              "Project Alpha||", "Warehouse||", "||", "Trash||"}));
        QQuickItem *trash = m_app->shown(QStringLiteral("spaceItem7"));
        QVERIFY(trash);
        m_app->click(trash);
        QTRY_COMPARE(m_app->router().location(), QStringLiteral("/files/space/sp-personal/trash"));
        QTRY_VERIFY(m_app->spaces()->items().value(7).toMap().value("selected").toBool());
        QVERIFY(!m_app->spaces()->items().value(1).toMap().value("selected").toBool());
    }

    // The main column at 700, 660, 620 and 460 (the window less the rail and the list column).
    void columnsNarrow_data()
    {
        QTest::addColumn<int>("main");
        QTest::addColumn<bool>("labelled");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("modified");
        QTest::newRow("700") << 700 << true << true << true;
        QTest::newRow("660") << 660 << false << true << true;
        QTest::newRow("620") << 620 << false << false << true;
        QTest::newRow("460") << 460 << false << false << false;
    }
    void columnsNarrow()
    {
        QFETCH(int, main);
        QFETCH(bool, labelled);
        QFETCH(bool, type);
        QFETCH(bool, modified);
        open(QStringLiteral("/files/space/sp-personal"));
        QQuickItem *view = m_app->shown(QStringLiteral("desktopFolderView"));
        QVERIFY(view);
        const int window = main + int(m_app->scene->view.width() - view->width());
        m_app->resize(window, 800);
        QTRY_COMPARE(m_app->shown(QStringLiteral("folderDropZone"))->width(), double(main));
        QCOMPARE(m_app->shown(QStringLiteral("uploadButton")) != nullptr, labelled);
        QCOMPARE(m_app->shown(QStringLiteral("uploadIcon")) != nullptr, !labelled);
        QCOMPARE(m_app->withText(QStringLiteral("Type")) != nullptr, type);
        QCOMPARE(m_app->withText(QStringLiteral("Modified")) != nullptr, modified);
    }

    // Within 240 of the end the next page is asked for once, then its rows show.
    void nextPage()
    {
        m_sim.control("POST", QStringLiteral("/_sim/files/paging"), {{"pageSize", 50}});
        const QString archive = nodeNamed(m_sim, QStringLiteral("Archive"));
        open(QStringLiteral("/files/space/sp-personal?folder=") + archive);
        QTRY_COMPARE(m_app->rowNames().size(), 50);
        m_sim.control("DELETE", QStringLiteral("/_sim/requests"));
        auto *table = qobject_cast<QQuickItem *>(m_app->shown(QStringLiteral("folderTable")));
        QVERIFY(table);
        QVERIFY(QMetaObject::invokeMethod(table, "positionViewAtEnd"));
        QTRY_COMPARE(m_app->rowNames().size(), 60);
        QJsonArray pages;
        for (const QJsonValue &r : m_sim.requests(QStringLiteral("/api/v1/mobile/files/nodes"))) {
            if (r.toObject().value("query").toString().contains(QStringLiteral("cursor")))
                pages.append(r);
        }
        QCOMPARE(pages.size(), 1);
    }

    // Selecting a file opens its panel, kept while the filter hides its row; trashing removes the row
    // and offers Undo, which brings it back.
    void trashAndUndo()
    {
        open(QStringLiteral("/files/space/sp-personal"));
        QTRY_VERIFY(m_app->rowNames().contains(QStringLiteral("notes.txt")));
        const int index = m_app->rowNames().indexOf(QStringLiteral("notes.txt"));
        m_app->click(m_app->shown(QStringLiteral("nodeRow%1").arg(index)));
        QTRY_VERIFY(m_app->shown(QStringLiteral("desktopNodePanel")));
        m_app->folder()->setFilter(QStringLiteral("  REPORTS "));
        QTRY_COMPARE(m_app->rowNames(), QStringList{"Reports"});
        QVERIFY(m_app->shown(QStringLiteral("desktopNodePanel")));
        m_app->folder()->setFilter(QString());

        m_app->click(m_app->shown(QStringLiteral("panelTrash")));
        QTRY_VERIFY(!m_app->rowNames().contains(QStringLiteral("notes.txt")));
        QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopNodePanel")));
        QTRY_VERIFY(m_app->withText(QStringLiteral("Undo")));
        m_app->click(m_app->withText(QStringLiteral("Undo")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->rowNames().contains(QStringLiteral("notes.txt")), 10000);
    }

    // A refused trash brings the row and its panel back with the error.
    void refusedTrash()
    {
        open(QStringLiteral("/files/space/sp-personal"));
        QTRY_VERIFY(m_app->rowNames().contains(QStringLiteral("notes.txt")));
        const QString id = nodeNamed(m_sim, QStringLiteral("notes.txt"));
        QVERIFY(m_sim.failWithCode(QStringLiteral("DELETE"), QStringLiteral("/api/v1/mobile/files/nodes/") + id, 403,
                                   QStringLiteral("COLLABORATION_FORBIDDEN"), QStringLiteral("No.")));
        m_app->folder()->setSelectedNodeId(id);
        QTRY_VERIFY(m_app->shown(QStringLiteral("panelTrash")));
        m_app->click(m_app->shown(QStringLiteral("panelTrash")));
        QTRY_VERIFY(m_app->withText(
            QStringLiteral("You do not have permission for this. Ask your administrator if you need it.")));
        QVERIFY(m_app->rowNames().contains(QStringLiteral("notes.txt")));
        QVERIFY(m_app->shown(QStringLiteral("desktopNodePanel")));
    }

    // Two files dropped into a folder go there, one after the other; the label names the folder.
    void dropIntoFolder()
    {
        const QString reports = nodeNamed(m_sim, QStringLiteral("Reports"));
        open(QStringLiteral("/files/space/sp-personal?folder=") + reports);
        QTRY_VERIFY(m_app->rowNames().contains(QStringLiteral("q1.pdf")));
        QQuickItem *zone = m_app->shown(QStringLiteral("folderDropZone"));
        QCOMPARE(zone->property("label").toString(), QStringLiteral("Drop files to upload them to: Reports"));
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const char *name : {"one.txt", "two.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("dropped content");
            urls << QUrl::fromLocalFile(file.fileName());
        }
        QVERIFY(QMetaObject::invokeMethod(zone, "dropped", Q_ARG(QVariant, QVariant::fromValue(urls))));
        QTRY_VERIFY_WITH_TIMEOUT(filesState(m_sim).value("completions").toArray().size() == 2, 20000);
        QStringList parents;
        for (const QJsonValue &node : filesState(m_sim).value("nodes").toArray()) {
            const QString name = node.toObject().value("name").toString();
            if (name == QLatin1String("one.txt") || name == QLatin1String("two.txt"))
                parents << node.toObject().value("parentId").toString();
        }
        QCOMPARE(parents, (QStringList{reports, reports}));
    }

    // Files chosen in two folders stay chosen across the walk, are summed, and come back in the order
    // of choosing; choosing one again moves it to the end.
    void attachAcrossFolders()
    {
        open(QStringLiteral("/files/space/sp-personal"));
        QPointer<QObject> panel = m_app->openAttach();
        QVERIFY(panel);
        QTRY_VERIFY(m_app->attach() && m_app->attach()->place() == QLatin1String("sp-personal"));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("notes.txt")));
        QCOMPARE(m_app->shown(QStringLiteral("attachSummary"))->property("text").toString(),
                 QStringLiteral("No files chosen"));
        QVERIFY(!m_app->shown(QStringLiteral("attachAdd"))->isEnabled());
        m_app->click(m_app->attachRow(QStringLiteral("notes.txt")));
        m_app->click(m_app->attachRow(QStringLiteral("Reports")));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("q1.pdf")));
        m_app->click(m_app->attachRow(QStringLiteral("q1.pdf")));
        m_app->click(m_app->attachRow(QStringLiteral("2025")));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("december.xlsx")));
        m_app->click(m_app->attachRow(QStringLiteral("december.xlsx")));
        m_app->attach()->go(QStringLiteral("sp-personal"), QString());
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("notes.txt")));
        QCOMPARE(m_app->attachRow(QStringLiteral("notes.txt"))->property("isChecked").toBool(), true);
        // notes.txt once more: out, then in again at the end.
        m_app->click(m_app->attachRow(QStringLiteral("notes.txt")));
        m_app->click(m_app->attachRow(QStringLiteral("notes.txt")));
        QCOMPARE(m_app->attach()->count(), 3);
        const qint64 total = m_app->attach()->chosen().totalBytes();
        QCOMPARE(total, 20000 + 12000 + QByteArray("Call the supplier.\n").size());
        QCOMPARE(m_app->shown(QStringLiteral("attachAdd"))->property("text").toString(), QStringLiteral("Add 3 files"));
        m_app->click(m_app->shown(QStringLiteral("attachAdd")));
        QTRY_VERIFY(!panel || !panel->property("opened").toBool());
        QVERIFY(panel);
        QStringList names;
        const QVariantMap result = panel->property("result").toMap();
        QCOMPARE(result.value("kind").toString(), QStringLiteral("nodes"));
        for (const QVariant &node : result.value("nodes").toList())
            names << node.toMap().value("name").toString();
        QCOMPARE(names, (QStringList{"q1.pdf", "december.xlsx", "notes.txt"}));
        QVERIFY(filesState(m_sim).value("uploads").toArray().isEmpty());
    }

    // An empty folder offers the upload; in a 580 window the panel is 532 wide without Type; Cancel
    // gives nothing.
    void attachEmptyNarrowAndCancel()
    {
        const QJsonObject empty = m_sim
                                      .control("POST", QStringLiteral("/_sim/files/node"),
                                               {{"spaceId", "sp-personal"}, {"kind", "folder"}, {"name", "Empty"}})
                                      .json()
                                      .toObject();
        m_app = std::make_unique<FilesApp>();
        m_app->begin(m_sim, QSize(580, 700));
        QPointer<QObject> panel = m_app->openAttach();
        QTRY_VERIFY(m_app->attach() && m_app->attach()->place() == QLatin1String("sp-personal"));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("notes.txt")));
        QQuickItem *dialog = m_app->shown(QStringLiteral("desktopAttachDialog"));
        QCOMPARE(dialog->width(), 532.0);
        QVERIFY(!m_app->withText(QStringLiteral("Type")));
        QVERIFY(m_app->withText(QStringLiteral("Modified")));
        m_app->attach()->go(QStringLiteral("sp-personal"), empty.value("id").toString());
        QTRY_VERIFY(m_app->shown(QStringLiteral("attachUpload")));
        m_app->clickLaidOut(m_app->shown(QStringLiteral("attachUpload")));
        QTRY_VERIFY(!panel || !panel->property("opened").toBool());
        QVERIFY(panel);
        QCOMPARE(panel->property("result").toMap().value("kind").toString(), QStringLiteral("upload"));

        QPointer<QObject> again = m_app->openAttach();
        QTRY_VERIFY(again && again->property("opened").toBool());
        QTRY_VERIFY(FilesApp::inPanel(again, QStringLiteral("attachCancel")));
        m_app->clickLaidOut(FilesApp::inPanel(again, QStringLiteral("attachCancel")));
        QTRY_VERIFY(!again || !again->property("opened").toBool());
        QVERIFY(again);
        QVERIFY(!again->property("result").isValid() || again->property("result").isNull());
    }

    // Renaming in the details panel: the same name sends nothing and closes the dialog; a file changed
    // meanwhile keeps the dialog with the reason and reloads the folder, so the next try goes through.
    void renameInThePanel()
    {
        open(QStringLiteral("/files/space/sp-personal"));
        QTRY_VERIFY(m_app->rowNames().contains(QStringLiteral("notes.txt")));
        const QString notes = nodeNamed(m_sim, QStringLiteral("notes.txt"));
        const QString patch = QStringLiteral("/api/v1/mobile/files/nodes/") + notes;
        m_app->folder()->setSelectedNodeId(notes);
        QTRY_VERIFY(m_app->shown(QStringLiteral("panelRename")));
        QVERIFY(m_sim.clearRequests());

        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        m_app->click(m_app->shown(QStringLiteral("panelRename")));
        QTRY_VERIFY(m_app->shown(QStringLiteral("promptField")));
        QCOMPARE(m_app->shown(QStringLiteral("promptField"))->property("text").toString(), QStringLiteral("notes.txt"));
        m_app->click(m_app->shown(QStringLiteral("submitButton")));
        QTRY_VERIFY(!m_app->shown(QStringLiteral("promptField")));
        QVERIFY(m_sim.requests(patch, QStringLiteral("PATCH")).isEmpty());

        QCOMPARE(m_sim.control("POST", QStringLiteral("/_sim/files/change"), {{"id", notes}, {"text", "new"}}).status,
                 200);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        m_app->click(m_app->shown(QStringLiteral("panelRename")));
        QTRY_VERIFY(m_app->shown(QStringLiteral("promptField")));
        m_app->shown(QStringLiteral("promptField"))->setProperty("text", QStringLiteral("todo.txt"));
        m_app->click(m_app->shown(QStringLiteral("submitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_app->withText(QStringLiteral("Someone changed this in the meantime. The view was refreshed, try again.")),
            15000);
        QVERIFY(m_app->shown(QStringLiteral("promptField")));
        QCOMPARE(m_sim.requests(patch, QStringLiteral("PATCH")).size(), 1);
        // The folder was read again: the second try carries the new version.
        qint64 version = -1;
        for (const QJsonValue &node : filesState(m_sim).value("nodes").toArray()) {
            if (node.toObject().value("id").toString() == notes)
                version = node.toObject().value("version").toInteger();
        }
        const auto shownVersion = [&] {
            for (const FileNode &n : m_app->folder()->folder()->state().items.value_or(QList<FileNode>()))
                if (n.id == notes)
                    return n.version;
            return qint64(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownVersion(), version, 15000);
        QTRY_VERIFY(m_app->shown(QStringLiteral("submitButton"))->isEnabled());
        m_app->click(m_app->shown(QStringLiteral("submitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->shown(QStringLiteral("promptField")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->rowNames().contains(QStringLiteral("todo.txt")), 15000);
        QVERIFY(!m_app->rowNames().contains(QStringLiteral("notes.txt")));
    }

    // "Send in a conversation" from the panel: the conversation chosen in the picker gets a message that
    // refers to the file; nothing is uploaded.
    void sendFromThePanel()
    {
        QVERIFY(addConversation(m_sim, QStringLiteral("c-files"), QStringLiteral("Files crew")));
        open(QStringLiteral("/files/space/sp-personal"));
        QTRY_VERIFY(m_app->rowNames().contains(QStringLiteral("notes.txt")));
        const QString notes = nodeNamed(m_sim, QStringLiteral("notes.txt"));
        m_app->folder()->setSelectedNodeId(notes);
        QTRY_VERIFY(m_app->shown(QStringLiteral("panelSend")));
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        m_app->click(m_app->shown(QStringLiteral("panelSend")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->titled(QStringLiteral("Files crew")), 15000);
        m_app->click(m_app->titled(QStringLiteral("Files crew")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->withText(QStringLiteral("Sent to: Files crew")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(sentNodeIds(m_sim, QStringLiteral("c-files")), QList<QStringList>{{notes}}, 20000);
        QVERIFY(filesState(m_sim).value("uploads").toArray().isEmpty());
    }

    // The composer's "From my files" opens the attach dialog; the files added there are sent with the
    // message by reference, in the order chosen, and nothing is uploaded.
    void attachThroughTheComposer()
    {
        QVERIFY(addConversation(m_sim, QStringLiteral("c-attach"), QStringLiteral("Attach crew")));
        m_app = std::make_unique<FilesApp>();
        m_app->begin(m_sim);
        m_app->router().go(QStringLiteral("/chat/c/c-attach"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->shown(QStringLiteral("attachButton")), 20000);
        QVERIFY(QQuickTest::qWaitForPolish(&m_app->scene->view));
        m_app->click(m_app->shown(QStringLiteral("attachButton")));
        QTRY_VERIFY(m_app->withText(QStringLiteral("From my files")));
        m_app->click(m_app->withText(QStringLiteral("From my files")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->attach() && m_app->attach()->place() == QLatin1String("sp-personal"), 15000);
        QCOMPARE(m_app->shown(QStringLiteral("desktopAttachDialog"))->size(), QSizeF(640, 560));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("notes.txt")));
        m_app->click(m_app->attachRow(QStringLiteral("notes.txt")));
        m_app->click(m_app->attachRow(QStringLiteral("Reports")));
        QTRY_VERIFY(m_app->attachRow(QStringLiteral("q1.pdf")));
        m_app->click(m_app->attachRow(QStringLiteral("q1.pdf")));
        QTRY_COMPARE(m_app->shown(QStringLiteral("attachAdd"))->property("text").toString(),
                     QStringLiteral("Add 2 files"));
        m_app->click(m_app->shown(QStringLiteral("attachAdd")));
        QTRY_VERIFY(!m_app->shown(QStringLiteral("desktopAttachDialog")));
        QTRY_VERIFY(m_app->shown(QStringLiteral("attachmentChips")));
        QTRY_VERIFY(m_app->shown(QStringLiteral("sendButton"))->isEnabled());
        m_app->click(m_app->shown(QStringLiteral("sendButton")));
        const QList<QStringList> expected{
            {nodeNamed(m_sim, QStringLiteral("notes.txt")), nodeNamed(m_sim, QStringLiteral("q1.pdf"))}};
        QTRY_COMPARE_WITH_TIMEOUT(sentNodeIds(m_sim, QStringLiteral("c-attach")), expected, 20000);
        QVERIFY(filesState(m_sim).value("uploads").toArray().isEmpty());
    }

    // A place awaiting its handover: the banner, no buttons, no drop.
    void handover()
    {
        open(QStringLiteral("/files/space/sp-warehouse"));
        QTRY_VERIFY(m_app->shown(QStringLiteral("handoverBanner")));
        QVERIFY(!m_app->shown(QStringLiteral("uploadButton")));
        QVERIFY(!m_app->shown(QStringLiteral("uploadIcon")));
        QCOMPARE(m_app->shown(QStringLiteral("folderDropZone"))->property("accepting").toBool(), false);
    }
};

QTEST_MAIN(DesktopFilesTest)
#include "test_desktop_files.moc"
