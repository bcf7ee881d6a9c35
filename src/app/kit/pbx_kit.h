#pragma once
// The kit's C++ face for QML (the PbxKit singleton): the desktop-or-phone rule, the numbers of the
// controls (kit_metrics.h) and the opening of the privacy policy.

#include "app/kit/kit_metrics.h"
#include "core/clock.h"
#include "core/platform_capabilities.h"
#include "core/scope/scope.h"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>

namespace vq {

class UrlOpener;

// Desktop forms of pickers, confirmations and prompts: on macOS and Windows, whatever the window size.
bool pbxDesktopChoices(const PlatformCapabilities &platform);

class PbxKit : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::Clock *clock READ clock CONSTANT)
public:
    // platform: read on every call of desktopChoices(), so that it follows what the scope holds.
    PbxKit(const PlatformCapabilities &platform, Clock &clock, UrlOpener &opener, QObject *parent = nullptr);

    Clock *clock() const { return &m_clock; }

    Q_INVOKABLE bool desktopChoices() const;

    // {x, y, width, height, maxHeight, floating}. anchor: an invalid rectangle for none.
    Q_INVOKABLE QVariantMap placeMenu(qreal overlayWidth, qreal overlayHeight, qreal insetTop, qreal insetBottom,
                                      const QRectF &anchor, bool anyDetail, qreal contentHeight) const;
    // {widths: [...], scales: [...], equal, tight}
    Q_INVOKABLE QVariantMap shareSegments(const QStringList &labels, const QVariantList &hasCount, const QFont &font,
                                          qreal available) const;
    Q_INVOKABLE QString badgeText(int count) const { return kit::badgeText(count); }
    Q_INVOKABLE QString initialsOf(const QString &name) const { return kit::initialsOf(name); }
    // Text from elsewhere made safe to put into markup a view builds on purpose: "<", ">", "&" and
    // quotes become entities.
    Q_INVOKABLE QString escapeMarkup(const QString &text) const { return text.toHtmlEscaped(); }
    Q_INVOKABLE qreal avatarFontSize(qreal size) const { return kit::avatarFontSize(size); }
    Q_INVOKABLE qreal avatarLetterSpacing(qreal size) const { return kit::avatarLetterSpacing(size); }
    Q_INVOKABLE qreal avatarRadius(qreal size, bool square) const { return kit::avatarRadius(size, square); }
    Q_INVOKABLE qreal presenceMarkSize(qreal size) const { return kit::presenceMarkSize(size); }
    Q_INVOKABLE qreal presenceMarkMargin(qreal markSize) const { return kit::presenceMarkMargin(markSize); }
    Q_INVOKABLE QSizeF panelSize(qreal width, qreal height, qreal windowWidth, qreal windowHeight) const;
    // [start, end]
    Q_INVOKABLE QVariantList promptSelection(const QString &text) const;
    Q_INVOKABLE qreal phoneOptionRowHeight(bool hasLeading, bool anyDetail) const
    {
        return kit::phoneOptionRowHeight(hasLeading, anyDetail);
    }

    // Opens the privacy policy for a reader of language; false when the platform refused.
    Q_INVOKABLE bool openPrivacyPolicy(const QString &language) const;
    // The page's address without its scheme, as the failure message names it: host and "/privacy".
    Q_INVOKABLE QString privacyPolicyShownAddress() const;

private:
    const PlatformCapabilities &m_platform;
    Clock &m_clock;
    UrlOpener &m_opener;
};

extern const Provider<PbxKit> pbxKitProvider;

} // namespace vq
