#pragma once
// A pairing code: the small JSON document the PBX's employee portal shows as a QR code or as text, and
// the pairing link of the program's own URL scheme that carries the same code.
//
//     {"kind": "velloquin-pairing", "v": 2, "apiUrl": "...", "number": "201", "token": "<43 base64url>",
//      "tlsPin": "<64 hex digits>" (optional)}
//     velloquin://pair?p=<the code's UTF-8 bytes in base64url>

#include "core/api_address.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vq {

// Why a pairing code was refused: an address error (invalid or insecure "apiUrl"), an older format
// version (outdated), or neither (a plain invalid code).
class PairingPayloadException : public std::runtime_error {
public:
    PairingPayloadException(std::optional<ApiAddressError> addressError = std::nullopt, bool outdated = false);
    const std::optional<ApiAddressError> &addressError() const { return m_addressError; }
    bool outdated() const { return m_outdated; }

private:
    std::optional<ApiAddressError> m_addressError;
    bool m_outdated;
};

struct PairingPayload {
    // The canonical API base address (normalizeApiAddress), not the text of the code.
    QString apiUrl;
    QString number;
    QString token;
    std::optional<QString> tlsPin;

    // Throws PairingPayloadException; never yields part of a code.
    static PairingPayload parse(const QString &text);
    bool operator==(const PairingPayload &) const = default;
};

// The internal-number rule shared with the sign-in screens: 2 to 6 digits, no leading zero.
bool isValidInternalNumber(const QString &number);

// Reading a link text.
struct PairingLinkValid {
    PairingPayload payload;
};
// A link of this program that cannot be used.
struct PairingLinkMalformed {};
// Not a pairing link at all.
struct PairingLinkIgnored {};
using PairingLinkResult = std::variant<PairingLinkValid, PairingLinkMalformed, PairingLinkIgnored>;

// Never throws.
PairingLinkResult readPairingLink(const QString &text);

// The longest link that is read at all.
constexpr int kMaxPairingLinkLength = 4096;

} // namespace vq
