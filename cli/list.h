#pragma once
// duvid list: every serial port and USB HID device the program could use,
// with what each is (driver, vendor and product), its node and whether
// this user may open it. Opens no serial port; a HID device is opened only
// to read its ids, as the search does.
#include <string>

#include "cli/context.h"
#include "cli/report.h"

namespace duvid::cli {

Outcome ListDevices(Context& ctx, Json& body, std::string& text);

} // namespace duvid::cli
