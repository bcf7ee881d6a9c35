#include "app_link_listener.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vq {

namespace {

// A hand-over is one frame: the byte count (32 bits, big endian), then the arguments in UTF-8, each
// followed by a NUL (which no argument can hold). Anything larger than this is not a launch's
// arguments.
constexpr quint32 kMaxHandOverBytes = 64 * 1024;
constexpr int kHandOverTimeoutMs = 2000;

QByteArray encode(const QStringList &arguments)
{
    QByteArray payload;
    for (const auto &argument : arguments)
        payload += argument.toUtf8() + '\0';
    QByteArray frame;
    QDataStream header(&frame, QIODevice::WriteOnly);
    header << quint32(payload.size());
    return frame + payload;
}

} // namespace

QStringList linksAmong(const QStringList &arguments)
{
    QStringList links;
    for (const auto &argument : arguments) {
        if (!argument.isEmpty() && !argument.startsWith(QLatin1String("--")))
            links << argument;
    }
    return links;
}

#ifndef Q_OS_WIN
namespace {

// A folder that belongs to this user alone: the runtime folder (whose owner and mode 0700 Qt
// checks), or when there is none a "velloquin-<uid>" folder of mode 0700 in the temporary folder
// or, should that one be taken, in the user's data folder. Never a name in the temporary folder
// itself, where another user could be listening first.
QString userOnlyFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    const QString name = QStringLiteral("/velloquin-") + QString::number(::getuid());
    const QStringList bases{QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    for (const QString &base : bases) {
        if (base.isEmpty() || !QDir().mkpath(base))
            continue;
        const QByteArray folder = QFile::encodeName(base + name);
        ::mkdir(folder.constData(), 0700);
        struct stat info { };
        if (::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 0077) == 0)
            return base + name;
    }
    return {};
}

} // namespace
#endif

QString AppLinkListener::defaultServerName()
{
#ifdef Q_OS_WIN
    // Pipe names are shared by everyone on the machine: the user's name keeps instances apart.
    return QStringLiteral("Velloquin-instance-") + qEnvironmentVariable("USERNAME");
#else
    // In a folder of the user's alone, so no one else can reach or take the socket. Without one,
    // there is no socket (and no hand-over) rather than one that others could take.
    const QString folder = userOnlyFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/velloquin-instance");
#endif
}

AppLinkListener::AppLinkListener(QString serverName)
    : m_serverName(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (auto *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandOver(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A client that never finishes its frame is dropped.
            QTimer::singleShot(kHandOverTimeoutMs, socket, [socket] { socket->abort(); });
            if (socket->bytesAvailable() > 0)
                readHandOver(socket);
        }
    });
}

AppLinkListener::~AppLinkListener() = default;

bool AppLinkListener::handOver(const QStringList &arguments, const QString &serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kHandOverTimeoutMs))
        return false;
    socket.write(encode(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kHandOverTimeoutMs))
            break;
    }
    // The running instance answers by closing the connection once it has read the frame.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(kHandOverTimeoutMs);
    return true;
}

bool AppLinkListener::start(const QStringList &arguments)
{
    bool listening = m_server.listen(m_serverName);
    if (!listening && m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Left behind by an instance that ended without cleaning up: no instance answered handOver.
        QLocalServer::removeServer(m_serverName);
        listening = m_server.listen(m_serverName);
    }
    if (!listening)
        qWarning("Later launches cannot reach this instance: %s", qPrintable(m_server.errorString()));
    report(linksAmong(arguments));
    return listening;
}

QStringList AppLinkListener::takePending()
{
    QStringList pending;
    pending.swap(m_pending);
    return pending;
}

void AppLinkListener::report(const QStringList &links)
{
    for (const auto &link : links) {
        m_pending << link;
        Q_EMIT linkArrived(link);
    }
}

void AppLinkListener::readHandOver(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    quint32 size = 0;
    {
        QDataStream header(socket->peek(sizeof(quint32)));
        header >> size;
    }
    if (size > kMaxHandOverBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32) + size))
        return;
    socket->read(sizeof(quint32));
    const QByteArray payload = socket->read(size);
    socket->disconnectFromServer();
    QStringList arguments;
    for (const auto &argument : payload.split('\0'))
        arguments << QString::fromUtf8(argument);
    report(linksAmong(arguments));
    Q_EMIT activationRequested();
}

const Provider<AppLinkListener> appLinkListenerProvider{"appLinkListenerProvider",
                                                        [](Scope &) { return std::make_shared<AppLinkListener>(); }};

} // namespace vq
