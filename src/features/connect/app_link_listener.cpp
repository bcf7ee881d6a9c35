#include "app_link_listener.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vq {

namespace {

// A hand-over is one frame: the byte count (32 bits, big endian), then the arguments in UTF-8, each
// followed by a NUL (which no argument can hold). Anything larger than this is not a launch's
// arguments.
constexpr quint32 kMaxHandOverBytes = 64 * 1024;
constexpr int kHandOverTimeoutMs = 2000;

#ifndef Q_OS_WIN
// Only this host's hand-over writes a frame: on Windows the runner hands links over itself.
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
#endif

} // namespace

void clearLinkArguments(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i) {
        char *argument = argv[i];
        if (argument && *argument && std::strncmp(argument, "--", 2) != 0)
            std::memset(argument, 0, std::strlen(argument));
    }
}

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

// The instance locks this process holds, by socket name: kept until the process ends, or until the
// listener that served the name goes.
std::map<QString, int> &heldLocks()
{
    static std::map<QString, int> locks;
    return locks;
}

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

// The server's end of a connected socket runs as this user.
bool servedByThisUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}

} // namespace
#endif

QString AppLinkListener::defaultServerName()
{
#ifdef Q_OS_WIN
    // The Windows runner keeps the single instance and hands links over itself.
    return {};
#else
    // In a folder of the user's alone, so no one else can reach or take the socket. Without one,
    // there is no socket (and no hand-over) rather than one that others could take.
    const QString folder = userOnlyFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/velloquin-instance");
#endif
}

InstanceClaim AppLinkListener::claimInstance(const QString &serverName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(serverName);
    return InstanceClaim::Unavailable;
#else
    if (serverName.isEmpty())
        return InstanceClaim::Unavailable;
    if (heldLocks().count(serverName))
        return InstanceClaim::Owner;
    const QByteArray path = QFile::encodeName(serverName + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return InstanceClaim::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceClaim::AnotherRuns : InstanceClaim::Unavailable;
    }
    heldLocks()[serverName] = fd;
    return InstanceClaim::Owner;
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

AppLinkListener::~AppLinkListener()
{
#ifndef Q_OS_WIN
    // The instance ends with its listener: a later listener of this process, or another process, may
    // take the name.
    if (m_server.isListening()) {
        m_server.close();
        const auto lock = heldLocks().find(m_serverName);
        if (lock != heldLocks().end()) {
            ::close(lock->second);
            heldLocks().erase(lock);
        }
    }
#endif
}

bool AppLinkListener::handOver(const QStringList &arguments, const QString &serverName,
                               std::chrono::milliseconds patience)
{
#ifdef Q_OS_WIN
    Q_UNUSED(arguments);
    Q_UNUSED(serverName);
    Q_UNUSED(patience);
    return false;
#else
    if (serverName.isEmpty())
        return false;
    const QDeadlineTimer deadline(patience);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(kHandOverTimeoutMs))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        // The running instance holds the lock but may not serve yet: it is still starting.
        QThread::msleep(quint64(std::min<qint64>(50, deadline.remainingTime())));
    }
    if (!servedByThisUser(socket))
        return false;
    socket.write(encode(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kHandOverTimeoutMs))
            return false;
    }
    // The running instance answers by closing the connection once it has read the frame.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(kHandOverTimeoutMs);
    return true;
#endif
}

bool AppLinkListener::start(const QStringList &arguments)
{
    // Only the owner of the instance lock serves, and only it may replace a socket left behind.
    bool listening = claimInstance(m_serverName) == InstanceClaim::Owner;
    if (listening) {
        listening = m_server.listen(m_serverName);
        if (!listening && m_server.serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(m_serverName);
            listening = m_server.listen(m_serverName);
        }
        if (!listening)
            qWarning("Later launches cannot reach this instance: %s", qPrintable(m_server.errorString()));
    }
    report(linksAmong(arguments));
    return listening;
}

void AppLinkListener::deliver(const QString &link) { report(linksAmong({link})); }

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
