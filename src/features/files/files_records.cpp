/*
 * Reads the shared-files records from JSON, writes transfer jobs back to it, and works out a job's
 * progress. Records from the PBX are read leniently where a new server may add names: an unknown
 * kind or state takes a fallback, while a missing required field fails the record. Stored jobs are
 * strict, and Transfer::toJson and Transfer::fromJson share the same name tables, so both
 * directions have to change together.
 */
#include "features/files/files_records.h"

#include "core/bidi_text.h"
#include "features/chat/data/record_json.h"

#include <algorithm>

namespace vq {

using namespace json;

namespace {

// The text is what the PBX sends, so it is part of the protocol and does not follow a rename of
// the C++ values.
constexpr Wire<SpaceKind> spaceKinds[] = {{SpaceKind::personal, u"personal"},
                                          {SpaceKind::sharedNumber, u"shared_number"},
                                          {SpaceKind::group, u"group"}};
constexpr Wire<SpaceState> spaceStates[] = {{SpaceState::active, u"active"},
                                            {SpaceState::awaitingHandover, u"awaiting_handover"},
                                            {SpaceState::closed, u"closed"}};
constexpr Wire<NodeKind> nodeKinds[] = {{NodeKind::folder, u"folder"}, {NodeKind::file, u"file"}};
// These names also end up in the local store. Changing one makes the rows written before
// unreadable, because fromJson accepts no other name.
constexpr Wire<TransferKind> transferKinds[] = {{TransferKind::upload, u"upload"},
                                                {TransferKind::download, u"download"}};
constexpr Wire<TransferJobStatus> transferStatuses[] = {{TransferJobStatus::queued, u"queued"},
                                                        {TransferJobStatus::running, u"running"},
                                                        {TransferJobStatus::waiting, u"waiting"},
                                                        {TransferJobStatus::failed, u"failed"},
                                                        {TransferJobStatus::done, u"done"}};

// A stored name with no fallback: anything but one of the names fails the row.
template <typename E, std::size_t N> E exactWire(const Wire<E> (&values)[N], const QJsonObject &json, const char *key)
{
    const QString text = requireText(json, key);
    // The comparison is exact, case included: "Upload" does not match "upload".
    for (const auto &wire : values) {
        if (text == QStringView(wire.name))
            return wire.value;
    }
    fail(key, "a known value name");
}

// An empty value leaves its key out instead of writing null, and fromJson reads the missing key as
// none.
template <typename T> void put(QJsonObject &json, const char *key, const std::optional<T> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

} // namespace

FileSpace FileSpace::fromJson(const QJsonObject &json)
{
    FileSpace s;
    s.id = requireText(json, "id");
    // A kind missing from the table reads as personal, so one space of a new kind does not make
    // the whole list fail.
    s.kind = parseWire(spaceKinds, json.value(QLatin1String("kind")), SpaceKind::personal);
    s.title = requireText(json, "title");
    s.numberLabel = strictOptionalText(json, "numberLabel");
    s.usedBytes = requireInt(json, "usedBytes");
    s.quotaBytes = requireInt(json, "quotaBytes");
    s.state = parseWire(spaceStates, json.value(QLatin1String("state")), SpaceState::active);
    return s;
}

FileNode FileNode::fromJson(const QJsonObject &json)
{
    FileNode n;
    n.id = requireText(json, "id");
    n.spaceId = requireText(json, "spaceId");
    n.kind = parseWire(nodeKinds, json.value(QLatin1String("kind")), NodeKind::file);
    // Names come from other people: no control may reorder what they read (a type posing as another).
    n.name = withoutBidiControls(requireText(json, "name"));
    n.sizeBytes = strictOptionalInt(json, "sizeBytes");
    n.mime = strictOptionalText(json, "mime");
    // A node without a version counts as version 0, and rename and move then send that 0 as the
    // expected version.
    n.version = strictOptionalInt(json, "version").value_or(0);
    n.hasThumbnail = boolOr(json, "hasThumbnail", false);
    n.createdByName = strictOptionalText(json, "createdByName").value_or(QString());
    n.updatedAt = requireTime(json, "updatedAt");
    // Checked, not kept.
    const QJsonValue parent = json.value(QLatin1String("parentId"));
    // A missing parent and null both pass, as a node at the top has none; a number or an object
    // fails the node.
    if (!parent.isUndefined() && !parent.isNull() && !parent.isString())
        fail("parentId", "a text or null");
    (void)optionalTime(json, "trashedAt");
    return n;
}

Breadcrumb Breadcrumb::fromJson(const QJsonObject &json)
{
    return {requireText(json, "id"), requireText(json, "name")};
}

NodePage NodePage::fromJson(const QJsonObject &json)
{
    NodePage page;
    page.items = requireItems<FileNode>(json, FileNode::fromJson);
    const QJsonValue crumbs = json.value(QLatin1String("breadcrumbs"));
    // Breadcrumbs may be missing, but a value that is not a list fails the page.
    if (!absent(crumbs) && !crumbs.isArray())
        fail("breadcrumbs", "a list");
    page.breadcrumbs = listOf<Breadcrumb>(json, "breadcrumbs", Breadcrumb::fromJson);
    page.nextCursor = strictOptionalText(json, "nextCursor");
    return page;
}

UploadTicket UploadTicket::fromJson(const QJsonObject &json)
{
    // The values fill the ticket by position, so their order must follow the declaration of its
    // fields.
    return {requireText(json, "uploadId"), requireInt(json, "chunkBytes"), requireInt(json, "chunkCount")};
}

double Transfer::progress() const
{
    // Keeps an empty file from dividing by zero. Otherwise 25 of 100 bytes gives 0.25, and 120 of
    // 100 is held at 1.
    if (sizeBytes <= 0)
        return 0;
    return std::clamp(double(doneBytes) / double(sizeBytes), 0.0, 1.0);
}

// The three fields go together, because a chunk size and count hold only for the session that
// granted them. Everything else stays, doneBytes and status included, so a caller that starts over
// has to set those itself.
Transfer Transfer::withoutUpload() const
{
    return copyWith([](Transfer &t) {
        t.uploadId.reset();
        t.chunkBytes.reset();
        t.chunkCount.reset();
    });
}

// Fields every job has are written unconditionally and optional ones only when set. A field added
// here also needs its line in fromJson, or it is lost after a restart.
QJsonObject Transfer::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("kind"), wireName(transferKinds, kind));
    json.insert(QLatin1String("name"), name);
    json.insert(QLatin1String("sizeBytes"), sizeBytes);
    json.insert(QLatin1String("mime"), mime);
    json.insert(QLatin1String("status"), wireName(transferStatuses, status));
    json.insert(QLatin1String("doneBytes"), doneBytes);
    if (failure) {
        // The code is always there; the byte counts are written only when the failure has them.
        QJsonObject f{{QLatin1String("code"), failure->code}};
        put(f, "requiredBytes", failure->requiredBytes);
        put(f, "availableBytes", failure->availableBytes);
        json.insert(QLatin1String("failure"), f);
    }
    put(json, "spaceId", spaceId);
    put(json, "spaceTitle", spaceTitle);
    put(json, "quotaBytes", quotaBytes);
    put(json, "parentId", parentId);
    put(json, "localPath", localPath);
    put(json, "uploadId", uploadId);
    put(json, "chunkBytes", chunkBytes);
    put(json, "chunkCount", chunkCount);
    put(json, "nodeId", nodeId);
    json.insert(QLatin1String("attachment"), attachment);
    return json;
}

