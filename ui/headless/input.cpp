// The headless backend's simulated input: clicks, typing and pasting, the
// sheet's buttons, the close box, help, painting, as the user would make
// them, refused where the user could not.
#include "common/utf8.h"
#include "ui/headless/internal.h"

namespace duvid::ui::headless {

// Passing the present time gives the click an age of zero, so its log entry has no "made" part.
bool HeadlessBackend::Click(CDialog& dlg, int id)
{
    return ClickMadeAt(dlg, id, Now());
}

// A missing window or control is a mistake in the script and goes to Errors(). A control that the
// user could not press just leaves a "click refused" entry in the log. Either way the result is
// false and no check state or focus has changed.
bool HeadlessBackend::ClickMadeAt(CDialog& dlg, int id, uint64_t madeAt)
{
    Window* w = LiveWindow(dlg);
    if (!w) {
        Error("click on " + std::to_string(id) + " of a dialog without a window");
        return false;
    }
    ControlState* c = w->Find(id);
    if (!c) {
        Error("click on " + std::to_string(id) + ", which " + w->Name() + " lacks");
        return false;
    }
    if (!Usable(*w) || !c->enabled || !c->visible || !IsButtonKind(c->kind)) {
        Note("click refused " + w->Name() + " " + std::to_string(id));
        return false;
    }
    // The new check state is stored before the message map runs, so the handler already reads the
    // state after the click.
    if (c->kind == ControlKind::CheckBox) {
        c->check = c->check ? 0 : 1;
    } else if (c->kind == ControlKind::RadioButton) {
        // The group comes from the template, and ids without a control in the window are skipped.
        // With a group of 10, 11 and 12, a click on 11 leaves the checks at 0, 1, 0.
        for (int r : RadioGroupOf(dlg.Template(), id))
            if (ControlState* rc = w->Find(r))
                rc->check = r == id ? 1 : 0;
    }
    w->focus = id;
    const uint64_t now = Now();
    Note("click " + w->Name() + " " + std::to_string(id) +
         (madeAt < now ? " made " + std::to_string(madeAt) : std::string()));
    // A click made at 400 and delivered at 1000 reaches the handler with an age of 600. A madeAt
    // equal to or later than now gives 0, as the unsigned subtraction would otherwise wrap round
    // to a huge age.
    DispatchControlEvent(dlg, Event::Clicked, id, madeAt < now ? now - madeAt : 0);
    return true;
}

// False can also mean that the text went in partly: refused characters are skipped, while those
// accepted stay in the edit.
bool HeadlessBackend::Type(CDialog& dlg, int id, const std::string& text)
{
    Window* w = LiveWindow(dlg);
    ControlState* c = w ? w->Find(id) : nullptr;
    if (!c || c->kind != ControlKind::Edit) {
        Error("typing into " + std::to_string(id) + ", which is no edit of a window");
        return false;
    }
    if (!Usable(*w) || !c->enabled || !c->visible) {
        Note("typing refused " + w->Name() + " " + std::to_string(id));
        return false;
    }
    // An edit that has no template entry is treated as single-line.
    const ControlTemplate* ct = FindControlTemplate(dlg.Template(), id);
    bool multiLine = ct && (ct->editStyle & edit_style::kMultiLine);
    w->focus = id;
    Note("type " + w->Name() + " " + std::to_string(id) + " " + Quoted(text));
    bool all = true;
    for (const std::string& ch : utf8::Split(text)) {
        // The handler may have destroyed the window or changed the control.
        w = LiveWindow(dlg);
        c = w ? w->Find(id) : nullptr;
        if (!c)
            return false;
        if ((ch == "\n" || ch == "\r") && !multiLine) {
            all = false;
            continue;
        }
        // The length is measured afresh for each character, because the handler may have changed
        // the text or the limit. That is also why a refusal skips the character and does not end
        // the loop. With a limit of 3 and "ab" present, typing "cde" adds "c", refuses "d" and
        // "e", and returns false.
        if (c->textLimit > 0 && utf8::Length(c->text) >= static_cast<size_t>(c->textLimit)) {
            all = false;
            continue;
        }
        // The text grows before the event goes out, so the handler sees the character just typed.
        c->text += ch;
        DispatchControlEvent(dlg, Event::EditChange, id);
    }
    return all;
}

bool HeadlessBackend::ReplaceText(CDialog& dlg, int id, const std::string& text)
{
    Window* w = LiveWindow(dlg);
    ControlState* c = w ? w->Find(id) : nullptr;
    if (!c || c->kind != ControlKind::Edit) {
        Error("pasting into " + std::to_string(id) + ", which is no edit of a window");
        return false;
    }
    if (!Usable(*w) || !c->enabled || !c->visible) {
        Note("paste refused " + w->Name() + " " + std::to_string(id));
        return false;
    }
    w->focus = id;
    c->text = utf8::Truncate(text, c->textLimit);
    Note("paste " + w->Name() + " " + std::to_string(id) + " " + Quoted(c->text));
    DispatchControlEvent(dlg, Event::EditChange, id);
    // Compared after the handler has run: the result is true only if the edit then holds exactly
    // the given text, neither cut by the limit nor changed by the handler.
    return c->text == text;
}

bool HeadlessBackend::FireTimer(CDialog& dlg, unsigned id)
{
    Window* w = LiveWindow(dlg);
    if (!w)
        return false;
    for (TimerState& t : w->timers)
        if (t.id == id) {
            // The timer is set again before its handler runs, so that a KillTimer or SetTimer in
            // the handler has the last word. A 500 ms timer fired by hand at 1200 is next due at
            // 1700, and its fresh order number puts it behind timers already set for that time.
            t.dueAt = Now() + t.periodMs;
            t.order = ++m_order;
            Note("timer " + w->Name() + " " + std::to_string(id));
            // The handler may change w->timers, which can invalidate t and the loop's iterators,
            // so the function returns without touching them again.
            DispatchTimer(dlg, id);
            return true;
        }
    return false;
}

// The common gate of the sheet's buttons and tabs. True means that RunningSheet(), its sheet and
// its Session() are all non-null, which the callers rely on when they follow that chain unchecked.
bool HeadlessBackend::PressSheet(const char* what)
{
    Window* sw = RunningSheet();
    if (!sw || !sw->enabled || m_boxDepth > 0 || !sw->sheet || !sw->sheet->Session()) {
        Note(std::string("press refused ") + what);
        return false;
    }
    Note(std::string("press ") + what);
    return true;
}

bool HeadlessBackend::PressOK()
{
    if (!PressSheet("OK"))
        return false;
    return RunningSheet()->sheet->Session()->PressOK();
}

bool HeadlessBackend::PressCancel()
{
    if (!PressSheet("Cancel"))
        return false;
    // PressCancel reports just that the press was delivered, whereas PressOK passes on the
    // session's own answer.
    RunningSheet()->sheet->Session()->PressCancel();
    return true;
}

bool HeadlessBackend::PressCloseBox()
{
    if (!PressSheet("close box"))
        return false;
    // The close box takes the same path as Cancel; the log entry alone tells them apart.
    RunningSheet()->sheet->Session()->PressCancel();
    return true;
}

bool HeadlessBackend::SelectPage(size_t index)
{
    if (!PressSheet(("tab " + std::to_string(index)).c_str()))
        return false;
    return RunningSheet()->sheet->Session()->SelectPage(index);
}

bool HeadlessBackend::CloseBox(CDialog& dlg)
{
    Window* w = LiveWindow(dlg);
    // Pages are refused here, since they have no close box of their own.
    if (!w || !Usable(*w) || w->kind != WindowKind::Dialog) {
        Note("close box refused");
        return false;
    }
    Note("close box " + w->Name());
    DispatchClose(dlg);
    return true;
}

void HeadlessBackend::RequestHelp()
{
    Note("help");
    DispatchHelpRequest();
}

void HeadlessBackend::SetIconic(CDialog& dlg, bool iconic)
{
    if (Window* w = LiveWindow(dlg))
        w->iconic = iconic;
}

void HeadlessBackend::Paint(CDialog& dlg)
{
    Window* w = LiveWindow(dlg);
    if (!w)
        return;
    for (auto& p : m_peers)
        if (&p->W() == w) {
            // DrawIcon accepts drawing only while this flag is set, so it is raised just for the
            // length of the dispatch.
            p->painting = true;
            DispatchPaint(dlg);
            p->painting = false;
            return;
        }
}

} // namespace duvid::ui::headless
