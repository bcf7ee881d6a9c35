/*
 * Backs the QML-facing kit object, mostly by turning plain QML numbers, lists and fonts into the
 * types the kit:: layout functions take and packing their results into maps and lists that QML can
 * read. The layout methods keep nothing between calls; the object itself holds only references to
 * the platform, the clock and the opener, which its provider reads from the scope. Opening the
 * privacy policy is the one call here that acts outside the program.
 */
#include "app/kit/pbx_kit.h"

#include "app/kit/url_opener.h"
#include "core/clock.h"

#include <QLoggingCategory>

namespace vq {

bool pbxDesktopChoices(const PlatformCapabilities &platform) { return platform.isDesktop(); }

PbxKit::PbxKit(const PlatformCapabilities &platform, Clock &clock, UrlOpener &opener, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_clock(clock)
    , m_opener(opener)
{
}

bool PbxKit::desktopChoices() const { return pbxDesktopChoices(m_platform); }

QVariantMap PbxKit::placeMenu(qreal overlayWidth, qreal overlayHeight, qreal insetTop, qreal insetBottom,
                              const QRectF &anchor, bool anyDetail, qreal contentHeight) const
{
    // QRectF::isValid() needs a width and a height above zero, so an anchor of 0 by 40 counts as
    // no anchor, just like a default rectangle.
    std::optional<QRectF> a;
    if (anchor.isValid())
        a = anchor;
    // Only the top and bottom insets come from QML; left and right are fixed at 0.
    const kit::MenuPlacement p =
        kit::placeMenu(QSizeF(overlayWidth, overlayHeight), kit::Insets{0, insetTop, 0, insetBottom}, a,
                       kit::menuPreferredWidth(anyDetail), contentHeight);
    return {{QStringLiteral("x"), p.rect.x()},          {QStringLiteral("y"), p.rect.y()},
            {QStringLiteral("width"), p.rect.width()},  {QStringLiteral("height"), p.rect.height()},
            {QStringLiteral("maxHeight"), p.maxHeight}, {QStringLiteral("floating"), p.floating}};
}

QVariantMap PbxKit::shareSegments(const QStringList &labels, const QVariantList &hasCount, const QFont &font,
                                  qreal available) const
{
    QList<qreal> widths;
    QList<bool> counts;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        widths.append(kit::labelWidth(font, labels[i]));
        // A flag list shorter than the labels is allowed: three labels with [true] give true,
        // false, false. Surplus flags are ignored, so both lists passed on have one entry per
        // label.
        counts.append(i < hasCount.size() && hasCount[i].toBool());
    }
    const kit::SegmentShares shares = kit::shareSegments(widths, counts, available);
    QVariantList w, s;
    for (qreal v : shares.widths)
        w.append(v);
    for (qreal v : shares.scales)
        s.append(v);
    return {{QStringLiteral("widths"), w},
            {QStringLiteral("scales"), s},
            {QStringLiteral("equal"), shares.equal},
            {QStringLiteral("tight"), shares.tight}};
}

QSizeF PbxKit::panelSize(qreal width, qreal height, qreal windowWidth, qreal windowHeight) const
{
    return kit::panelSize(QSizeF(width, height), QSizeF(windowWidth, windowHeight));
}

QVariantList PbxKit::promptSelection(const QString &text) const
{
    const kit::TextRange range = kit::promptSelection(text);
    return {range.start, range.end};
}

bool PbxKit::openPrivacyPolicy(const QString &language) const
{
    // An exception from the opener ends here as a logged warning and false, so the caller handles
    // it just like a refusal by the platform.
    try {
        return m_opener.open(privacyPolicyUrl(language));
    } catch (const std::exception &e) {
        qWarning("Opening the privacy policy failed: %s", e.what());
        return false;
    }
}

QString PbxKit::privacyPolicyShownAddress() const { return privacyPolicyHost + QStringLiteral("/privacy"); }

// The kit stores these three as references, so the objects the scope hands out must outlive it.
const Provider<PbxKit> pbxKitProvider{"pbxKitProvider", [](Scope &scope) {
                                          return std::make_shared<PbxKit>(scope.read(platformCapabilitiesProvider),
                                                                          scope.read(clockProvider),
                                                                          scope.read(urlOpenerProvider));
                                      }};

} // namespace vq
