// A later launch in miniature: hands its arguments to the instance listening on the socket named by
// VQ_LINK_SOCKET and exits 0, or exits 3 when no instance listens.

#include "features/connect/app_link_listener.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString socket = qEnvironmentVariable("VQ_LINK_SOCKET");
    return vq::AppLinkListener::handOver(application.arguments().mid(1), socket) ? 0 : 3;
}
