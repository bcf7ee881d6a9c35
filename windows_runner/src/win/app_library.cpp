/*
 * Locates the executable's folder, loads app.dll from the data folder below it and resolves the
 * entry points by name. The search folders must be set before the load, because the library's own
 * imports are resolved during that call. load returns a library only when all its entry points
 * were found, and run relies on this when it calls main unchecked.
 */
#include "app_library.h"

namespace vq::runner {

namespace {

template<typename Function>
Function entry(HMODULE module, const char *name)
{
    // The step through void * avoids compiler warnings about casts between unlike function types.
    // A missing export comes out null, which load tests for.
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A truncated path reports the full buffer size, so only a smaller length proves the path
        // complete; otherwise the buffer doubles and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::optional<AppLibrary> AppLibrary::load()
{
    const std::wstring folder = executableFolder();
    if (folder.empty())
        return std::nullopt;
    // Every DLL the process loads later comes from data\ too: Qt's and GStreamer's plug-ins in its
    // sub-folders import the libraries there (a QML plug-in needs Qt6QmlWorkerScript.dll, which
    // nothing has loaded before it). The search stays without the current folder and PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const std::wstring data = folder + L"\\data";
    if (!AddDllDirectory(data.c_str()))
        return std::nullopt;
    const std::wstring path = data + L"\\app.dll";
    AppLibrary library;
    // The load-folder flag requires an absolute path, which executableFolder supplies.
    library.module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library.module)
        return std::nullopt;
    library.registerPlugins = entry<VelloquinRegisterPluginsFunction>(library.module, "velloquinRegisterPlugins");
    library.hostMessage = entry<VelloquinHostMessageFunction>(library.module, "velloquinHostMessage");
    library.deliverLink = entry<VelloquinDeliverLinkFunction>(library.module, "velloquinDeliverLink");
    library.main = entry<VelloquinMainFunction>(library.module, "velloquinMain");
    if (!library.registerPlugins || !library.hostMessage || !library.deliverLink || !library.main)
        return std::nullopt;
    return library;
}

int AppLibrary::run(const std::vector<std::string> &arguments) const
{
    // The entry point takes writable strings, so it gets copies, which must outlive the call. They
    // are complete before any pointer is taken, as later growth could move them.
    std::vector<std::string> copies = arguments;
    std::vector<char *> argv;
    for (auto &argument : copies)
        argv.push_back(argument.data());
    // The closing null follows the argv convention and is not counted. No program name is added:
    // argv[0] is the first argument given.
    argv.push_back(nullptr);
    return main(static_cast<int>(copies.size()), argv.data());
}

} // namespace vq::runner
