#pragma once
// The set-up the TLS tests of this folder share: two authorities made once per test program in
// m_dir ("pbx" in m_pki, whose certificate the server shows, and "other" in m_other, which the
// clients do not trust), and for each test function a new HTTPS server and fake clock. A test class
// derives from QObject first and from this second.

#include "core/clock.h"
#include "test_https_server.h"
#include "test_pki.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vq::test {

class TlsServerFixture {
protected:
    // From initTestCase(): false, with openssl's output in error, when an authority cannot be made.
    bool makeAuthorities(QString *error);
    // From init(): a new server showing m_pki's certificate, and a new clock.
    void startServer();
    // From cleanup().
    void stopServer();

    QTemporaryDir m_dir;
    TestAuthority m_pki;
    TestAuthority m_other;
    std::unique_ptr<TestHttpsServer> m_server;
    std::shared_ptr<FakeClock> m_clock;
};

} // namespace vq::test
