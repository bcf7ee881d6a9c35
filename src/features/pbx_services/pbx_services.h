#pragma once
// What the signed-in pages use of the PBX services (voicemail and queue work) before those areas are
// built: the unheard-voicemail count, whether the user has a queue, and the controllers' loads. Each
// stays in its least form (0, false, a load that does nothing) until its own screens come.

#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <QObject>

namespace vq {

class VoicemailController : public QObject {
    Q_OBJECT
public:
    // Fetches the voicemail list.
    void load() { }
};

class QueueWorkController : public QObject {
    Q_OBJECT
public:
    // Fetches the user's queues and their work state.
    void load() { }
};

inline const Provider<VoicemailController> voicemailProvider{
    "voicemailProvider", [](Scope &) { return std::make_shared<VoicemailController>(); }};
inline const Provider<QueueWorkController> queueWorkProvider{
    "queueWorkProvider", [](Scope &) { return std::make_shared<QueueWorkController>(); }};
// Voicemails not yet heard.
inline const Provider<Observable<int>> voicemailUnreadProvider{
    "voicemailUnreadProvider", [](Scope &) { return std::make_shared<Observable<int>>(0); }};
// Whether the user belongs to a queue; false until the queues are loaded.
inline const Provider<Observable<bool>> hasQueuesProvider{
    "hasQueuesProvider", [](Scope &) { return std::make_shared<Observable<bool>>(false); }};

} // namespace vq
