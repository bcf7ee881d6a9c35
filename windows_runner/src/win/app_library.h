#pragma once
// The application library, data\app.dll beside the executable, and its four entry points.

#include "velloquin_host.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vq::runner {

struct AppLibrary {
    HMODULE module = nullptr;
    VelloquinRegisterPluginsFunction registerPlugins = nullptr;
    VelloquinHostMessageFunction hostMessage = nullptr;
    VelloquinDeliverLinkFunction deliverLink = nullptr;
    VelloquinMainFunction main = nullptr;

    // Loads the library by its absolute path; the loader looks for its dependencies in its own folder and
    // the system's, never in the working directory. None when it or one of its entry points is missing.
    static std::optional<AppLibrary> load();

    // Runs the application's entry point with these arguments.
    int run(const std::vector<std::string> &arguments) const;
};

// The folder of this executable, without a trailing separator.
std::wstring executableFolder();

} // namespace vq::runner
