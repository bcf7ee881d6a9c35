#pragma once
// What the models of the sign-in, pairing, offline and account screens share. QML makes a model as a
// plain element and the model wires itself from the scope of the engine that made it; a test wires it
// from its own scope with attach(). The model's texts follow the language in force: changed() fires
// when it switches, and every text property is read again.
//
// Values that pass through the router between two screens travel as QVariants: a resolved PbxLink
// (address screen to sign-in), a PairingPayload (code to confirmation) and a pending pairing link.

#include "app/text/device_copy.h"
#include "core/pbx_link.h"
#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "features/connect/pairing_link_controller.h"
#include "features/connect/pairing_payload.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>

#include <functional>
#include <memory>

namespace vq {

class Texts;

using PairingArrivalRef = std::shared_ptr<const PairingLinkArrival>;

// A text that is put into words only when shown, in the language then in force.
using Wording = std::function<QString(const AppLocalizations &, const PlatformCapabilities &)>;

// Wording of a plain catalogue text.
Wording catalogueText(const char *id);

class ScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The computer wording (macOS, Windows) rather than the phone's.
    Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
public:
    explicit ScreenModel(QObject *parent = nullptr);
    ~ScreenModel() override;

    // Wires the model; QML leaves it to the engine's scope.
    void attach(Scope &scope);
    bool attached() const { return m_texts != nullptr; }
    bool desktop() const;

    void classBegin() override;
    void componentComplete() override { }

Q_SIGNALS:
    void changed();

protected:
    // Reads what the model works with; the model keeps no reference to the scope.
    virtual void wire(Scope &scope) = 0;
    const AppLocalizations &l10n() const;
    const PlatformCapabilities &platform() const;
    DeviceCopy device() const;
    QString say(const Wording &wording) const { return wording ? wording(l10n(), platform()) : QString(); }
    QString text(const char *id, const TextArgs &args = {}) const;

private:
    Texts *m_texts = nullptr;
    std::shared_ptr<const PlatformCapabilities> m_platform;
};

// "host" or "host:port" of an API address (no user information), as the screens show a PBX.
QString pbxAuthority(const QString &apiUrl);

} // namespace vq

Q_DECLARE_METATYPE(vq::PbxLink)
Q_DECLARE_METATYPE(vq::PairingPayload)
Q_DECLARE_METATYPE(vq::PairingArrivalRef)
