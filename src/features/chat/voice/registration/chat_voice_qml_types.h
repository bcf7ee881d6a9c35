#pragma once
// QML registration of the chat's voice room: the models of the voice views and of a pending upload's
// progress.

#include "features/chat/voice/voice_view_models.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct VoiceWaveformModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceWaveformModel)
    QML_NAMED_ELEMENT(VoiceWaveformModel)
};

struct VoiceRecorderBarModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceRecorderBarModel)
    QML_NAMED_ELEMENT(VoiceRecorderBarModel)
};

struct VoiceMessageModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoiceMessageModel)
    QML_NAMED_ELEMENT(VoiceMessageModel)
};

struct PendingUploadModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PendingUploadModel)
    QML_NAMED_ELEMENT(PendingUploadModel)
};

} // namespace vq::qml
