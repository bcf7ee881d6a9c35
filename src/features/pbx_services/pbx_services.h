#pragma once
// What the signed-in shells use of the PBX services: the unheard-voicemail count and the voicemail
// controller's load (voicemail), whether the user has a queue and the queue work's load (queues).

#include "features/queues/queue_work.h"
#include "features/voicemail/voicemail_controller.h"
