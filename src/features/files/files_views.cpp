/*
 * Turns files state and records into what the screens show: a view decision, an icon, and
 * localised lines for nodes, spaces and transfers. The functions keep no state between calls, so a
 * result follows from the arguments and the localisation passed in. They build on each other: the
 * accessible label contains the details line, and the status line of a failed job comes from the
 * transfer error text. Both error functions settle the special cases first, then search a small
 * table of codes, and end in a general text so that an unknown code still gives a message.
 */
#include "features/files/files_views.h"

#include "app/text/device_copy.h"
#include "app/text/text_formats.h"
#include "l10n/app_localizations.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace vq {

namespace {

QString bytes(const AppLocalizations &l10n, qint64 count) { return formatBytes(count, l10n.localeName()); }

} // namespace

std::optional<FileSpace> FilesView::first() const
{
    for (const FileSpace &space : spaces) {
        if (space.kind == SpaceKind::personal)
            return space;
    }
    // The list is filled only in the ready kind, and QList::first() must not be called on an empty
    // list.
    if (spaces.isEmpty())
        return std::nullopt;
    return spaces.first();
}

FilesView filesViewOf(const CollaborationState &collaboration, const CollaborationLink &link,
                      const std::function<const FileSpacesState &()> &spaces)
{
    FilesView view;
    // The order of these checks is the priority of the views: an unseen notice hides a missing
    // actor, which in turn hides an unavailable link.
    if (collaboration.noticeUnseen()) {
        view.kind = FilesViewKind::notice;
        return view;
    }
    if (!collaboration.status || !collaboration.status->actor) {
        view.kind = FilesViewKind::noActor;
        return view;
    }
    if (const auto *unavailable = std::get_if<LinkUnavailable>(&link)) {
        view.kind = FilesViewKind::linkUnavailable;
        view.unavailableLink = *unavailable;
        return view;
    }
    const FileSpacesState &state = spaces();
    // Neither a list nor an error means the answer is still due. Either the state or the link
    // itself can report that the link is being waited for; otherwise this is plain loading.
    if (!state.spaces && !state.error) {
        const bool pending = state.waitingForLink || std::holds_alternative<LinkPending>(link);
        view.kind = pending ? FilesViewKind::linkPending : FilesViewKind::loading;
    } else if (!state.spaces) {
        // Reached only with an error and no list. When both are present the list wins, so spaces
        // already loaded stay visible.
        view.kind = FilesViewKind::failed;
        const std::optional<ApiException> error = state.apiError();
        // Status 0 marks a request that got no answer. If the state yields no ApiException,
        // offline stays false and the general failure text is used.
        view.offline = error && error->statusCode() == 0;
    } else if (state.spaces->isEmpty()) {
        view.kind = FilesViewKind::empty;
    } else {
        view.kind = FilesViewKind::ready;
        view.spaces = *state.spaces;
    }
    return view;
}

QString filesLoadFailure(const AppLocalizations &l10n, bool offline)
{
    return l10n.text(offline ? u"filesOffline" : u"filesReadFailed");
}

FileIcon fileIconFor(const std::optional<QString> &mime, bool folder)
{
    if (folder)
        return FileIcon::folder;
    // A missing type becomes an empty string, which matches no test below and ends as generic.
    const QString type = mime.value_or(QString());
    if (type.startsWith(QLatin1String("image/")))
        return FileIcon::image;
    if (type.startsWith(QLatin1String("audio/")))
        return FileIcon::audio;
    if (type.startsWith(QLatin1String("video/")))
        return FileIcon::video;
    // Must come before the document test: text/csv also starts with "text/" and would otherwise
    // get the document icon.
    if (type.contains(QLatin1String("spreadsheet")) || type.contains(QLatin1String("ms-excel"))
        || type == QLatin1String("text/csv"))
        return FileIcon::spreadsheet;
    if (type.contains(QLatin1String("zip")) || type.contains(QLatin1String("compressed")))
        return FileIcon::archive;
    if (type == QLatin1String("application/pdf") || type.startsWith(QLatin1String("text/"))
        || type.contains(QLatin1String("word")) || type.contains(QLatin1String("presentation")))
        return FileIcon::document;
    return FileIcon::generic;
}

