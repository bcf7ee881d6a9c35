#pragma once
// What the desktop title bar shows beside the product name: the call status while the phone rings,
// calls, answers or talks, with the talk time counted once a second on the injected clock. The ticker
// runs only while such a call is active.

#include "core/clock.h"
#include "core/scope/scope.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <memory>
#include <optional>

namespace vq {

class PhoneController;
class Texts;

class DesktopTitleBarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Empty without a call.
    Q_PROPERTY(QString status READ status NOTIFY changed)
public:
    struct Inputs {
        PhoneController &phone;
        Texts &texts;
        std::shared_ptr<Clock> clock;
    };
    static Inputs inputsOf(Scope &scope);

    explicit DesktopTitleBarModel(QObject *parent = nullptr);
    ~DesktopTitleBarModel() override;
    void setInputs(Inputs inputs);

    QString status() const;
    // Whether the one-second ticker runs.
    bool ticking() const { return m_tick.has_value(); }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void follow();
    void tick();

    std::optional<Inputs> m_in;
    std::optional<Clock::TimerId> m_tick;
};

} // namespace vq
