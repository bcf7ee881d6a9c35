// The runner's rules that need no Windows, natively: text conversion, the instance name, DPI arithmetic,
// the title-bar and console choices, the same-user check and the hand-over frame.

#include "hand_over_frame.h"
#include "runner_rules.h"

#include <QTest>

using namespace vq::runner;

// Table-driven checks that compare what the runner's functions return with fixed values. Qt Test
// calls a _data slot before the slot of the same name, then runs that slot once per row; QFETCH
// looks columns up by name and type, so a change to a column must be made in both. The slots share
// no state, so they can be run singly and in any order. The declarations here let the string and
// optional types serve as columns.
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(std::optional<bool>)

class RunnerRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void utf8FromUtf16_data()
    {
        QTest::addColumn<std::u16string>("text");
        QTest::addColumn<std::string>("utf8");
        QTest::newRow("empty") << std::u16string() << std::string();
        QTest::newRow("ascii") << std::u16string(u"velloquin://pair") << std::string("velloquin://pair");
        // The bytes are spelled as hex escapes, which run on for as long as hex digits follow; the
        // letter n and the space end them here.
        QTest::newRow("latin and symbol") << std::u16string(u"Ünï ✓") << std::string("\xC3\x9Cn\xC3\xAF \xE2\x9C\x93");
        // U+1D11E takes two UTF-16 units but must become one four-byte sequence, not two
        // three-byte ones.
        QTest::newRow("outside the BMP") << std::u16string(u"\U0001D11Ex") << std::string("\xF0\x9D\x84\x9Ex");
        // One unpaired surrogate empties the whole result: the valid "a" before it is not kept,
        // and no replacement character appears.
        QTest::newRow("lone high surrogate") << std::u16string(u"a\xD800") << std::string();
        QTest::newRow("lone low surrogate") << std::u16string(u"\xDC00z") << std::string();
        QTest::newRow("reversed pair") << std::u16string(u"\xDC00\xD800") << std::string();
    }
    void utf8FromUtf16()
    {
        QFETCH(std::u16string, text);
        QFETCH(std::string, utf8);
        // The qualified name is needed because the slot of the same name hides the function inside
        // this class.
        QCOMPARE(vq::runner::utf8FromUtf16(text.c_str()), utf8);
    }

    void utf8FromUtf16OfNoneOrTooLong()
    {
        QCOMPARE(vq::runner::utf8FromUtf16(nullptr), std::string());
        const std::u16string longText(kMaxTextUnits + 10, u'a');
        // Text over the limit is cut, not refused. Size in bytes equals the limit in units only
        // because "a" is one byte in UTF-8.
        QCOMPARE(vq::runner::utf8FromUtf16(longText.c_str()).size(), kMaxTextUnits);
    }

    void instanceNameIsPerUser()
    {
        QCOMPARE(instanceName("S-1-5-21-1-2-3-1001"), std::string("com.velloquin.desktop.S-1-5-21-1-2-3-1001"));
    }

    void linksAmongArguments()
    {
        // Only the empty text and "--background" are dropped; "-v" stays, so this is no check for
        // a link's scheme. Order is kept.
        const std::vector<std::string> links = linksAmong({"--background", "", "velloquin://pair?x", "-v"});
        QCOMPARE(links, (std::vector<std::string>{"velloquin://pair?x", "-v"}));
    }

    void scaleToDpi_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("96") << 96u << 10 << 1280 << 800;
        QTest::newRow("144") << 144u << 15 << 1920 << 1200;
        // 120 / 96 is 1.25, so 10 becomes 12.5 and is cut to 12, while 1280 and 800 scale exactly
        // to 1600 and 1000.
        QTest::newRow("120, 12.5 truncated") << 120u << 12 << 1600 << 1000;
    }
    void scaleToDpi()
    {
        QFETCH(unsigned, dpi);
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(int, height);
        // Both coordinates start at 10, so one expected x serves for the two.
        QCOMPARE(vq::runner::scaleToDpi({10, 10, 1280, 800}, dpi), (PixelRect{x, x, width, height}));
    }

    void darkTitleBar_data()
    {
        QTest::addColumn<std::optional<std::uint32_t>>("appsUseLightTheme");
        QTest::addColumn<std::optional<bool>>("dark");
        QTest::newRow("dark mode") << std::optional<std::uint32_t>(0) << std::optional<bool>(true);
        QTest::newRow("light mode") << std::optional<std::uint32_t>(1) << std::optional<bool>(false);
        // Only 0 means dark; other numbers count as light.
        QTest::newRow("any other value") << std::optional<std::uint32_t>(2) << std::optional<bool>(false);
        // A missing value gives an empty optional, which differs from false: the theme is unknown,
        // not light.
        QTest::newRow("unreadable") << std::optional<std::uint32_t>() << std::optional<bool>();
    }
    void darkTitleBar()
    {
        QFETCH(std::optional<std::uint32_t>, appsUseLightTheme);
        QFETCH(std::optional<bool>, dark);
        QCOMPARE(vq::runner::darkTitleBar(appsUseLightTheme), dark);
    }

    void consoleChoice_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<bool>("debugger");
        QTest::addColumn<bool>("opensOwn");
        QTest::newRow("from a terminal") << true << false << false;
        QTest::newRow("from a terminal, debugged") << true << true << false;
        QTest::newRow("plain launch") << false << false << false;
        // A console of its own needs both conditions: a debugger and no attached console.
        QTest::newRow("under a debugger") << false << true << true;
    }
    void consoleChoice()
    {
        QFETCH(bool, attached);
        QFETCH(bool, debugger);
        QFETCH(bool, opensOwn);
        // Only OpenOwn is told apart, so a mix-up among other choices would pass here.
        QCOMPARE(vq::runner::consoleChoice(attached, debugger) == ConsoleChoice::OpenOwn, opensOwn);
    }

    void sameUser_data()
    {
        QTest::addColumn<std::optional<std::string>>("server");
        QTest::addColumn<std::string>("own");
        QTest::addColumn<bool>("same");
        QTest::newRow("same SID") << std::optional<std::string>("S-1-5-21-1-2-3-1001") << std::string("S-1-5-21-1-2-3-1001")
                                  << true;
        QTest::newRow("foreign SID") << std::optional<std::string>("S-1-5-21-1-2-3-1002")
                                     << std::string("S-1-5-21-1-2-3-1001") << false;
        QTest::newRow("same uid") << std::optional<std::string>("1000") << std::string("1000") << true;
        // Uid 0 gets no exception: root is as foreign as another user.
        QTest::newRow("foreign uid") << std::optional<std::string>("0") << std::string("1000") << false;
        QTest::newRow("server unknown") << std::optional<std::string>() << std::string("1000") << false;
        // Equal texts are not enough; an empty identity matches nothing, not even another empty
        // one.
        QTest::newRow("both empty") << std::optional<std::string>("") << std::string("") << false;
    }
    void sameUser()
    {
        QFETCH(std::optional<std::string>, server);
        QFETCH(std::string, own);
        QFETCH(bool, same);
        QCOMPARE(vq::runner::sameUser(server, own), same);
    }

    void frameCarriesArgumentsExactly()
    {
        // The empty argument in the middle must survive framing, unlike in linksAmong.
        const std::vector<std::string> arguments{"--background", "", "velloquin://pair?x=\xC3\xBC"};
        const std::string frame = encodeHandOver(arguments);
        HandOverReader reader;
        // Byte by byte, as a slow pipe may deliver it.
        for (std::size_t i = 0; i + 1 < frame.size(); ++i)
            QCOMPARE(reader.feed(frame.data() + i, 1), HandOverReader::Status::NeedMore);
        // The reader keeps its progress between calls, and only the final byte completes the
        // frame.
        QCOMPARE(reader.feed(frame.data() + frame.size() - 1, 1), HandOverReader::Status::Complete);
        QCOMPARE(reader.arguments(), arguments);
    }

    void frameLimits_data()
    {
        QTest::addColumn<std::size_t>("argumentBytes");
        QTest::addColumn<bool>("fits");
        // 65535 bytes plus the closing NUL make 65536, the largest content accepted; the header is
        // not counted.
        QTest::newRow("exactly 64 KiB with its NUL") << std::size_t(kMaxHandOverBytes - 1) << true;
        QTest::newRow("one byte more") << std::size_t(kMaxHandOverBytes) << false;
    }
    void frameLimits()
    {
        QFETCH(std::size_t, argumentBytes);
        QFETCH(bool, fits);
        // An empty string is how encodeHandOver reports refusal.
        QCOMPARE(!encodeHandOver({std::string(argumentBytes, 'a')}).empty(), fits);
        QCOMPARE(kHandOverTimeout, std::chrono::milliseconds(2000));
    }

    void oversizedFrameIsRefusedFromItsHeader()
    {
        HandOverReader reader;
        // The length is read most significant byte first: 0x00010001 is 65537. Refusal comes
        // before any content arrives.
        const char header[] = {0x00, 0x01, 0x00, 0x01}; // 64 KiB + 1
        QCOMPARE(reader.feed(header, 4), HandOverReader::Status::TooLarge);
        QVERIFY(reader.arguments().empty());
    }

    // The explicit length 3 keeps the NUL inside the string. As NUL ends an argument in the frame,
    // "a\0b" would otherwise arrive as two.
    void argumentWithNulCannotBeFramed() { QVERIFY(encodeHandOver({std::string("a\0b", 3)}).empty()); }
};

// No application object is created, as none of these checks needs an event loop.
QTEST_APPLESS_MAIN(RunnerRulesTest)
#include "test_runner_rules.moc"