QString fileIconName(FileIcon icon)
{
    switch (icon) {
    case FileIcon::folder:
        return QStringLiteral("folder");
    case FileIcon::image:
        return QStringLiteral("file-image");
    case FileIcon::audio:
        return QStringLiteral("file-audio");
    case FileIcon::video:
        return QStringLiteral("file-video");
    case FileIcon::spreadsheet:
        return QStringLiteral("file-spreadsheet");
    case FileIcon::archive:
        return QStringLiteral("file-archive");
    case FileIcon::document:
        return QStringLiteral("file-text");
    case FileIcon::generic:
        // Shares the plain file glyph after the switch, which also covers a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("file");
}

std::optional<QString> fileKindLabel(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Allows extensions of one to five characters. "report.pdf" has its dot at 6 and size 10, so
    // 10 - 6 - 1 = 3 and the label is "PDF"; "a.backup" has six and gives none. "README" (-1),
    // ".profile" (0) and "notes." (the last position) fail on the dot, while "archive.tar.gz"
    // gives "GZ".
    if (dot <= 0 || dot == name.size() - 1 || name.size() - dot - 1 >= 6)
        return std::nullopt;
    return name.mid(dot + 1).toUpper();
}

QString nodeDetails(const AppLocalizations &l10n, const FileNode &node)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(node.updatedAt.time_since_epoch());
    // The instant is read as UTC and then moved to the device's zone, so the day is the user's
    // own: 23:30 UTC already shows the next day at UTC+1.
    const QDateTime updated = QDateTime::fromMSecsSinceEpoch(millis.count(), Qt::UTC).toLocalTime();
    const QString date = formatSkeleton(l10n.localeName(), u"MMMd", updated);
    // Tests whether a size is known, not whether it is positive: an empty file with a size of 0
    // still shows it.
    if (node.kind == NodeKind::folder || !node.sizeBytes)
        return date;
    QStringList parts;
    if (const auto label = fileKindLabel(node.name))
        parts << *label;
    parts << bytes(l10n, *node.sizeBytes) << date;
    return parts.join(QStringLiteral(", "));
}

NodeRef nodeRefOf(const FileNode &node)
{
    NodeRef ref;
    ref.id = node.id;
    ref.name = node.name;
    // The reference has plain fields, so an unknown size turns into 0 and cannot be told from an
    // empty file afterwards.
    ref.sizeBytes = node.sizeBytes.value_or(0);
    ref.mime = node.mime.value_or(QStringLiteral("application/octet-stream"));
    ref.hasThumbnail = node.hasThumbnail;
    return ref;
}

QString nodeAccessibleLabel(const AppLocalizations &l10n, const FileNode &node)
{
    const QString kind = l10n.text(node.kind == NodeKind::folder ? u"filesKindFolder" : u"filesKindFile");
    return QStringList{kind, node.name, nodeDetails(l10n, node)}.join(QStringLiteral(", "));
}

QString filesErrorMessage(const AppLocalizations &l10n, bool desktop, const ApiException &error,
                          const std::optional<FileNode> &node)
{
    const QString &code = error.code();
    if (error.statusCode() == 0)
        return l10n.text(u"chatErrorNoConnection");
    // Must precede the table, which holds the general text for the same code. Callers that pass no
    // node get that general text.
    if (code == QLatin1String("COLLABORATION_FORBIDDEN") && node && node->kind == NodeKind::folder)
        return DeviceCopy(l10n, desktop).filesFolderHoldsOlder();
    static const std::pair<const char *, const char16_t *> texts[] = {
        {"FILES_NAME_CONFLICT", u"filesErrorNameConflict"},  {"COLLABORATION_CONFLICT", u"filesErrorConflict"},
        {"FILES_QUOTA_EXCEEDED", u"filesErrorQuota"},        {"COLLABORATION_NOT_FOUND", u"filesErrorNotFound"},
        {"COLLABORATION_FORBIDDEN", u"filesErrorForbidden"}, {"COLLABORATION_DISABLED", u"filesErrorDisabled"},
    };
    for (const auto &[known, text] : texts) {
        if (code == QLatin1String(known))
            return l10n.text(text);
    }
    return l10n.text(u"chatErrorFallback");
}

