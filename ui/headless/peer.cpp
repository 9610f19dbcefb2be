// The headless peer: a window's controls as plain records that tests read.
#include <algorithm>

#include "ui/headless/internal.h"

namespace duvid::ui::headless {

// Escaping line breaks keeps a log entry on one line. The text a"b followed by a line feed comes
// out as "a\"b\n". Working byte by byte is sound for UTF-8, whose multi-byte characters contain no
// ASCII bytes.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// As in the other setters, an unknown id changes nothing here; Get reports it.
void HeadlessPeer::EnableControl(int id, bool enable)
{
    if (ControlState* c = Get(id))
        c->enabled = enable;
}

bool HeadlessPeer::IsControlEnabled(int id) const
{
    const ControlState* c = Get(id);
    // A control that the template lacks reads as disabled, and likewise as hidden in
    // IsControlVisible.
    return c && c->enabled;
}

void HeadlessPeer::ShowControl(int id, bool show)
{
    if (ControlState* c = Get(id))
        c->visible = show;
}

bool HeadlessPeer::IsControlVisible(int id) const
{
    const ControlState* c = Get(id);
    return c && c->visible;
}

void HeadlessPeer::SetControlText(int id, const std::string& text)
{
    if (ControlState* c = Get(id)) {
        c->text = text;
        ++c->textSets;
    }
}

std::string HeadlessPeer::GetControlText(int id) const
{
    const ControlState* c = Get(id);
    return c ? c->text : std::string();
}

// Checking a radio button here leaves the rest of its group alone; only a simulated click unchecks
// the others.
void HeadlessPeer::SetControlCheck(int id, int state)
{
    ControlState* c = Get(id);
    if (c && (c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton))
        c->check = state;
}

int HeadlessPeer::GetControlCheck(int id) const
{
    const ControlState* c = Get(id);
    return c ? c->check : 0;
}

void HeadlessPeer::FocusControl(int id, bool)
{
    // The focus alone: no selection is kept here.
    if (Get(id))
        m_w.focus = id;
}

void HeadlessPeer::SetControlTextLimit(int id, int maxChars)
{
    ControlState* c = Get(id);
    // Zero or a negative number removes the limit. Text already in the edit is not shortened.
    if (c && c->kind == ControlKind::Edit)
        c->textLimit = maxChars > 0 ? maxChars : 0;
}

void HeadlessPeer::SetProgressRange(int id, int lower, int upper)
{
    if (ControlState* c = Get(id)) {
        c->rangeLower = lower;
        c->rangeUpper = upper;
    }
}

void HeadlessPeer::GetProgressRange(int id, int& lower, int& upper) const
{
    const ControlState* c = Get(id);
    // Both outputs are written even for an unknown id, which gives 0 and 0.
    lower = c ? c->rangeLower : 0;
    upper = c ? c->rangeUpper : 0;
}

void HeadlessPeer::SetProgressPos(int id, int pos)
{
    if (ControlState* c = Get(id))
        c->pos = pos;
}

int HeadlessPeer::GetProgressPos(int id) const
{
    const ControlState* c = Get(id);
    return c ? c->pos : 0;
}

void HeadlessPeer::GetClientSize(int& width, int& height) const
{
    // The template's size at the dialog base units of an 8-point dialog
    // font on a 96-dpi screen (6 x 13 pixels).
    const DialogTemplate* t = FindDialogTemplate(m_w.templateId);
    // Multiplying before dividing keeps the precision: 187 units wide gives 1122 / 4 = 280 pixels,
    // and 100 units high gives 1300 / 8 = 162. Without a template the size is 0 by 0.
    width = t ? t->cx * 6 / 4 : 0;
    height = t ? t->cy * 13 / 8 : 0;
}

void HeadlessPeer::DrawIcon(int x, int y, HICON icon)
{
    if (painting)
        m_w.iconDraws.push_back({x, y, icon});
    else
        m_backend.Error(m_w.Name() + ": DrawIcon outside OnPaint");
}

void HeadlessPeer::SetTimer(unsigned id, unsigned elapseMs)
{
    // Removing the old timer first keeps one timer per id, so setting it again restarts its
    // period: 500 ms set at 1000 falls due at 1500.
    KillTimer(id);
    m_w.timers.push_back({id, elapseMs, m_backend.Now() + elapseMs, ++m_backend.m_order});
}

void HeadlessPeer::KillTimer(unsigned id)
{
    std::erase_if(m_w.timers, [id](const TimerState& t) { return t.id == id; });
}

// This only stores the result and destroys nothing. Once the window has no dialog, the request is
// ignored.
void HeadlessPeer::EndModalRequested()
{
    if (m_w.dialog)
        m_w.endRequested = m_w.dialog->EndResult();
}

void HeadlessPeer::DialogDestroyed()
{
    m_backend.Note("object destroyed " + m_w.Name());
    m_backend.DestroyWindow(m_w);
}

// Each unknown id is reported once per window, however often it is used, with unknownIds as the
// memory. HasControl goes to Find directly, so code can ask whether a control exists without
// causing an error.
ControlState* HeadlessPeer::Get(int id) const
{
    ControlState* c = m_w.Find(id);
    if (!c) {
        if (std::find(m_w.unknownIds.begin(), m_w.unknownIds.end(), id) == m_w.unknownIds.end()) {
            m_w.unknownIds.push_back(id);
            m_backend.Error(m_w.Name() + " has no control " + std::to_string(id));
        }
    }
    return c;
}

} // namespace duvid::ui::headless
