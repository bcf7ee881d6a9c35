/*
 * Makes the two authorities, stopping at the first failure, and gives each test a fresh server,
 * which needs m_pki to be filled beforehand.
 */
#include "tls_server_fixture.h"

namespace vq::test {

bool TlsServerFixture::makeAuthorities(QString *error)
{
    return makeTestAuthority(m_dir.path(), QStringLiteral("pbx"), m_pki, error)
        && makeTestAuthority(m_dir.path(), QStringLiteral("other"), m_other, error);
}

void TlsServerFixture::startServer()
{
    m_server = std::make_unique<TestHttpsServer>(m_pki);
    m_clock = std::make_shared<FakeClock>();
}

void TlsServerFixture::stopServer() { m_server.reset(); }

} // namespace vq::test