QString transferErrorMessage(const AppLocalizations &l10n, bool desktop, const Transfer &job)
{
    // A job without failure details is allowed: the code stays empty, the amounts are 0 and the
    // function ends in the general failure text.
    const QString code = job.failure ? job.failure->code : QString();
    const qint64 required = job.failure ? job.failure->requiredBytes.value_or(0) : 0;
    const qint64 available = job.failure ? job.failure->availableBytes.value_or(0) : 0;
    // The size the failure reports takes precedence; the job's own size stands in when there is
    // none.
    const QString size = bytes(l10n, job.failure && job.failure->requiredBytes ? required : job.sizeBytes);
    const QString limit = bytes(l10n, available);
    if (code == QLatin1String("FILES_QUOTA_EXCEEDED")) {
        // The shortfall is what the transfer needs less what is free: 500 required with 200
        // available gives 300 missing. Here "limit" is the whole quota, not the free part.
        TextArgs args{{QStringLiteral("missing"), bytes(l10n, required - available)},
                      {QStringLiteral("limit"), bytes(l10n, job.quotaBytes.value_or(0))}};
        // Without a space title the text speaks of the user's own quota; with one it names the
        // space.
        if (!job.spaceTitle)
            return l10n.text(u"filesTransferQuotaMine", args);
        args.append({QStringLiteral("space"), *job.spaceTitle});
        return l10n.text(u"filesTransferQuotaSpace", args);
    }
    // Unlike in the quota texts, "limit" here is the failure's available amount.
    const TextArgs sizes{{QStringLiteral("size"), size}, {QStringLiteral("limit"), limit}};
    if (code == QLatin1String("FILES_TOO_LARGE"))
        return l10n.text(u"filesTransferTooLarge", sizes);
    if (code == QLatin1String("FILES_REMOTE_TOO_LARGE"))
        return l10n.text(u"filesTransferRemoteTooLarge", sizes);
    if (code == QLatin1String("CLIENT_FILE_MISSING"))
        return DeviceCopy(l10n, desktop).filesLocalFileMissing();
    if (code == QLatin1String("CLIENT_CANNOT_OPEN"))
        return DeviceCopy(l10n, desktop).filesCannotOpen();
    static const std::pair<const char *, const char16_t *> texts[] = {
        {"FILES_POOL_FULL", u"filesTransferPoolFull"},
        {"FILES_DISK_FULL", u"filesTransferDiskFull"},
        {"FILES_REMOTE_DISABLED", u"filesTransferRemoteDisabled"},
        {"FILES_TYPE_BLOCKED", u"filesTransferTypeBlocked"},
        {"FILES_NAME_CONFLICT", u"filesErrorNameConflict"},
        {"FILES_CHECKSUM_MISMATCH", u"filesTransferChecksum"},
        {"COLLABORATION_FORBIDDEN", u"filesErrorForbidden"},
    };
    for (const auto &[known, text] : texts) {
        if (code == QLatin1String(known))
            return l10n.text(text);
    }
    return l10n.text(u"filesTransferFailed");
}

QString transferStatusText(const AppLocalizations &l10n, bool desktop, const Transfer &job)
{
    switch (job.status) {
    case TransferJobStatus::queued:
        return l10n.text(u"filesInQueue");
    case TransferJobStatus::running:
        // The progress fraction is rounded to a whole percent: 0.254 shows 25, and 0.996 already
        // shows 100 while the job is still running.
        return l10n.text(u"filesProgress",
                         {{QStringLiteral("percent"), QString::number(std::lround(job.progress() * 100))},
                          {QStringLiteral("done"), bytes(l10n, job.doneBytes)},
                          {QStringLiteral("size"), bytes(l10n, job.sizeBytes)}});
    case TransferJobStatus::waiting:
        return l10n.text(u"filesTransferWaiting");
    case TransferJobStatus::failed:
        return transferErrorMessage(l10n, desktop, job);
    // Leaves the switch for the closing text, where every kind other than upload reads as
    // downloaded.
    case TransferJobStatus::done:
        break;
    }
    return l10n.text(job.kind == TransferKind::upload ? u"filesUploaded" : u"filesDownloaded");
}

QString spaceTitle(const AppLocalizations &l10n, const FileSpace &space)
{
    // The stored title of a personal space is ignored in favour of the localised one.
    return space.kind == SpaceKind::personal ? l10n.text(u"filesMyFiles") : space.title;
}

QString spaceUsage(const AppLocalizations &l10n, const FileSpace &space)
{
    return l10n.text(u"filesUsage",
                     {{QStringLiteral("used"), bytes(l10n, space.usedBytes)},
                      {QStringLiteral("quota"), bytes(l10n, space.quotaBytes)}});
}

double spaceFill(const FileSpace &space)
{
    // Guards the division below against a zero or negative quota.
    if (space.quotaBytes <= 0)
        return 0;
    // The conversion to double avoids integer division: 30 of 120 gives 0.25. Usage above the
    // quota, such as 150 of 100, is held at 1.
    return std::clamp(double(space.usedBytes) / double(space.quotaBytes), 0.0, 1.0);
}

} // namespace vq
