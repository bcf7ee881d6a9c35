#pragma once
// Certificate authorities and server certificates made at test time with the openssl tool.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace vq::test {

struct TestAuthority {
    QByteArray caPem;            // the authority certificate as PEM text
    QSslCertificate ca;
    QSslCertificate server;      // issued by the authority for 127.0.0.1 and localhost
    QSslKey serverKey;
};

// Makes a new authority and a server certificate issued by it, in dir. Returns false (with the tool's
// output in error) when openssl fails.
bool makeTestAuthority(const QString &dir, const QString &name, TestAuthority &out, QString *error = nullptr);

} // namespace vq::test
