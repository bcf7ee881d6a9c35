#pragma once
// What the call views (the dialer, the call screen, the transfer picker, the call strip and its frame)
// read and do, for QML: the CallViews singleton gives the phone state with the texts derived from it in
// the language in force, the minimised flag, the user's own number and the operations the controls
// call; a CallDirectory item holds the colleague directory (and the client book) while a view shows.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/contacts/directory.h"
#include "features/phone/phone_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vq {

class AppLocalizations;
class AuthController;
class CallMinimised;
class Clock;
class LockScreenGateway;
class PbxTheme;
class PhoneController;
class Texts;

// Opens the desktop's sound and devices dialog over the window of the item given as context. Declared
// here for the call screen's Sound control; the composition root binds it.
struct SoundDevicePicker {
    std::function<void(QObject *context)> show;
};
extern const Provider<SoundDevicePicker> soundDevicePickerProvider;

// One moment of a call to draw instead of the phone's own (the page renderer's drawings); the
// application has none.
struct CallPreview {
    std::optional<PhoneState> state;
    bool minimised = false;
    QString ownNumber;
};
extern const Provider<std::optional<CallPreview>> callPreviewProvider;

class CallViews : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::PhoneState phone READ phone NOTIFY changed)
    Q_PROPERTY(bool minimised READ minimised NOTIFY changed)
    // The signed-in user's primary number; empty when not known.
    Q_PROPERTY(QString ownNumber READ ownNumber NOTIFY changed)
    // macOS or Windows: no minimise, Sound instead of Speaker, targets picked on a page.
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(bool mobile READ mobile CONSTANT)
    Q_PROPERTY(QString partyName READ partyName NOTIFY changed)
    // The other party's number, formatted; empty when unknown.
    Q_PROPERTY(QString formattedNumber READ formattedNumber NOTIFY changed)
    Q_PROPERTY(QString transferErrorText READ transferErrorText NOTIFY changed)
public:
    struct Inputs {
        PhoneController &phone;
        CallMinimised &minimised;
        AuthController &auth;
        Texts &texts;
        PbxTheme &theme;
        Clock &clock;
        LockScreenGateway &lockScreen;
        PlatformCapabilities platform;
        // Read when Sound is pressed.
        std::function<SoundDevicePicker &()> soundPicker;
        std::optional<CallPreview> preview;
    };
    explicit CallViews(Inputs inputs, QObject *parent = nullptr);
    ~CallViews() override;

    const PhoneState &phone() const;
    bool minimised() const;
    QString ownNumber() const;
    bool desktop() const { return m_in.platform.isDesktop(); }
    bool mobile() const { return m_in.platform.os == AppOs::android || m_in.platform.os == AppOs::ios; }
    QString partyName() const;
    QString formattedNumber() const;
    QString transferErrorText() const;
    const AppLocalizations &l10n() const;
    PbxTheme &theme() const { return m_in.theme; }

    // The views' rules over the state they are given (the phone property, which follows the phone) and,
    // for running times, the time a view's one-second ticker last read from now().
    // {incoming, inCall, transferActive, addingPerson, inConsultation, canMinimise, connectShown,
    // cancelConsultationShown, cancelAddingShown, endCallShown}
    Q_INVOKABLE QVariantMap layout(const vq::PhoneState &phone, bool keypadShown) const;
    // {text, live}
    Q_INVOKABLE QVariantMap statusLine(const vq::PhoneState &phone, const QDateTime &now) const;
    Q_INVOKABLE QVariantMap consultationStatus(const vq::PhoneState &phone, const QDateTime &now) const;
    Q_INVOKABLE QString stripStatus(const vq::PhoneState &phone, const QDateTime &now) const;
    Q_INVOKABLE QString addingStatus(const vq::PhoneState &phone) const;
    // The time since a start as "07:42"; "00:00" for an unknown start.
    Q_INVOKABLE QString elapsed(const QDateTime &start, const QDateTime &now) const;
    // [{id, icon, label, accessibleLabel, active}]
    Q_INVOKABLE QVariantList controls(const vq::PhoneState &phone, bool consultationMode, bool addingPerson) const;
    // The injected clock's time.
    Q_INVOKABLE QDateTime now() const;

    // The dialer's rules.
    Q_INVOKABLE bool reachesOutside(const QString &number) const;
    Q_INVOKABLE double keySizeFor(double width, double maxKeySize) const;
    Q_INVOKABLE double keyGapFor(double keySize) const;
    Q_INVOKABLE double dialerMaxKeySize(double height) const;

    // The phone controller's operations.
    Q_INVOKABLE void call(const QString &number);
    Q_INVOKABLE void answer();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleHold();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void sendDtmf(const QString &tone);
    Q_INVOKABLE void completeConsultation();
    Q_INVOKABLE void cancelConsultation();
    Q_INVOKABLE void beginConsultation(const QString &number, const QString &name);
    Q_INVOKABLE void transferNow(const QString &number);
    // Adds the person into a conference named "Conference" in the language in force.
    Q_INVOKABLE void addPerson(const QString &number, const QString &name);
    Q_INVOKABLE void minimise();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void showSoundDevicePicker(QObject *context);
    // Picking a transfer or add-person target: once the lock screen lets the user go on, the transfer
    // error is cleared and targetWanted(purpose) asks the screen to open the picker.
    Q_INVOKABLE void pickTarget(vq::PhoneEnums::ConsultationPurpose purpose);

