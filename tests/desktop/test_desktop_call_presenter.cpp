// The desktop call presenter over fake ports: each transition of the window's modes with its effects
// in order (ringing, attention, the call notice, the compact windows, hiding, quitting), quiet time,
// the notice's texts and ids across presenters, clicks on old and chat notices, and failures of the
// system's notices left without effect on the call.

#include "core/detached_task.h"
#include "desktop/calls/desktop_call_presenter.h"
#include "desktop/sound/ringtone.h"
#include "l10n/app_localizations.h"

#include <QTest>

#include <stdexcept>

using namespace vq;

namespace {

using Log = std::shared_ptr<QStringList>;

// Builds the corner word used in the log. A side that is not flagged top or right reads as bottom
// or left, so AlignTop with AlignRight gives "top-right" and an empty alignment gives
// "bottom-left".
QString corner(Qt::Alignment alignment)
{
    return QString::fromLatin1(alignment.testFlag(Qt::AlignTop) ? "top" : "bottom") + u'-'
        + QString::fromLatin1(alignment.testFlag(Qt::AlignRight) ? "right" : "left");
}

// Writes the calls that matter to the shared log and keeps just enough state for the presenter's
// questions about visibility and focus. None of its coroutines waits for anything, so a test can
// compare the log right after a step.
class FakeWindow final : public DesktopWindow {
public:
    explicit FakeWindow(Log log)
        : m_log(std::move(log))
    {
    }
    bool visible = true;
    // Independent of visible: the "unfocused" step clears only this flag, while "hidden" clears
    // both. No method of the fake sets it again.
    bool focused = true;
    // Runs while the window is asked whether it is visible (a call answered meanwhile, say).
    std::function<void()> duringQuery;

    Task<> bringToFront() override
    {
        m_log->append(QStringLiteral("front"));
        visible = true;
        co_return;
    }
    // The visible flag follows the effect, so a later question in the same script sees the window
    // as the earlier steps left it.
    Task<> hide() override
    {
        m_log->append(QStringLiteral("hide"));
        visible = false;
        co_return;
    }
    Task<> minimize() override { co_return; }
    Task<> toggleMaximize() override { co_return; }
    Task<> requestClose() override { co_return; }
    Task<> quit() override
    {
        m_log->append(QStringLiteral("quit"));
        co_return;
    }
    // Size and corner go into the log as one entry, for example "compact 384x204 top-right", so a
    // wrong size or corner fails the comparison just as a missing call would. Entering a compact
    // window also makes a hidden window visible.
    Task<> enterCompact(QSize size, Qt::Alignment alignment) override
    {
        m_log->append(QStringLiteral("compact %1x%2 %3").arg(size.width()).arg(size.height()).arg(corner(alignment)));
        visible = true;
        co_return;
    }
    // Leaves visible as it is. A window that was hidden before the call therefore needs a separate
    // hide, which is why the scripts that return to hidden expect "leave" followed by "hide".
    Task<> leaveCompact() override
    {
        m_log->append(QStringLiteral("leave"));
        co_return;
    }
    bool isFocused() const override { return focused; }
    bool isVisible() const override
    {
        // The hook runs before the flag is read, so a test can change the phone's state in the
        // middle of the presenter's decision about an incoming call.
        if (duringQuery)
            duringQuery();
        return visible;
    }

    // Sends only the event and does not touch the focused flag, so after "blur" isFocused still
    // answers true.
    void send(DesktopWindowEvent event) { Q_EMIT windowEvent(event); }

private:
    Log m_log;
};

// Logs notices and attention requests and keeps the notices themselves for checks of their texts.
// The remaining calls give fixed answers and leave no log entry.
class FakeSystem final : public DesktopSystem {
public:
    explicit FakeSystem(Log log)
        : m_log(std::move(log))
    {
    }
    // When set, showing a notice, closing one and asking for attention all throw, but only after
    // logging. The expected log of a refusing system is thus the same as that of a working one.
    bool failing = false;
    std::vector<DesktopNotice> shown;

    Task<std::optional<bool>> launchAtLogin() override { co_return std::nullopt; }
    Task<bool> setLaunchAtLogin(bool) override { co_return false; }
    Task<bool> openFile(QString, QString) override { co_return false; }
    Task<bool> prepareNotices() override { co_return true; }
    Task<> showNotice(DesktopNotice notice) override
    {
        m_log->append(QStringLiteral("notice ") + notice.id);
        shown.push_back(notice);
        if (failing)
            throw std::runtime_error("no notices here");
        co_return;
    }
    Task<> closeNotice(QString id) override
    {
        m_log->append(QStringLiteral("close ") + id);
        if (failing)
            throw std::runtime_error("no notices here");
        co_return;
    }
    Task<> requestAttention(bool on) override
    {
        m_log->append(on ? QStringLiteral("attention on") : QStringLiteral("attention off"));
        if (failing)
            throw std::runtime_error("no attention here");
        co_return;
    }

