#pragma once
// The shared files' gateway on desktops: picked files are copied (they stay where the user keeps
// them), and files open through the desktop system, so that a file no program can open says so.

#include "desktop/system/desktop_system.h"
#include "features/files/file_gateway.h"

#include <memory>

namespace vq {

class DesktopFileGateway final : public IoFileGateway {
public:
    explicit DesktopFileGateway(std::shared_ptr<DesktopSystem> system);
    // What the desktop system's openFile answers.
    Task<bool> open(QString path, QString mime) override;

private:
    std::shared_ptr<DesktopSystem> m_system;
};

} // namespace vq
