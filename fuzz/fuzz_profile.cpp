// A profile's text, as duvid profile apply reads it: whatever the file
// holds, the result is a section or more, or bad input with a message that
// names the file; no exception gets out (nlohmann throws for numbers out
// of range, bad UTF-8 and wrong types, and a reader that missed a check
// would abort the program).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/profile_cli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace duvid::cli;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Devices devices = AllDevices({});
    const Outcome o = ParseProfile("profile.json", text, devices);
    if (o.ok()) {
        bool any = false;
        for (const auto& d : devices)
            any = any || d->HasSection();
        if (!any)
            __builtin_trap();
    } else {
        if (o.status != ExitStatus::BadInput || o.error.rfind("profile.json: ", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
