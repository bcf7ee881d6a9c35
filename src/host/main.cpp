// The Velloquin executable on this host: loads the application library from beside itself and calls
// its entry point with the arguments that follow the program name.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string executableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, static_cast<size_t>(n));
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string library = executableFolder() + "/libapp.so";
    void *handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Velloquin: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    using Entry = int (*)(int, char **);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "velloquinMain"));
    if (!entry) {
        std::fprintf(stderr, "Velloquin: %s has no entry point\n", library.c_str());
        return 1;
    }
    return entry(argc - 1, argv + 1);
}