Transfer Transfer::fromJson(const QJsonObject &json)
{
    Transfer t;
    t.id = requireText(json, "id");
    t.kind = exactWire(transferKinds, json, "kind");
    t.name = requireText(json, "name");
    t.sizeBytes = requireInt(json, "sizeBytes");
    t.mime = requireText(json, "mime");
    t.status = exactWire(transferStatuses, json, "status");
    // A row without a byte count starts again from 0.
    t.doneBytes = strictOptionalInt(json, "doneBytes").value_or(0);
    // No failure entry means the job has not failed; an entry that is there must be an object with
    // a code.
    if (!absent(json.value(QLatin1String("failure")))) {
        const QJsonObject f = requireObject(json, "failure");
        t.failure = TransferFailure{requireText(f, "code"), strictOptionalInt(f, "requiredBytes"),
                                    strictOptionalInt(f, "availableBytes")};
    }
    t.spaceId = strictOptionalText(json, "spaceId");
    t.spaceTitle = strictOptionalText(json, "spaceTitle");
    t.quotaBytes = strictOptionalInt(json, "quotaBytes");
    t.parentId = strictOptionalText(json, "parentId");
    t.localPath = strictOptionalText(json, "localPath");
    t.uploadId = strictOptionalText(json, "uploadId");
    t.chunkBytes = strictOptionalInt(json, "chunkBytes");
    t.chunkCount = strictOptionalInt(json, "chunkCount");
    t.nodeId = strictOptionalText(json, "nodeId");
    t.attachment = boolOr(json, "attachment", false);
    return t;
}

} // namespace vq
