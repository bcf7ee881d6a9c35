/*
 * Keeps the palette as one flat array of packed colours and publishes it to QML with one property
 * per token. A token's place in the list macro, its index in the array and its enum value are the
 * same number, and the getters rely on that. PbxTheme picks the light or the dark set, or a mix on
 * the way to one, and puts it in force through setSet(); a single signal then tells bindings to
 * read their getters again. Adding a token means changing the list, the count, the enum, the
 * property and the getter together, at the same place in the order.
 */
#pragma once
// The 44 colour tokens of the application, in a light and a dark set (32-bit ARGB, alpha first). The
// last eleven colour the always-dark night surfaces and are the same in both sets.

#include <QColor>
#include <QObject>

#include <array>

// X(token, light, dark) for every token, in order.
#define VQ_PBX_COLOR_TOKENS(X) \
    X(background, 0xFFF8FAFD, 0xFF040D1E) \
    X(text, 0xFF0C1626, 0xFFF1F6FA) \
    X(surface, 0xFFFFFFFF, 0xFF0A182F) \
    X(surfaceRaised, 0xFFFFFFFF, 0xFF12243F) \
    X(primary, 0xFF0056C5, 0xFF5AA9FF) \
    X(primaryHover, 0xFF0047AE, 0xFF78B9FF) \
    X(primaryPressed, 0xFF003A94, 0xFF3F93F0) \
    X(onPrimary, 0xFFFFFFFF, 0xFF04122B) \
    X(primarySoft, 0xFFE3EEFF, 0xFF12305C) \
    X(onPrimarySoft, 0xFF0B3F8F, 0xFFBFDCFF) \
    X(muted, 0xFFECF3FA, 0xFF0E1D34) \
    X(mutedEdge, 0x00ECF3FA, 0xFF1C2D48) \
    X(textMuted, 0xFF526073, 0xFF9FB4C6) \
    X(textHint, 0xFF5F6D82, 0xFF8396AB) \
    X(danger, 0xFFC8000A, 0xFFFF7B7E) \
    X(dangerFill, 0xFFC8000A, 0xFFD92B30) \
    X(onDanger, 0xFFFFFFFF, 0xFFFFFFFF) \
    X(dangerSoft, 0xFFFDECEC, 0xFF2C1218) \
    X(success, 0xFF167A3A, 0xFF5CC27E) \
    X(online, 0xFF1B9247, 0xFF5CC27E) \
    X(successSoft, 0xFFE4F4E9, 0xFF0F2A1E) \
    X(warning, 0xFF8A4F00, 0xFFF0B45A) \
    X(warningSoft, 0xFFFFF4E0, 0xFF2A2212) \
    X(divider, 0xFFD5DFEA, 0xFF1C2D48) \
    X(outline, 0xFF7D8DA3, 0xFF56708F) \
    X(focus, 0xFF0069D0, 0xFF78B9FF) \
    X(scrim, 0x66040D1E, 0xA800040C) \
    X(shadow, 0xFF071B3D, 0xFF000000) \
    X(bubble, 0xFF0056C5, 0xFF173C74) \
    X(onBubble, 0xFFFFFFFF, 0xFFF1F6FA) \
    X(onBubbleMuted, 0xFFD6E6FF, 0xFFB9CCE6) \
    X(night, 0xFF071B3D, 0xFF05132C) \
    X(nightDeep, 0xFF030E25, 0xFF010717) \
    X(onNight, 0xFFF9FCFF, 0xFFF9FCFF) \
    X(onNightMuted, 0xFFA9BDD0, 0xFFA9BDD0) \
    X(nightOutline, 0x477EA9D5, 0x477EA9D5) \
    X(nightFill, 0x297EA9D5, 0x297EA9D5) \
    X(nightAccent, 0xFF00B8F8, 0xFF00B8F8) \
    X(onNightAccent, 0xFF04122B, 0xFF04122B) \
    X(nightSelected, 0x2E7EA9D5, 0x2E7EA9D5) \
    X(nightWarning, 0xFFF4C77E, 0xFFF4C77E) \
    X(nightWarningFill, 0x29F0B45A, 0x29F0B45A) \
    X(callAccept, 0xFF1C8844, 0xFF1C8844) \
    X(callEnd, 0xFFD92B30, 0xFFD92B30) \

namespace vq {

// A plain value type: copying it takes a snapshot of every token, which is how PbxTheme remembers
// the colours a fade starts from.
struct PbxColorSet {
    // Must equal the number of entries in the list above and in PbxColors::Token. An array given
    // more initialisers than this does not compile; one given fewer does, and leaves the tail at
    // 0.
    static constexpr int count = 44;
    // Packed as 0xAARRGGBB and indexed by PbxColors::Token. A default set holds zeros, which is
    // fully transparent black for every token, until it is assigned.
    std::array<QRgb, count> values{};

