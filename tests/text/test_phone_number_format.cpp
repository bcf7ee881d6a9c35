// Phone numbers are grouped for reading and never changed.

#include "app/text/phone_number_format.h"

#include <QTest>

using namespace vq;

// Checks formatPhoneNumber() against a table of inputs and expected texts. Qt Test runs
// format_data() first to fill the table, then calls format() once for each row. The rows cover how
// digits are grouped and also which inputs must come back without grouping.
class TestPhoneNumberFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void format_data();
    void format();
};

void TestPhoneNumberFormat::format_data()
{
    // The column names and types must match the QFETCH lines in format(), and each row streams its
    // values in this order.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // The reference table.
    QTest::newRow("Polish fixed line, already grouped") << "+48 22 123 45 67" << "+48 22 123 45 67";
    // Nine digits without a prefix are read as a Polish number. The leading digits choose the
    // grouping: 600... gives 3-3-3, while 22... in the next row gives 2-3-2-2.
    QTest::newRow("national mobile") << "600123456" << "600 123 456";
    QTest::newRow("national fixed line") << "221234567" << "22 123 45 67";
    // The blanks must go before the prefix is looked at. Then 00 becomes a plus, the dashes are
    // dropped, and 48 is split off from 600123456.
    QTest::newRow("00 prefix with blanks around") << " 0048 600-123-456 " << "+48 600 123 456";
    QTest::newRow("extension") << "101" << "101";
    // Outside Poland the rest is cut into threes, but a remainder of four becomes two pairs:
    // 4155550100 gives 415, 555, 01, 00.
    QTest::newRow("North America") << "+1 (415) 555-0100" << "+1 415 555 01 00";
    QTest::newRow("three-digit country code") << "+420123456789" << "+420 123 456 789";
    QTest::newRow("United Kingdom") << "+44 20 7946 0958" << "+44 207 946 09 58";
    QTest::newRow("short Polish number") << "+4812345" << "+48 12 345";
    QTest::newRow("long Polish number") << "+48600123456789" << "+48 600 123 456 789";
    QTest::newRow("country code only") << "+48" << "+48";
    // This input has exactly 4 characters, so its 00 is not taken for an international prefix.
    QTest::newRow("00 needs more than 4 characters") << "0012" << "0012";
    QTest::newRow("not 9 digits keeps separators") << "12 34" << "12 34";
    // Without a plus or 00 the leading 48 is not taken for a country code, so the 11 digits stay
    // ungrouped.
    QTest::newRow("11 national digits") << "48221234567" << "48221234567";
    QTest::newRow("text") << "abc" << "abc";
    // Further cases of the same rules.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks only") << "   " << "";
    QTest::newRow("plus alone") << "+" << "+";
    QTest::newRow("SIP name is trimmed") << "  anna.nowak@pbx " << "anna.nowak@pbx";
    QTest::newRow("tab and full stops") << "\t600.123.456\n" << "600 123 456";
    QTest::newRow("Polish one-digit rest") << "+485" << "+48 5";
    QTest::newRow("one digit after plus") << "+5" << "+5";
    QTest::newRow("Russia, code 7") << "+74951234567" << "+7 495 123 45 67";
    QTest::newRow("generic 8 digits") << "+4930123456" << "+49 301 234 56";
    QTest::newRow("generic 4 digits") << "+331234" << "+33 12 34";
    QTest::newRow("non-ASCII digits are text") << QString::fromUtf8("٦٠٠١٢٣٤٥٦") << QString::fromUtf8("٦٠٠١٢٣٤٥٦");
    QTest::newRow("plus inside") << "600+123456" << "600+123456";
}

void TestPhoneNumberFormat::format()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(formatPhoneNumber(input), output);
}

QTEST_GUILESS_MAIN(TestPhoneNumberFormat)
#include "test_phone_number_format.moc"
