#pragma once
// The three shadow levels of the light and the dark theme.

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointF>

namespace vq {

struct PbxBoxShadow {
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QPointF offset MEMBER offset)
    Q_PROPERTY(qreal blurRadius MEMBER blurRadius)
    Q_PROPERTY(qreal spreadRadius MEMBER spreadRadius)
public:
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    // The shadow with offset, blur and spread multiplied by factor.
    PbxBoxShadow scaled(qreal factor) const;
    static PbxBoxShadow lerp(const PbxBoxShadow &a, const PbxBoxShadow &b, qreal t);
    friend bool operator==(const PbxBoxShadow &, const PbxBoxShadow &) = default;
};

using PbxShadowList = QList<PbxBoxShadow>;

struct PbxShadowSet {
    PbxShadowList low;
    PbxShadowList medium;
    PbxShadowList high;

    static const PbxShadowSet &light();
    static const PbxShadowSet &dark();
    // Element by element; a shadow only one list has grows from (or shrinks to) nothing.
    static PbxShadowList lerpList(const PbxShadowList &a, const PbxShadowList &b, qreal t);
    static PbxShadowSet lerp(const PbxShadowSet &a, const PbxShadowSet &b, qreal t);
    friend bool operator==(const PbxShadowSet &, const PbxShadowSet &) = default;
};

} // namespace vq

Q_DECLARE_METATYPE(vq::PbxBoxShadow)
