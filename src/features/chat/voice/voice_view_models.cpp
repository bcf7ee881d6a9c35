/*
 * Feeds the voice views in QML from the controllers. Almost nothing derived is stored: getters
 * work out their answer when read, and each model has a single changed signal for its properties,
 * so a setter or a controller update makes QML read them all again. Models that need controllers
 * fetch them from the engine's scope in componentComplete, unless setInputs was called earlier,
 * and until then their getters return resting values. Button presses travel the other way: toggle
 * and seek pack the properties into a Message, start the controller's task, and report turns its
 * result into a snack text.
 */
#include "features/chat/voice/voice_view_models.h"

#include "app/text/texts.h"
#include "core/detached_task.h"
#include "features/chat/voice/voice_views.h"
#include "features/files/files_views.h"
#include "features/files/transfers.h"

#include <QQmlEngine>

#include <cmath>

namespace vq {

using std::chrono::milliseconds;

namespace {

// Keeps one entry per input so bars stay in place: 130 becomes 100, -5 becomes 0, and a value that
// is not a number becomes 0.
QList<int> intsOf(const QVariantList &values)
{
    QList<int> out;
    out.reserve(values.size());
    for (const QVariant &v : values)
        out.append(std::clamp(v.toInt(), 0, 100));
    return out;
}

} // namespace

QString voicePlayResultText(const AppLocalizations &l10n, VoicePlayResult result)
{
    // Without a default case, compilers that check enum switches can point out a result added
    // later. report() takes the empty text as nothing to show.
    switch (result) {
    case VoicePlayResult::failed:
        return l10n.text(u"chatVoicePlayFailed");
    case VoicePlayResult::inCall:
        return l10n.text(u"chatVoiceInCall");
    case VoicePlayResult::ok:
        break;
    }
    return {};
}

// --- waveform ---

VoiceWaveformModel::VoiceWaveformModel(QObject *parent)
    : QObject(parent)
{
}

void VoiceWaveformModel::setValues(const QVariantList &values)
{
    // Stopping on equal values matters because changed makes QML rebuild the whole bar list, and a
    // binding that writes back the same value could otherwise loop.
    if (values == m_values)
        return;
    m_values = values;
    Q_EMIT changed();
}

void VoiceWaveformModel::setSpan(double span)
{
    if (span == m_span)
        return;
    m_span = span;
    Q_EMIT changed();
}

void VoiceWaveformModel::setProgress(double progress)
{
    // A progress step only alters which bars count as played, yet the view reads the full list
    // again, so repeated values are dropped here.
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT changed();
}

QVariantList VoiceWaveformModel::bars() const
{
    // Played marks are worked out against the number of bars drawn, not the number of values
    // given, so both must come from this one sampled list.
    const QList<int> drawn = voiceWaveformBars(intsOf(m_values), m_span);
    QVariantList out;
    out.reserve(drawn.size());
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        // Heights run from 3 to 28, so silence still shows a stub: level 0 gives 3, 50 gives 15.5
        // and 100 gives 28.
        out.append(QVariantMap{{QStringLiteral("height"), 3 + drawn[i] * 25.0 / 100.0},
                               {QStringLiteral("played"), voiceBarPlayed(int(i), int(drawn.size()), m_progress)}});
    }
    return out;
}

// Repeats the sampling and the test used by bars(), so the count matches its played entries. With
// 10 bars and progress 0.5 the fifth centre is 0.45 and the sixth 0.55, which gives 5.
int VoiceWaveformModel::playedCount() const
{
    const qsizetype count = voiceWaveformBars(intsOf(m_values), m_span).size();
    int played = 0;
    for (qsizetype i = 0; i < count; ++i)
        played += voiceBarPlayed(int(i), int(count), m_progress) ? 1 : 0;
    return played;
}

// --- recorder bar ---

VoiceRecorderBarModel::VoiceRecorderBarModel(QObject *parent)
    : QObject(parent)
{
}

VoiceRecorderBarModel::~VoiceRecorderBarModel() = default;

void VoiceRecorderBarModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    // Inputs set by hand before completion win over the scope's, and are not connected a second
    // time.
    if (!engine || m_recording)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(scope.read(voiceRecordingProvider), scope.read(voiceRecordingLimitProvider), scope.read(textsProvider));
}

// The model borrows these objects, so they must outlive its use of them. Call it once, since a
// second call would leave the earlier connections in place.
void VoiceRecorderBarModel::setInputs(VoiceRecordingController &recording, Observable<qint64> &limit, Texts &texts)
{
    m_recording = &recording;
    m_limit = &limit;
    m_texts = &texts;
    connect(&recording, &VoiceRecordingController::stateChanged, this, &VoiceRecorderBarModel::changed);
    connect(&limit, &ObservableBase::changed, this, &VoiceRecorderBarModel::changed);
    connect(&texts, &Texts::languageChanged, this, &VoiceRecorderBarModel::changed);
    Q_EMIT changed();
}

