#include "ui/trace.h"

#include "ui/backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace duvid::ui {
namespace {

// Guards g_file and g_start. It is not recursive, so code that holds it must not build or write a
// TraceLine.
std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::chrono::steady_clock::time_point g_start;

// Milliseconds since the trace was opened. The caller holds g_mutex.
long long Elapsed()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
}

} // namespace

void OpenTrace()
{
    std::lock_guard lock(g_mutex);
    const char* path = std::getenv("DUVID_UI_TRACE");
    // An open trace stays as it is: a second call neither truncates the file nor restarts the
    // clock.
    if (g_file || !path || !*path)
        return;
    // Binary: one LF a line on every platform (a text stream on Windows
    // would end each line with CR LF).
    g_file = std::fopen(path, "wb");
    g_start = std::chrono::steady_clock::now();
}

void CloseTrace()
{
    std::lock_guard lock(g_mutex);
    if (g_file)
        std::fclose(g_file);
    g_file = nullptr;
}

// Lets a caller skip the work of gathering values that no one would write.
bool TraceOn()
{
    std::lock_guard lock(g_mutex);
    return g_file != nullptr;
}

TraceLine::TraceLine(const char* event) : m_line(event)
{
    std::lock_guard lock(g_mutex);
    // The time is that of the line's start, not of its writing; without an open trace it is 0.
    m_line += " t=" + std::to_string(g_file ? Elapsed() : 0);
}

// The value goes in as it is, so it must hold no spaces or line breaks; free text belongs in Text.
TraceLine& TraceLine::Field(const char* key, const std::string& raw)
{
    m_line += std::string(" ") + key + "=" + raw;
    return *this;
}

TraceLine& TraceLine::Field(const char* key, long long value)
{
    return Field(key, std::to_string(value));
}

TraceLine& TraceLine::Text(const char* key, const std::string& text)
{
    // Escaping keeps a text on one line and its end recognisable: a"b becomes "a\"b", and a real
    // line break becomes the two characters \n. Other bytes, those of UTF-8 included, pass
    // unchanged.
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default: quoted += c;
        }
    }
    return Field(key, quoted + "\"");
}

TraceLine& TraceLine::Rect(int x, int y, int w, int h)
{
    return Field("x", x).Field("y", y).Field("w", w).Field("h", h);
}

void TraceLine::Write()
{
    std::lock_guard lock(g_mutex);
    if (!g_file)
        return;
    // The whole line goes out in one call under the lock, so lines of different threads do not
    // mix.
    std::fputs((m_line + "\n").c_str(), g_file);
    std::fflush(g_file);
}

const char* TraceKindName(ControlKind k)
{
    // With no default case, a compiler can warn when a new kind is missing here.
    switch (k) {
    case ControlKind::PushButton: return "button";
    case ControlKind::CheckBox: return "checkbox";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::Edit: return "edit";
    case ControlKind::Label: return "label";
    case ControlKind::GroupBox: return "groupbox";
    case ControlKind::ProgressBar: return "progress";
    case ControlKind::Picture: return "picture";
    }
    return "control";
}

void TraceWindowShown(const char* kind, const std::string& window, const std::string& title, TraceRect r)
{
    TraceLine("window-shown")
        .Field("kind", kind)
        .Field("window", window)
        .Text("title", title)
        .Rect(r.x, r.y, r.w, r.h)
        .Write();
}

void TraceControl(const char* event, const std::string& window, const ControlTrace& c)
{
    TraceLine line(event);
    line.Field("window", window).Field("id", c.id).Field("kind", TraceKindName(c.kind));
    line.Text("text", c.text);
    line.Field("enabled", c.enabled ? 1 : 0).Field("visible", c.visible ? 1 : 0);
    if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton)
        line.Field("check", c.check);
    if (c.kind == ControlKind::ProgressBar)
        line.Field("lower", c.lower).Field("upper", c.upper).Field("pos", c.pos);
    if (c.kind == ControlKind::Edit)
        line.Field("limit", c.limit).Field("multiline", c.multiline ? 1 : 0);
    line.Rect(c.rect.x, c.rect.y, c.rect.w, c.rect.h);
    if (c.needW > 0 || c.needH > 0)
        line.Field("need-w", c.needW).Field("need-h", c.needH);
    line.Write();
}

