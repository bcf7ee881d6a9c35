/*
 * Turns calls made by native update code into typed update events, and supplies the updater whose
 * operations finish at once without effect. The parser picks the event by the method name and
 * reads its arguments through two helpers that treat bad input differently: a number of the wrong
 * kind counts as absent, while a text of the wrong kind throws. A caller therefore has to handle
 * both an empty result and an exception.
 */
#include "desktop/updates/desktop_updater.h"

#include <QVariantMap>

#include <stdexcept>

namespace vq {

// The co_return makes these empty bodies coroutines, so a caller still gets a task it can await.
Task<> UnsupportedDesktopUpdater::start(QString) { co_return; }
Task<> UnsupportedDesktopUpdater::check(bool) { co_return; }
Task<> UnsupportedDesktopUpdater::download() { co_return; }
Task<> UnsupportedDesktopUpdater::cancel() { co_return; }
Task<> UnsupportedDesktopUpdater::installAndRelaunch() { co_return; }

namespace {

// Goes by the stored type and converts nothing else: a double 5.0 or the text "5" gives none.
std::optional<qint64> nonNegativeInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // An unsigned value of 2^63 or more wraps to a negative number in the conversion, so the
        // sign check drops it too.
        if (ok && number >= 0)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString textOrEmpty(const QVariantMap &arguments, const QString &key)
{
    const auto it = arguments.constFind(key);
    // Null is tested before the type, so an explicit null reads as absent instead of throwing
    // below.
    if (it == arguments.constEnd() || !it->isValid() || it->isNull())
        return {};
    if (it->typeId() != QMetaType::QString)
        throw std::invalid_argument(("\"" + key + "\" is not a text").toStdString());
    return it->toString();
}

} // namespace

std::optional<DesktopUpdateEvent> parseDesktopUpdateEvent(const QString &method, const QVariant &arguments)
{
    // Arguments that are not a map count as an empty one, so "found" without a map still gives an
    // offer, with empty texts and no size.
    const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap{};
    if (method == u"checking")
        return DesktopUpdateChecking{};
    if (method == u"found") {
        return DesktopUpdateFound{DesktopUpdateOffer{textOrEmpty(map, QStringLiteral("version")),
                                                     textOrEmpty(map, QStringLiteral("notes")),
                                                     nonNegativeInteger(map.value(QStringLiteral("sizeBytes")))}};
    }
    if (method == u"notFound")
        return DesktopUpdateNotFound{};
    if (method == u"downloadStarted")
        return DesktopUpdateDownloadStarted{};
    if (method == u"progress") {
        // An unreadable received count becomes 0, but an unreadable total stays absent, which
        // keeps "unknown" apart from a total of 0.
        return DesktopUpdateProgress{nonNegativeInteger(map.value(QStringLiteral("received"))).value_or(0),
                                     nonNegativeInteger(map.value(QStringLiteral("expected")))};
    }
    if (method == u"ready")
        return DesktopUpdateReady{};
    if (method == u"installing")
        return DesktopUpdateInstalling{};
    if (method == u"failed") {
        const QVariant kind = map.value(QStringLiteral("kind"));
        // Stays in place for a missing, non-text or unknown kind, so the failure is still
        // reported.
        DesktopUpdateFailure failure = DesktopUpdateFailure::other;
        if (kind.typeId() == QMetaType::QString && kind.toString() == u"network")
            failure = DesktopUpdateFailure::network;
        else if (kind.typeId() == QMetaType::QString && kind.toString() == u"signature")
            failure = DesktopUpdateFailure::signature;
        return DesktopUpdateFailed{failure};
    }
    if (method == u"dismissed")
        return DesktopUpdateDismissed{};
    return std::nullopt;
}

} // namespace vq
