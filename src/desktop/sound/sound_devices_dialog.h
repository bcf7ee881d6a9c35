#pragma once
// The desktop's sound and devices dialog, opened over the window of the item given as context (the
// call screen's Sound control). Until the sound-device choice exists it is the dialog's frame: the
// heading and the close button.

#include <QObject>

namespace vq {

void showSoundDevicesDialog(QObject *context);

} // namespace vq
