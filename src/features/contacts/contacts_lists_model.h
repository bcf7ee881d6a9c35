#pragma once
// What the contacts screens of both layouts share: the team list with live presence and the client
// book as read from the PBX, the failure of each list's last read (kept while a re-read runs, so the
// failure view does not flash placeholder rows; cleared when a list arrives), the 5-second re-read, the
// chat people followed once chat is usable, whether the phone can dial, and opening the direct
// conversation with a colleague. The phone's contacts screen (ContactsScreenModel) and the desktop's
// contacts area (DesktopContactsModel) each put these lists on screen their own way.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/contacts/directory.h"

#include <QObject>
#include <QQmlParserStatus>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vq {

class AppLocalizations;
class ChatActions;
class Clock;
class CollaborationController;
class PbxTheme;
class PhoneController;
class Texts;

class ContactsListsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    // What both layouts read of the scope.
    struct Common {
        Watch<Team> team;
        Watch<ColleaguePresenceController> presence;
        PhoneController &phone;
        CollaborationController &collaboration;
        // Asked for only while chat is usable.
        std::function<ChatActions &()> chat;
        Texts &texts;
        PbxTheme &theme;
        std::shared_ptr<Clock> clock;
        PlatformCapabilities platform;
    };
    static Common commonOf(Scope &scope);
    static constexpr std::chrono::milliseconds rereadInterval{5000};

    ~ContactsListsModel() override;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // The location to go to.
    void openConversation(const QString &path);
    // A short message for the snack bar.
    void message(const QString &text);

protected:
    explicit ContactsListsModel(QObject *parent);

    // Takes the inputs from the engine's scope (once, when QML made the model).
    virtual void wire(Scope &scope) = 0;
    // Notes the failures of the lists shown (keepFailure) and announces the change.
    virtual void follow() = 0;
    // One tick of the re-read.
    virtual void reread() = 0;

    // Follows what both layouts show (the team list, the phone, chat, the language and the theme) and
    // starts the re-read; `common` outlives the model's use of it.
    void start(const Common &common);
    bool started() const { return m_common != nullptr; }

    const AppLocalizations &l10n() const;
    bool chatUsable() const;
    bool canDial() const;

    // A list's last failure: set by an error, cleared once a value is read to its end.
    template <typename State> static void keepFailure(const State &state, std::optional<ApiException> &failure)
    {
        if (state.hasError())
            failure = state.error;
        else if (state.hasValue() && !state.loading)
            failure.reset();
    }

    // The path of the direct conversation with a chat person, or the failure that kept it closed.
    struct OpenedDirect {
        std::optional<QString> path;
        std::optional<ApiException> failure;
    };
    Task<OpenedDirect> openDirectConversation(QString personId);

    std::optional<ApiException> m_teamFailure;
    std::optional<ApiException> m_clientsFailure;

private:
    void followPeople();
    void scheduleReread();

    const Common *m_common = nullptr;
    // The clock the pending re-read is scheduled on; the inputs may be gone when the model ends.
    std::shared_ptr<Clock> m_clock;
    bool m_followsPeople = false;
    std::optional<quint64> m_timer;

protected:
    // Declared last: it ends first, before anything its coroutines read.
    TaskGuard m_tasks;
};

} // namespace vq
