// The voicemail page's model and its waveform item: the selection, the rows and pane of the desktop
// page, and its keys, over the voicemail controllers and the voicemail screen's model.
#include "desktop/voicemail/desktop_voicemail.h"

#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/scope/scope.h"
#include "core/ui_thread.h"
#include "desktop/history/desktop_calls_area.h"
#include "features/voicemail/voicemail_controller.h"
#include "features/voicemail/voicemail_format.h"
#include "features/voicemail/voicemail_player.h"
#include "features/voicemail/voicemail_screen.h"
#include "l10n/app_localizations.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

namespace vq {

namespace {

// None while the list has not been loaded, or when it has no mailbox with the message's id.
// Callers then leave the mailbox out instead of failing.
std::optional<VoicemailMailbox> mailboxOf(const VoicemailState &state, const VoicemailMessage &message)
{
    if (!state.list)
        return std::nullopt;
    for (const VoicemailMailbox &box : state.list->mailboxes) {
        if (box.id == message.mailboxId)
            return box;
    }
    return std::nullopt;
}

} // namespace

// The screen's model is a child of this object and its signals are passed on as this object's own,
// so the page has one place to listen to.
DesktopVoicemailViewModel::DesktopVoicemailViewModel(QObject *parent)
    : QObject(parent)
    , m_screen(new VoicemailScreenModel(this))
{
    VQ_ASSERT_UI_THREAD();
    connect(m_screen, &VoicemailScreenModel::changed, this, &DesktopVoicemailViewModel::changed);
    connect(m_screen, &VoicemailScreenModel::message, this, &DesktopVoicemailViewModel::message);
    connect(m_screen, &VoicemailScreenModel::deleted, this, &DesktopVoicemailViewModel::deleted);
}

// The scope is reached through the QML engine, which is not known yet in the constructor. Until
// this has run the controllers are null and rows() answers an empty list. A second call, or one
// without an engine, changes nothing.
void DesktopVoicemailViewModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_texts)
        return;
    Scope &scope = Scope::of(*engine);
    m_texts = &scope.read(textsProvider);
    m_voicemail = &scope.read(voicemailProvider);
    m_playback = &scope.read(voicemailPlaybackProvider);
    m_clock = scope.share(clockProvider);
    VoicemailScreenModel::Inputs inputs = VoicemailScreenModel::inputsOf(scope);
    // The one input that differs from what inputsOf() gives: this model does not ask the screen's
    // model to poll.
    inputs.poll = false;
    m_screen->setInputs(std::move(inputs));
}

void DesktopVoicemailViewModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    // Stored before the screen's model is told, so that a change signal it sends meanwhile already
    // finds the new selection in rows().
    m_selectedId = id;
    // The screen's model acts on its opened message: play, call back and write follow the selection.
    m_screen->setOpened(id);
    Q_EMIT changed();
}

bool DesktopVoicemailViewModel::offline() const { return m_screen->offline(); }

// The screen's model decides which message is open; pane(), key(), seekBy() and remove() all go
// through here and treat none as nothing selected.
std::optional<VoicemailMessage> DesktopVoicemailViewModel::current() const { return m_screen->openedMessage(); }

// Builds the whole list anew from the controller's state on each call, keeping nothing between
// calls, so a row cannot lag behind the state.
QVariantList DesktopVoicemailViewModel::rows() const
{
    QVariantList out;
    if (!m_voicemail)
        return out;
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    const VoicemailState &state = m_voicemail->state();
    // Taken once, so that all rows word their dates against the same moment.
    const QDateTime now = m_clock->now();
    for (const VoicemailMessage &message : state.visible()) {
        const QString caller = voicemailCaller(l10n, message);
        QString second = voicemailCallerNumber(l10n, message);
        if (const auto box = mailboxOf(state, message))
            second += QStringLiteral(", ") + voicemailMailboxChip(l10n, *box);
        // The label repeats the row's texts and puts the unheard state into words, which the row
        // itself carries only as a flag.
        QStringList label{caller, second};
        if (!message.heard)
            label << l10n.text(u"voicemailNotHeard");
        const QString meta = formatVoicemailClock(std::chrono::seconds(message.durationSeconds)) + QStringLiteral("  ")
            + voicemailWhen(l10n, toDateTime(message.createdAt), now);
        // avatarName is the bare caller name, empty when there is none, whereas caller is always
        // the text that voicemailCaller() words.
        out.append(QVariantMap{{QStringLiteral("id"), message.id},
                               {QStringLiteral("caller"), caller},
                               {QStringLiteral("avatarName"), message.callerName.value_or(QString())},
                               {QStringLiteral("meta"), meta},
                               {QStringLiteral("second"), second},
                               {QStringLiteral("unheard"), !message.heard},
                               {QStringLiteral("selected"), message.id == m_selectedId},
                               {QStringLiteral("label"), label.join(QStringLiteral(", "))}});
    }
    return out;
}

