/*
 * Reads the desktop preferences from storage, holds them in memory and writes them back after a
 * change. The constructor starts restore; until that has read the record, update works on the
 * defaults and also queues each change in m_early. restore then replays the queue on the stored
 * record, publishes the result and writes it once. From then on update applies and stores
 * directly. m_state is replaced in apply alone, which signals only real differences.
 */
#include "desktop/preferences/desktop_preferences.h"

#include "core/detached_task.h"
#include "core/ordered_json.h"
#include "core/secure_key_value_storage.h"
#include "core/ui_thread.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>

namespace vq {

namespace {

// These strings are the keys of records already stored: with one renamed, the old value would
// count as missing and its fallback would apply.
const QString keepInBackgroundKey = QStringLiteral("keepInBackground");
const QString themeModeKey = QStringLiteral("themeMode");
const QString incomingKey = QStringLiteral("incomingOverOtherWindows");
const QString miniWindowKey = QStringLiteral("miniWindowDuringCall");
const QString chatSoundKey = QStringLiteral("chatSound");
const QString quietKey = QStringLiteral("doNotDisturbUntil");
const QString declineKey = QStringLiteral("declineCallsWhenQuiet");
const QString microphoneKey = QStringLiteral("microphoneId");
const QString speakerKey = QStringLiteral("speakerId");

// None is written as a JSON null, which readText turns back into none.
QJsonValue optionalText(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

// A boolean key: missing or null gives the fallback; another type makes the record unreadable.
bool readBool(const QJsonObject &json, const QString &key, bool fallback, bool &readable)
{
    const QJsonValue value = json.value(key);
    if (value.isBool())
        return value.toBool();
    if (!value.isUndefined() && !value.isNull())
        readable = false;
    return fallback;
}

std::optional<QString> readText(const QJsonObject &json, const QString &key, bool &readable)
{
    const QJsonValue value = json.value(key);
    if (value.isString())
        return value.toString();
    if (!value.isUndefined() && !value.isNull())
        readable = false;
    return std::nullopt;
}

} // namespace

QByteArray DesktopPreferences::toJson() const
{
    OrderedJsonObject json;
    json.insert(keepInBackgroundKey, keepInBackground)
        .insert(themeModeKey, wireName(themeMode))
        .insert(incomingKey, incomingOverOtherWindows)
        .insert(miniWindowKey, miniWindowDuringCall)
        .insert(chatSoundKey, chatSound)
        .insert(quietKey, doNotDisturbUntil ? QJsonValue(toIsoText(*doNotDisturbUntil)) : QJsonValue())
        .insert(declineKey, declineCallsWhenQuiet)
        .insert(microphoneKey, optionalText(microphoneId))
        .insert(speakerKey, optionalText(speakerId));
    return json.toJson();
}

std::optional<DesktopPreferences> DesktopPreferences::fromJson(const QJsonObject &json)
{
    // One flag serves all the reads below. The helpers only ever clear it, so a single key of the
    // wrong type rejects the whole record, wherever it stands.
    bool readable = true;
    DesktopPreferences preferences;
    // The fallbacks repeat the defaults of the struct by hand. A default changed there must be
    // changed here too, or a record without the key would behave differently from a first start.
    preferences.keepInBackground = readBool(json, keepInBackgroundKey, true, readable);
    preferences.themeMode = themeModeFromWire(readText(json, themeModeKey, readable).value_or(QString()));
    preferences.incomingOverOtherWindows = readBool(json, incomingKey, true, readable);
    preferences.miniWindowDuringCall = readBool(json, miniWindowKey, true, readable);
    preferences.chatSound = readBool(json, chatSoundKey, true, readable);
    // A moment that cannot be read only ends do-not-disturb.
    const QJsonValue quiet = json.value(quietKey);
    // readable is not touched here: a number in this key, for example, leaves do-not-disturb off
    // and the rest of the record in force.
    if (quiet.isString())
        preferences.doNotDisturbUntil = parseIsoDateTime(quiet.toString());
    preferences.declineCallsWhenQuiet = readBool(json, declineKey, false, readable);
    preferences.microphoneId = readText(json, microphoneKey, readable);
    preferences.speakerId = readText(json, speakerKey, readable);
    if (!readable)
        return std::nullopt;
    return preferences;
}

DesktopPreferencesController::DesktopPreferencesController(std::shared_ptr<SecureKeyValueStorage> storage,
                                                           QObject *parent)
    : QObject(parent)
    , m_storage(std::move(storage))
{
    VQ_ASSERT_UI_THREAD();
    // The constructor does not wait for the read. Callers see the defaults at first and learn of
    // the stored values by stateChanged, or await restored().
    runDetached(restore(), "Reading the desktop preferences");
}

Task<> DesktopPreferencesController::restore()
{
    std::optional<QString> stored;
    try {
        stored = co_await m_tasks(m_storage->read(desktopPreferencesKey));
    } catch (const SecureStorageException &) {
        // Without storage the defaults stay in force.
    }
    std::optional<DesktopPreferences> restoredRecord;
    if (stored) {
        // Text that is not valid JSON gives a null document, which is no object, so it is treated
        // like a missing record.
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
        if (document.isObject())
            restoredRecord = DesktopPreferences::fromJson(document.object());
    }
    // No co_await stands between emptying the queue and setting the flag. A change made on this
    // thread therefore lands either in the queue or in the direct branch of update, and none is
    // lost in between.
    const std::vector<DesktopPreferencesChange> early = std::exchange(m_early, {});
    m_restored = true;
    // Without a record there is nothing to replay, as update has already applied the early changes
    // to m_state.
    if (restoredRecord) {
        // Choices made while the record was read are applied to it, so they win without dropping
        // what else was stored.
        DesktopPreferences next = *restoredRecord;
        // Oldest first, so the later of two changes to one field wins. With chatSound stored as
        // false and keepInBackground switched off early, both end up off.
        for (const DesktopPreferencesChange &change : early)
            next = change(next);
        apply(std::move(next));
    }
    // One write covers all queued changes. It comes before the signal, so an early update that
    // waits for restoreFinished completes only after the write was tried.
    if (!early.empty())
        co_await m_tasks(store());
    Q_EMIT restoreFinished();
}

Task<> DesktopPreferencesController::restored()
{
    // The flag is tested first because restoreFinished is sent once; waiting for it afterwards
    // would never end.
    if (!m_restored)
        co_await qCoro(this, &DesktopPreferencesController::restoreFinished);
}

void DesktopPreferencesController::apply(DesktopPreferences next)
{
    VQ_ASSERT_UI_THREAD();
    if (next == m_state)
        return;
    // Compared before the move, since the old theme mode is gone once m_state is replaced.
    const bool themeChanged = next.themeMode != m_state.themeMode;
    m_state = std::move(next);
    Q_EMIT stateChanged();
    if (themeChanged)
        Q_EMIT themeModeChanged();
}

Task<> DesktopPreferencesController::update(DesktopPreferencesChange change)
{
    // An early change can run twice, here and again in restore on the stored record. It must
    // therefore work from its argument, not from a state captured beforehand.
    apply(change(m_state));
    if (!m_restored) {
        // Stored with the restored record once it is read.
        m_early.push_back(std::move(change));
        co_await m_tasks(restored());
        co_return;
    }
    co_await m_tasks(store());
}

Task<> DesktopPreferencesController::quietUntil(std::optional<LocalDateTime> time)
{
    co_await m_tasks(update([time](const DesktopPreferences &old) {
        return old.copyWith([time](DesktopPreferences &p) { p.doNotDisturbUntil = time; });
    }));
}

Task<> DesktopPreferencesController::store()
{
    try {
        // The text is made from m_state and not from the change that led here, so each write
        // carries the whole current record.
        const QString text = QString::fromUtf8(m_state.toJson());
        co_await m_tasks(m_storage->write(desktopPreferencesKey, text));
    } catch (const SecureStorageException &) {
        // The record stays in memory and is written again with the next change.
    }
}

const Provider<DesktopPreferencesController> desktopPreferencesProvider{
    "desktopPreferencesProvider", [](Scope &scope) {
        return std::make_shared<DesktopPreferencesController>(scope.share(secureKeyValueStorageProvider));
    }};

const Provider<DesktopClock> desktopClockProvider{"desktopClockProvider",
                                                  [](Scope &) { return std::make_shared<DesktopClock>(); }};

} // namespace vq
