#pragma once
// QML registration of the models of the sign-in, pairing, offline and account screens: each is made by
// its screen and wires itself from the engine's scope.

#include "features/session_views/account_model.h"
#include "features/session_views/address_model.h"
#include "features/session_views/login_model.h"
#include "features/session_views/offline_model.h"
#include "features/session_views/pairing_models.h"
#include "features/session_views/scan_model.h"
#include "features/session_views/screen_model.h"
#include "features/session_views/trust_models.h"

#include <QtQml/qqmlregistration.h>

namespace vq::qml {

// The base of the models, for the properties they share.
struct ScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ScreenModel)
    QML_ANONYMOUS
};

struct AddressModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::AddressModel)
    QML_NAMED_ELEMENT(AddressModel)
};

struct ConfirmPairingModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConfirmPairingModel)
    QML_NAMED_ELEMENT(ConfirmPairingModel)
};

struct PairingLinkModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::PairingLinkModel)
    QML_NAMED_ELEMENT(PairingLinkModel)
};

struct LoginModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::LoginModel)
    QML_NAMED_ELEMENT(LoginModel)
};

struct OfflineModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::OfflineModel)
    QML_NAMED_ELEMENT(OfflineModel)
};

struct ConnectModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ConnectModel)
    QML_NAMED_ELEMENT(ConnectModel)
};

struct ContentTrustModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ContentTrustModel)
    QML_NAMED_ELEMENT(ContentTrustModel)
};

struct DeviceTrustModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::DeviceTrustModel)
    QML_NAMED_ELEMENT(DeviceTrustModel)
};

struct AccountModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::AccountModel)
    QML_NAMED_ELEMENT(AccountModel)
};

struct ScanModelForeign {
    Q_GADGET
    QML_FOREIGN(vq::ScanModel)
    QML_NAMED_ELEMENT(ScanModel)
};

struct QrTorchForeign {
    Q_GADGET
    QML_FOREIGN(vq::QrTorch)
    QML_ANONYMOUS
};

} // namespace vq::qml
