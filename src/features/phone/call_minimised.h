#pragma once
// Whether the call screen is folded into the call strip (phone layouts; the desktop never minimises
// it). Only a connected call or one being placed can be minimised, and the flag drops by itself as
// soon as the call ends, fails or turns into something the user must see.

#include "core/scope/scope.h"

#include <QObject>

namespace vq {

class PhoneController;

class CallMinimised : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY changed)
public:
    explicit CallMinimised(PhoneController &phone);

    bool value() const { return m_value; }
    // Folds the call screen away while the call is connected or being placed; otherwise nothing.
    Q_INVOKABLE void minimise();
    Q_INVOKABLE void restore();

Q_SIGNALS:
    void changed();

private:
    bool mayStayMinimised() const;
    void set(bool value);

    PhoneController &m_phone;
    bool m_value = false;
};

extern const Provider<CallMinimised> callMinimisedProvider;

} // namespace vq
