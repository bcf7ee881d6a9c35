#pragma once
// The video moments the renderer draws over the call it previews: a fake phone engine whose fake
// video engine gives the call the same moving-pattern picture on both streams, and the steps that
// bring the video call controller to the moment (requesting, incoming, active, remote camera off,
// own camera off, weak link, declined, no camera).

#include "core/scope/scope.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vq::render {

struct VideoSample;

// The names of the moments, for the renderer's help.
QStringList videoMoments();

// Binds the fake engines; the sample lives as long as the scope.
std::shared_ptr<VideoSample> addVideoSample(Scope::Overrides &overrides);

// Brings the scope's video controller to the moment; false for an unknown name.
bool playVideoMoment(Scope &scope, VideoSample &sample, const QString &moment);

} // namespace vq::render
