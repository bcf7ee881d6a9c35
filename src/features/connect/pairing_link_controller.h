#pragma once
// Holds a pairing link that arrived until the user confirms or dismisses it. The router watches it:
// while a link is pending it leads to the pairing-link screen.

#include "core/scope/scope.h"
#include "features/connect/pairing_payload.h"

#include <QObject>
#include <QString>

#include "core/task.h"

#include <functional>
#include <memory>

namespace vq {

// A link that arrived and waits: a code to confirm, or a link of this program that cannot be used.
// Arrivals are compared by identity: every link to confirm is a new object, while every rejected link
// is the one shared rejected arrival.
class PairingLinkArrival {
public:
    virtual ~PairingLinkArrival() = default;
    // The code to confirm; none for a rejected link.
    virtual const PairingPayload *payload() const = 0;
    bool isRejected() const { return payload() == nullptr; }
};

class PairingLinkToConfirm final : public PairingLinkArrival {
public:
    explicit PairingLinkToConfirm(PairingPayload payload)
        : m_payload(std::move(payload))
    {
    }
    const PairingPayload *payload() const override { return &m_payload; }

private:
    PairingPayload m_payload;
};

class PairingLinkRejected final : public PairingLinkArrival {
public:
    const PairingPayload *payload() const override { return nullptr; }
    static std::shared_ptr<const PairingLinkArrival> instance();
};

// Where link texts come from: a stream of every non-empty link text the system hands the program.
class PairingLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void links(const QString &text);
};

class PairingLinkController : public QObject {
    Q_OBJECT
public:
    // bringToFront is called after a link that is not ignored arrives (desktop editions); its
    // failure is ignored. Empty on phones.
    PairingLinkController(PairingLinkSource &source, std::function<Task<>()> bringToFront);

    // The pending arrival, or none.
    const std::shared_ptr<const PairingLinkArrival> &state() const { return m_state; }
    // Clears the state when arrival is still the pending one.
    void dismiss(const std::shared_ptr<const PairingLinkArrival> &arrival);

Q_SIGNALS:
    void stateChanged();

private:
    void receive(const QString &text);
    void setState(std::shared_ptr<const PairingLinkArrival> state);

    std::function<Task<>()> m_bringToFront;
    std::shared_ptr<const PairingLinkArrival> m_state;
};

// The source of this system (see app_link_listener.h); replaceable by overriding the provider.
extern const Provider<PairingLinkSource> pairingLinkSourceProvider;
extern const Provider<PairingLinkController> pairingLinkProvider;

} // namespace vq
