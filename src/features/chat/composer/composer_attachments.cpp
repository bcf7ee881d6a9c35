// The composer view's model, its attachments and voice messages: whether files and recording are
// offered here, the attachment chips with their uploads, the pickers, dropped files and nodes, and
// recording a voice message (started, finished, cancelled, interrupted by a call).

#include "features/chat/composer/composer_model.h"

#include "app/text/messages.h"
#include "app/text/text_formats.h"
#include "app/text/texts.h"
#include "core/api_exception.h"
#include "core/detached_task.h"
#include "features/chat/data/chat_api.h"
#include "features/chat/data/collaboration_controller.h"
#include "features/chat/sync/chat_controller.h"
#include "features/chat/voice/voice_controllers.h"
#include "features/files/file_pickers.h"
#include "features/files/files_views.h"
#include "features/files/transfers.h"

#include <QQmlEngine>

namespace vq {

bool ComposerModel::filesEnabled() const
{
    const auto &status = m_in ? m_in->collaboration.state().status : std::nullopt;
    return status && status->filesEnabled;
}

bool ComposerModel::recordingHere() const { return m_in && m_in->voice.state().activeFor(m_in->composer.key()); }

bool ComposerModel::recordingElsewhere() const
{
    return m_in && m_in->voice.state().phase != VoiceRecordingPhase::idle && !recordingHere();
}

bool ComposerModel::voiceShown() const
{
    return m_in && !editing() && filesEnabled() && state().isEmpty() && !recordingElsewhere();
}

std::optional<Transfer> ComposerModel::transferOf(const ComposerAttachment &attachment) const
{
    if (!attachment.transferId)
        return std::nullopt;
    for (const Transfer &t : m_in->transfers.transfers()) {
        if (t.id == *attachment.transferId)
            return t;
    }
    return std::nullopt;
}

QVariantList ComposerModel::attachments() const
{
    QVariantList out;
    if (!m_in)
        return out;
    const AppLocalizations &texts = l10n();
    for (const ComposerAttachment &a : state().attachments) {
        const std::optional<Transfer> job = transferOf(a);
        const bool failed = job && job->status == TransferJobStatus::failed;
        const bool uploading = job && job->status < TransferJobStatus::failed;
        const double progress = job ? job->progress() : 0;
        QString line;
        if (failed)
            line = texts.text(u"chatAttachmentNotUploaded");
        else if (uploading)
            line = QString::number(std::lround(progress * 100)) + QLatin1Char('%');
        else
            line = formatBytes(a.sizeBytes, texts.localeName());
        out << QVariantMap{
            {QStringLiteral("name"), a.name},
            {QStringLiteral("icon"), fileIconName(fileIconFor(a.mime))},
            {QStringLiteral("failed"), failed},
            {QStringLiteral("uploading"), uploading},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("state"), line},
            {QStringLiteral("removeLabel"), texts.text(u"chatAttachmentRemove", {{QStringLiteral("name"), a.name}})}};
    }
    return out;
}

QString ComposerModel::uploadFailure() const
{
    if (!m_in)
        return {};
    for (const ComposerAttachment &a : state().attachments) {
        const std::optional<Transfer> job = transferOf(a);
        if (job && job->status == TransferJobStatus::failed)
            return transferErrorMessage(l10n(), desktop(), *job);
    }
    return {};
}

QVariantList ComposerModel::attachActions() const
{
    if (!m_in)
        return {};
    const auto row = [](const QString &value, const QString &label, const QString &icon) {
        return QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("icon"), icon}};
    };
    const AppLocalizations &texts = l10n();
    return {row(QStringLiteral("photo"), texts.text(u"chatAttachPhoto"), QStringLiteral("image")),
            row(QStringLiteral("file"), texts.text(u"chatAttachFile"), QStringLiteral("file")),
            row(QStringLiteral("mine"), texts.text(u"chatAttachMine"), QStringLiteral("folder"))};
}

QString ComposerModel::attachNote() const
{
    const auto &status = m_in ? m_in->collaboration.state().status : std::nullopt;
    if (!status || status->onCompanyNetwork)
        return {};
    return l10n().text(u"filesRemoteLimit",
                       {{QStringLiteral("size"), formatBytes(status->limits.remoteMaxFileBytes, l10n().localeName())}});
}

QString ComposerModel::conversationName() const
{
    const auto c = conversation();
    return c ? c->displayName() : QString();
}

QString ComposerModel::dropLabel() const
{
    if (!m_in)
        return {};
    return l10n().text(thread() ? u"chatDropThread" : u"chatDropMessage");
}

QString ComposerModel::desktopAttachDialog() const { return m_in ? m_in->desktopAttachDialog.value() : QString(); }

void ComposerModel::attach(const QString &kind)
{
    if (m_in && (kind == QLatin1String("photo") || kind == QLatin1String("file")))
        runDetached(pickAndAttach(kind), "attaching picked files");
}

Task<> ComposerModel::pickAndAttach(QString kind)
{
    FilePickers &pickers = m_in->pickers();
    std::function<Task<QList<PickedFile>>()> picker = [&pickers] { return pickers.files(); };
    if (kind == QLatin1String("photo"))
        picker = [&pickers] { return pickers.photos(true); };
    const std::optional<QList<PickedFile>> picked = co_await m_tasks(pickFiles(std::move(picker)));
    if (!picked) {
        Q_EMIT message(onDevice(l10n(), m_in->platform).filesPickerFailed());
        co_return;
    }
    co_await attachPicked(*picked);
}

