#pragma once
// The current user's registry values of the "velloquin" URL scheme, so that a pairing link opened
// anywhere starts this program (or reaches the running one through the runner).

#include "desktop/system/user_registry.h"

#include <QString>

#include <vector>

namespace vq {

struct UrlSchemeEntry {
    QString key;
    // The empty name is the key's default value.
    QString name;
    QString value;
    friend bool operator==(const UrlSchemeEntry &, const UrlSchemeEntry &) = default;
};

// A program path as a Windows command line starts with it: backslashes, in double quotes.
QString quotedWindowsPath(const QString &path);

// The command line that opens a link with this executable: the quoted program path and the quoted link.
QString windowsUrlSchemeCommand(const QString &executablePath);
// The three values of the scheme, in the order they are written.
std::vector<UrlSchemeEntry> windowsUrlSchemeEntries(const QString &executablePath);

// Writes each value only when the stored text (of any string type, unexpanded) differs; the first
// error ends the registration silently.
void registerWindowsUrlScheme(UserRegistry &registry, const QString &executablePath);

} // namespace vq
