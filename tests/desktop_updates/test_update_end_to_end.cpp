// The whole update road on this host: a child process runs the application's scope against the
// simulated update host, downloads the newer build it is offered and, with no call under way, starts
// the signed test installer (a script that records its arguments) once and ends with code 0. With one
// byte of the installer changed nothing runs and the flow ends rejected.

#include "pbx_sim_fixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

// Records its arguments in the record file, one per line, each run appended. (It runs from the held
// copy, not from its file, so it names the record file itself.)
QByteArray testInstaller(const QString &record)
{
    const QByteArray path = QFile::encodeName(record);
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + path + "'\necho end >> '" + path + "'\n";
}

QByteArray signWithNewKey(const QByteArray &data, QByteArray *publicKey)
{
    QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
    *publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey->data()),
                        reinterpret_cast<unsigned char *>(secret.data()));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    return signature;
}

} // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT

    vq::test::PbxSimFixture m_sim;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
    }

    void installsOnlyAVerifiedInstaller_data()
    {
        QTest::addColumn<bool>("altered");
        QTest::newRow("signed") << false;
        QTest::newRow("one byte changed") << true;
    }
    void installsOnlyAVerifiedInstaller()
    {
        QFETCH(bool, altered);
        QVERIFY(m_sim.reset());
        QTemporaryDir folder;
        const QString record = folder.filePath(QStringLiteral("updates/Velloquin-setup.exe.args"));
        const QByteArray installer = testInstaller(record);
        QByteArray publicKey;
        const QByteArray signature = signWithNewKey(installer, &publicKey);
        QByteArray served = installer;
        if (altered)
            served[served.size() - 2] = 'X';
        const vq::test::SimReply posted =
            m_sim.control("POST", QStringLiteral("/_sim/updates/item"),
                          QJsonObject{{QStringLiteral("build"), 12},
                                      {QStringLiteral("version"), QStringLiteral("1.4.0")},
                                      {QStringLiteral("installer"), QString::fromLatin1(served.toBase64())},
                                      {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}});
        QCOMPARE(posted.status, 200);

        const QJsonObject config{{QStringLiteral("host"), m_sim.baseUrl().toString()},
                                 {QStringLiteral("caFile"), m_sim.caPath()},
                                 {QStringLiteral("folder"), folder.path()},
                                 {QStringLiteral("publicKey"), QString::fromLatin1(publicKey.toBase64())},
                                 {QStringLiteral("build"), 11},
                                 {QStringLiteral("version"), QStringLiteral("1.3.0")}};
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VQ_UPDATER_CHILD),
                    {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForFinished(120'000), "the child did not end");
        const QByteArray output = child.readAllStandardOutput();
        if (altered) {
            QCOMPARE(child.exitCode(), 3);
            QVERIFY2(output.contains("failed signature"), output.constData());
            QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("updates/Velloquin-setup.exe"))));
            QVERIFY(!QFile::exists(record));
            return;
        }
        QVERIFY2(output.contains("installing"), output.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The installer runs detached and may end after the child.
        const auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(recorded().endsWith("end\n"), 30'000);
        QCOMPARE(recorded(), QByteArray("/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/VELLOQUINUPDATE=1\nend\n"));
    }
};

QTEST_MAIN(UpdateEndToEndTest)
#include "test_update_end_to_end.moc"
