// The QR scanner's model without QML: the camera permission, the stuck timer on the fake clock, the
// preview's reports and the scanned codes, with the preview replaced by one the test drives; and the
// default preview's QR reader on codes made by zxing-cpp's writer.

#include "../auth/auth_test_world.h"
#include "core/app_foreground.h"
#include "features/session_views/qr_camera/qr_camera.h"
#include "features/session_views/scan_model.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace vq;

namespace {

// With the defaults this is a code the model confirms. The refusal rows change one argument at a
// time: version 1 gives an older code, and an http or host-less address gives a refused one.
QString pairingCode(int version = 2, const QString &apiUrl = QStringLiteral("https://pbx.example.com"))
{
    const QJsonObject code{{QStringLiteral("kind"), QStringLiteral("velloquin-pairing")},
                           {QStringLiteral("v"), version},
                           {QStringLiteral("apiUrl"), apiUrl},
                           {QStringLiteral("number"), QStringLiteral("201")},
                           {QStringLiteral("token"), QStringLiteral("t").repeated(43)}};
    // Compact output keeps the text on one line, the same form the scanner gets from a decoded
    // picture.
    return QString::fromUtf8(QJsonDocument(code).toJson(QJsonDocument::Compact));
}

// The camera permission prompt: it stays open until the test answers.
class FakeCameraAccess : public QObject {
    Q_OBJECT
public:
    int asked = 0;
    // The count goes up before the coroutine suspends, so a test can read asked while the prompt
    // is still open. An answer is a plain signal and is not stored: emitted with no request
    // waiting, it is lost, so a test must let the model ask first.
    Task<bool> request()
    {
        ++asked;
        const bool granted = co_await qCoro(this, &FakeCameraAccess::answered);
        co_return granted;
    }
Q_SIGNALS:
    void answered(bool granted);
};

// The preview the test drives; previews counts how many were made, callbacks are the latest one's.
struct FakePreviews {
    int made = 0;
    // Follows the lifetime of a FakePreview: its constructor sets the flag and its destructor
    // clears it. That is how a test sees that the model has let go of its preview.
    bool alive = false;
    // These stay here after the preview is destroyed, which lets a test send the late reports of a
    // preview that is gone.
    QrPreviewCallbacks callbacks;
};

class FakePreview final : public QrPreview {
public:
    explicit FakePreview(FakePreviews &previews)
        : m_previews(previews)
    {
        m_previews.alive = true;
    }
    ~FakePreview() override { m_previews.alive = false; }

private:
    // Held by reference, so the record must outlive the preview. ScanWorld and the factory both
    // share ownership of it.
    FakePreviews &m_previews;
};

// Declare a ScanWorld before the ScanModel that attaches to its scope: locals are destroyed in
// reverse order, so the model goes while the scope is still there. The scope is the last member
// for the same reason, and is destroyed before the world's own hold on the fakes.
struct ScanWorld {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeCameraAccess> access = std::make_shared<FakeCameraAccess>();
    std::shared_ptr<Observable<bool>> foreground = std::make_shared<Observable<bool>>(true);
    std::shared_ptr<FakePreviews> previews = std::make_shared<FakePreviews>();
    int settingsOpened = 0;
    std::unique_ptr<Scope> scope;

