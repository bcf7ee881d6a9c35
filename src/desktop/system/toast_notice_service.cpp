/*
 * Registers the program with the Windows toast service, builds toasts from XML and reports clicks
 * on them. prepare ties one application id to the process, the Start-menu shortcut and the
 * notifier, and show throws until it has succeeded. show loads the text of toastXml into a
 * document, makes a toast from it, attaches a click handler and keeps the toast in m_shown, where
 * close finds it by notice id. A click runs the handler on a foreign thread; actionOf reads the
 * button there, and the signal is emitted later on the UI thread.
 */
#include "desktop/system/toast_notice_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include "desktop/system/windows_toast_interfaces.h"

#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>
#include <wrl/wrappers/corewrappers.h>

#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace vq {

using namespace ABI::Windows::Data::Xml::Dom;
using namespace ABI::Windows::UI::Notifications;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HStringReference;

namespace {

// Turns a failed HRESULT into an exception, its code printed as an unsigned decimal. Success codes
// other than S_OK, such as S_FALSE, pass.
void check(HRESULT result, const char *what)
{
    if (FAILED(result))
        throw std::runtime_error(std::string(what) + " failed (HRESULT " + std::to_string(unsigned(result)) + ")");
}

std::wstring wide(const QString &text) { return text.toStdWString(); }

// The Start-menu shortcut to this executable that carries the application id.
void writeShortcut(const QString &applicationId, const QString &applicationName)
{
    PWSTR programs = nullptr;
    check(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, &programs), "Finding the Start menu");
    // The path is copied into the QString before the shell's buffer is freed.
    const QString folder = QString::fromWCharArray(programs);
    CoTaskMemFree(programs);
    const std::wstring path = wide(QDir::toNativeSeparators(folder + QLatin1Char('/') + applicationName + ".lnk"));
    // An existing file of that name is kept as it is, without reading its target or id. With the
    // name "Mail", the file looked for is Mail.lnk in the user's Programs folder.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;

    ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)), "Making a shortcut");
    const std::wstring executable = wide(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    check(link->SetPath(executable.c_str()), "Setting the shortcut's target");
    ComPtr<IPropertyStore> properties;
    // As asks the same shortcut object for another interface, so the properties set here belong to
    // the link that is saved below.
    check(link.As(&properties), "Reading the shortcut's properties");
    PROPVARIANT id;
    check(InitPropVariantFromString(wide(applicationId).c_str(), &id), "Setting the application id");
    // The result is held back until the variant is cleared; checking it at once would leak the
    // string when it throws.
    const HRESULT set = properties->SetValue(PKEY_AppUserModel_ID, id);
    PropVariantClear(&id);
    check(set, "Setting the application id");
    // The id has to be committed to the link before Save writes the link to disk.
    check(properties->Commit(), "Storing the application id");
    ComPtr<IPersistFile> file;
    check(link.As(&file), "Saving the shortcut");
    check(file->Save(path.c_str(), TRUE), "Saving the shortcut");
}

// The escaping covers the double quote too, which is what lets a label stand inside a
// double-quoted attribute.
QString attribute(const QString &text) { return text.toHtmlEscaped(); }

// The toast's XML: the title, the body, up to two buttons, silent when asked.
QString toastXml(const SystemNotice &notice)
{
    QString xml = QStringLiteral("<toast launch=\"open\"><visual><binding template=\"ToastGeneric\"><text>")
        + notice.title.toHtmlEscaped() + QStringLiteral("</text><text>") + notice.body.toHtmlEscaped()
        + QStringLiteral("</text></binding></visual>");
    if (!notice.buttons.isEmpty()) {
        // These words come back as the arguments of the click, and actionOf compares against the
        // same two. The position decides: button 0 sends "answer", button 1 "decline", and a third
        // button is left out.
        static const char *const arguments[] = {"answer", "decline"};
        xml += QStringLiteral("<actions>");
        for (int i = 0; i < notice.buttons.size() && i < 2; ++i) {
            xml += QStringLiteral("<action content=\"") + attribute(notice.buttons.at(i))
                + QStringLiteral("\" arguments=\"") + QLatin1String(arguments[i])
                + QStringLiteral("\" activationType=\"foreground\"/>");
        }
        xml += QStringLiteral("</actions>");
    }
    if (notice.silent)
        xml += QStringLiteral("<audio silent=\"true\"/>");
    return xml + QStringLiteral("</toast>");
}

// Reads which part of the toast was clicked. Missing arguments, a failed query and any text but
// the two button words all give open, including the "open" that toastXml sets for the toast
// itself.
DesktopNoticeAction actionOf(IInspectable *args)
{
    ComPtr<IToastActivatedEventArgs> activated;
    if (!args || FAILED(args->QueryInterface(IID_PPV_ARGS(&activated))))
        return DesktopNoticeAction::open;
    HSTRING text = nullptr;
    if (FAILED(activated->get_Arguments(&text)))
        return DesktopNoticeAction::open;
    UINT32 length = 0;
    const wchar_t *raw = WindowsGetStringRawBuffer(text, &length);
    // The raw buffer belongs to the HSTRING, so the text is copied before the string is deleted.
    const QString argument = QString::fromWCharArray(raw, int(length));
    WindowsDeleteString(text);
    if (argument == QLatin1String("answer"))
        return DesktopNoticeAction::answer;
    if (argument == QLatin1String("decline"))
        return DesktopNoticeAction::decline;
    return DesktopNoticeAction::open;
}

