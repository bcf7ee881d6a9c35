#pragma once
// QML registration of the voicemail screen's C++ side: VoicemailScreenModel.

#include "features/voicemail/voicemail_screen.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

struct VoicemailScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::VoicemailScreenModel)
    QML_NAMED_ELEMENT(VoicemailScreenModel)
};

} // namespace vq::qml
