/*
 * Turns the phone, sign-in, language and minimised state into values that QML binds to, and hands
 * the views' actions to the phone controller. Those four sources feed one changed signal, at which
 * bindings read the getters again. The rules are free functions; the methods here add the
 * language, platform and theme and pack the results into maps. CallDirectory does the same for the
 * team and client lists: a view sets its question properties, and the answers are worked out on
 * each read. Until setSources has run, its answers are empty or "loading".
 */
#include "features/dialer/call_views.h"

#include "app/text/phone_number_format.h"
#include "app/text/texts.h"
#include "app/theme/pbx_theme.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/ui_thread.h"
#include "features/auth/auth_controller.h"
#include "features/contacts/team_member_summary.h"
#include "features/dialer/call_rules.h"
#include "features/dialer/call_view_rules.h"
#include "features/phone/call_minimised.h"
#include "features/phone/phone_controller.h"
#include "features/phone/push/lock_screen_gateway.h"
#include "features/presence/presence_marks.h"
#include "l10n/app_localizations.h"

#include <QQmlEngine>

namespace vq {

// No default exists, so an unbound read throws. callViewsProvider defers this read, and CallViews
// can therefore be built in a scope that has no picker.
const Provider<SoundDevicePicker> soundDevicePickerProvider{
    "soundDevicePickerProvider", [](Scope &) -> std::shared_ptr<SoundDevicePicker> {
        throw ScopeError("soundDevicePickerProvider is bound by the composition root");
    }};

// The default is an empty optional, with which the CallViews getters use the live sources.
const Provider<std::optional<CallPreview>> callPreviewProvider{
    "callPreviewProvider", [](Scope &) { return std::make_shared<std::optional<CallPreview>>(); }};

const Provider<CallViews> callViewsProvider{
    "callViewsProvider", [](Scope &scope) {
        // The values are positional and follow the order of the members of Inputs. Most are held
        // as references and the picker lambda captures the scope by reference, so the sources and
        // the scope must outlive CallViews. The preview is held by value: a later change to the
        // provider's optional is not seen.
        return std::make_shared<CallViews>(CallViews::Inputs{
            scope.read(phoneControllerProvider),
            scope.read(callMinimisedProvider),
            scope.read(authControllerProvider),
            scope.read(textsProvider),
            scope.read(pbxThemeProvider),
            scope.read(clockProvider),
            scope.read(lockScreenGatewayProvider),
            scope.read(platformCapabilitiesProvider),
            [&scope]() -> SoundDevicePicker & { return scope.read(soundDevicePickerProvider); },
            scope.read(callPreviewProvider),
        });
    }};

namespace {

// Both status methods pack through here, so QML finds the same two keys in either result.
QVariantMap statusMap(const CallStatusText &status)
{
    return {{QStringLiteral("text"), status.text}, {QStringLiteral("live"), status.live}};
}

} // namespace

CallViews::CallViews(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_in(std::move(inputs))
{
    // The connections below make changed fire for any of the four sources, and every property
    // notifying with it is then read again. The theme is not among them; CallDirectory, which
    // needs its colours, connects to it itself.
    VQ_ASSERT_UI_THREAD();
    connect(&m_in.phone, &PhoneController::stateChanged, this, &CallViews::changed);
    connect(&m_in.minimised, &CallMinimised::changed, this, &CallViews::changed);
    connect(&m_in.auth, &AuthController::stateChanged, this, &CallViews::changed);
    connect(&m_in.texts, &Texts::languageChanged, this, &CallViews::changed);
}

CallViews::~CallViews() = default;

const PhoneState &CallViews::phone() const
{
    // A preview may leave its state unset, and then the live phone shows through. minimised() and
    // ownNumber() differ: for them the preview's mere presence decides, so a preview without a
    // state combines the live call with its own flag and number.
    if (m_in.preview && m_in.preview->state)
        return *m_in.preview->state;
    return m_in.phone.state();
}

bool CallViews::minimised() const
{
    if (m_in.preview)
        return m_in.preview->minimised;
    return m_in.minimised.value();
}

QString CallViews::ownNumber() const
{
    if (m_in.preview)
        return m_in.preview->ownNumber;
    // Only the signed-in alternative of the auth state carries an identity; in any other the
    // number is empty.
    if (const auto *in = std::get_if<AuthSignedIn>(&m_in.auth.state()))
        return in->identity.primaryNumber;
    return {};
}

// Fetched anew on each call instead of kept, so that a getter run after languageChanged uses the
// new language.
const AppLocalizations &CallViews::l10n() const { return m_in.texts.l10n()->l10n(); }

QString CallViews::partyName() const { return callPartyName(l10n(), phone()); }

QString CallViews::formattedNumber() const
{
    const auto &number = phone().remoteNumber;
    return number ? formatPhoneNumber(*number) : QString();
}

QString CallViews::transferErrorText() const
{
    const auto &error = phone().transferError;
    // The vq:: is needed: inside the class the plain name finds this method, which takes no
    // arguments, and hides the free function.
    return error ? vq::transferErrorText(l10n(), *error) : QString();
}

// The state comes in as an argument although phone() is at hand: a QML binding tracks the
// properties it reads, not what an invokable reads inside, so passing the phone property is what
// makes the binding run again. The methods below that take a phone or a time work the same way.
// The keys are a contract with QML, where a misspelt one reads as undefined without an error.
QVariantMap CallViews::layout(const PhoneState &phone, bool keypadShown) const
{
    const CallScreenLayout l = callScreenLayout(phone, desktop(), keypadShown);
    return {{QStringLiteral("incoming"), l.incoming},
            {QStringLiteral("inCall"), l.inCall},
            {QStringLiteral("transferActive"), l.transferActive},
            {QStringLiteral("addingPerson"), l.addingPerson},
            {QStringLiteral("inConsultation"), l.inConsultation},
            {QStringLiteral("canMinimise"), l.canMinimise},
            {QStringLiteral("connectShown"), l.connectShown},
            {QStringLiteral("cancelConsultationShown"), l.cancelConsultationShown},
            {QStringLiteral("cancelAddingShown"), l.cancelAddingShown},
            {QStringLiteral("endCallShown"), l.endCallShown}};
}

QVariantMap CallViews::statusLine(const PhoneState &phone, const QDateTime &now) const
{
    return statusMap(callStatusLine(l10n(), phone, now));
}

QVariantMap CallViews::consultationStatus(const PhoneState &phone, const QDateTime &now) const
{
    return statusMap(consultationStatusLine(l10n(), phone, now));
}

QString CallViews::stripStatus(const PhoneState &phone, const QDateTime &now) const
{
    return callStripStatus(l10n(), phone, now);
}

QString CallViews::addingStatus(const PhoneState &phone) const { return addingStatusText(l10n(), phone); }

QString CallViews::elapsed(const QDateTime &start, const QDateTime &now) const
{
    // An unknown start arrives as an invalid QDateTime, which has no usable difference to now, so
    // it is answered before elapsedText is asked.
    if (!start.isValid())
        return QStringLiteral("00:00");
    return elapsedText(start, now);
}

// Keeps the order callControls gives. The platform choice here is mobile(), while layout() passes
// desktop().
QVariantList CallViews::controls(const PhoneState &phone, bool consultationMode, bool addingPerson) const
{
    QVariantList out;
    for (const CallControl &c : callControls(l10n(), phone, mobile(), consultationMode, addingPerson)) {
        out.append(QVariantMap{{QStringLiteral("id"), c.id},
                               {QStringLiteral("icon"), c.icon},
                               {QStringLiteral("label"), c.label},
                               {QStringLiteral("accessibleLabel"), c.accessibleLabel},
                               {QStringLiteral("active"), c.active}});
    }
    return out;
}

QDateTime CallViews::now() const { return m_in.clock.now(); }

// Without vq:: these four would call themselves without end, since the members have the same names
// and parameters as the free functions.
bool CallViews::reachesOutside(const QString &number) const { return vq::reachesOutside(number); }
double CallViews::keySizeFor(double width, double maxKeySize) const { return vq::keySizeFor(width, maxKeySize); }
double CallViews::keyGapFor(double keySize) const { return vq::keyGapFor(keySize); }
double CallViews::dialerMaxKeySize(double height) const { return vq::dialerMaxKeySize(height); }

// The operations go to the live controller even when a preview replaces the state that is read.
void CallViews::call(const QString &number) { m_in.phone.placeCall(number); }
void CallViews::answer() { m_in.phone.answerCall(); }
void CallViews::reject() { m_in.phone.reject(); }
void CallViews::hangUp() { m_in.phone.hangUp(); }
void CallViews::toggleMute() { m_in.phone.toggleMute(); }
void CallViews::toggleHold() { m_in.phone.toggleHold(); }
void CallViews::toggleSpeaker() { m_in.phone.toggleSpeaker(); }
void CallViews::sendDtmf(const QString &tone) { m_in.phone.sendDtmf(tone); }
void CallViews::completeConsultation() { m_in.phone.completeConsultation(); }
void CallViews::cancelConsultation() { m_in.phone.cancelConsultation(); }
void CallViews::beginConsultation(const QString &number, const QString &name)
{
    m_in.phone.beginConsultation(number, name);
}
void CallViews::transferNow(const QString &number) { m_in.phone.transferNow(number); }
void CallViews::addPerson(const QString &number, const QString &name)
{
    m_in.phone.addPerson(number, name, l10n().text(u"conferenceName"));
}
void CallViews::minimise() { m_in.minimised.minimise(); }
void CallViews::restore() { m_in.minimised.restore(); }

void CallViews::showSoundDevicePicker(QObject *context)
{
    // The provider is read at this point, on the press. A bound picker may still hold no function,
    // and calling an empty std::function would throw, hence the check.
    auto &picker = m_in.soundPicker();
    if (picker.show)
        picker.show(context);
}

// Returns before the unlock is answered; the outcome reaches the screen through targetWanted, or
// not at all when the unlock is refused.
void CallViews::pickTarget(ConsultationPurpose purpose)
{
    runDetached(unlockThenPick(purpose), "Picking a call target");
}

Task<> CallViews::unlockThenPick(ConsultationPurpose purpose)
{
    const bool unlocked = co_await m_tasks(m_in.lockScreen.requestUnlock());
    if (!unlocked)
        co_return;
    // Comes after the unlock, so a refused one leaves the old error on show, and before the
    // signal, so the error is already cleared when the picker is asked for.
    m_in.phone.clearTransferError();
    Q_EMIT targetWanted(purpose);
}

CallDirectory::CallDirectory(QObject *parent)
    : QObject(parent)
{
}

CallDirectory::~CallDirectory() = default;

// QML calls this once the item's initial properties are set, which is why m_withClients can be
// read here. Setting clients later has no effect on the sources.
void CallDirectory::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Without a QML engine there is no scope to look in, and sources already given through
    // setSources are kept.
    if (!engine || m_views)
        return;
    Scope &scope = Scope::of(*engine);
    // Stays empty unless clients was set, and owner() then searches the team alone.
    Watch<ClientContacts> clients;
    if (m_withClients)
        clients = scope.watch(clientContactsProvider);
    setSources(&scope.read(callViewsProvider), scope.watch(teamProvider), std::move(clients));
}

// Needs views and a team, as both are dereferenced; clients may be empty. Connections are added
// and none removed, so it is meant to run once per item.
void CallDirectory::setSources(CallViews *views, Watch<Team> team, Watch<ClientContacts> clients)
{
    m_views = views;
    m_team = std::move(team);
    m_clients = std::move(clients);
    connect(m_team.get(), &DirectoryList::changed, this, &CallDirectory::changed);
    if (m_clients)
        connect(m_clients.get(), &DirectoryList::changed, this, &CallDirectory::changed);
    connect(views, &CallViews::changed, this, &CallDirectory::changed);
    // The rows of targets() carry presence colours taken from the theme, so a switch between light
    // and dark must refresh them.
    connect(&views->theme(), &PbxTheme::darkChanged, this, &CallDirectory::changed);
    // Bindings read before this point got the empty or loading answers and must read again.
    Q_EMIT changed();
}

QString CallDirectory::owner() const
{
    if (!m_views)
        return {};
    // m_team needs no check of its own because setSources sets it together with m_views. m_views
    // is a QPointer, so the test above also covers views that have been destroyed.
    const QList<ClientContact> clients = m_clients ? m_clients->state().valueOrEmpty() : QList<ClientContact>{};
    return numberOwner(m_views->l10n(), m_number, m_team->state().valueOrEmpty(), clients).value_or(QString());
}

QString CallDirectory::consultationDetail() const
{
    if (!m_views)
        return {};
    return consultationTargetDetail(m_target, m_team->state().valueOrEmpty()).value_or(QString());
}

QVariantMap CallDirectory::targets() const
{
    // Only shows is given here; rows and noResults are absent from the map until the sources are
    // set.
    if (!m_views)
        return {{QStringLiteral("shows"), QStringLiteral("loading")}};
    const AppLocalizations &l10n = m_views->l10n();
    // An empty selectedNumber means no row is chosen, so it is passed on as no value and not as a
    // number to compare with.
    std::optional<QString> selected;
    if (!m_selectedNumber.isEmpty())
        selected = m_selectedNumber;
    // Takes the team's whole state, not valueOrEmpty() as in owner(), because the list must tell
    // loading and failure from an empty team.
    const TargetList list =
        transferTargets(l10n, m_team->state(), pickerQuery(m_query), m_views->phone(), m_purpose, selected);
    QVariantList rows;
    for (const TargetRow &row : list.rows) {
        QVariantMap out{{QStringLiteral("number"), row.number},
                        {QStringLiteral("name"), row.name},
                        {QStringLiteral("busy"), row.busy},
                        {QStringLiteral("onThisCall"), row.onThisCall},
                        {QStringLiteral("selected"), row.selected},
                        {QStringLiteral("note"), row.note},
                        {QStringLiteral("member"), row.member.has_value()}};
        // Rows with a member take title, presence and detail from the summary. A row without one
        // gets only a title built from its number, so QML must test member before it reads the
        // presence keys.
        if (row.member) {
            const TeamMemberSummaryText summary =
                teamMemberSummary(l10n, m_views->theme().colors()->set(), *row.member, row.onThisCall);
            out.insert(QStringLiteral("title"), summary.name + summary.ownMark);
            out.insert(QStringLiteral("presenceLabel"), summary.presence.label);
            out.insert(QStringLiteral("presenceShape"), presenceShapeName(summary.presence.shape));
            out.insert(QStringLiteral("presenceColor"), summary.presence.color);
            out.insert(QStringLiteral("detail"), summary.detail);
        } else {
            out.insert(QStringLiteral("title"),
                       l10n.text(u"transferNumberRow", {{QStringLiteral("number"), row.number}}));
        }
        rows.append(out);
    }
    // Rows is the fallback: only failed and loading are told apart from it.
    QString shows = QStringLiteral("rows");
    if (list.shows == TargetList::Shows::failed)
        shows = QStringLiteral("failed");
    else if (list.shows == TargetList::Shows::loading)
        shows = QStringLiteral("loading");
    return {{QStringLiteral("shows"), shows},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("noResults"), list.noResults}};
}

QString CallDirectory::hint() const
{
    if (!m_views)
        return {};
    // The busy flag is the one the view set, not looked up by m_selectedNumber, so the view has to
    // set both when a row is chosen.
    return transferHint(m_views->l10n(), m_purpose, m_selectedBusy);
}

void CallDirectory::reload()
{
    // Reloads the team only, not the client book, and does nothing before the sources are set.
    if (m_team)
        m_team->reload();
}

} // namespace vq