    // Takes any id, also one that was never shown here, which lets a script click on "chat-7" or
    // on the notice of a call that has ended.
    void click(const QString &id, DesktopNoticeAction action) { Q_EMIT noticeEvent(DesktopNoticeEvent{id, action}); }

private:
    Log m_log;
};

// Logs each start and stop without remembering whether it rings, so a repeated stop would show up
// as an extra "silence".
class FakeRingtone final : public DesktopRingtone {
public:
    explicit FakeRingtone(Log log)
        : m_log(std::move(log))
    {
    }
    void start() override { m_log->append(QStringLiteral("ring")); }
    void stop() override { m_log->append(QStringLiteral("silence")); }

private:
    Log m_log;
};

// The phone as the test drives it. Answering and rejecting are only logged and do not change the
// state, so a script has to move the call on itself with a word such as "answering" or "ready".
class FakePhone final : public CallPresenterPhone {
public:
    explicit FakePhone(Log log)
        : m_log(std::move(log))
    {
    }
    PhoneState now;

    PhoneState state() const override { return now; }
    void answer() override { m_log->append(QStringLiteral("answer")); }
    void reject() override { m_log->append(QStringLiteral("reject")); }

    void go(PhoneState next)
    {
        // The new state is stored before the signal goes out, so a listener that calls state()
        // sees the same value as the signal's second argument. The previous state is a local copy,
        // which keeps the pair right even when a listener calls go() again.
        const PhoneState previous = std::exchange(now, next);
        Q_EMIT changed(previous, next);
    }
    // Only the status changes, the caller stays.
    void go(PhoneStatus status)
    {
        go(now.copyWith([status](PhoneState &s) { s.status = status; }));
    }

private:
    Log m_log;
};

// A ringing call with a full caller by default. Passing std::nullopt for the name or the number
// stands for a caller who lacks it, which is different from an empty string.
PhoneState ringing(std::optional<QString> name = QStringLiteral("Anna Nowak"),
                   std::optional<QString> number = QStringLiteral("+48600100200"))
{
    PhoneState state;
    state.status = PhoneStatus::Incoming;
    state.remoteName = std::move(name);
    state.remoteNumber = std::move(number);
    return state;
}

// One presenter over fakes that write one log, mode changes included.
struct Rig {
    // Declared before the fakes because members are initialized in order of declaration and each
    // fake takes this log in its initializer. Sharing one list is what makes the order between
    // window, system, ringtone and phone testable.
    Log log = std::make_shared<QStringList>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(log);
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>(log);
    std::shared_ptr<FakeRingtone> ringtone = std::make_shared<FakeRingtone>(log);
    std::shared_ptr<FakePhone> phone = std::make_shared<FakePhone>(log);
    // Held by the rig and handed to each presenter, so the numbering of notices outlives build().
    std::shared_ptr<CallNoticeCount> count = std::make_shared<CallNoticeCount>();
    DesktopPreferences preferences;
    bool tray = true;
    // A fixed clock, so no result depends on when the tests run. The "quiet" step ends quiet time
    // at 14:00, one hour after this moment.
    LocalDateTime now = localDateTime(2026, 12, 15, 13, 0);
    const AppLocalizations *l10n = &lookupAppLocalizations(u"en");
    // Declared last so that it is destroyed first: its ports capture the rig, and its end still
    // writes "silence" through the ringtone.
    std::unique_ptr<DesktopCallPresenter> presenter;

    Rig() { build(); }
    void build()
    {
        // The old presenter goes before the new one is made. Plain assignment would destroy it
        // only after the new one was constructed, and for a while both would be attached to the
        // same fakes.
        presenter.reset();
        DesktopCallPresenterPorts ports;
        ports.window = window;
        ports.system = system;
        ports.ringtone = ringtone;
        ports.phone = phone;
        // These ports read the rig's members when called, so a step can change a preference, the
        // tray or the clock without building a new presenter.
        ports.preferences = [this] { return preferences; };
        ports.trayAvailable = [this] { return tray; };
        ports.now = [this] { return now; };
        // The return type is spelled out because a lambda without it would deduce a value and not
        // a reference.
        ports.l10n = [this]() -> const AppLocalizations & { return *l10n; };
        ports.noticeCount = count;
        presenter = std::make_unique<DesktopCallPresenter>(std::move(ports));
        // The presenter is also the context object, so the connection ends with it. Mode changes
        // land in the same log as the effects, which fixes their place: "mode mini" comes before
        // the "compact" entry.
        QObject::connect(presenter.get(), &DesktopCallPresenter::modeChanged, presenter.get(),
                         [this] { log->append(QStringLiteral("mode ") + presenter->modeName()); });
    }

