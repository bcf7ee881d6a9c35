#include "desktop/updates/windows_desktop_updater.h"

#include "app/text/locale_controller.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "desktop/window/desktop_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vq {

Q_LOGGING_CATEGORY(lcUpdater, "vq.desktop.updater")

namespace {

// A download that must not be used: too long, or a file whose signature does not verify. The
// controller words it as a rejected update; every other failure counts as the network's.
class UpdateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UpdateRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const QStringList installerArguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                     QStringLiteral("/NORESTART"), QStringLiteral("/VELLOQUINUPDATE=1")};

// A reply that is aborted and let go when its reader is done with it, however that ends.
struct ReplyRelease {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyRelease>;

// The next piece of the body, or none at its end. Throws UpdateRequestError for an answer other than
// 200 (redirects included) and for a transfer that failed or timed out.
Task<std::optional<QByteArray>> nextChunk(QNetworkReply *reply)
{
    while (reply->bytesAvailable() == 0 && !reply->isFinished())
        co_await qCoro(reply).waitForReadyRead(std::chrono::milliseconds(-1));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        throw UpdateRequestError("Update request failed: " + reply->url().toString().toStdString());
    if (reply->bytesAvailable() > 0)
        co_return reply->read(64 * 1024);
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw UpdateRequestError(reply->errorString().toStdString());
    co_return std::nullopt;
}

QString languageOf(const QString &locale) { return locale.split(QRegularExpression(QStringLiteral("[-_]"))).value(0); }

// The downloaded file read by its path: only for verifying a file outside any hold.
class FileReader final : public InstallerReader {
public:
    explicit FileReader(QString path)
        : m_file(std::move(path))
    {
    }
    qint64 size() override { return m_file.exists() ? m_file.size() : -1; }
    std::optional<QByteArray> read(qint64 maxBytes) override
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = m_file.read(maxBytes);
        if (m_file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    }

private:
    QFile m_file;
};

Task<bool> verifyThrough(std::shared_ptr<InstallerReader> reader, qint64 sizeBytes, QByteArray signature,
                         QByteArray releasePublicKey)
{
    if (!reader || sizeBytes < 1 || sizeBytes > maxInstallerBytes)
        co_return false;
    const std::optional<QByteArray> key = decodeBase64Strictly(releasePublicKey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        co_return false;
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    // The worker reads through its own reader and shares nothing but its one answer. It closes the
    // reader before answering: from then on the only open handle of the file is the hold (which the
    // installer's start and the process's end release), not one a pool thread lets go of at its leisure.
    QThreadPool::globalInstance()->start(
        [promise, reader = std::move(reader), sizeBytes, signature, key = *key]() mutable {
            bool valid = false;
            std::optional<QByteArray> contents;
            if (sodium_init() >= 0 && reader->size() == sizeBytes)
                contents = reader->read(sizeBytes + 1);
            reader.reset();
            if (contents) {
                valid = contents->size() == sizeBytes
                    && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                                   reinterpret_cast<const unsigned char *>(contents->constData()),
                                                   quint64(contents->size()),
                                                   reinterpret_cast<const unsigned char *>(key.constData()))
                        == 0;
            }
            promise->addResult(valid);
            promise->finish();
        });
    co_return co_await answer;
}

} // namespace

Task<bool> verifyWindowsInstaller(QString path, qint64 sizeBytes, QByteArray signature, QByteArray releasePublicKey)
{
    if (QFileInfo(path).size() != sizeBytes)
        co_return false;
    co_return co_await verifyThrough(std::make_shared<FileReader>(path), sizeBytes, std::move(signature),
                                     std::move(releasePublicKey));
}

Task<bool> verifyHeldInstaller(std::unique_ptr<InstallerReader> reader, qint64 sizeBytes, QByteArray signature,
                               QByteArray releasePublicKey)
{
    co_return co_await verifyThrough(std::shared_ptr<InstallerReader>(std::move(reader)), sizeBytes,
                                     std::move(signature), std::move(releasePublicKey));
}

WindowsDesktopUpdater::WindowsDesktopUpdater(Wiring wiring, QObject *parent)
    : DesktopUpdater(parent)
    , m_wiring(std::move(wiring))
{
    VQ_ASSERT_UI_THREAD();
}

void WindowsDesktopUpdater::schedulePeriodicCheck()
{
    if (m_timer)
        m_wiring.clock->cancel(*m_timer);
    m_timer = m_wiring.clock->schedule(m_wiring.settings.checkInterval, [this] {
        m_timer.reset();
        schedulePeriodicCheck();
        runDetached(check(false), "Checking for updates");
    });
}

