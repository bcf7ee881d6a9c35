#pragma once
// What the self-updater offers: a version with its release notes and size, and how the Windows
// edition finds the newest acceptable installer in its update feed (an RSS appcast). The feed is
// outside input: every installer address, length and signature is checked here before anything is
// downloaded, and a newest entry that fails a check blocks the update instead of falling back.

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>
#include <stdexcept>

namespace vq {

// The XML namespace of the appcast's own elements and attributes ("version", "shortVersionString",
// "edSignature"), whatever prefix a feed binds to it.
inline constexpr QStringView appcastNamespace = u"http://www.andymatuschak.org/xml-namespaces/sparkle";

// The largest installer an offer may announce: 256 MiB.
inline constexpr qint64 maxInstallerBytes = 268'435'456;

struct DesktopUpdateOffer {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(QString notes MEMBER notes CONSTANT)
    Q_PROPERTY(QStringList changes READ changes CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeOrMinusOne CONSTANT)

public:
    QString version;
    QString notes;
    std::optional<qint64> sizeBytes;

    // The change lines of the notes: trimmed, empty lines dropped, one leading "-" or "*" marker and
    // the blanks after it removed.
    QStringList changes() const;
    qint64 sizeOrMinusOne() const { return sizeBytes.value_or(-1); }

    friend bool operator==(const DesktopUpdateOffer &, const DesktopUpdateOffer &) = default;
};

size_t qHash(const DesktopUpdateOffer &offer, size_t seed = 0);

// The installer the Windows updater may download.
struct WindowsUpdatePackage {
    DesktopUpdateOffer offer;
    qint64 build = 0;
    QUrl installerUrl;
    QByteArray signature; // 64 bytes, Ed25519

    friend bool operator==(const WindowsUpdatePackage &, const WindowsUpdatePackage &) = default;
};

// A feed that cannot be used; what() is "Missing appcast channel", "Invalid Windows update
// enclosure" or the reason a value could not be read.
class AppcastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first item with the greatest build number above installedBuild, or none when no item lists
// one. installedVersion ("1.4.0") keeps the chosen item from naming an older version under a higher
// build number; one that is not three plain numbers lets no item be chosen. language picks the
// release notes ("pl"). Throws AppcastError for an unusable feed.
std::optional<WindowsUpdatePackage> parseWindowsAppcast(const QString &text, const QUrl &feedUrl, qint64 installedBuild,
                                                        const QString &installedVersion, const QString &language);

// Strict base64: only the canonical encoding of some bytes (with its padding, nothing else) decodes.
std::optional<QByteArray> decodeBase64Strictly(const QByteArray &text);

// Three dot-separated numbers ("1.4.0"), or none.
std::optional<std::array<qint64, 3>> parseThreePartVersion(const QString &text);

} // namespace vq

Q_DECLARE_METATYPE(vq::DesktopUpdateOffer)