// Joins the selected message, the player's state and the screen model's panel into one map; the
// map is empty when no message is selected.
QVariantMap DesktopVoicemailViewModel::pane() const
{
    const auto message = current();
    if (!message)
        return {};
    const AppLocalizations &l10n = m_texts->l10n()->l10n();
    const VoicemailState &state = m_voicemail->state();
    const VoicemailPlayerState &player = m_playback->state();
    // The player's position, waveform and failure belong to the message it has loaded. For another
    // selected message they must not show, so that one gets position 0, no levels and no failure
    // text.
    const bool isCurrent = player.messageId == message->id;
    const qint64 length = message->durationSeconds * 1000;
    // Both values are in milliseconds. A 90 second message has length 90000; position 22500 gives
    // progress 0.25, and a player that reports 90200 is held at 90000, progress 1. A length of 0
    // gives progress 0 rather than a division by zero.
    const qint64 position = isCurrent ? std::clamp<qint64>(player.position.count(), 0, length) : 0;
    const double progress = length > 0 ? std::clamp(double(position) / double(length), 0.0, 1.0) : 0.0;
    QVariantList levels;
    if (isCurrent) {
        for (double level : player.waveform)
            levels.append(level);
    }
    const bool isOffline = offline();
    const auto box = mailboxOf(state, *message);
    auto fact = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    QVariantList facts;
    if (box)
        facts << fact(l10n.text(u"desktopVoicemailMailbox"), voicemailMailboxChip(l10n, *box));
    // Shown in the computer's own time zone, as the date and the time formatted separately and
    // joined by a space.
    const QDateTime recorded = toDateTime(message->createdAt).toLocalTime();
    facts << fact(l10n.text(u"desktopVoicemailRecorded"),
                  formatSkeleton(l10n.localeName(), u"yMMMd", recorded) + QLatin1Char(' ')
                      + formatSkeleton(l10n.localeName(), u"Hm", recorded));
    facts << fact(l10n.text(u"desktopVoicemailLength"),
                  formatVoicemailClock(std::chrono::seconds(message->durationSeconds)));
    // Stays empty unless the mailbox is known and shared. The note names the mailbox by its
    // number, or by its label when it has none.
    QString sharedNote;
    if (box && box->shared)
        sharedNote =
            l10n.text(u"desktopVoicemailSharedNote", {{QStringLiteral("number"), box->number.value_or(box->label)}});
    // Play, call back and write act on the screen's opened message, which follows the selection.
    const QVariantMap screenPane = m_screen->panel();
    // Playing needs only a connection. Deleting also needs the message's actions to be available,
    // and marking as unheard needs a message that has been heard as well.
    return {{QStringLiteral("id"), message->id},
            {QStringLiteral("caller"), voicemailCaller(l10n, *message)},
            {QStringLiteral("avatarName"), message->callerName.value_or(QString())},
            {QStringLiteral("number"), voicemailCallerNumber(l10n, *message)},
            {QStringLiteral("levels"), levels},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("positionText"), formatVoicemailClock(std::chrono::milliseconds(position))},
            {QStringLiteral("durationText"), formatVoicemailClock(std::chrono::seconds(message->durationSeconds))},
            {QStringLiteral("current"), isCurrent},
            {QStringLiteral("playing"), player.playing(message->id)},
            {QStringLiteral("playTip"), l10n.text(player.playing(message->id) ? u"voicemailPause" : u"voicemailPlay")},
            {QStringLiteral("canPlay"), !isOffline},
            {QStringLiteral("rateText"), l10n.text(player.rate == 1.0 ? u"voicemailRateNormal" : u"voicemailRateFast")},
            {QStringLiteral("failed"),
             isCurrent && player.phase == VoicemailPlayback::failed ? l10n.text(u"voicemailPlayFailed") : QString()},
            {QStringLiteral("canCallBack"), message->callerNumber && !message->callerNumber->isEmpty()},
            {QStringLiteral("canWrite"), screenPane.value(QStringLiteral("canWrite")).toBool()},
            {QStringLiteral("canMarkUnheard"), !isOffline && message->heard && message->actionsAvailable},
            {QStringLiteral("canDelete"), !isOffline && message->actionsAvailable},
            {QStringLiteral("facts"), facts},
            {QStringLiteral("sharedNote"), sharedNote}};
}

