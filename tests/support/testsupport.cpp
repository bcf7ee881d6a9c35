#include "testsupport.h"

#include <QRegularExpression>
#include <QTest>

namespace vq::test {

void failOnWarnings() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

QString sourceDir() { return qEnvironmentVariable("VQ_SOURCE_DIR", QStringLiteral(VQ_DEFAULT_SOURCE_DIR)); }

} // namespace vq::test
