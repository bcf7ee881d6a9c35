// The shared decisions and texts of the files screens as tables: what the files area shows, the icon and
// kind label of a file, the details line and chat reference of a node, the files error texts, the
// transfer failure and status texts, and the counted texts through the catalogue's plural rules.

#include "features/files/files_views.h"

#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

namespace {

// Both catalogues come back by reference and are looked up again on each call. Slots that fetch a
// column named english or polish hide these functions behind a local variable, so they have to
// write ::english() and ::polish().
const AppLocalizations &english() { return lookupAppLocalizations(u"en"); }
const AppLocalizations &polish() { return lookupAppLocalizations(u"pl"); }

// Builds a state whose status is known, with chat and files switched on, so that a row varies just
// the notice versions and the actor. A state without a status is the separate case in
// unknownStatusHasNoActor().
CollaborationState collaboration(qint64 noticeVersion, qint64 accepted, bool actor)
{
    CollaborationState state;
    CollaborationStatus status;
    status.chatEnabled = true;
    status.filesEnabled = true;
    status.notice.version = noticeVersion;
    // Without this the status is known but names no actor, which is what the noActor row relies
    // on.
    if (actor)
        status.actor = ActorRef{QStringLiteral("a-1"), QStringLiteral("Anna"), std::nullopt};
    state.status = status;
    state.acceptedNoticeVersion = accepted;
    return state;
}

// The title doubles as the id, so spaces in one list need different titles to have different ids.
FileSpace space(SpaceKind kind, const QString &title)
{
    FileSpace s;
    s.id = title;
    s.kind = kind;
    s.title = title;
    return s;
}

// Size and mime stay unset unless given, which lets nodeRef() check the fallbacks for missing
// values. The id is the same for every node, so nodes built here can't be told apart by it.
FileNode node(NodeKind kind, const QString &name, std::optional<qint64> size = std::nullopt,
              std::optional<QString> mime = std::nullopt)
{
    FileNode n;
    n.id = QStringLiteral("n-1");
    n.kind = kind;
    n.name = name;
    n.sizeBytes = size;
    n.mime = mime;
    // 4 March 2026, noon UTC: the same day in every time zone of the tests' machines.
    n.updatedAt = Timestamp(std::chrono::seconds(1772625600));
    return n;
}

// Builds a failed job of 3 MB in a space with a 10 MB quota; the expected texts of
// transferError_data() quote both figures. required and available belong to the failure, not to
// the job, so they can differ from the job's own size.
Transfer job(const QString &code, std::optional<qint64> required, std::optional<qint64> available,
             std::optional<QString> spaceTitle = std::nullopt)
{
    Transfer t;
    t.name = QStringLiteral("a.pdf");
    t.sizeBytes = 3 * 1024 * 1024;
    t.status = TransferJobStatus::failed;
    t.quotaBytes = 10 * 1024 * 1024;
    t.spaceTitle = spaceTitle;
    // An empty code leaves the failure unset, so a job can be marked failed without saying why.
    // Both numbers are dropped in that case.
    if (!code.isEmpty())
        t.failure = TransferFailure{code, required, available};
    return t;
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside any namespace and before the
// first addColumn or QFETCH with the type. The short names resolve here through the using
// directive above.
Q_DECLARE_METATYPE(FilesViewKind)
Q_DECLARE_METATYPE(FileIcon)

class FilesViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs filesView() once for each row here, pairing the two by name; each QFETCH must
    // repeat a column's name and type exactly. The rows follow the order in which the rules win:
    // notice, actor, link, then the list. The link and spaces columns hold keywords that
    // filesView() turns into real values.
    void filesView_data()
    {
        QTest::addColumn<int>("notice");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("actor");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("spaces");
        QTest::addColumn<FilesViewKind>("kind");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("failure");
        // Notice 3 against accepted 2 is enough to decide, although the actor is missing too. The
        // rows below use 1 and 1, so the notice no longer stands in the way.
        QTest::newRow("a newer notice, even without an actor") << 3 << 2 << false << "ready"
                                                               << "blank" << FilesViewKind::notice << false << "";
        QTest::newRow("no actor comes before an unavailable link") << 1 << 1 << false << "unavailable"
                                                                   << "blank" << FilesViewKind::noActor << false << "";
        QTest::newRow("unavailable link") << 1 << 1 << true << "unavailable"
                                          << "blank" << FilesViewKind::linkUnavailable << false << "";
        QTest::newRow("pending link, blank list") << 1 << 1 << true << "pending"
                                                  << "blank" << FilesViewKind::linkPending << false << "";
        // The link itself is ready here; the pending view comes from the list's own waitingForLink
        // flag. Compare the row below, where the same link with a blank list gives loading.
        QTest::newRow("list waiting for the link") << 1 << 1 << true << "ready"
                                                   << "waiting" << FilesViewKind::linkPending << false << "";
        QTest::newRow("ready link, blank list") << 1 << 1 << true << "ready"
                                                << "blank" << FilesViewKind::loading << false << "";
        // With no spaces from an earlier load, an error makes the view failed. The offline flag
        // then picks between this text and the one in the next row.
        QTest::newRow("first load without an answer") << 1 << 1 << true << "ready"
                                                      << "offline" << FilesViewKind::failed << true
                                                      << "No connection to the PBX. Files will appear when it returns.";
        QTest::newRow("first load answered 500")
            << 1 << 1 << true << "ready"
            << "500" << FilesViewKind::failed << false << "Could not read the files.";
        // A list that was loaded and holds nothing is a different state from a list not loaded
        // yet: this gives empty, the blank one gives loading.
        QTest::newRow("no spaces") << 1 << 1 << true << "ready"
                                   << "empty" << FilesViewKind::empty << false << "";
        QTest::newRow("spaces") << 1 << 1 << true << "ready"
                                << "two" << FilesViewKind::ready << false << "";
        // Spaces and an error are present together. The spaces win, so the view stays ready and
        // offline stays false.
        QTest::newRow("a failed reload keeps them") << 1 << 1 << true << "ready"
                                                    << "two-failed" << FilesViewKind::ready << false << "";
    }
    void filesView()
    {
        QFETCH(int, notice);
        QFETCH(int, accepted);
        QFETCH(bool, actor);
        QFETCH(QString, link);
        QFETCH(QString, spaces);
        QFETCH(FilesViewKind, kind);
        QFETCH(bool, offline);
        QFETCH(QString, failure);
        // Pending is the starting value, so the keyword "pending" needs no branch. A misspelt
        // keyword in a row would also end up as pending.
        CollaborationLink value = LinkPending{};
        if (link == QLatin1String("ready"))
            value = LinkReady{};
        else if (link == QLatin1String("unavailable"))
            value = LinkUnavailable{PbxLinkFailure::noCertificate};
        // The keyword "blank" matches none of the conditions below and leaves the state as
        // constructed: no spaces, no error, not waiting.
        FileSpacesState state;
        if (spaces == QLatin1String("waiting"))
            state.waitingForLink = true;
        // Status 0 stands for a request that got no answer, and it is what makes the view offline.
        // The 500 below is an answer from the server, so that view is failed but not offline.
        if (spaces == QLatin1String("offline"))
            state.error = std::make_exception_ptr(ApiException(0, QStringLiteral("X"), QString()));
        // "two-failed" matches here and again at the startsWith check below, so it ends up with
        // both an error and two spaces.
        if (spaces == QLatin1String("500") || spaces == QLatin1String("two-failed"))
            state.error = std::make_exception_ptr(ApiException(500, QStringLiteral("X"), QString()));
        if (spaces == QLatin1String("empty"))
            state.spaces = QList<FileSpace>();
        // The group comes before the personal space on purpose: first() must return "Me", which it
        // could not do by simply taking the head of the list.
        if (spaces.startsWith(QLatin1String("two")))
            state.spaces = QList<FileSpace>{space(SpaceKind::group, "G"), space(SpaceKind::personal, "Me")};
        bool read = false;
        // The list is handed over as a function, so the test can see whether it was asked for at
        // all. The explicit reference return type matters: a plain lambda would return a copy of
        // the state.
        const FilesView view = filesViewOf(
            collaboration(notice, accepted, actor), value, [&]() -> const auto & {
                read = true;
                return state;
            });
        QCOMPARE(view.kind, kind);
        QCOMPARE(view.offline, offline);
        // The link's failure is carried in the view for linkUnavailable and for no other kind in
        // the table.
        QCOMPARE(view.unavailableLink.has_value(), kind == FilesViewKind::linkUnavailable);
        // The list is not even read while an earlier rule decides.
        QCOMPARE(read,
                 kind != FilesViewKind::notice && kind != FilesViewKind::noActor
                     && kind != FilesViewKind::linkUnavailable);
        // An empty failure column means the text is not checked in that row. The text depends on
        // view.offline, so these rows also tie the flag to its wording.
        if (!failure.isEmpty())
            QCOMPARE(filesLoadFailure(english(), view.offline), failure);
        if (kind == FilesViewKind::ready)
            QCOMPARE(view.first()->title, QStringLiteral("Me"));
    }

    // A default state has no status, and so no actor to find. The result is the same noActor view
    // as for a known status without an actor, even though the link is ready.
    void unknownStatusHasNoActor()
    {
        FileSpacesState state;
        const FilesView view = filesViewOf(
            CollaborationState{}, LinkReady{}, [&]() -> const auto & { return state; });
        QCOMPARE(view.kind, FilesViewKind::noActor);
    }

    // Covers first() where there is no personal space to prefer: an empty view gives nothing, and
    // otherwise the first space in list order is taken, here "G" before "S". The preference for a
    // personal space is checked in filesView().
    void firstSpace()
    {
        FilesView view;
        QVERIFY(!view.first());
        view.spaces = {space(SpaceKind::group, "G"), space(SpaceKind::sharedNumber, "S")};
        QCOMPARE(view.first()->title, QStringLiteral("G"));
    }

    // The label is the upper-cased text after the last dot, if it has one to five characters and
    // something stands before the dot. An empty label column stands for no label.
    void kindLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("pdf") << "report.pdf"
                             << "PDF";
        QTest::newRow("jpeg") << "photo.jpeg"
                              << "JPEG";
        // The text after the last dot is "gz", so the label is "GZ"; "tar" plays no part.
        QTest::newRow("last extension only") << "archive.tar.gz"
                                             << "GZ";
        // This row and the next fix the limit from both sides: "backup" has six letters and gives
        // no label, "befor" has five and gives "BEFOR".
        QTest::newRow("six letters are too many") << "data.backup"
                                                  << "";
        QTest::newRow("five are not") << "data.befor"
                                      << "BEFOR";
        QTest::newRow("no dot") << "README"
                                << "";
        // The dot is the first character, so "env" belongs to the name and is not an extension.
        QTest::newRow("leading dot") << ".env"
                                     << "";
        QTest::newRow("trailing dot") << "x."
                                      << "";
    }
    void kindLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        // value_or turns a missing label into an empty string, so the rows can use a plain QString
        // column instead of an optional one.
        QCOMPARE(fileKindLabel(name).value_or(QString()), label);
    }

    // Pairs a mime type with its icon, including types whose main part does not decide alone:
    // text/csv is a spreadsheet, and the application types spread over four icons.
    void icon_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<FileIcon>("icon");
        QTest::newRow("image") << "image/png" << FileIcon::image;
        QTest::newRow("audio") << "audio/mpeg" << FileIcon::audio;
        QTest::newRow("video") << "video/mp4" << FileIcon::video;
        QTest::newRow("csv is a spreadsheet") << "text/csv" << FileIcon::spreadsheet;
        QTest::newRow("excel") << "application/vnd.ms-excel" << FileIcon::spreadsheet;
        QTest::newRow("gzip") << "application/gzip" << FileIcon::archive;
        QTest::newRow("compressed zip") << "application/x-zip-compressed" << FileIcon::archive;
        QTest::newRow("pdf") << "application/pdf" << FileIcon::document;
        QTest::newRow("msword") << "application/msword" << FileIcon::document;
        // The long Office types all contain "officedocument", but wordprocessing and presentation
        // are both expected to show the plain document icon.
        QTest::newRow("office text") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
                                     << FileIcon::document;
        QTest::newRow("office slides") << "application/vnd.openxmlformats-officedocument.presentationml.presentation"
                                       << FileIcon::document;
        // The older slides type is not recognised, unlike the newer one above, so it falls to the
        // generic icon.
        QTest::newRow("old slides are generic") << "application/vnd.ms-powerpoint" << FileIcon::generic;
        QTest::newRow("matching is case-sensitive") << "IMAGE/PNG" << FileIcon::generic;
        QTest::newRow("none") << "" << FileIcon::generic;
    }
    void icon()
    {
        QFETCH(QString, mime);
        QFETCH(FileIcon, icon);
        // The empty mime of the "none" row becomes a missing value here, since the column can't
        // hold an optional. The line below passes the same string as it is.
        QCOMPARE(fileIconFor(mime.isEmpty() ? std::nullopt : std::optional<QString>(mime)), icon);
        // The folder flag beats the mime type: even image/png gives the folder icon when it is
        // set.
        QCOMPARE(fileIconFor(mime, true), FileIcon::folder);
        QVERIFY(!fileIconName(icon).isEmpty());
    }

    // The details join kind label, size and date with commas, leaving out what is missing. A size
    // of -1 in the table means that the node has no size.
    void details_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        // Units step by 1024: 1536 / 1024 = 1.5, so "1.5 KB". Polish writes a decimal comma and
        // puts the day before the month.
        QTest::newRow("a file with a kind and size") << false << "a.pdf" << qint64(1536) << "PDF, 1.5 KB, Mar 4"
                                                     << "PDF, 1,5 KB, 4 mar";
        QTest::newRow("without a kind label") << false << "README" << qint64(10) << "10 B, Mar 4"
                                              << "10 B, 4 mar";
        // Without a size the kind label goes as well: "a.pdf" would give "PDF", yet just the date
        // is shown.
        QTest::newRow("without a size") << false << "a.pdf" << qint64(-1) << "Mar 4"
                                        << "4 mar";
        // A folder shows just its date, even when it carries a size, here 500 bytes.
        QTest::newRow("a folder") << true << "Reports" << qint64(500) << "Mar 4"
                                  << "4 mar";
    }
    void details()
    {
        QFETCH(bool, folder);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        const FileNode n = node(folder ? NodeKind::folder : NodeKind::file, name,
                                size < 0 ? std::nullopt : std::optional<qint64>(size));
        QCOMPARE(nodeDetails(::english(), n), english);
        QCOMPARE(nodeDetails(::polish(), n), polish);
        const QString kind = folder ? QStringLiteral("Folder") : QStringLiteral("File");
        // The accessible label puts the node's type and full name before the same details, so the
        // first row reads "File, a.pdf, PDF, 1.5 KB, Mar 4".
        QCOMPARE(nodeAccessibleLabel(::english(), n), kind + ", " + name + ", " + english);
    }

    // A chat reference has plain fields where the node has optional ones. A missing size becomes 0
    // and a missing mime becomes application/octet-stream; values that are present pass through
    // unchanged.
    void nodeRef()
    {
        const NodeRef bare = nodeRefOf(node(NodeKind::file, "x"));
        QCOMPARE(bare.sizeBytes, 0);
        QCOMPARE(bare.mime, QStringLiteral("application/octet-stream"));
        FileNode full = node(NodeKind::file, "p.png", 42, QStringLiteral("image/png"));
        full.hasThumbnail = true;
        const NodeRef ref = nodeRefOf(full);
        QCOMPARE(ref.id, full.id);
        QCOMPARE(ref.name, QStringLiteral("p.png"));
        QCOMPARE(ref.sizeBytes, 42);
        QCOMPARE(ref.mime, QStringLiteral("image/png"));
        QVERIFY(ref.hasThumbnail);
    }

    // The on column names the node the action was aimed at: "folder", "file", or empty for none.
    // Status 0 is decided first; after that the code picks the text, as the rows sharing 403 or
    // 409 show.
    void filesError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("english");
        const QString holdsOlder = QStringLiteral(
            "This folder holds files from before this computer was paired, so here you can only rename it. "
            "To move, delete or restore it, confirm this computer on your phone or in the employee portal.");
        const QString forbidden =
            QStringLiteral("You do not have permission for this. Ask your administrator if you need it.");
        QTest::newRow("status 0 wins over every code") << 0 << "COLLABORATION_FORBIDDEN"
                                                       << "folder"
                                                       << "No connection to the PBX. Try again when it returns.";
        // This row and the next two share status and code and differ only in the target. A folder
        // gets the text about files from before pairing; a file, or no node at all, gets the
        // general permission text.
        QTest::newRow("forbidden on a folder") << 403 << "COLLABORATION_FORBIDDEN"
                                               << "folder" << holdsOlder;
        QTest::newRow("forbidden on a file") << 403 << "COLLABORATION_FORBIDDEN"
                                             << "file" << forbidden;
        QTest::newRow("forbidden without a node") << 403 << "COLLABORATION_FORBIDDEN"
                                                  << "" << forbidden;
        QTest::newRow("name conflict") << 409 << "FILES_NAME_CONFLICT"
                                       << ""
                                       << "Something with this name is already here. Choose another.";
        QTest::newRow("stale version") << 409 << "COLLABORATION_CONFLICT"
                                       << "file"
                                       << "Someone changed this in the meantime. The view was refreshed, try again.";
        QTest::newRow("quota") << 413 << "FILES_QUOTA_EXCEEDED"
                               << ""
                               << "There is no free space left here. Free some up and try again.";
        QTest::newRow("gone") << 404 << "COLLABORATION_NOT_FOUND"
                              << ""
                              << "This file is no longer here. Refresh the list.";
        QTest::newRow("off") << 403 << "COLLABORATION_DISABLED"
                             << ""
                             << "The administrator has turned this feature off.";
        // A code without a text of its own ends in this general message.
        QTest::newRow("anything else") << 500 << "X"
                                       << ""
                                       << "That did not work. Try again in a moment.";
    }
    void filesError()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, on);
        QFETCH(QString, english);
        // Stays empty when the row names no node, which is a case of its own for the forbidden
        // code.
        std::optional<FileNode> target;
        if (!on.isEmpty())
            target = node(on == QLatin1String("folder") ? NodeKind::folder : NodeKind::file, "x");
        QCOMPARE(filesErrorMessage(::english(), true, ApiException(status, code, QString()), target), english);
    }

    // Checks how the texts pick their figures. For a quota failure the amount is what is lacking;
    // for a file that is too large, required is the file's size and available is the limit.
    void transferError_data()
    {
        QTest::addColumn<Transfer>("job");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        // 5 MB required less 2 MB available leaves 3 MB lacking; the 10 MB limit comes from the
        // job's quota. No space title means the personal space, which Polish names in an inflected
        // form, so it needs its own sentence.
        QTest::newRow("quota in a personal space") << job("FILES_QUOTA_EXCEEDED", 5 * 1024 * 1024, 2 * 1024 * 1024)
                                                   << "3 MB more is needed in My files (limit 10 MB)."
                                                   << "Brakuje 3 MB miejsca w Moich plikach (limit 10 MB).";
        // Nothing is known about the available space, so the whole 5 MB required is reported as
        // lacking.
        QTest::newRow("quota in a shared space")
            << job("FILES_QUOTA_EXCEEDED", 5 * 1024 * 1024, std::nullopt, QStringLiteral("Sales"))
            << "5 MB more is needed in Sales (limit 10 MB)."
            << "Brakuje 5 MB miejsca w przestrzeni Sales (limit 10 MB).";
        // The failure gives no required size, so the job's own 3 MB is shown. In the next row the
        // failure says 4 MB, and that wins over the job's 3 MB.
        QTest::newRow("too large, the job's size")
            << job("FILES_TOO_LARGE", std::nullopt, 1024 * 1024) << "This file is 3 MB, and the limit is 1 MB."
            << "Ten plik ma 3 MB, a limit to 1 MB.";
        QTest::newRow("too large outside")
            << job("FILES_REMOTE_TOO_LARGE", 4 * 1024 * 1024, 1024 * 1024)
            << "Outside the company network the limit is 1 MB, and this file is 4 MB. Upload it from the company "
               "network."
            << "Poza siecią firmową limit to 1 MB, a ten plik ma 4 MB. Prześlij go z sieci firmowej.";
        QTest::newRow("missing local file") << job("CLIENT_FILE_MISSING", std::nullopt, std::nullopt)
                                            << "This file is no longer on this computer. Choose it again."
                                            << "Tego pliku nie ma już na komputerze. Wybierz go ponownie.";
        QTest::newRow("pool") << job("FILES_POOL_FULL", std::nullopt, std::nullopt)
                              << "The company's pool for files is full. Ask your administrator to enlarge it."
                              << "Pula miejsca na pliki w firmie jest pełna. Poproś administratora o zwiększenie puli.";
        QTest::newRow("forbidden") << job("COLLABORATION_FORBIDDEN", std::nullopt, std::nullopt)
                                   << "You do not have permission for this. Ask your administrator if you need it."
                                   << "Nie masz do tego uprawnień. W razie potrzeby poproś administratora.";
        // An unknown code and a missing failure, in the row below, end in the same general text,
        // so a failed job has something to show in either case.
        QTest::newRow("unknown code") << job("X", std::nullopt, std::nullopt) << "The transfer failed. Try again."
                                      << "Przesyłanie nie powiodło się. Spróbuj ponownie.";
        QTest::newRow("no failure") << job("", std::nullopt, std::nullopt) << "The transfer failed. Try again."
                                    << "Przesyłanie nie powiodło się. Spróbuj ponownie.";
    }
    void transferError()
    {
        QFETCH(Transfer, job);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        QCOMPARE(transferErrorMessage(::english(), true, job), english);
        QCOMPARE(transferErrorMessage(::polish(), true, job), polish);
        // For a failed job the status text is the error text itself. This works for every row
        // because job() sets the failed status.
        QCOMPARE(transferStatusText(::english(), true, job), english);
    }

    // Status and kind travel as int columns and are cast back in transferStatus(), so these enums
    // need no metatype declaration here. Kind 0 reads as an upload and kind 1 as a download. The
    // failed status is covered by transferError().
    void transferStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        QTest::newRow("queued") << int(TransferJobStatus::queued) << 0 << "In queue"
                                << "W kolejce";
        // Half of 3 MB is 1.5 MB, hence 50%. Polish again uses the decimal comma.
        QTest::newRow("running") << int(TransferJobStatus::running) << 0 << "50%, 1.5 MB of 3 MB"
                                 << "50%, 1,5 MB z 3 MB";
        QTest::newRow("waiting") << int(TransferJobStatus::waiting) << 0
                                 << "Waiting for a connection. It resumes by itself."
                                 << "Czeka na połączenie. Wznowi się samo.";
        QTest::newRow("uploaded") << int(TransferJobStatus::done) << 0 << "Uploaded"
                                  << "Przesłano";
        QTest::newRow("downloaded") << int(TransferJobStatus::done) << 1 << "Downloaded"
                                    << "Pobrano";
    }
    void transferStatus()
    {
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        Transfer t;
        t.sizeBytes = 3 * 1024 * 1024;
        // Every row gets the same half-done progress, so the queued, waiting and done rows also
        // show that their texts leave the figures out.
        t.doneBytes = t.sizeBytes / 2;
        t.status = TransferJobStatus(status);
        t.kind = TransferKind(kind);
        QCOMPARE(transferStatusText(::english(), true, t), english);
        QCOMPARE(transferStatusText(::polish(), true, t), polish);
    }

    // English needs two forms, Polish three: 1 plik, 3 pliki, 5 plików. The numbers are chosen to
    // hit each form and the exceptions between them.
    void countedTexts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        QTest::newRow("add 1") << "filesAddCount" << 1 << "Add 1 file"
                               << "Dodaj 1 plik";
        QTest::newRow("add 3") << "filesAddCount" << 3 << "Add 3 files"
                               << "Dodaj 3 pliki";
        QTest::newRow("add 5") << "filesAddCount" << 5 << "Add 5 files"
                               << "Dodaj 5 plików";
        // 12 ends in 2 but takes the form of 5, because 12 to 14 are an exception in Polish. 22 in
        // the next row goes back to the form of 2 and 3, so neither the last digit nor the size
        // alone decides.
        QTest::newRow("add 12") << "filesAddCount" << 12 << "Add 12 files"
                                << "Dodaj 12 plików";
        QTest::newRow("add 22") << "filesAddCount" << 22 << "Add 22 files"
                                << "Dodaj 22 pliki";
        QTest::newRow("queue 1") << "filesQueueMore" << 1 << "and 1 more file in the queue"
                                 << "i jeszcze 1 plik w kolejce";
        QTest::newRow("queue 2") << "filesQueueMore" << 2 << "and 2 more files in the queue"
                                 << "i jeszcze 2 pliki w kolejce";
        QTest::newRow("queue 5") << "filesQueueMore" << 5 << "and 5 more files in the queue"
                                 << "i jeszcze 5 plików w kolejce";
        QTest::newRow("trash 1") << "filesTrashLead" << 1 << "Files in the trash are deleted after 1 day."
                                 << "Pliki w koszu są usuwane po 1 dniu.";
        // After "po" Polish uses the same word, "dniach", for 2, 5 and 30; just 1 differs, with
        // "dniu". The rows still cover the separate plural groups, since each has its own
        // catalogue entry to get wrong.
        QTest::newRow("trash 2") << "filesTrashLead" << 2 << "Files in the trash are deleted after 2 days."
                                 << "Pliki w koszu są usuwane po 2 dniach.";
        QTest::newRow("trash 5") << "filesTrashLead" << 5 << "Files in the trash are deleted after 5 days."
                                 << "Pliki w koszu są usuwane po 5 dniach.";
        QTest::newRow("trash 30") << "filesTrashLead" << 30 << "Files in the trash are deleted after 30 days."
                                  << "Pliki w koszu są usuwane po 30 dniach.";
        QTest::newRow("items 3") << "filesItemsCount" << 3 << "3 items"
                                 << "3 elementy";
        QTest::newRow("items 5") << "filesItemsCount" << 5 << "5 items"
                                 << "5 elementów";
    }
    void countedTexts()
    {
        QFETCH(QString, id);
        QFETCH(int, n);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        QCOMPARE(::english().plural(id, n), english);
        QCOMPARE(::polish().plural(id, n), polish);
    }

    // Works on one space that is changed step by step, so the order matters: each check relies on
    // the figures set just above it.
    void spaceFigures()
    {
        FileSpace s = space(SpaceKind::personal, "x");
        // No usage or quota has been set yet; the fill must come out as 0 and not as a failed
        // division.
        QCOMPARE(spaceFill(s), 0.0);
        // A personal space is titled from the catalogue and its own title "x" is ignored. The
        // group at the end keeps its own title.
        QCOMPARE(spaceTitle(english(), s), QStringLiteral("My files"));
        QCOMPARE(spaceTitle(polish(), s), QStringLiteral("Moje pliki"));
        s.usedBytes = 95;
        s.quotaBytes = 100;
        QCOMPARE(spaceFill(s), 0.95);
        QCOMPARE(spaceUsage(english(), s), QStringLiteral("95 B of 100 B"));
        QCOMPARE(spaceUsage(polish(), s), QStringLiteral("95 B z 100 B"));
        // Usage may exceed the quota: 300 of 100 would be 3.0, but the fill is capped at 1.0.
        s.usedBytes = 300;
        QCOMPARE(spaceFill(s), 1.0);
        QCOMPARE(spaceTitle(english(), space(SpaceKind::group, "Sales")), QStringLiteral("Sales"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The class with Q_OBJECT lives
// in a .cpp file, so its moc file has to be included below, after the class is defined.
QTEST_GUILESS_MAIN(FilesViewsTest)
#include "test_files_views.moc"
