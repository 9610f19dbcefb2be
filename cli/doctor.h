#pragma once
// duvid doctor: why a device is not reached. Checks COM5 (which device it
// is, whether it opens, and when it does not: the group to join, or who
// holds it), the udev rule, and every USB device of vendor 1C8A (which one,
// its node, whether this user may open it); each failed check says what to
// do. Reads nothing from the devices and writes nothing to them.
#include <string>

#include "cli/context.h"
#include "cli/report.h"

namespace duvid::cli {

Outcome Doctor(Context& ctx, Json& body, std::string& text);

} // namespace duvid::cli
