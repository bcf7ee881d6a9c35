#pragma once
// How the application shows phone numbers: digits grouped for reading, never changed.

#include <QString>

namespace vq {

// Groups the digits of a phone number: Polish numbers by the national rule (mobile 3-3-3, fixed line
// 2-3-2-2), other international numbers by a generic rule after the country code. Text that is not a
// plain number (an extension, a SIP name, free text) comes back trimmed. Never fails.
QString formatPhoneNumber(const QString &text);

} // namespace vq
