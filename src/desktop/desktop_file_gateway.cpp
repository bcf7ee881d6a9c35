/*
 * Opens files through the DesktopSystem it shares and returns that system's answer unchanged; the
 * rest is left to IoFileGateway.
 */
#include "desktop/desktop_file_gateway.h"

namespace vq {

DesktopFileGateway::DesktopFileGateway(std::shared_ptr<DesktopSystem> system)
    : IoFileGateway(true)
    , m_system(std::move(system))
{
}

Task<bool> DesktopFileGateway::open(QString path, QString mime)
{
    const bool opened = co_await m_system->openFile(std::move(path), std::move(mime));
    co_return opened;
}

} // namespace vq