WindowsDesktopUpdater::~WindowsDesktopUpdater()
{
    m_disposed = true;
    m_tasks.end();
    if (m_timer)
        m_wiring.clock->cancel(*m_timer);
    if (m_feedReply)
        m_feedReply->abort();
    m_downloadClient.reset();
    if (m_downloadReply)
        m_downloadReply->abort();
    m_wiring.lock->release();
}

QString WindowsDesktopUpdater::installerPath() const
{
    return QDir(m_wiring.settings.supportFolder).filePath(QStringLiteral("updates/Velloquin-setup.exe"));
}

QNetworkRequest WindowsDesktopUpdater::requestFor(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(m_wiring.settings.transferTimeout.count()));
    if (!m_wiring.settings.trustOverride.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(m_wiring.settings.trustOverride);
        request.setSslConfiguration(tls);
    }
    return request;
}

void WindowsDesktopUpdater::emitEvent(const DesktopUpdateEvent &event)
{
    if (!m_disposed)
        Q_EMIT this->event(event);
}

Task<> WindowsDesktopUpdater::start(QString feedUrl)
{
    const QUrl url(feedUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.host().isEmpty())
        throw std::invalid_argument("Invalid feed");
    m_feedUrl = url;
    schedulePeriodicCheck();
    co_await check(false);
}

Task<> WindowsDesktopUpdater::check(bool userInitiated)
{
    if (!m_feedUrl) {
        // Nothing to ask (an address that was not HTTPS was refused): the user's check ends here,
        // failed, rather than showing "checking" for ever.
        if (userInitiated)
            emitEvent(DesktopUpdateFailed{DesktopUpdateFailure::network});
        co_return;
    }
    if (m_disposed || m_downloading || m_wiring.lock->held())
        co_return;
    if (userInitiated)
        m_userInitiated = true;
    if (m_checking)
        co_return;
    m_checking = true;
    co_await m_tasks(runCheck());
}

Task<> WindowsDesktopUpdater::runCheck()
{
    const quint64 generation = m_generation;
    const TaskGuard::Alive alive = m_tasks.alive();
    std::optional<DesktopUpdateEvent> outcome;
    bool failed = false;
    try {
        ReplyHandle reply(m_feedClient.get(requestFor(*m_feedUrl)));
        m_feedReply = reply.get();
        QByteArray body;
        while (true) {
            std::optional<QByteArray> chunk = co_await m_tasks(nextChunk(reply.get()));
            if (!chunk)
                break;
            if (body.size() + chunk->size() > maxAppcastBytes)
                throw UpdateFormatError("Appcast too large");
            body += *chunk;
        }
        reply.reset();
        if (m_disposed || generation != m_generation) {
            m_checking = false;
            m_userInitiated = false;
            co_return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body);
        if (utf8.hasError())
            throw UpdateFormatError("The feed is not UTF-8 text");
        const std::optional<WindowsUpdatePackage> package =
            parseWindowsAppcast(text, *m_feedUrl, m_wiring.settings.installedBuild, m_wiring.settings.installedVersion,
                                languageOf(m_wiring.language()));
        const bool knewPackage = m_package.has_value();
        m_package = package;
        if (package)
            outcome = DesktopUpdateFound{package->offer};
        else if (m_userInitiated || knewPackage)
            outcome = DesktopUpdateNotFound{};
    } catch (const TaskCanceled &) {
        throw;
    } catch (const std::exception &e) {
        if (!alive)
            throw TaskCanceled();
        qCInfo(lcUpdater) << "Update check failed:" << e.what();
        failed = m_userInitiated && generation == m_generation;
    }
    m_checking = false;
    m_userInitiated = false;
    if (failed)
        emitEvent(DesktopUpdateFailed{DesktopUpdateFailure::network});
    else if (outcome)
        emitEvent(*outcome);
}

Task<> WindowsDesktopUpdater::download()
{
    if (!m_package || m_disposed || m_downloading || m_wiring.lock->held())
        co_return;
    co_await m_tasks(runDownload());
}

