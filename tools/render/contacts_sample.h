#pragma once
// The contacts screen's sample answers (team, client book, live presence, customer calling) for the
// renderer, and a phone address book with access granted for the Phone segment.

#include "core/scope/scope.h"

namespace vq::testing {
class CannedTransport;
}

namespace vq::render {

void addContactsSample(testing::CannedTransport &pbx);
void addSampleAddressBook(Scope::Overrides &overrides);

} // namespace vq::render
