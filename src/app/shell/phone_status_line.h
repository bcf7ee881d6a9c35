#pragma once
// The phone's status line: what it says and in which tone, and the grace that keeps it reading "ready"
// through a short drop of the registration.

#include "core/clock.h"
#include "core/platform_capabilities.h"
#include "features/auth/auth_state.h"
#include "features/phone/phone_state.h"

#include <QObject>
#include <QString>

namespace vq {

class AppLocalizations;

struct PhoneStatusLine {
    QString label;
    // "ready", "pending", "idle" or "broken"
    QString tone;
    // Retry is offered.
    bool retry = false;
    // The microphone or speaker could not be opened: the sound devices are the way on.
    bool soundDevices = false;
    // Under the line on phones while it looks ready; empty otherwise.
    QString detail;

    bool busy() const { return tone == QLatin1String("pending"); }
    friend bool operator==(const PhoneStatusLine &, const PhoneStatusLine &) = default;
};

PhoneStatusLine describePhoneLine(const PhoneState &phone, bool inGrace, const AuthState &auth,
                                  const AppLocalizations &l10n, const PlatformCapabilities &platform);

// Whether the small problem banner outside the call pages shows anything: not while the line is ready
// or connecting without an error.
bool phoneProblemShown(const PhoneState &phone);

// The grace of one status line. A line that was ready keeps looking ready while the phone reconnects,
// for at most 2 seconds, and while it is idle in the background (without limit); any error ends it.
class PhoneLineGrace : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds grace{2000};

    PhoneLineGrace(Clock &clock, const PhoneState &initial);
    ~PhoneLineGrace() override;

    // A new phone state; foreground: the application is in the foreground.
    void update(const PhoneState &phone, bool foreground);
    bool inGrace(const PhoneState &phone) const;

Q_SIGNALS:
    // The grace ran out.
    void expired();

private:
    void cancel();

    Clock &m_clock;
    bool m_wasReady = false;
    Clock::TimerId m_timer = 0;
};

} // namespace vq
