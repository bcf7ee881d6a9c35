// The phone fakes several test programs share, compiled once with their meta-object code.

#include "fake_call_ui.h"
#include "fake_phone_engine.h"
#include "fake_video_engine.h"
