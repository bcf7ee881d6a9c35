#include "testsupport.h"

#include <QRegularExpression>
#include <QTest>

namespace vq::test {

// Every warning but one that Qt's animation timer prints now and then when a window's animations stop
// while its driver already has (offscreen windows driven by processEvents()); it says nothing about
// the program.
void failOnWarnings()
{
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$).*")));
}

QString sourceDir() { return qEnvironmentVariable("VQ_SOURCE_DIR", QStringLiteral(VQ_DEFAULT_SOURCE_DIR)); }

} // namespace vq::test
