// The file widgets over a queue filled by hand: the strip's first three jobs and the count of the rest
// (the Polish forms by the plural rules), chat attachments left out, the buttons of failed and done
// jobs, the bars; an attachment's subtitle while its download is queued, waits, failed or is over; a
// failed download said once per job and failure.

#include "features/files/transfer_views.h"

#include "app/text/locale_controller.h"
#include "app/text/texts.h"
#include "core/secure_key_value_storage.h"
#include "core/testing/fake_secure_storage.h"
#include "core/testing/wait_for.h"
#include "features/files/transfers.h"

#include <QTest>

using namespace vq;

namespace {

// The using declaration makes publish callable from outside, so a test can replace the whole list
// in one step with no store, network or clock behind it.
class HandQueue final : public TransferController {
public:
    using TransferController::publish;
};

// Fixed values the checks below count on: the id "x" gives the name "x.pdf", and 1000 bytes make a
// doneBytes of 500 come out as a progress of 0.5. The kind keeps its default, so tests about
// downloads set it themselves.
Transfer job(const QString &id, TransferJobStatus status, bool attachment = false)
{
    Transfer t;
    t.id = id;
    t.name = id + QStringLiteral(".pdf");
    t.sizeBytes = 1000;
    t.status = status;
    t.attachment = attachment;
    return t;
}

// Keeps the order of the rows, and a row without an id would give an empty string.
QStringList ids(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value("id").toString();
    return out;
}

} // namespace

// Each test gets a new scope in init, so a language chosen by one test does not reach the next.
// The models are driven through the queue's publish and read back synchronously, without waiting
// for events.
class TransferViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Scope> m_scope;
    // Borrowed from m_scope and valid from init until cleanup resets the scope.
    Texts *m_texts = nullptr;

    // Waits for the selection to finish, because the texts compared afterwards have to be in the
    // new language already.
    void language(const char *code)
    {
        testing::waitFor(m_scope->read(localeControllerProvider).select(QString::fromLatin1(code)));
    }

