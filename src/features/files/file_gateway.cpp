#include "features/files/file_gateway.h"

#include <QDir>
#include <QStandardPaths>

namespace vq {

namespace {

void deleteFolder(const QString &path)
{
    QDir folder(path);
    if (!folder.exists())
        return;
    if (!folder.removeRecursively())
        throw FileGatewayException("cannot delete " + path.toStdString());
}

} // namespace

IoFileGateway::IoFileGateway()
    : IoFileGateway(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/collab-uploads"),
                    QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/collab-downloads"))
{
}

IoFileGateway::IoFileGateway(QString uploadFolder, QString downloadFolder)
    : m_uploadFolder(std::move(uploadFolder))
    , m_downloadFolder(std::move(downloadFolder))
{
}

Task<> IoFileGateway::wipe()
{
    deleteFolder(m_uploadFolder);
    deleteFolder(m_downloadFolder);
    co_return;
}

const Provider<FileGateway> fileGatewayProvider{"fileGatewayProvider",
                                                [](Scope &) { return std::make_shared<IoFileGateway>(); }};

} // namespace vq