    // Passing false leaves the preview provider without an override, so the application's own
    // binding opens the real camera path.
    explicit ScanWorld(bool fakePreview = true)
    {
        Scope::Overrides overrides;
        test::englishSystem()(overrides);
        overrides.addValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        overrides.addValue(appForegroundProvider, foreground);
        // The lambdas copy the shared pointer, so the fake prompt lives as long as something in
        // the scope can still ask it.
        overrides.add(cameraAccessProvider, [access = access](Scope &) {
            return std::make_shared<ScanCameraAccess>(ScanCameraAccess{[access] { return access->request(); }});
        });
        // This one captures the world itself to raise its counter, so a ScanWorld must stay where
        // it was constructed.
        overrides.add(appSettingsOpenerProvider, [this](Scope &) {
            return std::make_shared<AppSettingsOpener>(AppSettingsOpener{[this] { ++settingsOpened; }});
        });
        if (fakePreview) {
            overrides.add(qrPreviewProvider, [previews = previews](Scope &) {
                return std::make_shared<QrPreviewFactory>([previews](QrTorch &, QrPreviewCallbacks callbacks) {
                    ++previews->made;
                    // A second preview would overwrite these. A test that needs the callbacks of a
                    // particular preview copies them first.
                    previews->callbacks = std::move(callbacks);
                    // The explicit conversion makes the lambda return the base pointer, which is
                    // the type the preview is handled by from here on.
                    return std::unique_ptr<QrPreview>(std::make_unique<FakePreview>(*previews));
                });
            });
        }
        scope = std::make_unique<Scope>(withApplicationBindings(std::move(overrides)));
    }
    // Emitting resumes the waiting request. The events are then processed, so that whatever the
    // continuation has queued has run before the test looks at the model.
    void answer(bool granted)
    {
        Q_EMIT access->answered(granted);
        QCoreApplication::processEvents();
    }
};

// The code as a picture: black modules on white with a quiet zone, each module scale pixels wide.
QImage qrImage(const QString &text, int scale = 4)
{
    // No margin and a zero size give a matrix with one cell per module. The border and the
    // enlargement are left to the loops below, which keeps the module size exact.
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .setEncoding(ZXing::CharacterSet::UTF8)
                                      .setMargin(0)
                                      .encode(text.toStdWString(), 0, 0);
    const int quiet = 4;
    // The border is added on both sides before scaling. A code 25 modules wide at scale 4 gives
    // (25 + 8) * 4 = 132 pixels.
    QImage image((bits.width() + 2 * quiet) * scale, (bits.height() + 2 * quiet) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < bits.height(); ++y) {
        for (int x = 0; x < bits.width(); ++x) {
            if (!bits.get(x, y))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                // Module (0, 0) at scale 4 fills pixels 16 to 19 in both directions, just inside
                // the white border.
                for (int dx = 0; dx < scale; ++dx)
                    image.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}

} // namespace

class ScanModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grantedCameraRunsAndTakesOneValidCode()
    {
        ScanWorld world;
        ScanModel scan;
        scan.attach(*world.scope);
        // Attaching is enough to make the model ask for the camera; no further call starts it.
        QCOMPARE(scan.step(), QStringLiteral("requesting"));
        QCOMPARE(scan.statusText(),
                 QStringLiteral("Waiting for camera permission. The system prompt can take a moment to appear."));
        // The preview must not be made before the permission is granted.
        QCOMPARE(world.previews->made, 0);

        world.answer(true);
        QCOMPARE(scan.step(), QStringLiteral("starting"));
        QCOMPARE(scan.statusText(), QStringLiteral("Starting the camera..."));
        QCOMPARE(world.previews->made, 1);
        world.previews->callbacks.onRunning();
        QCOMPARE(scan.step(), QStringLiteral("running"));
        QVERIFY(scan.statusText().isEmpty());

        // A web address is refused and scanning goes on.
        QSignalSpy confirmed(&scan, &ScanModel::confirm);
        // The test plays the preview's part by calling the callbacks the model handed to the
        // factory.
        world.previews->callbacks.onCode(QStringLiteral("https://www.example.com/"));
        QCOMPARE(scan.rejectionText(), QStringLiteral("This is not a Velloquin pairing code."));
        QCOMPARE(scan.step(), QStringLiteral("running"));
        QVERIFY(world.previews->alive);

        // A valid code seen in many frames confirms once.
        for (int frame = 0; frame < 5; ++frame)
            world.previews->callbacks.onCode(pairingCode());
        // The camera keeps seeing the same code while the phone is held over it, and a second
        // signal would open the confirmation twice.
        QCOMPARE(confirmed.size(), 1);
        const auto payload = confirmed.first().first().value<PairingPayload>();
        QCOMPARE(payload.number, QStringLiteral("201"));
        // Accepting a code also clears the message left by the web address.
        QVERIFY(scan.rejectionText().isEmpty());
        // Later codes, valid or not, change nothing.
        world.previews->callbacks.onCode(QStringLiteral("hello"));
        QVERIFY(scan.rejectionText().isEmpty());
        QCOMPARE(confirmed.size(), 1);
    }

    void refusedCodesSayWhy_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("web address") << QStringLiteral("https://www.example.com/")
                                     << QStringLiteral("This is not a Velloquin pairing code.");
        QTest::newRow("other text") << QStringLiteral("{\"kind\":\"other\"}")
                                    << QStringLiteral("This is not a Velloquin pairing code.");
        // The version is reported apart from other refusals, because here a new code from the same
        // PBX helps.
        QTest::newRow("older version") << pairingCode(1)
                                       << QStringLiteral("This is an older pairing code. Ask for a new one.");
        QTest::newRow("insecure address")
            << pairingCode(2, QStringLiteral("http://pbx.example.com"))
            << QStringLiteral("This address is not encrypted and is outside the local network. Use an HTTPS address.");
        // The scheme is right but no host follows, so the code counts as no pairing code at all
        // and not as an insecure one.
        QTest::newRow("invalid address") << pairingCode(2, QStringLiteral("https://"))
                                         << QStringLiteral("This is not a Velloquin pairing code.");
    }
    void refusedCodesSayWhy()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        ScanWorld world;
        ScanModel scan;
        scan.attach(*world.scope);
        world.answer(true);
        world.previews->callbacks.onRunning();
        QSignalSpy confirmed(&scan, &ScanModel::confirm);
        world.previews->callbacks.onCode(code);
        QCOMPARE(scan.rejectionText(), shown);
        // A refusal must show only its text; the signal would take the user on to the
        // confirmation.
        QCOMPARE(confirmed.size(), 0);
        // A valid code shown next still proceeds.
        world.previews->callbacks.onCode(pairingCode());
        QCOMPARE(confirmed.size(), 1);
    }

    void deniedThenAllowedOnResumeStartsUntouched()
    {
        ScanWorld world;
        ScanModel scan;
        scan.attach(*world.scope);
        world.answer(false);
        QCOMPARE(scan.step(), QStringLiteral("denied"));
        QCOMPARE(world.previews->made, 0);
        scan.openSettings();
        QCOMPARE(world.settingsOpened, 1);

        // Going to the settings and back asks again; nothing else is needed.
        world.foreground->set(false);
        // Leaving the foreground asks nothing. The count rises from 1 to 2 only on the return.
        QCOMPARE(world.access->asked, 1);
        world.foreground->set(true);
        QCOMPARE(world.access->asked, 2);
        world.answer(true);
        QCOMPARE(scan.step(), QStringLiteral("starting"));
        QCOMPARE(world.previews->made, 1);
        world.previews->callbacks.onRunning();
        QCOMPARE(scan.step(), QStringLiteral("running"));

        // A later return to the foreground asks nothing while the camera runs.
        world.foreground->set(false);
        world.foreground->set(true);
        QCOMPARE(world.access->asked, 2);
    }

    void slowCameraIsStuckAfterTenSeconds()
    {
        ScanWorld world;
        ScanModel scan;
        scan.attach(*world.scope);
        // A permission prompt left open keeps its text.
        world.clock->advance(std::chrono::seconds(12));
        // Twelve seconds is past the ten second limit, yet the limit does not apply while the
        // system prompt is open.
        QCOMPARE(scan.statusText(),
                 QStringLiteral("Waiting for camera permission. The system prompt can take a moment to appear."));
        QVERIFY(!scan.statusIsError());

        // Granted: the ten seconds start again.
        world.answer(true);
        QVERIFY(!scan.stuck());
        // The limit is inclusive: at 9,999 ms the camera is still starting, and the one further
        // millisecond makes 10,000 and turns it stuck.
        world.clock->advance(milliseconds(9'999));
        QCOMPARE(scan.statusText(), QStringLiteral("Starting the camera..."));
        world.clock->advance(milliseconds(1));
        QVERIFY(scan.stuck());
        QVERIFY(scan.statusIsError());
        QVERIFY(scan.statusOffersSettings());
        QCOMPARE(scan.statusText(),
                 QStringLiteral("The camera is not responding. Check camera access in Settings "
                                "or enter the PBX address."));

        // The camera comes up after all.
        world.previews->callbacks.onRunning();
        QVERIFY(!scan.stuck());
        QVERIFY(scan.statusText().isEmpty());
        // No timer may be left on the clock, or a running camera could be called stuck later.
        QCOMPARE(world.clock->pending(), 0);
    }

    void failedCameraSaysSo()
    {
        ScanWorld world;
        ScanModel scan;
        scan.attach(*world.scope);
        world.answer(true);
        world.previews->callbacks.onFailed();
        QCOMPARE(scan.step(), QStringLiteral("failed"));
        // The model drops the preview on failure, which releases the camera.
        QVERIFY(!world.previews->alive);
        QCOMPARE(scan.statusText(), QStringLiteral("The camera could not start. Enter the PBX address."));
        QVERIFY(scan.statusIsError());
        QVERIFY(!scan.statusOffersSettings());
        QCOMPARE(world.clock->pending(), 0);
        // A late report of the gone preview changes nothing.
        world.previews->callbacks.onRunning();
        QCOMPARE(scan.step(), QStringLiteral("failed"));
    }

    void reportsAfterTheScreenWentChangeNothing()
    {
        ScanWorld world;
        QrPreviewCallbacks callbacks;
        {
            ScanModel scan;
            scan.attach(*world.scope);
            world.answer(true);
            // Copied while the model lives, to be called after the block has destroyed it.
            callbacks = world.previews->callbacks;
        }
        QVERIFY(!world.previews->alive);
        // The model was still starting when it went, so its stuck timer has to go with it.
        QCOMPARE(world.clock->pending(), 0);
        // These calls arrive with no model behind them. They must find that out without touching
        // the destroyed object.
        callbacks.onRunning();
        callbacks.onCode(pairingCode());
        callbacks.onFailed();
        // An answer after the screen went lands nowhere.
        ScanModel later;
        later.attach(*world.scope);
        world.answer(false);
        QCOMPARE(later.step(), QStringLiteral("denied"));
    }

    void torchNotifiesOnlyOnChange()
    {
        QrTorch torch;
        QSignalSpy changed(&torch, &QrTorch::changed);
        int toggled = 0;
        // With no action set, toggling does nothing: the count below is 1 after two calls.
        torch.toggle();
        torch.setToggleAction([&toggled] { ++toggled; });
        torch.toggle();
        QCOMPARE(toggled, 1);
        // The first report differs from the initial state and signals; the identical second one
        // does not. Changing one of the two values below brings the count to 2.
        torch.report(true, false);
        torch.report(true, false);
        QCOMPARE(changed.size(), 1);
        torch.report(true, true);
        QCOMPARE(changed.size(), 2);
        QVERIFY(torch.isAvailable() && torch.isOn());
    }

    void readerDecodesWrittenCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("pairing code") << pairingCode();
        QTest::newRow("web address") << QStringLiteral("https://www.example.com/");
        QTest::newRow("non-ASCII") << QStringLiteral("Zażółć gęślą jaźń");
    }
    void readerDecodesWrittenCodes()
    {
        QFETCH(QString, text);
        QCOMPARE(decodeQrText(qrImage(text)), std::optional<QString>(text));
        // The same code in a larger picture, as a camera frame would hold it.
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(qRgb(200, 200, 190));
        const QImage code = qrImage(text, 3);
        // The temporary painter ends with this statement, so the frame is complete before it is
        // read. At 3 pixels a module, the 420 rows below y = 60 hold 140 modules, or a code of 132
        // with its border.
        QPainter(&frame).drawImage(100, 60, code);
        QCOMPARE(decodeQrText(frame), std::optional<QString>(text));
    }

    void readerSkipsFramesWithoutACode()
    {
        QImage blank(320, 240, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // No code is an absent value, which differs from a code holding empty text.
        QCOMPARE(decodeQrText(blank), std::nullopt);
        QCOMPARE(decodeQrText(QImage()), std::nullopt);
    }

    void defaultPreviewFailsWithoutACamera()
    {
        // This host has no camera.
        ScanWorld world(false);
        ScanModel scan;
        scan.attach(*world.scope);
        world.answer(true);
        QCOMPARE(scan.step(), QStringLiteral("starting"));
        QVERIFY(scan.previewShowsVideo());
        // The failure comes through the event loop in real time. The fake clock stands still
        // meanwhile, so the stuck timer cannot fire first.
        QTRY_COMPARE(scan.step(), QStringLiteral("failed"));
        QCOMPARE(scan.statusText(), QStringLiteral("The camera could not start. Enter the PBX address."));
    }
};

QTEST_MAIN(ScanModelTest)
#include "test_scan_model.moc"
