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
//     control t=12 window=9100 id=1026 kind=checkbox text="Enable Dallas" enabled=1 visible=1 check=1 x=.. y=.. w=.. h=.. need-w=.. need-h=..
//     window-ready t=12 window=9100
//     box-shown t=900 caption="DuvidSetup" text="Setup complete!" type=ok
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/template.h"

namespace duvid::ui {

class CDialog;
class SheetSession;
enum class Event;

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

// The lines every GUI backend writes, made here alone so that the wx and
// the Win32 program trace the same events in the same words; a backend
// only says what its toolkit shows. Rectangles are in screen pixels.
struct TraceRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A control as the toolkit shows it.
struct ControlTrace {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::string text;
    bool enabled = false;
    bool visible = false;
    int check = 0;                      // check boxes and radio buttons
    int lower = 0, upper = 0, pos = 0;  // progress bars
    int limit = 0;                      // edit fields
    bool multiline = false;
    TraceRect rect;
    // The least size that shows the control's content whole (its text, with
    // the indicator or frame that the toolkit draws around it), as far as
    // the backend knows it; 0 where nothing is needed in that direction (a
    // one-line edit scrolls its text sideways, a progress bar has no text).
    // Traced as need-w and need-h when either is known.
    int needW = 0, needH = 0;
};

// kind "dialog" or "sheet".
void TraceWindowShown(const char* kind, const std::string& window, const std::string& title, TraceRect r);
// event "control" (as the window is ready) or "control-changed".
void TraceControl(const char* event, const std::string& window, const ControlTrace& c);
void TraceWindowReady(const std::string& window);
void TracePageShown(const std::string& window);
void TraceWindowClosed(const char* kind, const std::string& window, int result);
void TraceSheetTab(size_t index, const std::string& caption, TraceRect r);
// name "ok" or "cancel".
void TraceSheetButton(const char* name, const std::string& text, TraceRect r);
void TraceBoxShown(const std::string& caption, const std::string& text, bool yesNo);
// answer IDOK, IDYES, IDNO, or 0 when the box could not be shown.
void TraceBoxClosed(int answer);

// The user's input, traced around its dispatch to the window layer: an
// "event" line before and, where the handler may run long, a "handled"
// line after, so that a test knows when the handler is done.
// kind: "click", "dblclick", "change", ... as the backend names it.
void TracedControlEvent(CDialog& dlg, const std::string& window, const char* kind, Event event, int id,
                        uint64_t inputAgeMs);
void TracedTimer(CDialog& dlg, const std::string& window, unsigned id);
// F1: the application's main window gets the request.
void TracedHelpRequest();
// The close box (or Escape) on a dialog.
void TracedClose(CDialog& dlg, const std::string& window);
// The sheet's OK and Cancel buttons and its close box.
void TracedSheetOK(SheetSession& session, uint64_t inputAgeMs);
void TracedSheetCancel(SheetSession& session, uint64_t inputAgeMs);
void TracedSheetClose(SheetSession& session);

} // namespace duvid::ui