    // Handed out by reference, so PbxTheme::show() can select its target at each animation step
    // without copying the array.
    static const PbxColorSet &light();
    static const PbxColorSet &dark();
    static const std::array<const char *, count> &names();

    // Every token mixed linearly, channel by channel: t = 0 gives a, t = 1 gives b.
    static PbxColorSet lerp(const PbxColorSet &a, const PbxColorSet &b, double t);

    // fromRgba keeps the alpha byte, which fromRgb would replace by opaque: scrim would then hide
    // what lies under it. The index is not checked, so token must lie in 0 to count - 1.
    QColor color(int token) const { return QColor::fromRgba(values[size_t(token)]); }
    // Compares the packed values exactly, so two sets that differ by one step in one channel of
    // one token are unequal.
    friend bool operator==(const PbxColorSet &, const PbxColorSet &) = default;
};

// The tokens in force, as QML reads them (PbxTheme.colors.textMuted). Changes as a whole.
class PbxColors : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor primaryHover READ primaryHover NOTIFY changed)
    Q_PROPERTY(QColor primaryPressed READ primaryPressed NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primarySoft READ primarySoft NOTIFY changed)
    Q_PROPERTY(QColor onPrimarySoft READ onPrimarySoft NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor mutedEdge READ mutedEdge NOTIFY changed)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY changed)
    Q_PROPERTY(QColor textHint READ textHint NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor dangerFill READ dangerFill NOTIFY changed)
    Q_PROPERTY(QColor onDanger READ onDanger NOTIFY changed)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor online READ online NOTIFY changed)
    Q_PROPERTY(QColor successSoft READ successSoft NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor warningSoft READ warningSoft NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor focus READ focus NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor bubble READ bubble NOTIFY changed)
    Q_PROPERTY(QColor onBubble READ onBubble NOTIFY changed)
    Q_PROPERTY(QColor onBubbleMuted READ onBubbleMuted NOTIFY changed)
    Q_PROPERTY(QColor night READ night NOTIFY changed)
    Q_PROPERTY(QColor nightDeep READ nightDeep NOTIFY changed)
    Q_PROPERTY(QColor onNight READ onNight NOTIFY changed)
    Q_PROPERTY(QColor onNightMuted READ onNightMuted NOTIFY changed)
    Q_PROPERTY(QColor nightOutline READ nightOutline NOTIFY changed)
    Q_PROPERTY(QColor nightFill READ nightFill NOTIFY changed)
    Q_PROPERTY(QColor nightAccent READ nightAccent NOTIFY changed)
    Q_PROPERTY(QColor onNightAccent READ onNightAccent NOTIFY changed)
    Q_PROPERTY(QColor nightSelected READ nightSelected NOTIFY changed)
    Q_PROPERTY(QColor nightWarning READ nightWarning NOTIFY changed)
    Q_PROPERTY(QColor nightWarningFill READ nightWarningFill NOTIFY changed)
    Q_PROPERTY(QColor callAccept READ callAccept NOTIFY changed)
    Q_PROPERTY(QColor callEnd READ callEnd NOTIFY changed)