// Needs m_texts, so callers test it first. The lookup is repeated on each call, which lets a
// language switch show at the next read.
const AppLocalizations &VoiceRecorderBarModel::l10n() const { return m_texts->l10n()->l10n(); }

QString VoiceRecorderBarModel::phase() const
{
    // Indexed by the numeric value of VoiceRecordingPhase, so the order and length of this array
    // must follow that enum.
    static const char *names[] = {"idle", "starting", "recording", "stopped"};
    return QString::fromLatin1(names[int(state() ? state()->phase : VoiceRecordingPhase::idle)]);
}

bool VoiceRecorderBarModel::recording() const { return state() && state()->phase == VoiceRecordingPhase::recording; }

QString VoiceRecorderBarModel::time() const { return formatVoiceTime(state() ? state()->elapsed : milliseconds(0)); }

QString VoiceRecorderBarModel::spokenTime() const
{
    return m_texts ? l10n().text(u"chatVoiceRecordingTime", {{QStringLiteral("time"), time()}}) : QString();
}

QVariantList VoiceRecorderBarModel::levels() const
{
    QVariantList out;
    if (!state())
        return out;
    // Clamping comes before scaling, so a level of 1.7 gives 100 and 0.426 rounds to 43.
    for (const double level : state()->levels)
        out.append(int(std::lround(std::clamp(level, 0.0, 1.0) * 100)));
    return out;
}

bool VoiceRecorderBarModel::limitReached() const { return state() && state()->limitReached; }

bool VoiceRecorderBarModel::sendEnabled() const
{
    // Sending is possible while recording as well as after stopping, but not before sound is being
    // recorded.
    return state() && state()->phase != VoiceRecordingPhase::starting && state()->phase != VoiceRecordingPhase::idle;
}

int VoiceRecorderBarModel::limitMinutes() const { return m_limit ? voiceLimitMinutes(m_limit->value()) : 0; }

QString VoiceRecorderBarModel::limitHint() const
{
    return m_texts
        ? l10n().text(u"chatVoiceLimitReached", {{QStringLiteral("minutes"), QString::number(limitMinutes())}})
        : QString();
}

QString VoiceRecorderBarModel::holdHint() const { return m_texts ? l10n().text(u"chatVoiceSlideUp") : QString(); }

QString VoiceRecorderBarModel::finishHint() const
{
    return m_texts ? l10n().text(u"chatVoiceFinishHint", {{QStringLiteral("minutes"), QString::number(limitMinutes())}})
                   : QString();
}

// --- message player ---

VoiceMessageModel::VoiceMessageModel(QObject *parent)
    : QObject(parent)
{
}

VoiceMessageModel::~VoiceMessageModel() = default;

void VoiceMessageModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_playback)
        return;
    Scope &scope = Scope::of(*engine);
    setInputs(scope.read(voicePlaybackProvider), scope.read(textsProvider));
}

// Both pointers are set together, so a non-null m_playback also means that m_texts can be used.
// report() relies on this.
void VoiceMessageModel::setInputs(VoicePlaybackController &playback, Texts &texts)
{
    m_playback = &playback;
    m_texts = &texts;
    connect(&playback, &VoicePlaybackController::stateChanged, this, &VoiceMessageModel::changed);
    connect(&texts, &Texts::languageChanged, this, &VoiceMessageModel::changed);
    Q_EMIT changed();
}

const AppLocalizations &VoiceMessageModel::l10n() const { return m_texts->l10n()->l10n(); }

void VoiceMessageModel::setMessageId(const QString &id)
{
    if (id == m_messageId)
        return;
    m_messageId = id;
    Q_EMIT changed();
}

void VoiceMessageModel::setDurationMs(double ms)
{
    // QML hands over a double. Rounding before the comparison means 1500.2 followed by 1500.4 is
    // no change, and negative lengths become 0.
    const qint64 value = qint64(std::llround(std::max(ms, 0.0)));
    if (value == m_durationMs)
        return;
    m_durationMs = value;
    Q_EMIT changed();
}

void VoiceMessageModel::setWaveform(const QVariantList &values)
{
    if (values == m_waveform)
        return;
    m_waveform = values;
    Q_EMIT changed();
}

void VoiceMessageModel::setFile(const QVariantMap &file)
{
    if (file == m_file)
        return;
    m_file = file;
    Q_EMIT changed();
}

bool VoiceMessageModel::current() const
{
    // An empty id is ruled out before the controller is asked, so a bubble whose id is not set yet
    // never shows as playing. playing(), loading() and position() depend on this check, also for a
    // null m_playback.
    return m_playback && !m_messageId.isEmpty() && m_playback->state().isCurrent(m_messageId);
}

bool VoiceMessageModel::playing() const
{
    return current() && m_playback->state().phase == VoicePlaybackPhase::playing;
}