Task<> ComposerModel::attachPicked(QList<PickedFile> files)
{
    const std::optional<Conversation> c = conversation();
    bool attached = false;
    if (c) {
        try {
            attached = co_await m_tasks(m_in->composer.attachFiles(std::move(files), *c));
        } catch (const TaskCanceled &) {
            throw;
        } catch (const std::exception &) {
            attached = false;
        }
    }
    if (!attached)
        Q_EMIT message(l10n().text(u"chatErrorFallback"));
}

QCoro::QmlTask ComposerModel::attachDropped(const QVariantList &files)
{
    QList<PickedFile> picked;
    for (const QVariant &v : files) {
        const QVariantMap m = v.toMap();
        PickedFile file;
        file.path = m.value(QStringLiteral("path")).toString();
        file.name = m.value(QStringLiteral("name")).toString();
        file.sizeBytes = qint64(m.value(QStringLiteral("sizeBytes")).toDouble());
        file.mime = m.value(QStringLiteral("mime")).toString();
        picked.append(file);
    }
    if (!m_in || picked.isEmpty())
        return []() -> QCoro::Task<bool> { co_return true; }();
    return [](ComposerModel *self, QList<PickedFile> list) -> QCoro::Task<bool> {
        co_await self->attachPicked(std::move(list));
        co_return true;
    }(this, std::move(picked));
}

void ComposerModel::attachNodes(const QVariantList &nodes)
{
    if (!m_in)
        return;
    QList<FileNode> chosen;
    for (const QVariant &v : nodes) {
        const QVariantMap m = v.toMap();
        FileNode node;
        node.id = m.value(QStringLiteral("id")).toString();
        node.name = m.value(QStringLiteral("name")).toString();
        if (m.contains(QStringLiteral("sizeBytes")))
            node.sizeBytes = qint64(m.value(QStringLiteral("sizeBytes")).toDouble());
        const QString mime = m.value(QStringLiteral("mime")).toString();
        if (!mime.isEmpty())
            node.mime = mime;
        if (!node.id.isEmpty())
            chosen.append(node);
    }
    m_in->composer.attachNodes(chosen);
}

void ComposerModel::removeAttachment(int index)
{
    if (!m_in || index < 0 || index >= state().attachments.size())
        return;
    m_in->composer.remove(state().attachments.at(index));
}

void ComposerModel::startVoice(bool holding)
{
    if (m_in)
        runDetached(startVoiceNow(holding), "starting a voice recording");
}

Task<> ComposerModel::startVoiceNow(bool holding)
{
    const VoiceStartResult result = co_await m_tasks(m_in->voice.start(m_in->composer.key()));
    switch (result) {
    case VoiceStartResult::inCall:
        Q_EMIT message(l10n().text(u"chatVoiceInCall"));
        break;
    case VoiceStartResult::denied:
        Q_EMIT message(onDevice(l10n(), m_in->platform).chatVoiceDenied());
        break;
    case VoiceStartResult::failed:
        Q_EMIT message(l10n().text(u"chatVoiceRecordFailed"));
        break;
    case VoiceStartResult::started:
        break;
    }
    if (holding && !recordingHere())
        Q_EMIT holdLost();
}

void ComposerModel::finishVoice()
{
    if (m_in && recordingHere())
        runDetached(finishVoiceNow(), "sending a voice message");
}

Task<> ComposerModel::finishVoiceNow()
{
    const std::optional<RecordedVoice> voice = co_await m_tasks(m_in->voice.finish());
    if (!voice) {
        Q_EMIT message(l10n().text(u"chatVoiceTooShort"));
        co_return;
    }
    const std::optional<Conversation> c = conversation();
    bool handed = false;
    bool notSaved = false;
    if (c) {
        try {
            handed = co_await m_tasks(m_in->composer.sendVoice(*voice, *c));
        } catch (const OutboxNotSavedException &) {
            notSaved = true;
        } catch (const TaskCanceled &) {
            throw;
        } catch (const std::exception &) {
            handed = false;
        }
    } else {
        runDetached(m_in->voice.cancel(), "voice recording without a conversation");
    }
    if (notSaved)
        Q_EMIT message(onDevice(l10n(), m_in->platform).chatNotSaved());
    else if (!handed)
        Q_EMIT message(l10n().text(u"chatErrorFallback"));
    else
        Q_EMIT sent();
}

void ComposerModel::cancelVoice()
{
    if (m_in && recordingHere())
        runDetached(m_in->voice.cancel(), "deleting a voice recording");
}

void ComposerModel::recordingChanged()
{
    m_wasRecordingHere = m_recordingHere;
    m_recordingHere = recordingHere();
    // A call that ends the recording is told right after it ended, in the same turn.
    if (m_wasRecordingHere && !m_recordingHere)
        QMetaObject::invokeMethod(
            this, [this] { m_wasRecordingHere = m_recordingHere; }, Qt::QueuedConnection);
    Q_EMIT changed();
}

void ComposerModel::callScreenChanged()
{
    if (!m_in->callScreen.value())
        return;
    // The recording may already have ended for the call by the time this is told.
    const bool ended = m_in->voice.state().phase == VoiceRecordingPhase::idle && m_wasRecordingHere;
    if (m_recordingHere || ended) {
        m_wasRecordingHere = false;
        Q_EMIT message(l10n().text(u"chatVoiceInterrupted"));
    }
}

} // namespace vq
