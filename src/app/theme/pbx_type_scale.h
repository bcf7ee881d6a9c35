#pragma once
// The type scale and the derived text styles. Every style uses "Geist" (or "GeistMono") with tabular
// figures, and a fixed line height in pixels.
//
//     Text { font: PbxTheme.type.bodyMedium.font; color: PbxTheme.type.bodyMedium.color
//            lineHeight: PbxTheme.type.bodyMedium.lineHeight; lineHeightMode: Text.FixedHeight }
// or simply PbxText { textStyle: PbxTheme.type.bodyMedium }.

#include "app/theme/pbx_colors.h"

#include <QColor>
#include <QFont>
#include <QObject>

namespace vq {

inline const QString geistFamily = QStringLiteral("Geist");
inline const QString geistMonoFamily = QStringLiteral("GeistMono");

struct PbxTextStyle {
    Q_GADGET
    Q_PROPERTY(QFont font READ font)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(qreal size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing)
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(bool tabularFigures MEMBER tabularFigures)
public:
    QString family = geistFamily;
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    // The line height in pixels (the height ratio times the size).
    qreal lineHeight = 20;
    QColor color;
    bool tabularFigures = true;

    QFont font() const;
    PbxTextStyle withSize(qreal size, qreal lineHeight) const;
    PbxTextStyle withColor(const QColor &color) const;
    friend bool operator==(const PbxTextStyle &, const PbxTextStyle &) = default;
};

class PbxTypeScale : public QObject {
    Q_OBJECT
    Q_PROPERTY(vq::PbxTextStyle displaySmall READ displaySmall NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle headlineLarge READ headlineLarge NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle headlineMedium READ headlineMedium NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle titleSmall READ titleSmall NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle bodyLarge READ bodyLarge NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle bodySmall READ bodySmall NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle labelLarge READ labelLarge NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle labelMedium READ labelMedium NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle labelSmall READ labelSmall NOTIFY changed)
    // Derived styles.
    Q_PROPERTY(vq::PbxTextStyle lead READ lead NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle technical READ technical NOTIFY changed)
    Q_PROPERTY(vq::PbxTextStyle groupHeader READ groupHeader NOTIFY changed)
    // The text style of filled, outlined and text buttons.
    Q_PROPERTY(vq::PbxTextStyle button READ button NOTIFY changed)
public:
    explicit PbxTypeScale(const PbxColors &colors, QObject *parent = nullptr);

    PbxTextStyle displaySmall() const;
    PbxTextStyle headlineLarge() const;
    PbxTextStyle headlineMedium() const;
    PbxTextStyle headlineSmall() const;
    PbxTextStyle titleLarge() const;
    PbxTextStyle titleMedium() const;
    PbxTextStyle titleSmall() const;
    PbxTextStyle bodyLarge() const;
    PbxTextStyle bodyMedium() const;
    PbxTextStyle bodySmall() const;
    PbxTextStyle labelLarge() const;
    PbxTextStyle labelMedium() const;
    PbxTextStyle labelSmall() const;
    PbxTextStyle lead() const;
    PbxTextStyle technical() const;
    PbxTextStyle groupHeader() const;
    PbxTextStyle button() const;

    // The given style with tabular figures, or in "GeistMono".
    Q_INVOKABLE vq::PbxTextStyle tabular(const vq::PbxTextStyle &style) const;
    Q_INVOKABLE vq::PbxTextStyle mono(const vq::PbxTextStyle &style) const;
    // The given style at another size and line height (pixels).
    Q_INVOKABLE vq::PbxTextStyle withSize(const vq::PbxTextStyle &style, qreal size, qreal lineHeight) const;
    // The given style at another weight (400, 500, 600, 700).
    Q_INVOKABLE vq::PbxTextStyle withWeight(const vq::PbxTextStyle &style, int weight) const;

Q_SIGNALS:
    void changed();

private:
    PbxTextStyle style(qreal size, int weight, qreal letterSpacing, qreal lineHeight, bool muted = false) const;
    const PbxColors &m_colors;
};

} // namespace vq

Q_DECLARE_METATYPE(vq::PbxTextStyle)
