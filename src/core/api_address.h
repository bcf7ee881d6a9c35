#pragma once
// The canonical form of a PBX's REST base address ("https://host[:port]/api") and which hosts count
// as local, that is, reachable on the company's own network.

#include <QString>

#include <stdexcept>

namespace vq {

enum class ApiAddressError { invalid, insecure };

class ApiAddressException : public std::runtime_error {
public:
    explicit ApiAddressException(ApiAddressError error);
    ApiAddressError error() const { return m_error; }
    // "ApiAddressException(invalid)" or "ApiAddressException(insecure)".
    QString toString() const;

private:
    ApiAddressError m_error;
};

// Turns a typed or scanned PBX address into the canonical base address. Plain http is accepted only
// for a local host. Throws ApiAddressException.
QString normalizeApiAddress(const QString &text);

// Local hosts: names ending in ".local", single-label names, and IPv4 addresses in 10/8, 127/8,
// 192.168/16, 172.16/12 and 169.254/16.
bool isLocalApiHost(const QString &host);

} // namespace vq