Task<> WindowsDesktopUpdater::runDownload()
{
    m_downloading = true;
    ++m_generation;
    auto client = std::make_shared<QNetworkAccessManager>();
    m_downloadClient = client;
    const WindowsUpdatePackage package = *m_package;
    const qint64 expected = package.offer.sizeBytes.value_or(0);
    const QString path = installerPath();
    const TaskGuard::Alive alive = m_tasks.alive();
    std::optional<DesktopUpdateFailure> failure;
    try {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)
            || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw std::runtime_error("Cannot create the updates folder");
        ReplyHandle reply(client->get(requestFor(package.installerUrl)));
        m_downloadReply = reply.get();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw std::runtime_error(file.errorString().toStdString());
        qint64 total = 0;
        while (true) {
            std::optional<QByteArray> chunk = co_await m_tasks(nextChunk(reply.get()));
            if (!chunk)
                break;
            total += chunk->size();
            if (total > expected)
                throw UpdateFormatError("Oversized installer");
            if (file.write(*chunk) != chunk->size())
                throw std::runtime_error(file.errorString().toStdString());
            emitEvent(DesktopUpdateProgress{total, expected});
        }
        reply.reset();
        if (!file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        file.close();
        if (m_downloadClient == client) {
            // From here on the bytes are held: the verifier reads what is held, and the start starts it.
            std::unique_ptr<InstallerReader> reader;
            if (m_wiring.lock->hold(path))
                reader = m_wiring.lock->reader();
            if (!reader)
                throw std::runtime_error("Cannot lock installer");
            const bool valid = co_await m_tasks(verifyHeldInstaller(std::move(reader), expected, package.signature,
                                                                    m_wiring.settings.releasePublicKey));
            if (!valid)
                throw UpdateFormatError("Invalid installer signature");
            if (m_downloadClient == client)
                m_verified = true;
        }
    } catch (const TaskCanceled &) {
        throw;
    } catch (const UpdateFormatError &e) {
        if (!alive)
            throw TaskCanceled();
        qCInfo(lcUpdater) << "Update download rejected:" << e.what();
        failure = DesktopUpdateFailure::signature;
    } catch (const std::exception &e) {
        if (!alive)
            throw TaskCanceled();
        qCInfo(lcUpdater) << "Update download failed:" << e.what();
        failure = DesktopUpdateFailure::network;
    }
    const bool cancelled = m_downloadClient != client;
    if (!m_verified)
        dropInstaller();
    if (!cancelled)
        m_downloadClient.reset();
    m_downloading = false;
    if (cancelled)
        emitEvent(DesktopUpdateDismissed{});
    else if (failure)
        emitEvent(DesktopUpdateFailed{*failure});
    else
        emitEvent(DesktopUpdateReady{});
}

void WindowsDesktopUpdater::dropInstaller()
{
    m_wiring.lock->release();
    QFile::remove(installerPath());
}

Task<> WindowsDesktopUpdater::cancel()
{
    if (m_downloadClient && !m_verified) {
        // The running download fails inside its read, sees it is no longer current and reports the
        // cancellation.
        m_downloadClient.reset();
        if (m_downloadReply)
            m_downloadReply->abort();
    }
    co_return;
}

Task<> WindowsDesktopUpdater::installAndRelaunch()
{
    if (!m_verified || !m_wiring.lock->held())
        throw std::logic_error("No verified installer");
    QString error;
    if (!m_wiring.lock->startDetached(installerArguments, &error)) {
        m_verified = false;
        m_wiring.lock->release();
        throw std::runtime_error(("Cannot start the installer: " + error).toStdString());
    }
    co_await m_tasks(m_wiring.exitApplication());
}

namespace {

// The installer waits for this process to end before it replaces the files. The process ends with code
// 0 right after the window's quit has closed the stores: under Wine the orderly end that follows (the
// application's and the runner's teardown, then the libraries' detach in the system's process end) was
// seen to stall for minutes, and the system's process end first stops every other thread, a watchdog
// too. Should the quit itself stall (a store that does not close), the watchdog ends the process once
// a generous time has passed.
constexpr std::chrono::seconds orderlyEndLimit{15};

[[noreturn]] void endProcessNow()
{
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    std::_Exit(0);
}

Task<> endForInstaller(std::shared_ptr<DesktopWindow> window)
{
    std::thread([] {
        std::this_thread::sleep_for(orderlyEndLimit);
        endProcessNow();
    }).detach();
    co_await window->quit();
#ifdef Q_OS_WIN
    endProcessNow();
#endif
}

} // namespace

std::shared_ptr<DesktopUpdater> makeWindowsDesktopUpdater(Scope &scope)
{
    std::shared_ptr<DesktopWindow> window = scope.share(desktopWindowProvider);
    std::shared_ptr<LocaleController> locale = scope.share(localeControllerProvider);
    return std::make_shared<WindowsDesktopUpdater>(WindowsDesktopUpdater::Wiring{
        scope.read(desktopUpdateSettingsProvider),
        makeInstallerLock(),
        [window] { return endForInstaller(window); },
        [locale] { return locale->language(); },
        scope.share(clockProvider),
    });
}

} // namespace vq
