#pragma once
// duvid status: one report of all three devices.
#include <string>

#include "cli/context.h"
#include "cli/report.h"

namespace duvid::cli {

// Every device is asked, whatever the others did; the status is that of
// the first device (Dallas reader, card reader, drawer controller) that
// failed, 0 when none did.
Outcome Status(Context& ctx, Json& body, std::string& text);

} // namespace duvid::cli
