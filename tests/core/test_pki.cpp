/*
 * Creates a throwaway certificate authority and a server certificate signed by it, by running the
 * openssl program and reading its files back into Qt types. The steps depend on each other: the
 * authority's key and certificate and the server's signing request must exist before the server
 * certificate can be signed. The first step that fails ends the work with false and, if the caller
 * wants it, the program's output as error text.
 */
#include "test_pki.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace vq::test {

namespace {

// A program that cannot start, runs over 30 seconds, crashes or returns a code other than 0 counts
// as failure. Merged channels put openssl's complaints from stderr into the error text.
bool run(const QStringList &arguments, const QString &dir, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty array, which later shows as a null certificate or
// key.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

bool makeTestAuthority(const QString &dirPath, const QString &name, TestAuthority &out, QString *error)
{
    QDir dir(dirPath);
    // The name starts each file name, so several authorities can share a directory.
    const QString ca = dir.filePath(name + QStringLiteral("-ca"));
    const QString server = dir.filePath(name + QStringLiteral("-server"));
    const QString ext = dir.filePath(name + QStringLiteral("-server.ext"));
    {
        // The inner block closes the file, and so writes it out, before openssl reads it.
        QFile file(ext);
        file.open(QIODevice::WriteOnly);
        file.write("basicConstraints=CA:FALSE\n"
                   "keyUsage=digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n"
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    }
    // With -nodes the keys are stored unencrypted, so Qt can load them without a passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                 + QStringList{QStringLiteral("-keyout"), ca + QStringLiteral(".key"), QStringLiteral("-out"),
                               ca + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("30"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=%1 Test Authority").arg(name),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
             dirPath, error))
        return false;
    if (!run(QStringList{QStringLiteral("req")} + ec
                 + QStringList{QStringLiteral("-keyout"), server + QStringLiteral(".key"), QStringLiteral("-out"),
                               server + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
             dirPath, error))
        return false;
    // The extensions, with the address the tests connect to, are given here because signing does
    // not take them from the request by itself.
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), server + QStringLiteral(".csr"),
              QStringLiteral("-CA"), ca + QStringLiteral(".crt"), QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), server + QStringLiteral(".crt"),
              QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"), ext},
             dirPath, error))
        return false;
    out.caPem = readFile(ca + QStringLiteral(".crt"));
    out.ca = QSslCertificate(out.caPem, QSsl::Pem);
    out.server = QSslCertificate(readFile(server + QStringLiteral(".crt")), QSsl::Pem);
    // The algorithm must match the key type in ec, or the key comes out null.
    out.serverKey = QSslKey(readFile(server + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    if (out.ca.isNull() || out.server.isNull() || out.serverKey.isNull()) {
        if (error)
            *error = QStringLiteral("openssl made certificates Qt cannot read");
        return false;
    }
    return true;
}

} // namespace vq::test
