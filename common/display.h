#pragma once
// The one form in which text from outside (a device, a file, a socket, an
// argument, /proc) is shown on a terminal or in text output: a control
// character never reaches the terminal as itself, where it could clear the
// screen, set the window title or forge a line of output. The C0 controls
// (U+0000..U+001F, the line end too), DEL and the C1 controls
// (U+0080..U+009F) are written as \x.. with their two hex digits, as the
// Dallas codes are; so is every byte that is no part of a valid UTF-8
// character. A backslash stays itself. Everything else passes unchanged.
// JSON output does not go through it: its escapes are JSON's own.
#include <string>
#include <string_view>

namespace duvid {

std::string ForDisplay(std::string_view text);

// Whether ForDisplay leaves text as it is.
bool IsDisplayable(std::string_view text);

} // namespace duvid
