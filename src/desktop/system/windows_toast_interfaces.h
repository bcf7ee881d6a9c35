/*
 * Declares the COM types needed to build a toast from XML, show or hide it, and hear its
 * activation. The path runs from a document loaded through IXmlDocumentIO to the factory that
 * wraps it in a notification, then to a notifier obtained from the manager statics. Clicks come
 * back through the Activated handler. Calls go through the virtual table by position, so adding,
 * removing or reordering a method shifts the ones after it to the wrong function.
 */
#pragma once
// The Windows runtime interfaces of the toast service, declared here because the mingw-w64 headers the
// Windows edition is built with carry no windows.ui.notifications.h or windows.data.xml.dom.h. Each is
// laid out slot for slot as Windows defines it (IUnknown and IInspectable first); the methods this
// program never calls keep their slots with plain pointer parameters. Built only on Windows.

#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>
#include <windows.h>

namespace ABI::Windows::Data::Xml::Dom {

// Only handed on (to the toast's factory): no method of its own is called.
struct IXmlDocument : public IInspectable { };

// A second interface of the XML document object: load the text here, then use QueryInterface to
// get the IXmlDocument that the factory takes.
struct IXmlDocumentIO : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, void *settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(void *file, void **operation) = 0;
};

} // namespace ABI::Windows::Data::Xml::Dom

namespace ABI::Windows::UI::Notifications {

// Declared ahead because the handler below names it before its definition.
struct IToastNotification;

// TypedEventHandler<ToastNotification, Object>: what the toast's Activated event calls.
struct IToastActivatedHandler : public IUnknown {
    // Implemented by the program and called by Windows. The arguments arrive as a bare
    // IInspectable, so they must be queried for IToastActivatedEventArgs before their string can
    // be read.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification *sender, IInspectable *args) = 0;
};

struct IToastActivatedEventArgs : public IInspectable {
    // The returned string belongs to the caller, who releases it with WindowsDeleteString.
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING *arguments) = 0;
};

// Slots count from the bases: IUnknown takes 0 to 2 and IInspectable 3 to 5, so get_Content is
// slot 6 and add_Activated slot 11. The unused methods in between are what keep it there.
struct IToastNotification : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(Data::Xml::Dom::IXmlDocument **content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(void *time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(void **time) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IUnknown *handler, EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler *handler, EventRegistrationToken *token) = 0;
    // Takes the token that add_Activated filled in, so that token has to be kept for as long as
    // the handler may need removing.
    virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Failed(IUnknown *handler, EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

// Implemented by the activation factory of the ToastNotification class, not by a notification
// itself.
struct IToastNotificationFactory : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(Data::Xml::Dom::IXmlDocument *content,
                                                              IToastNotification **notification) = 0;
};

struct IToastNotifier : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification *notification) = 0;
    // Hides by object, not by id: the caller has to keep the notification it passed to Show.
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification *notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Setting(int *setting) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSchedule(void *scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(void *scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(void **scheduled) = 0;
};

struct IToastNotificationManagerStatics : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier **notifier) = 0;
    // A desktop program without package identity names itself here by its application id; the
    // variant without an id relies on the package's identity.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, IToastNotifier **notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int type, Data::Xml::Dom::IXmlDocument **content) = 0;
};

// Runtime class names for activation. Each array includes its terminating null, which the length
// given for an HSTRING must leave out.
inline constexpr wchar_t toastManagerClass[] = L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr wchar_t toastNotificationClass[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t xmlDocumentClass[] = L"Windows.Data.Xml.Dom.XmlDocument";

} // namespace ABI::Windows::UI::Notifications

// Ties each interface to its id so that __uuidof and IID_PPV_ARGS work on it. The macro defines
// templates at global scope, hence the qualified names after the namespaces are closed.
__CRT_UUID_DECL(ABI::Windows::Data::Xml::Dom::IXmlDocument, 0xf7f3a506, 0x1e87, 0x42d6, 0xbc, 0xfb, 0xb8, 0xc8, 0x09,
                0xfa, 0x54, 0x94)
__CRT_UUID_DECL(ABI::Windows::Data::Xml::Dom::IXmlDocumentIO, 0x6cd0e74e, 0xee65, 0x4489, 0x9e, 0xbf, 0xca, 0x43, 0xe8,
                0x7b, 0xa6, 0x37)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastActivatedHandler, 0xab54de2d, 0x97d9, 0x5528, 0xb6, 0xad, 0x10,
                0x5a, 0xfe, 0x15, 0x65, 0x30)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastActivatedEventArgs, 0xe3bf92f3, 0xc197, 0x436f, 0x82, 0x65, 0x06,
                0x25, 0x82, 0x4f, 0x8d, 0xac)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastNotification, 0x997e2675, 0x059e, 0x4e60, 0x8b, 0x06, 0x17, 0x60,
                0x91, 0x7c, 0x8b, 0x80)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastNotificationFactory, 0x04124b20, 0x82c6, 0x4229, 0xb1, 0x09,
                0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastNotifier, 0x75927b93, 0x03f3, 0x41ec, 0x91, 0xd3, 0x6e, 0x5b,
                0xac, 0x1b, 0x38, 0xe7)
__CRT_UUID_DECL(ABI::Windows::UI::Notifications::IToastNotificationManagerStatics, 0x50ac103f, 0xd235, 0x4598, 0xbb,
                0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4)
