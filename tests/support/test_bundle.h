// The test programs of a folder linked as one executable (a unity build, VQ_UNITY): each test source
// registers its test object under its own file name, and the executable runs the test named by its
// first argument (tests/support/test_bundle.cpp). Compiling a folder's tests as a few large units
// instead of one program each is most of what a build from nothing saves; CTest still runs every test
// as its own process, under the same name, with the same arguments after the name.
//
// A unity build includes this header ahead of every test source. QTEST_MAIN and QTEST_GUILESS_MAIN
// keep their meaning (the same application object, set up the same way) but register the test
// instead of defining main().
#pragma once

#include <QTest>

namespace vq::testing {

using BundledTest = int (*)(int argc, char *argv[]);

// Registers the test of the source file `file`: its name without folder and extension is the test's.
bool registerBundledTest(const char *file, BundledTest run);

} // namespace vq::testing

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN

#define VQ_BUNDLED_TEST_MAIN(TestObject, ...)                                                                          \
    static int vqRunBundledTest_##TestObject(int argc, char *argv[])                                                   \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }                                                                                                                  \
    [[maybe_unused]] static const bool vqBundledTest_##TestObject =                                                    \
        ::vq::testing::registerBundledTest(__FILE__, &vqRunBundledTest_##TestObject);

#define QTEST_MAIN(TestObject) VQ_BUNDLED_TEST_MAIN(TestObject, QTEST_MAIN_SETUP())
#define QTEST_GUILESS_MAIN(TestObject) VQ_BUNDLED_TEST_MAIN(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