    // One step of a script: a window state, a preference, a phone status, a window event, a notice
    // click ("notice:<id>:<action>") or the mini window's "openMain".
    void step(const QString &word)
    {
        // Hidden implies unfocused, so both flags are cleared.
        if (word == QLatin1String("hidden")) {
            window->visible = false;
            window->focused = false;
        } else if (word == QLatin1String("unfocused")) {
            window->focused = false;
        } else if (word == QLatin1String("quiet")) {
            // Quiet time alone does not silence a call. A script also needs "declineWhenQuiet"
            // before the call is rejected.
            preferences.doNotDisturbUntil = localDateTime(2026, 12, 15, 14, 0);
        } else if (word == QLatin1String("declineWhenQuiet")) {
            preferences.declineCallsWhenQuiet = true;
        } else if (word == QLatin1String("noMini")) {
            preferences.miniWindowDuringCall = false;
        } else if (word == QLatin1String("noCard")) {
            preferences.incomingOverOtherWindows = false;
        } else if (word == QLatin1String("noBackground")) {
            preferences.keepInBackground = false;
        } else if (word == QLatin1String("noTray")) {
            tray = false;
        } else if (word == QLatin1String("answeredWhileAsked")) {
            // The call moves to answering while the presenter is still handling the incoming
            // change, so this change is nested inside the first one.
            window->duringQuery = [this] {
                window->duringQuery = nullptr;
                phone->go(PhoneStatus::Answering);
            };
        } else if (word == QLatin1String("incoming")) {
            phone->go(ringing());
        } else if (word == QLatin1String("answering")) {
            phone->go(PhoneStatus::Answering);
        } else if (word == QLatin1String("calling")) {
            // A placed call starts from a fresh state, so nothing of an earlier caller remains;
            // only the number is set.
            PhoneState placed;
            placed.status = PhoneStatus::Calling;
            placed.remoteNumber = QStringLiteral("203");
            phone->go(placed);
        } else if (word == QLatin1String("inCall")) {
            phone->go(PhoneStatus::InCall);
        } else if (word == QLatin1String("ready")) {
            phone->go(PhoneState::withoutCall(std::nullopt, PhoneStatus::Ready));
        } else if (word == QLatin1String("blur")) {
            window->send(DesktopWindowEvent::blurred);
        } else if (word == QLatin1String("focus")) {
            window->send(DesktopWindowEvent::focused);
        } else if (word == QLatin1String("close")) {
            window->send(DesktopWindowEvent::closeRequested);
        } else if (word == QLatin1String("openMain")) {
            presenter->openMainWindow();
        } else if (word.startsWith(QLatin1String("notice:"))) {
            // "notice:call-1:answer" splits into "notice", "call-1" and "answer". The ids contain
            // no colon, and an action other than answer or decline counts as open.
            const QStringList parts = word.split(u':');
            const QString action = parts.at(2);
            system->click(parts.at(1),
                          action == QLatin1String("answer")        ? DesktopNoticeAction::answer
                              : action == QLatin1String("decline") ? DesktopNoticeAction::decline
                                                                   : DesktopNoticeAction::open);
        } else if (word == QLatin1String("mark")) {
            // Shows in the log which step caused which effects. Two marks in a row mean that the
            // steps between them did nothing.
            log->append(QStringLiteral("--"));
        } else {
            // A misspelled word ends the run, as otherwise the script would skip a step and might
            // still pass.
            qFatal("unknown step %s", qPrintable(word));
        }
    }
};

// The id in these lists fits only the first notice of a rig, since the count starts anew with each
// Rig.
const QStringList ringEffects{QStringLiteral("ring"), QStringLiteral("attention on"), QStringLiteral("notice call-1")};
const QStringList stopEffects{QStringLiteral("silence"), QStringLiteral("attention off"),
                              QStringLiteral("close call-1")};
const QStringList cardEffects{QStringLiteral("mode incoming"), QStringLiteral("compact 384x204 top-right")};
const QStringList miniEffects{QStringLiteral("mode mini"), QStringLiteral("compact 340x206 bottom-right")};

} // namespace

