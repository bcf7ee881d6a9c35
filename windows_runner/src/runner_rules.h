#pragma once
// The runner's decisions that need no Windows: text conversion, DPI arithmetic, the title-bar and
// console choices and the same-user check. They build on any host, so they are tested natively too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::runner {

// The longest argument the runner converts, in UTF-16 units (the system's own limit for a command line).
inline constexpr std::size_t kMaxTextUnits = 32767;

// The application identifier (reverse-domain) that begins the per-user names of the single instance.
inline constexpr std::string_view kApplicationId = "com.velloquin";

// The per-user name of the single instance, "<application id>.desktop.<user identity>": the base of the
// instance mutex and of the hand-over pipe.
std::string instanceName(std::string_view userIdentity);

// The UTF-8 form of a zero-terminated UTF-16 text (at most kMaxTextUnits units are read). Empty for
// none, and for a text that is not valid UTF-16 (an unpaired surrogate): such a text has no UTF-8 form,
// and a half-converted one would be a different text.
std::string utf8FromUtf16(const char16_t *text);

// The links among a launch's arguments: every non-empty argument that is not an option ("--...").
std::vector<std::string> linksAmong(const std::vector<std::string> &arguments);

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect &) const = default;
};

// Logical pixels (96 per inch) to the physical pixels of a monitor of the given DPI, each value truncated.
PixelRect scaleToDpi(PixelRect logical, unsigned dpi);

// The dark title bar follows the user's "AppsUseLightTheme": dark exactly when it reads 0; no value read
// leaves the title bar as it is (nullopt).
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

enum class ConsoleChoice {
    Keep,     // attached to the parent's console, or none wanted
    OpenOwn,  // no parent console and a debugger watches: open a console of our own
};
ConsoleChoice consoleChoice(bool attachedToParent, bool debuggerPresent);

// Whether the process serving the hand-over belongs to this user. The identities are the textual SIDs on
// Windows and the uids on Linux; an unknown server identity is never the same user.
bool sameUser(const std::optional<std::string> &serverIdentity, std::string_view ownIdentity);

} // namespace vq::runner