double DesktopVoicemailViewModel::paneWidth(double bodyWidth) const { return desktopVoicemailPaneWidth(bodyWidth); }

// The result says whether the key belongs to this page, not whether it did anything: the first
// switch turns away foreign keys with false, the second acts.
bool DesktopVoicemailViewModel::key(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_U:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        return false;
    }
    // Each key reads the state as it is at this moment.
    const auto message = current();
    // The key is still taken when there is nothing to act on, so it does not go on to another
    // handler.
    if (!message || offline())
        return true;
    switch (key) {
    case Qt::Key_Space:
        m_screen->toggle();
        break;
    case Qt::Key_U:
        m_screen->markUnheard();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Clearing the selection also closes the message in the screen's model, so the removal
        // uses the copy fetched above; calling current() here would no longer find it.
        setSelectedId(QString());
        m_screen->removeMessage(*message);
        break;
    case Qt::Key_Left:
        // The seek is relative, so the left key passes the same step as the right one, negated.
        seekBy(-int(skip.count()));
        break;
    case Qt::Key_Right:
        seekBy(int(skip.count()));
        break;
    default:
        break;
    }
    return true;
}

void DesktopVoicemailViewModel::toggle() { m_screen->toggle(); }

// Moves the playback by the given seconds, backwards when negative. It does nothing when offline
// or when the player holds another message than the selected one.
void DesktopVoicemailViewModel::seekBy(int seconds)
{
    const auto message = current();
    // Only the message loaded in the player moves.
    if (!message || offline() || m_playback->state().messageId != message->id)
        return;
    m_playback->seekBy(*message, std::chrono::seconds(seconds));
}

void DesktopVoicemailViewModel::markUnheard() { m_screen->markUnheard(); }

void DesktopVoicemailViewModel::remove()
{
    // The selection stays: the message is hidden until Undo brings it back.
    if (const auto message = current(); message && message->actionsAvailable && !offline())
        m_screen->removeMessage(*message);
    // Sent even when the condition above refused the removal; the page then simply reads the same
    // state again.
    Q_EMIT changed();
}

// Works by id and not by the selection, because the delete key clears the selection before it
// removes the message.
void DesktopVoicemailViewModel::undo(const QString &id) { m_screen->undo(id); }

DesktopWaveform::DesktopWaveform(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Like the other setters of this item: an equal value ends the call, so neither a signal nor a
// repaint follows; a new one is stored before the signal, so that listeners read it, and update()
// schedules the painting.
void DesktopWaveform::setLevels(const QList<double> &levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    Q_EMIT levelsChanged();
    update();
}

void DesktopWaveform::setProgress(double progress)
{
    // qFuzzyCompare is relative and of no use near 0, where progress starts. Adding 1 to both
    // sides moves the comparison away from it: 0 and 0.25 are compared as 1 and 1.25.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    update();
}

void DesktopWaveform::setPlayedColor(const QColor &color)
{
    if (color == m_played)
        return;
    m_played = color;
    // Both colours share this one signal, so a listener re-reads both when either changes.
    Q_EMIT colorsChanged();
    update();
}

void DesktopWaveform::setUnplayedColor(const QColor &color)
{
    if (color == m_unplayed)
        return;
    m_unplayed = color;
    Q_EMIT colorsChanged();
    update();
}

// The bars are worked out from the item's current size at each painting, so no geometry is stored
// that a resize could make stale. A bar is played or unplayed as a whole and takes a single
// colour.
void DesktopWaveform::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Without a pen no outline is drawn, which would make the bars wider than their rectangles.
    painter->setPen(Qt::NoPen);
    for (const WaveformBar &bar : waveformBars(m_levels, m_progress, width(), height())) {
        painter->setBrush(bar.played ? m_played : m_unplayed);
        // Half the width rounds the ends fully: a bar 3 wide gets a radius of 1.5.
        const double radius = bar.rect.width() / 2;
        painter->drawRoundedRect(bar.rect, radius, radius);
    }
}

} // namespace vq