bool VoiceMessageModel::loading() const
{
    return current() && m_playback->state().phase == VoicePlaybackPhase::loading;
}

milliseconds VoiceMessageModel::position() const { return current() ? m_playback->state().position : milliseconds(0); }

double VoiceMessageModel::progress() const { return voiceProgress(position(), milliseconds(m_durationMs)); }

// Shows the length at rest and the position once current: a 65-second message reads 1:05, then
// 0:07 seven seconds in.
QString VoiceMessageModel::time() const { return formatVoiceTime(current() ? position() : milliseconds(m_durationMs)); }

QString VoiceMessageModel::spokenLabel() const
{
    if (!m_texts)
        return {};
    const QString total = formatVoiceTime(milliseconds(m_durationMs));
    if (current()) {
        return l10n().text(
            u"chatVoicePlayed",
            {{QStringLiteral("position"), formatVoiceTime(position())}, {QStringLiteral("total"), total}});
    }
    return l10n().text(u"chatVoiceLength", {{QStringLiteral("total"), total}});
}

QString VoiceMessageModel::buttonLabel() const
{
    if (!m_texts)
        return {};
    return l10n().text(playing() ? u"chatVoicePause" : u"chatVoicePlay");
}

// Built afresh from the properties on each call, so the controller gets the values of that moment.
Message VoiceMessageModel::message() const
{
    Message m;
    m.id = m_messageId;
    VoiceNote note;
    note.durationMs = m_durationMs;
    note.waveform = intsOf(m_waveform);
    m.voice = note;
    // Without a file id the message goes out with no attachment, rather than one with an empty id.
    if (!m_file.value(QStringLiteral("id")).toString().isEmpty()) {
        NodeRef file;
        file.id = m_file.value(QStringLiteral("id")).toString();
        file.name = m_file.value(QStringLiteral("name")).toString();
        // Read as a double because that is how QML numbers arrive; whole sizes are exact up to
        // 2^53 bytes.
        file.sizeBytes = qint64(m_file.value(QStringLiteral("sizeBytes")).toDouble());
        file.mime = m_file.value(QStringLiteral("mime")).toString();
        m.attachments.append(file);
    }
    return m;
}

void VoiceMessageModel::toggle()
{
    // Called without arguments, message() is the getter that builds the Message, not the signal of
    // the same name.
    if (m_playback)
        runDetached(report(m_playback->toggle(message())), "voice message toggle");
}

void VoiceMessageModel::seek(double fraction)
{
    // A drag past the edge of the waveform stays within the message: 1.2 seeks to the end and -0.1
    // to the start.
    if (m_playback)
        runDetached(report(m_playback->seek(message(), std::clamp(fraction, 0.0, 1.0))), "voice message seek");
}

Task<> VoiceMessageModel::report(Task<VoicePlayResult> work)
{
    // The lines after the wait use members of this model, so keep the wait going through m_tasks,
    // the model's own guard, instead of awaiting the work directly.
    const VoicePlayResult result = co_await m_tasks(std::move(work));
    const QString text = voicePlayResultText(l10n(), result);
    if (!text.isEmpty())
        Q_EMIT message(text);
}

// --- pending upload ---

PendingUploadModel::PendingUploadModel(QObject *parent)
    : QObject(parent)
{
}

void PendingUploadModel::componentComplete()
{
    auto *engine = qmlEngine(this);
    if (!engine || m_transfers)
        return;
    setInputs(Scope::of(*engine).read(transferControllerProvider));
}

void PendingUploadModel::setInputs(TransferController &transfers)
{
    m_transfers = &transfers;
    // Not filtered by transfer id: news about another transfer also makes this model read its own
    // job again.
    connect(&transfers, &TransferController::changed, this, &PendingUploadModel::changed);
    Q_EMIT changed();
}

void PendingUploadModel::setTransferId(const QString &id)
{
    if (id == m_transferId)
        return;
    m_transferId = id;
    Q_EMIT changed();
}

bool PendingUploadModel::uploading() const
{
    const Transfer *job = m_transfers && !m_transferId.isEmpty() ? m_transfers->find(m_transferId) : nullptr;
    // Relies on the order of TransferJobStatus: whatever stands before failed counts as running.
    // An unknown or empty id finds no job and gives false.
    return job && job->status < TransferJobStatus::failed;
}

// m_mime has no setter here; as a MEMBER property it is written by moc's code, which emits changed
// when the value differs.
QString PendingUploadModel::icon() const { return fileIconName(fileIconFor(m_mime)); }

QString PendingUploadModel::percent() const
{
    if (!uploading())
        return {};
    // uploading() has just found this job, so the second find needs no null check. Rounding can
    // show 100% shortly before the upload ends, as 0.996 does.
    return QString::number(std::lround(m_transfers->find(m_transferId)->progress() * 100)) + QLatin1Char('%');
}

} // namespace vq