private Q_SLOTS:
    void init()
    {
        Scope::Overrides overrides;
        // The fake stands in for the platform's secure storage for whatever this scope reads, so a
        // run does not depend on what the machine has stored. The cast hands it over as the
        // interface type.
        overrides.addValue(
            secureKeyValueStorageProvider,
            std::static_pointer_cast<SecureKeyValueStorage>(std::make_shared<testing::FakeSecureStorage>()));
        m_scope = std::make_unique<Scope>(std::move(overrides));
        m_texts = &m_scope->read(textsProvider);
        // The expected texts are written in English, except in the Polish rows of strip, which
        // switch the language themselves.
        language("en");
    }
    void cleanup() { m_scope.reset(); }

    // The jobs column leaves out the chat attachment that strip adds. Five jobs show 3 and leave
    // 2, which takes the Polish form "pliki"; eight leave 5, which takes "plików".
    void strip_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::newRow("none") << 0 << "en" << 0 << "";
        QTest::newRow("three") << 3 << "en" << 3 << "";
        QTest::newRow("four") << 4 << "en" << 3 << "and 1 more file in the queue";
        QTest::newRow("five, Polish") << 5 << "pl" << 3 << "i jeszcze 2 pliki w kolejce";
        QTest::newRow("eight, Polish") << 8 << "pl" << 3 << "i jeszcze 5 plików w kolejce";
    }
    void strip()
    {
        QFETCH(int, jobs);
        QFETCH(QString, language);
        QFETCH(int, rows);
        QFETCH(QString, more);
        this->language(qPrintable(language));
        // Declared before the model, so it is destroyed after it and the model does not outlive
        // the queue it was given.
        HandQueue queue;
        // Chat attachments never show.
        QList<Transfer> list{job("chat", TransferJobStatus::running, true)};
        for (int i = 0; i < jobs; ++i)
            list.append(job(QString::number(i), TransferJobStatus::queued));
        // Published before the model gets the queue, so setInputs has to read the list already
        // there instead of waiting for a change. The chat job stands first: if it were counted,
        // the row "three" would show it and say that 1 more file is queued.
        queue.publish(list);
        TransfersStripModel model;
        model.setInputs(queue, *m_texts, true);
        QCOMPARE(model.rows().size(), rows);
        QVERIFY(!ids(model.rows()).contains("chat"));
        QCOMPARE(model.more(), more);
    }

    // The status travels as an int and is cast back in rows. A failed job offers a retry when it
    // has a local path, and its close action is "dismiss"; unfinished jobs offer "cancel", and a
    // done one offers nothing.
    void rows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("localPath");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<double>("progress");
        QTest::newRow("failed with its file")
            << int(TransferJobStatus::failed) << true << qint64(0) << true << "dismiss" << false << 0.0;
        QTest::newRow("failed without") << int(TransferJobStatus::failed) << false << qint64(0) << false << "dismiss"
                                        << false << 0.0;
        QTest::newRow("done") << int(TransferJobStatus::done) << true << qint64(1000) << false << "" << false << 1.0;
        QTest::newRow("queued, nothing sent")
            << int(TransferJobStatus::queued) << true << qint64(0) << false << "cancel" << true << 0.0;
        // 500 of the 1000 bytes set by job give 0.5, and a waiting job keeps its bar.
        QTest::newRow("waiting, half sent")
            << int(TransferJobStatus::waiting) << true << qint64(500) << false << "cancel" << true << 0.5;
    }
    void rows()
    {
        QFETCH(int, status);
        QFETCH(bool, localPath);
        QFETCH(qint64, done);
        QFETCH(bool, retry);
        QFETCH(QString, close);
        QFETCH(bool, bar);
        QFETCH(double, progress);
        Transfer t = job("x", TransferJobStatus(status));
        t.doneBytes = done;
        // The path is just a value here: the test creates no file behind it.
        if (localPath)
            t.localPath = QStringLiteral("/tmp/x");
        const QVariantMap row = transferRowOf(m_texts->l10n()->l10n(), true, t);
        QCOMPARE(row.value("canRetry").toBool(), retry);
        QCOMPARE(row.value("close").toString(), close);
        QCOMPARE(row.value("bar").toBool(), bar);
        // No row of the table is running, so the bar is expected to be inactive even where it is
        // shown.
        QCOMPARE(row.value("barActive").toBool(), false);
        QCOMPARE(row.value("progress").toDouble(), progress);
        // The label follows the close action and carries the file name: "Hide" for dismiss,
        // "Cancel" for cancel, and empty when there is no action.
        QCOMPARE(row.value("closeLabel").toString(),
                 close == QLatin1String("dismiss") ? QStringLiteral("Hide: x.pdf")
                                                   : (close.isEmpty() ? QString() : QStringLiteral("Cancel: x.pdf")));
        // Compares by the numeric order of TransferJobStatus, so reordering the enum changes what
        // this line expects.
        QCOMPARE(row.value("live").toBool(), status >= int(TransferJobStatus::failed));
    }

    // One model is taken through a series of published lists, so each step also checks that
    // nothing is left over from the step before.
    void attachment()
    {
        HandQueue queue;
        MessageAttachmentModel model;
        model.setInputs(queue, *m_texts, true);
        // 1258291 bytes divided by 1048576 is 1.2, hence "1.2 MB"; the type "PDF" stands before
        // it.
        model.setFile(
            NodeRef{QStringLiteral("n-1"), QStringLiteral("a.pdf"), 1258291, QStringLiteral("application/pdf"), false});
        QCOMPARE(model.subtitle(), QStringLiteral("PDF, 1.2 MB"));
        QCOMPARE(model.label(), QStringLiteral("Open file: a.pdf"));
        QCOMPARE(model.icon(), QStringLiteral("file-text"));
        Transfer download = job("d", TransferJobStatus::queued);
        download.kind = TransferKind::download;
        // The node id ties the job to the tile: the job is named "d.pdf" while the file is
        // "a.pdf", and the model still finds it.
        download.nodeId = QStringLiteral("n-1");
        queue.publish({download});
        QCOMPARE(model.subtitle(), QStringLiteral("0%"));
        QVERIFY(model.pending());
        download.status = TransferJobStatus::waiting;
        queue.publish({download});
        QCOMPARE(model.subtitle(), QStringLiteral("Waiting"));
        QVERIFY(!model.failed());
        // Failed: the tile says why until a new download of the file starts.
        download.status = TransferJobStatus::failed;
        // The failure code is turned into a sentence for the user; the code itself does not appear
        // in the subtitle.
        download.failure = TransferFailure{QStringLiteral("COLLABORATION_FORBIDDEN")};
        queue.publish({download});
        QCOMPARE(model.subtitle(),
                 QStringLiteral("You do not have permission for this. Ask your administrator if you need it."));
        QVERIFY(model.failed());
        QVERIFY(!model.pending());
        Transfer again = job("d2", TransferJobStatus::running);
        again.kind = TransferKind::download;
        again.nodeId = QStringLiteral("n-1");
        // The failed job is still in the list, ahead of the new one, and the running download of
        // the same node decides what the tile shows.
        queue.publish({download, again});
        QVERIFY(!model.failed());
        QCOMPARE(model.subtitle(), QStringLiteral("0%"));
        again.status = TransferJobStatus::done;
        queue.publish({again});
        QCOMPARE(model.subtitle(), QStringLiteral("PDF, 1.2 MB"));
        QVERIFY(!model.failed());
        // A name without an extension gives no type, even with a known mime type, so the size
        // stands alone; small sizes are shown in bytes.
        model.setFile(
            NodeRef{QStringLiteral("n-2"), QStringLiteral("README"), 10, QStringLiteral("text/plain"), false});
        QCOMPARE(model.subtitle(), QStringLiteral("10 B"));
    }

    // Each step is the queue as published next; says: the texts the watch gave for that step.
    void failedDownloadsSaidOnce_data()
    {
        QTest::addColumn<QList<QList<Transfer>>>("steps");
        QTest::addColumn<QList<QStringList>>("says");
        // All jobs below are derived from this one by copyWith, so they differ just in the fields
        // changed: failed keeps the id "a" and has no failure code, which gives the generic text.
        Transfer running = job("a", TransferJobStatus::running);
        running.kind = TransferKind::download;
        Transfer failed = running.copyWith([](Transfer &t) { t.status = TransferJobStatus::failed; });
        Transfer otherFailed = failed.copyWith([](Transfer &t) {
            t.id = QStringLiteral("b");
            t.failure = TransferFailure{QStringLiteral("FILES_DISK_FULL")};
        });
        Transfer upload = failed.copyWith([](Transfer &t) { t.kind = TransferKind::upload; });
        const QString generic = QStringLiteral("The transfer failed. Try again.");
        const QString diskFull = QStringLiteral("The PBX disk is almost full. Let your administrator know.");
        // The third list repeats the failed job unchanged, which must not be said again.
        QTest::newRow("fails while shown")
            << QList<QList<Transfer>>{{running}, {failed}, {failed}} << QList<QStringList>{{}, {generic}, {}};
        // The job had failed before the watch got the queue, so it stays unsaid, also when a later
        // list brings it again.
        QTest::newRow("failed before") << QList<QList<Transfer>>{{failed}, {failed, running}}
                                       << QList<QStringList>{{}, {}};
        // Being seen running in between makes the next failure of the same id a new one.
        QTest::newRow("tried again and failed again")
            << QList<QList<Transfer>>{{running}, {failed}, {running}, {failed}}
            << QList<QStringList>{{}, {generic}, {}, {generic}};
        // Both jobs are newly failed in one list, and the text is that of the first in list order.
        // Job "b" was not seen running before and still counts.
        QTest::newRow("two at once: the first")
            << QList<QList<Transfer>>{{running}, {otherFailed, failed}} << QList<QStringList>{{}, {diskFull}};
        QTest::newRow("an upload is not a download")
            << QList<QList<Transfer>>{{}, {upload}} << QList<QStringList>{{}, {}};
    }
    void failedDownloadsSaidOnce()
    {
        QFETCH(QList<QList<Transfer>>, steps);
        QFETCH(QList<QStringList>, says);
        HandQueue queue;
        queue.publish(steps.first());
        DownloadFailureWatch watch;
        QStringList said;
        // Connected before setInputs, so a text given while the watch takes in the first list
        // would be caught and compared with says.first().
        connect(&watch, &DownloadFailureWatch::failed, this, [&said](const QString &text) { said << text; });
        watch.setInputs(queue, *m_texts, true);
        QCOMPARE(said, says.first());
        for (qsizetype i = 1; i < steps.size(); ++i) {
            // Cleared before each publish, so a step is compared with its own texts alone. The
            // comparison follows at once, which requires the signal to come from within publish.
            said.clear();
            queue.publish(steps[i]);
            QCOMPARE(said, says[i]);
        }
    }
};

QTEST_MAIN(TransferViewsTest)
#include "test_transfer_views.moc"
