// The entry of a folder's test bundle (see test_bundle.h): `tests_<folder> <test> [QtTest arguments]`
// runs the one test, as its own program would with the same arguments.
//
// The test's name is kept in VQ_BUNDLED_TEST for the processes it starts: a test that runs its own
// program again (QCoreApplication::applicationFilePath() with a test function as argument) reaches
// the same test without knowing it is bundled.
#include "test_bundle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, vq::testing::BundledTest> &registry()
{
    static std::map<std::string, vq::testing::BundledTest> tests;
    return tests;
}

std::string testName(const char *file)
{
    std::string name(file);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool vq::testing::registerBundledTest(const char *file, BundledTest run)
{
    return registry().emplace(testName(file), run).second;
}

int main(int argc, char *argv[])
{
    const auto &tests = registry();
    if (argc >= 2) {
        const auto named = tests.find(argv[1]);
        if (named != tests.end()) {
            setenv("VQ_BUNDLED_TEST", argv[1], 1);
            // The test sees its own name as the program's (QtTest's output, the application's name).
            std::string program(argv[0]);
            const auto slash = program.find_last_of('/');
            program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + argv[1];
            argv[1] = program.data();
            return named->second(argc - 1, argv + 1);
        }
    }
    if (const char *inherited = std::getenv("VQ_BUNDLED_TEST")) {
        const auto named = tests.find(inherited);
        if (named != tests.end())
            return named->second(argc, argv);
    }
    std::fprintf(stderr, "usage: %s <test> [QtTest arguments]\ntests:", argc > 0 ? argv[0] : "tests");
    for (const auto &[name, run] : tests)
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}
