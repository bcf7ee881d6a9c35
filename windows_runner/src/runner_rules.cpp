/*
 * Derives the runner's decisions from plain values, without state or system calls. The UTF-16
 * conversion joins surrogate pairs first, so appendUtf8 receives whole code points. Missing input
 * has its own answer: a null text converts to an empty one, an absent theme value makes no choice,
 * and an unknown identity matches nobody.
 */
#include "runner_rules.h"

namespace vq::runner {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top four bits, then two groups of six.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string instanceName(std::string_view userIdentity)
{
    return std::string(kApplicationId) + ".desktop." + std::string(userIdentity);
}

std::string utf8FromUtf16(const char16_t *text)
{
    if (!text)
        return {};
    std::size_t length = 0;
    // A longer text is cut at the limit; if the cut falls inside a surrogate pair, the result is
    // empty.
    while (length < kMaxTextUnits && text[length] != 0)
        ++length;
    std::string out;
    // Three bytes per unit is the worst case, since a pair takes four bytes for its two units.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= length || !isLowSurrogate(text[i + 1]))
                return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, code);
            ++i;
        } else if (isLowSurrogate(unit)) {
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::vector<std::string> linksAmong(const std::vector<std::string> &arguments)
{
    std::vector<std::string> links;
    for (const auto &argument : arguments) {
        // Searching back from position 0 tests the start alone, so "a--b" passes, and so does "-x"
        // with its single dash.
        if (!argument.empty() && argument.rfind("--", 0) != 0)
            links.push_back(argument);
    }
    return links;
}

PixelRect scaleToDpi(PixelRect logical, unsigned dpi)
{
    const double scale = dpi / 96.0;
    // At 120 DPI the scale is 1.25, so 10 becomes 12, not 12.5.
    return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
            static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

ConsoleChoice consoleChoice(bool attachedToParent, bool debuggerPresent)
{
    return !attachedToParent && debuggerPresent ? ConsoleChoice::OpenOwn : ConsoleChoice::Keep;
}

bool sameUser(const std::optional<std::string> &serverIdentity, std::string_view ownIdentity)
{
    // Two empty identities do not count as a match.
    return serverIdentity && !serverIdentity->empty() && !ownIdentity.empty() && *serverIdentity == ownIdentity;
}

} // namespace vq::runner
