#pragma once
// The trust a PBX link is used with: the pin of the PBX's own certificate authority and, once
// fetched, that authority itself.

#include <QString>

#include <optional>

namespace vq {

struct PbxTrust {
    // 64 lower-case hexadecimal digits: the SHA-256 of the authority certificate's DER encoding.
    QString tlsPin;
    // The PEM text in which the authority certificate was found. Absent only in the transient trust
    // built from a pairing code's pin.
    std::optional<QString> authority;
    // True when the pin was learned from the PBX's (or gateway's) own answer with nothing to compare
    // it with; false when it was confirmed against a pairing code's pin.
    bool firstUse = true;
    // The public host name this trust is bound to; absent for a PBX reached under a private name.
    std::optional<QString> publicHost;

    bool pins(const QString &host) const { return publicHost && *publicHost == host; }

    friend bool operator==(const PbxTrust &, const PbxTrust &) = default;
};

} // namespace vq
