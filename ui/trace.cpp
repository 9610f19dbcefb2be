#include "ui/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace duvid::ui {
namespace {

std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::chrono::steady_clock::time_point g_start;

long long Elapsed()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
}

} // namespace

void OpenTrace()
{
    std::lock_guard lock(g_mutex);
    const char* path = std::getenv("DUVID_UI_TRACE");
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

bool TraceOn()
{
    std::lock_guard lock(g_mutex);
    return g_file != nullptr;
}

TraceLine::TraceLine(const char* event) : m_line(event)
{
    std::lock_guard lock(g_mutex);
    m_line += " t=" + std::to_string(g_file ? Elapsed() : 0);
}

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
    std::fputs((m_line + "\n").c_str(), g_file);
    std::fflush(g_file);
}

const char* TraceKindName(ControlKind k)
{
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

} // namespace duvid::ui