Q_SIGNALS:
    void changed();
    void targetWanted(vq::PhoneEnums::ConsultationPurpose purpose);

private:
    Task<> unlockThenPick(ConsultationPurpose purpose);

    Inputs m_in;
    TaskGuard m_tasks;
};

extern const Provider<CallViews> callViewsProvider;

// The colleague directory (and, with clients set, the client book) while the item lives, for QML. The
// view sets what it asks about and binds to the answers, which follow every change of the lists, the
// language and the theme:
//     CallDirectory { id: directory; clients: true; number: dialer.number }   ... directory.owner
class CallDirectory : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool clients MEMBER m_withClients)
    // What is asked: the typed number (dialer), the picker's purpose, typed text and chosen row, and the
    // consulted target (consultation header).
    Q_PROPERTY(QString number MEMBER m_number NOTIFY changed)
    Q_PROPERTY(vq::PhoneEnums::ConsultationPurpose purpose MEMBER m_purpose NOTIFY changed)
    Q_PROPERTY(QString query MEMBER m_query NOTIFY changed)
    Q_PROPERTY(QString selectedNumber MEMBER m_selectedNumber NOTIFY changed)
    Q_PROPERTY(bool selectedBusy MEMBER m_selectedBusy NOTIFY changed)
    Q_PROPERTY(QString target MEMBER m_target NOTIFY changed)
    // The colleague or client the number belongs to; empty when none.
    Q_PROPERTY(QString owner READ owner NOTIFY changed)
    // The consulted colleague's number and department; empty when the target is no colleague.
    Q_PROPERTY(QString consultationDetail READ consultationDetail NOTIFY changed)
    // The picker's list for the typed text: {shows: "failed"|"loading"|"rows", noResults, rows: [{number,
    // name, title, busy, onThisCall, selected, note, member, presenceLabel, presenceShape, presenceColor,
    // detail}]}.
    Q_PROPERTY(QVariantMap targets READ targets NOTIFY changed)
    // The line under the picker's buttons.
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    explicit CallDirectory(QObject *parent = nullptr);
    ~CallDirectory() override;

    // The views; QML leaves them to the engine's CallViews singleton.
    void setSources(CallViews *views, Watch<Team> team, Watch<ClientContacts> clients);

    QString owner() const;
    QString consultationDetail() const;
    QVariantMap targets() const;
    QString hint() const;
    // Reads the directory again.
    Q_INVOKABLE void reload();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    bool m_withClients = false;
    QString m_number;
    ConsultationPurpose m_purpose = ConsultationPurpose::Transfer;
    QString m_query;
    QString m_selectedNumber;
    bool m_selectedBusy = false;
    QString m_target;
    QPointer<CallViews> m_views;
    Watch<Team> m_team;
    Watch<ClientContacts> m_clients;
};

} // namespace vq
