/*
 * Stands in for the real updater: each operation the controller starts is written down by name,
 * with the feed or the kind of check added, and does no work. Outcomes come only when a test
 * passes an event to send().
 */
#pragma once
// An updater that records the operations the update controller runs; the test emits its events.

#include "desktop/updates/desktop_updater.h"

#include <QStringList>

#include <stdexcept>
#include <utility>

namespace vq::test {

class FakeUpdater final : public DesktopUpdater {
public:
    bool isSupported = true;
    // The next operation fails.
    bool failNext = false;
    QStringList calls;

    bool supported() const override { return isSupported; }
    Task<> start(QString feedUrl) override { return record(QStringLiteral("start ") + feedUrl); }
    Task<> check(bool userInitiated) override
    {
        return record(userInitiated ? QStringLiteral("check user") : QStringLiteral("check silent"));
    }
    Task<> download() override { return record(QStringLiteral("download")); }
    Task<> cancel() override { return record(QStringLiteral("cancel")); }
    Task<> installAndRelaunch() override { return record(QStringLiteral("install")); }

    void send(const DesktopUpdateEvent &e) { Q_EMIT event(e); }

private:
    Task<> record(QString call)
    {
        // The name is noted before the failure check, so a failing operation still appears in
        // calls; exchange clears failNext, so only one operation fails.
        calls << call;
        if (std::exchange(failNext, false))
            throw std::runtime_error("updater failed");
        co_return;
    }
};

} // namespace vq::test
