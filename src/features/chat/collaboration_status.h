#pragma once
// What the PBX says about collaboration for the signed-in user (the records live with the chat data).

#include "features/chat/data/collaboration_records.h"