public:
    // Indices into PbxColorSet::values, counted from 0 in the order of the list macro: background
    // is 0, textMuted 12, callEnd 43. Inserting or moving an entry here alone would shift every
    // later getter to its neighbour's colour.
    enum Token {
        Token_background,
        Token_text,
        Token_surface,
        Token_surfaceRaised,
        Token_primary,
        Token_primaryHover,
        Token_primaryPressed,
        Token_onPrimary,
        Token_primarySoft,
        Token_onPrimarySoft,
        Token_muted,
        Token_mutedEdge,
        Token_textMuted,
        Token_textHint,
        Token_danger,
        Token_dangerFill,
        Token_onDanger,
        Token_dangerSoft,
        Token_success,
        Token_online,
        Token_successSoft,
        Token_warning,
        Token_warningSoft,
        Token_divider,
        Token_outline,
        Token_focus,
        Token_scrim,
        Token_shadow,
        Token_bubble,
        Token_onBubble,
        Token_onBubbleMuted,
        Token_night,
        Token_nightDeep,
        Token_onNight,
        Token_onNightMuted,
        Token_nightOutline,
        Token_nightFill,
        Token_nightAccent,
        Token_onNightAccent,
        Token_nightSelected,
        Token_nightWarning,
        Token_nightWarningFill,
        Token_callAccept,
        Token_callEnd,
    };

    explicit PbxColors(QObject *parent = nullptr);

    // Each getter unpacks its value from m_set when called and returns a copy, so a QColor kept in
    // C++ code goes stale at the next change of the set.
    QColor background() const { return m_set.color(Token_background); }
    QColor text() const { return m_set.color(Token_text); }
    QColor surface() const { return m_set.color(Token_surface); }
    // Equal to surface in the light set, both being white; only in the dark set does the colour
    // itself tell a raised surface from a plain one.
    QColor surfaceRaised() const { return m_set.color(Token_surfaceRaised); }
    QColor primary() const { return m_set.color(Token_primary); }
    QColor primaryHover() const { return m_set.color(Token_primaryHover); }
    QColor primaryPressed() const { return m_set.color(Token_primaryPressed); }
    // Turns over with the theme: white on the dark blue of the light set, near-black on the pale
    // blue of the dark set. Use it only with the primary colour of the same set.
    QColor onPrimary() const { return m_set.color(Token_onPrimary); }
    QColor primarySoft() const { return m_set.color(Token_primarySoft); }
    QColor onPrimarySoft() const { return m_set.color(Token_onPrimarySoft); }
    QColor muted() const { return m_set.color(Token_muted); }
    // Fully transparent in the light set, yet with the red, green and blue of muted. As each
    // channel is mixed on its own, a fade to dark starts from that tint and not from black;
    // half-way its alpha is about 128.
    QColor mutedEdge() const { return m_set.color(Token_mutedEdge); }
    // PbxTypeScale takes its muted styles from this token and the others from text, so changing
    // either recolours the type scale too.
    QColor textMuted() const { return m_set.color(Token_textMuted); }
    QColor textHint() const { return m_set.color(Token_textHint); }
    QColor danger() const { return m_set.color(Token_danger); }
    // The same red as danger in the light set, but a deeper one in the dark set, where danger is a
    // pale red and onDanger stays white. The two are therefore not interchangeable.
    QColor dangerFill() const { return m_set.color(Token_dangerFill); }
    QColor onDanger() const { return m_set.color(Token_onDanger); }
    QColor dangerSoft() const { return m_set.color(Token_dangerSoft); }
    QColor success() const { return m_set.color(Token_success); }
    QColor online() const { return m_set.color(Token_online); }
    QColor successSoft() const { return m_set.color(Token_successSoft); }
    QColor warning() const { return m_set.color(Token_warning); }
    QColor warningSoft() const { return m_set.color(Token_warningSoft); }
    QColor divider() const { return m_set.color(Token_divider); }
    QColor outline() const { return m_set.color(Token_outline); }
    QColor focus() const { return m_set.color(Token_focus); }
    // Its alpha is part of the token: 0x66 is 102 of 255, or 40 %, in the light set, and 0xA8 is
    // 168, or about 66 %, in the dark one.
    QColor scrim() const { return m_set.color(Token_scrim); }
    // An opaque colour. The shadow levels in PbxShadowSet carry their own translucent colours and
    // do not read this token, so a change here leaves them as they are.
    QColor shadow() const { return m_set.color(Token_shadow); }
    QColor bubble() const { return m_set.color(Token_bubble); }
    QColor onBubble() const { return m_set.color(Token_onBubble); }
    QColor onBubbleMuted() const { return m_set.color(Token_onBubbleMuted); }
    // This token and nightDeep still differ between the sets and so take part in a fade. The fixed
    // ones start at onNight, index 33, where both ends of the mix are equal.
    QColor night() const { return m_set.color(Token_night); }
    QColor nightDeep() const { return m_set.color(Token_nightDeep); }
    QColor onNight() const { return m_set.color(Token_onNight); }
    QColor onNightMuted() const { return m_set.color(Token_onNightMuted); }
    // nightOutline, nightFill and nightSelected are one blue at three strengths: alpha 0x47, 0x29
    // and 0x2E, or about 28, 16 and 18 %. What shows on screen depends on the surface beneath.
    QColor nightOutline() const { return m_set.color(Token_nightOutline); }
    QColor nightFill() const { return m_set.color(Token_nightFill); }
    QColor nightAccent() const { return m_set.color(Token_nightAccent); }
    QColor onNightAccent() const { return m_set.color(Token_onNightAccent); }
    QColor nightSelected() const { return m_set.color(Token_nightSelected); }
    QColor nightWarning() const { return m_set.color(Token_nightWarning); }
    QColor nightWarningFill() const { return m_set.color(Token_nightWarningFill); }
    QColor callAccept() const { return m_set.color(Token_callAccept); }
    QColor callEnd() const { return m_set.color(Token_callEnd); }

    // Refers to the live set. Whoever needs the present colours after a later setSet() has to copy
    // them, as PbxTheme::decide() does before a fade.
    const PbxColorSet &set() const { return m_set; }
    // PbxTheme::show() calls this at every step of a fade, so whatever listens to changed() should
    // be cheap.
    void setSet(const PbxColorSet &set);

    // A token by name, for tools and tests; an invalid colour for an unknown name.
    Q_INVOKABLE QColor byName(const QString &token) const;

Q_SIGNALS:
    // The one notifier of all the properties, so a change of a single token makes bindings on the
    // others run again as well. PbxTypeScale passes it on as its own signal.
    void changed();

private:
    PbxColorSet m_set;
};

} // namespace vq