// The toast's Activated handler. Agile: the toast service calls it on a thread of its own.
class ToastActivatedHandler final : public IToastActivatedHandler, public IAgileObject {
public:
    explicit ToastActivatedHandler(std::function<void(IInspectable *)> onActivated)
        : m_onActivated(std::move(onActivated))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so the cast picks one of them. COM compares objects by
        // their IUnknown pointer, which must therefore come out the same for every query.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IToastActivatedHandler)) {
            *object = static_cast<IToastActivatedHandler *>(this);
        } else if (iid == __uuidof(IAgileObject)) {
            *object = static_cast<IAgileObject *>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out counts as a reference, which the caller gives back with Release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(IToastNotification *, IInspectable *args) override
    {
        m_onActivated(args);
        return S_OK;
    }

private:
    // Private, so that the object can end only through Release and not on the stack or by a delete
    // elsewhere.
    ~ToastActivatedHandler() = default;

    // Starts at 1 for the creator's own reference. It is atomic because the toast service may add
    // and release references on other threads.
    std::atomic<ULONG> m_references{1};
    std::function<void(IInspectable *)> m_onActivated;
};

} // namespace

ToastNoticeService::~ToastNoticeService() = default;

ToastNoticeService::ToastNoticeService(QString applicationId, QObject *parent)
    : NoticeService(parent)
    , m_applicationId(std::move(applicationId))
{
}

Task<> ToastNoticeService::prepare(QString applicationName)
{
    // A second call does nothing, not even with another name. m_notifier is filled by the last
    // step, so after a failure prepare can be called again and runs from the start.
    if (m_notifier)
        co_return;
    // Qt has set the UI thread up as a single-threaded apartment already; S_FALSE and a changed mode
    // leave it as it is.
    const HRESULT initialised = RoInitialize(RO_INIT_SINGLETHREADED);
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE)
        check(initialised, "Starting the Windows runtime");
    check(SetCurrentProcessExplicitAppUserModelID(wide(m_applicationId).c_str()), "Setting the application id");
    writeShortcut(m_applicationId, applicationName);
    ComPtr<IToastNotificationManagerStatics> manager;
    check(RoGetActivationFactory(HStringReference(toastManagerClass).Get(), IID_PPV_ARGS(&manager)),
          "Reaching the toast service");
    // HStringReference refers to the characters without copying them, so the wide string needs a
    // name that outlives the call.
    const std::wstring id = wide(m_applicationId);
    check(manager->CreateToastNotifierWithId(HStringReference(id.c_str(), UINT32(id.size())).Get(), &m_notifier),
          "Reaching the toast service");
}

Task<> ToastNoticeService::show(SystemNotice notice)
{
    if (!m_notifier)
        throw std::runtime_error("The toast service is not prepared");
    ComPtr<IInspectable> instance;
    check(RoActivateInstance(HStringReference(xmlDocumentClass).Get(), &instance), "Making the toast");
    ComPtr<IXmlDocumentIO> io;
    // The document is one object with two interfaces: this one loads the XML text, and
    // IXmlDocument below is what the toast factory accepts.
    check(instance.As(&io), "Making the toast");
    const std::wstring xml = wide(toastXml(notice));
    check(io->LoadXml(HStringReference(xml.c_str(), UINT32(xml.size())).Get()), "Making the toast");
    ComPtr<IXmlDocument> document;
    check(instance.As(&document), "Making the toast");
    ComPtr<IToastNotificationFactory> factory;
    check(RoGetActivationFactory(HStringReference(toastNotificationClass).Get(), IID_PPV_ARGS(&factory)),
          "Making the toast");
    ComPtr<IToastNotification> toast;
    check(factory->CreateToastNotification(document.Get(), &toast), "Making the toast");

    // Clicks come on a thread of the toast service: the report goes to the UI thread, to a service
    // that may be gone by then.
    const QPointer<ToastNoticeService> self(this);
    const QString id = notice.id;
    ComPtr<IToastActivatedHandler> handler;
    // Attach takes over the reference the handler is born with. Plain assignment would add a
    // second one that nobody releases.
    handler.Attach(new ToastActivatedHandler([self, id](IInspectable *args) {
        // The arguments are read during the callback, and only the resulting enum value goes to
        // the other thread.
        const DesktopNoticeAction action = actionOf(args);
        // The application object is the receiver because the service itself may be gone. Whether
        // it still exists is tested inside the queued call, on the thread that also emits the
        // signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, action] {
                if (self)
                    Q_EMIT self->activated(id, action);
            },
            Qt::QueuedConnection);
    }));
    EventRegistrationToken token;
    check(toast->add_Activated(handler.Get(), &token), "Listening to the toast");
    // A second notice with the same id takes the place of the first here, so close reaches the one
    // shown last.
    m_shown.insert(notice.id, toast);
    check(m_notifier->Show(toast.Get()), "Showing the toast");
    // Nothing above suspends; this statement is what makes the function a coroutine and lets it
    // return a Task.
    co_return;
}

Task<> ToastNoticeService::close(QString id)
{
    // take removes the entry and gives a null pointer for an unknown id, so closing twice, or
    // closing a notice never shown, does nothing.
    const ComPtr<IToastNotification> toast = m_shown.take(id);
    if (toast && m_notifier)
        check(m_notifier->Hide(toast.Get()), "Closing the toast");
    co_return;
}

} // namespace vq
