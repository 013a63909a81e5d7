#pragma once
// Helpers of the GL view's tests.

#include <dlfcn.h>
#include <link.h>

#include <string>

// Mesa's driver is unloaded when the last context goes; its few bytes kept
// for the process would then be reported from an unknown module, past the
// leak suppressions. Pinning the loaded driver keeps its name in the reports.
inline void PinGlDrivers()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("gallium") != std::string::npos ||
                name.find("libLLVM") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

