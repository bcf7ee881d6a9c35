#pragma once
// The desktop's way in: the first-run screen, where a pairing code is pasted and checked, and the
// sign-in screen over a PBX address, with the rules both screens apply to what the user typed. The
// rules are plain functions (a message is a catalogue key); the models put them on the screens.

#include <QString>

#include "features/connect/pairing_payload.h"

#include <optional>

namespace vq {

// A checked pairing code: the code, or the key of the message that says why it was refused.
struct PairingCodeCheck {
    std::optional<PairingPayload> payload;
    const char *message = nullptr;
};

// The code field's text as the user asks to check it (blanks and line breaks around it do not count).
PairingCodeCheck checkPairingCode(const QString &text);

// What a paste puts into the code field: the clipboard's text trimmed, or none when there is nothing
// to paste (no text, only blanks, or a clipboard that cannot be read).
std::optional<QString> pastedCode(const std::optional<QString> &clipboard);

// The sign-in form's checks; nullptr when the value passes. The number is judged trimmed, the password
// as typed (blanks alone are a password).
const char *internalNumberMessage(const QString &number);
const char *passwordMessage(const QString &password);

} // namespace vq