// Each test makes its own Rig, so no log, clock or notice count carries over between rows or
// tests.
class DesktopCallPresenterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The effects column holds the whole log, so an extra effect fails a row as much as a missing
    // one. The mode and hiddenWhenRang are the values after the last step.
    void transitions_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("effects");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("hiddenWhenRang");

        // Words run from left to right, so window states and preferences must stand before the
        // phone status they are meant to influence.
        const auto s = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
        const QStringList none;

        QTest::newRow("quiet time, declining: reject and nothing else")
            << s("hidden quiet declineWhenQuiet incoming") << QStringList{QStringLiteral("reject")} << "normal"
            << false;
        QTest::newRow("quiet time without declining rings as usual")
            << s("hidden quiet incoming") << ringEffects + cardEffects << "incoming" << true;
        QTest::newRow("declining chosen, not quiet: rings")
            << s("declineWhenQuiet incoming") << ringEffects << "normal" << false;
        QTest::newRow("focused window: ring and notice only") << s("incoming") << ringEffects << "normal" << false;
        // hiddenWhenRang tells how the window was when the call came, not whether the card opened:
        // here it is true although the mode stays normal.
        QTest::newRow("card preference off") << s("hidden noCard incoming") << ringEffects << "normal" << true;
        // The ring effects are complete before the stop effects, and no card follows: a call that
        // stopped ringing during the question must not open one.
        QTest::newRow("answered while the window was asked")
            << s("unfocused answeredWhileAsked incoming") << ringEffects + stopEffects << "normal" << false;
        QTest::newRow("unfocused, visible: the card")
            << s("unfocused incoming") << ringEffects + cardEffects << "incoming" << false;
        QTest::newRow("hidden: the card, then the caller gives up: hidden again")
            << s("hidden incoming mark ready")
            << ringEffects + cardEffects + QStringList{QStringLiteral("--")} + stopEffects
                + QStringList{QStringLiteral("mode normal"), QStringLiteral("leave"), QStringLiteral("hide")}
            << "normal" << false;
        // The card stays through answering, where only the ringing stops. The mini window comes
        // with the connection, and the window hides at the end because it was hidden when the call
        // came.
        QTest::newRow("answered on the card: mini window, ended: hidden again")
            << s("hidden incoming mark answering mark inCall mark ready")
            << ringEffects + cardEffects + QStringList{QStringLiteral("--")} + stopEffects
                + QStringList{QStringLiteral("--")} + miniEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave"),
                              QStringLiteral("hide")}
            << "normal" << false;
        // "front" replaces the later hiding: nothing follows the last mark, and hiddenWhenRang is
        // false again.
        QTest::newRow("answered on the card without the mini window: in front, stays shown")
            << s("hidden noMini incoming mark answering mark inCall mark ready")
            << ringEffects + cardEffects + QStringList{QStringLiteral("--")} + stopEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave"),
                              QStringLiteral("front"), QStringLiteral("--")}
            << "normal" << false;
        QTest::newRow("answering fails on the card: back to normal")
            << s("unfocused incoming mark answering mark ready")
            << ringEffects + cardEffects + QStringList{QStringLiteral("--")} + stopEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave")}
            << "normal" << false;
        // The mode never left normal, so the end of the call has no compact window to leave.
        QTest::newRow("answered in the normal window: stays as it is")
            << s("incoming mark answering inCall mark ready")
            << ringEffects + QStringList{QStringLiteral("--")} + stopEffects + QStringList{QStringLiteral("--")}
            << "normal" << false;
        // The blur event alone opens the mini window, and regaining focus does not close it; only
        // the end of the call does.
        QTest::newRow("connected, focus lost: mini; ended: normal") << s("calling inCall mark blur mark focus ready")
                                                                    << QStringList{QStringLiteral("--")} + miniEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave")}
                                                                    << "normal" << false;
        QTest::newRow("connected, focus lost, mini window off")
            << s("noMini calling inCall blur") << none << "normal" << false;
        QTest::newRow("placing a call, focus lost") << s("calling blur") << none << "normal" << false;
        QTest::newRow("closing while ringing: mini, also without the preference")
            << s("noMini incoming mark close") << ringEffects + QStringList{QStringLiteral("--")} + miniEffects
            << "mini" << false;
        // The card turns into the mini window directly, with no "leave" between them. The ringtone
        // goes on, as closing the window does not reject the call.
        QTest::newRow("closing on the card: the mini window")
            << s("unfocused incoming mark close")
            << ringEffects + cardEffects + QStringList{QStringLiteral("--")} + miniEffects << "mini" << false;
        QTest::newRow("closing while calling: mini") << s("calling close") << miniEffects << "mini" << false;
        QTest::newRow("closing while connected: mini")
            << s("noMini calling inCall close") << miniEffects << "mini" << false;
        QTest::newRow("closing without a call: hidden")
            << s("close") << QStringList{QStringLiteral("hide")} << "normal" << false;
        QTest::newRow("closing without a call, not kept in the background: quit")
            << s("noBackground close") << QStringList{QStringLiteral("quit")} << "normal" << false;
        QTest::newRow("closing without a call on a desktop without a tray: quit")
            << s("noTray close") << QStringList{QStringLiteral("quit")} << "normal" << false;
        QTest::newRow("closing during a call on a desktop without a tray: mini")
            << s("noTray calling close") << miniEffects << "mini" << false;
        QTest::newRow("mini window asks for the main window") << s("calling close mark openMain")
                                                              << miniEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave"),
                              QStringLiteral("front")} << "normal"
                                                              << false;
        // Asking for the main window clears hiddenWhenRang but leaves the call ringing, so the
        // stop effects appear only at "ready".
        QTest::newRow("the card asks for the main window: not hidden after the call")
            << s("hidden incoming mark openMain mark ready")
            << ringEffects + cardEffects
                + QStringList{QStringLiteral("--"), QStringLiteral("mode normal"), QStringLiteral("leave"),
                              QStringLiteral("front"), QStringLiteral("--")}
                + stopEffects
            << "normal" << false;
        QTest::newRow("main window asked for while normal: only to the front")
            << s("openMain") << QStringList{QStringLiteral("front")} << "normal" << false;
        // Both clicks get through because the fake phone is still ringing after it has logged
        // "answer".
        QTest::newRow("answer and decline on the ringing call's notice")
            << s("incoming mark notice:call-1:answer notice:call-1:decline")
            << ringEffects + QStringList{QStringLiteral("--"), QStringLiteral("answer"), QStringLiteral("reject")}
            << "normal" << false;
        // Three clicks give a single "front", which comes from the open action. With no card there
        // was no compact window to leave, and hiddenWhenRang stays true after the call.
        QTest::newRow("an old call's notice: buttons do nothing, a click brings the window forward")
            << s("hidden noCard incoming ready mark notice:call-1:answer notice:call-1:decline notice:call-1:open")
            << ringEffects + stopEffects + QStringList{QStringLiteral("--"), QStringLiteral("front")} << "normal"
            << true;
        QTest::newRow("a chat notice's click brings the window forward")
            << s("notice:chat-7:open notice:chat-7:answer") << QStringList{QStringLiteral("front")} << "normal"
            << false;
    }
    void transitions()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, effects);
        QFETCH(QString, mode);
        QFETCH(bool, hiddenWhenRang);

        Rig rig;
        for (const QString &word : script)
            rig.step(word);
        // Compared while the presenter still exists, so the "silence" of its destruction is not
        // part of the expected effects.
        QCOMPARE(*rig.log, effects);
        QCOMPARE(rig.presenter->modeName(), mode);
        QCOMPARE(rig.presenter->hiddenWhenRang(), hiddenWhenRang);
    }

    void noticeTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("decline");

        // An invalid QVariant stands for a missing name or number; noticeTexts() turns it into
        // std::nullopt.
        const QVariant none;
        // The body joins name and number with a comma and groups the digits: "+48600100200"
        // becomes "+48 600 100 200".
        QTest::newRow("name and number") << "en" << QVariant("Anna Nowak") << QVariant("+48600100200")
                                         << "Incoming call"
                                         << "Anna Nowak, +48 600 100 200"
                                         << "Answer"
                                         << "Decline";
        QTest::newRow("name only") << "en" << QVariant("Anna Nowak") << none << "Incoming call"
                                   << "Anna Nowak"
                                   << "Answer"
                                   << "Decline";
        QTest::newRow("number only") << "en" << none << QVariant("600100200") << "Incoming call"
                                     << "600 100 200"
                                     << "Answer"
                                     << "Decline";
        QTest::newRow("neither") << "en" << none << none << "Incoming call"
                                 << "Unknown number"
                                 << "Answer"
                                 << "Decline";
        QTest::newRow("Polish, neither") << "pl" << none << none << "Połączenie przychodzące"
                                         << "Nieznany numer"
                                         << "Odbierz"
                                         << "Odrzuć";
    }
    void noticeTexts()
    {
        QFETCH(QString, language);
        QFETCH(QVariant, name);
        QFETCH(QVariant, number);

        Rig rig;
        // Changed after the presenter was built, which works because the l10n port looks up the
        // pointer on each call.
        rig.l10n = &lookupAppLocalizations(language);
        rig.phone->go(ringing(name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt,
                              number.isValid() ? std::optional<QString>(number.toString()) : std::nullopt));
        // Checked first because front() on an empty vector is undefined; a failed comparison
        // leaves the test here.
        QCOMPARE(rig.system->shown.size(), size_t(1));
        const DesktopNotice &notice = rig.system->shown.front();
        QCOMPARE(notice.id, QStringLiteral("call-1"));
        QCOMPARE(notice.kind, DesktopNoticeKind::call);
        QTEST(notice.title, "title");
        QTEST(notice.body, "body");
        // A missing button becomes an empty text and fails, since each row expects a label.
        QTEST(notice.answer.value_or(QString()), "answer");
        QTEST(notice.decline.value_or(QString()), "decline");
        QVERIFY(!notice.silent);
    }

    // The count of call notices goes on across calls and across a presenter made anew.
    void noticeIdsAcrossARebuild()
    {
        Rig rig;
        rig.phone->go(ringing());
        rig.phone->go(PhoneState::withoutCall(std::nullopt, PhoneStatus::Ready));
        QCOMPARE(rig.presenter->noticeId(), std::nullopt);
        // The new presenter gets the same count object, so its first notice is "call-2" and not a
        // second "call-1".
        rig.build();
        rig.phone->go(ringing());
        QCOMPARE(rig.presenter->noticeId(), std::optional<QString>(QStringLiteral("call-2")));
        // The old call's notice no longer answers the call that rings now.
        rig.log->clear();
        rig.system->click(QStringLiteral("call-1"), DesktopNoticeAction::answer);
        rig.system->click(QStringLiteral("call-2"), DesktopNoticeAction::answer);
        QCOMPARE(*rig.log, QStringList{QStringLiteral("answer")});
        QCOMPARE(rig.system->shown.back().id, QStringLiteral("call-2"));
        // A presenter that goes stops the ringtone.
        rig.log->clear();
        // The call is still ringing here, and the expected log holds the ringtone's stop alone: no
        // attention change and no closed notice.
        rig.presenter.reset();
        QCOMPARE(*rig.log, QStringList{QStringLiteral("silence")});
    }

    // Notices and attention the system refuses leave the call and the window as if they had worked.
    void refusedNoticesChangeNothing()
    {
        Rig rig;
        rig.system->failing = true;
        rig.step(QStringLiteral("hidden"));
        rig.step(QStringLiteral("incoming"));
        rig.step(QStringLiteral("ready"));
        const QStringList ended{QStringLiteral("mode normal"), QStringLiteral("leave"), QStringLiteral("hide")};
        // The system throws four times on this path, for attention on and off and for showing and
        // closing the notice, yet the card still opens and the window is hidden again at the end.
        QCOMPARE(*rig.log, ringEffects + cardEffects + stopEffects + ended);
    }

    // Do-not-disturb ends at its moment: a call a minute later rings.
    void quietTimeEnds()
    {
        Rig rig;
        rig.preferences.declineCallsWhenQuiet = true;
        // The end itself is no longer quiet: at 12:59:59 the call is rejected, at 13:00:00 it
        // rings.
        rig.preferences.doNotDisturbUntil = localDateTime(2026, 12, 15, 13, 0);
        rig.now = localDateTime(2026, 12, 15, 12, 59, 59);
        rig.phone->go(ringing());
        QCOMPARE(*rig.log, QStringList{QStringLiteral("reject")});
        // Needed between the calls because the fake's reject() leaves the phone ringing; the
        // second call then starts from a phone without a call.
        rig.phone->go(PhoneState::withoutCall(std::nullopt, PhoneStatus::Ready));
        rig.log->clear();
        rig.now = localDateTime(2026, 12, 15, 13, 0);
        rig.phone->go(ringing());
        // The list contains "call-1", so the rejected call did not use up a notice number.
        QCOMPARE(*rig.log, ringEffects);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it for its meta-object code to be compiled.
QTEST_MAIN(DesktopCallPresenterTest)
#include "test_desktop_call_presenter.moc"
