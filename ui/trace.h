#pragma once
// The GUI trace for end-to-end tests: when the environment variable
// DUVID_UI_TRACE names a file, a GUI backend writes one line per event
// into it (windows shown and closed, every control with its screen
// rectangle, boxes, clicks handled, timers), flushed at once, so a test can
// learn what is on screen and where, and drive it with real input.
//
// A line is an event name followed by key=value fields; text values are
// quoted, with \n, \r, \t, \" and \\ escaped:
//
//     window-shown t=12 kind=dialog window=9100 title="Vexo Duvid Setup" x=511 y=463 w=258 h=97
//     control t=12 window=9100 id=1026 kind=checkbox text="Enable Dallas" enabled=1 visible=1 check=1 x=.. y=.. w=.. h=..
//     window-ready t=12 window=9100
//     box-shown t=900 caption="DuvidSetup" text="Setup complete!" type=ok
#include <string>

#include "ui/template.h"

namespace duvid::ui {

class TraceLine {
public:
    explicit TraceLine(const char* event);
    TraceLine& Field(const char* key, const std::string& raw);
    TraceLine& Field(const char* key, long long value);
    TraceLine& Text(const char* key, const std::string& text);
    TraceLine& Rect(int x, int y, int w, int h);
    // Writes the line (when tracing is on).
    void Write();

private:
    std::string m_line;
};

// A control's kind as the trace names it: "button", "checkbox", "radio",
// "edit", "label", "groupbox", "progress", "picture".
const char* TraceKindName(ControlKind kind);

// Opens the file named by DUVID_UI_TRACE (truncating it); nothing when the
// variable is unset or empty. Backend start-up (StartBackendCommon) opens
// it, and the stop closes it.
void OpenTrace();
void CloseTrace();
bool TraceOn();

} // namespace duvid::ui
