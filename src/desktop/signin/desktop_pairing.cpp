#include "desktop/signin/desktop_pairing.h"

namespace vq {

PairingCodeCheck checkPairingCode(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return {std::nullopt, "deskCodeEmpty"};
    try {
        return {PairingPayload::parse(code), nullptr};
    } catch (const PairingPayloadException &e) {
        if (e.outdated())
            return {std::nullopt, "scanOutdatedCode"};
        if (e.addressError() == ApiAddressError::insecure)
            return {std::nullopt, "deskCodeInsecure"};
        return {std::nullopt, "deskCodeInvalid"};
    }
}

std::optional<QString> pastedCode(const std::optional<QString> &clipboard)
{
    if (!clipboard)
        return std::nullopt;
    const QString text = clipboard->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

const char *internalNumberMessage(const QString &number)
{
    return isValidInternalNumber(number.trimmed()) ? nullptr : "loginNumberInvalid";
}

const char *passwordMessage(const QString &password) { return password.isEmpty() ? "loginPasswordEmpty" : nullptr; }

} // namespace vq
