#pragma once
// Sample data for drawing the sign-in and account screens: a signed-in employee whose PBX answers
// from a script (identity, paired devices, availability), a pending pairing link, and the extra values
// the pairing and sign-in pages are opened with.

#include "core/scope/scope.h"
#include "core/testing/canned_transport.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace vq::render {

// The overrides of the sample: secure storage holding a session of pbx.example.com, whose answers come
// from a script rather than the network. The counts tell when every request of the sample has been let
// go, so the drawing can end only after the frames waiting on them did. limited: this computer's access
// to older content is limited (it waits for confirmation).
std::shared_ptr<const testing::WatchedTransport::Counts> addSampleData(Scope::Overrides &overrides,
                                                                       bool limited = false);

// A pairing link: "valid" (a code of number 201) or "rejected" (a broken link), handed to the scope's
// link source.
void sendSampleLink(Scope &scope, const QString &kind);

// What the page of a location is opened with: a pairing code for "/connect/confirm", a PBX link learned
// on first use for "/login", nothing elsewhere.
QVariant sampleExtra(const QString &location);

} // namespace vq::render