void TraceWindowReady(const std::string& window)
{
    TraceLine("window-ready").Field("window", window).Write();
}

void TracePageShown(const std::string& window)
{
    TraceLine("page-shown").Field("window", window).Write();
}

void TraceWindowClosed(const char* kind, const std::string& window, int result)
{
    TraceLine("window-closed").Field("kind", kind).Field("window", window).Field("result", result).Write();
}

void TraceSheetTab(size_t index, const std::string& caption, TraceRect r)
{
    TraceLine("tab")
        .Field("window", "sheet")
        .Field("index", static_cast<long long>(index))
        .Text("caption", caption)
        .Rect(r.x, r.y, r.w, r.h)
        .Write();
}

void TraceSheetButton(const char* name, const std::string& text, TraceRect r)
{
    TraceLine("button").Field("window", "sheet").Field("name", name).Text("text", text).Rect(r.x, r.y, r.w, r.h).Write();
}

void TraceBoxShown(const std::string& caption, const std::string& text, bool yesNo)
{
    TraceLine("box-shown").Text("caption", caption).Text("text", text).Field("type", yesNo ? "yesno" : "ok").Write();
}

void TraceBoxClosed(int answer)
{
    // 0 becomes "none"; an answer other than 0, IDYES and IDNO is written as "ok".
    TraceLine("box-closed")
        .Field("answer", answer == IDYES ? "yes" : answer == IDNO ? "no" : answer ? "ok" : "none")
        .Write();
}

void TracedControlEvent(CDialog& dlg, const std::string& window, const char* kind, Event event, int id,
                        uint64_t inputAgeMs)
{
    TraceLine("event")
        .Field("kind", kind)
        .Field("window", window)
        .Field("id", id)
        .Field("age", static_cast<long long>(inputAgeMs))
        .Write();
    const std::string name = window;  // the handler may end the window
    // The handler may destroy the dialog, so dlg and window are not used after this call.
    DispatchControlEvent(dlg, event, id, inputAgeMs);
    TraceLine("handled").Field("kind", kind).Field("window", name).Field("id", id).Write();
}

// No "handled" line follows a timer, so a test sees when it fired but not when its handler was
// done.
void TracedTimer(CDialog& dlg, const std::string& window, unsigned id)
{
    TraceLine("timer").Field("window", window).Field("id", static_cast<long long>(id)).Write();
    DispatchTimer(dlg, id);
}

void TracedHelpRequest()
{
    TraceLine("event").Field("kind", "help").Write();
    DispatchHelpRequest();
}

// Nothing is written after the dispatch, which may have closed the dialog.
void TracedClose(CDialog& dlg, const std::string& window)
{
    TraceLine("event").Field("kind", "close").Field("window", window).Write();
    DispatchClose(dlg);
}

void TracedSheetOK(SheetSession& session, uint64_t inputAgeMs)
{
    TraceLine("event").Field("kind", "ok").Field("window", "sheet").Field("age", static_cast<long long>(inputAgeMs)).Write();
    // The result is not looked at: "handled" is written even when a page refused and the sheet
    // stays open. "window-closed" is the line that tells of the end.
    session.PressOK();
    TraceLine("handled").Field("kind", "ok").Field("window", "sheet").Write();
}

void TracedSheetCancel(SheetSession& session, uint64_t inputAgeMs)
{
    TraceLine("event")
        .Field("kind", "cancel")
        .Field("window", "sheet")
        .Field("age", static_cast<long long>(inputAgeMs))
        .Write();
    session.PressCancel();
}

// The close box acts as Cancel, but its line has its own kind and no age.
void TracedSheetClose(SheetSession& session)
{
    TraceLine("event").Field("kind", "close").Field("window", "sheet").Write();
    session.PressCancel();
}

} // namespace duvid::ui
