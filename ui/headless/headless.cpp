#include "ui/headless/headless.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace duvid::ui::headless {

namespace {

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

bool IsButtonKind(ControlKind k)
{
    return k == ControlKind::PushButton || k == ControlKind::CheckBox || k == ControlKind::RadioButton;
}

bool TakesFocus(ControlKind k)
{
    return IsButtonKind(k) || k == ControlKind::Edit;
}

// Splits UTF-8 text into its characters.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> chars;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !chars.empty())
            chars.back() += c;
        else
            chars.emplace_back(1, c);
    }
    return chars;
}

} // namespace

// ---- Window -----------------------------------------------------------------

ControlState* Window::Find(int id)
{
    if (id == kNoId)
        return nullptr;
    for (ControlState& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

const ControlState* Window::Find(int id) const
{
    return const_cast<Window*>(this)->Find(id);
}

ControlState& Window::Control(int id)
{
    if (ControlState* c = Find(id))
        return *c;
    throw std::out_of_range(Name() + " has no control " + std::to_string(id));
}

const ControlState& Window::Control(int id) const
{
    return const_cast<Window*>(this)->Control(id);
}

bool Window::HasTimer(unsigned id) const
{
    return Timer(id) != nullptr;
}

const TimerState* Window::Timer(unsigned id) const
{
    for (const TimerState& t : timers)
        if (t.id == id)
            return &t;
    return nullptr;
}

std::string Window::Name() const
{
    switch (kind) {
    case WindowKind::Dialog: return "dialog " + std::to_string(templateId);
    case WindowKind::Page: return "page " + std::to_string(templateId);
    case WindowKind::Sheet: return "sheet";
    }
    return "window";
}

// ---- The peer: one window's controls --------------------------------------------

class HeadlessPeer final : public IWindowPeer {
public:
    HeadlessPeer(HeadlessBackend& backend, Window& w) : m_backend(backend), m_w(w) {}

    Window& W() { return m_w; }
    bool painting = false;

    bool HasControl(int id) const override { return m_w.Find(id) != nullptr; }
    void EnableControl(int id, bool enable) override
    {
        if (ControlState* c = Get(id))
            c->enabled = enable;
    }
    bool IsControlEnabled(int id) const override
    {
        const ControlState* c = Get(id);
        return c && c->enabled;
    }
    void ShowControl(int id, bool show) override
    {
        if (ControlState* c = Get(id))
            c->visible = show;
    }
    bool IsControlVisible(int id) const override
    {
        const ControlState* c = Get(id);
        return c && c->visible;
    }
    void SetControlText(int id, const std::string& text) override
    {
        if (ControlState* c = Get(id))
            c->text = text;
    }
    std::string GetControlText(int id) const override
    {
        const ControlState* c = Get(id);
        return c ? c->text : std::string();
    }
    void SetControlCheck(int id, int state) override
    {
        ControlState* c = Get(id);
        if (c && (c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton))
            c->check = state;
    }
    int GetControlCheck(int id) const override
    {
        const ControlState* c = Get(id);
        return c ? c->check : 0;
    }
    void FocusControl(int id) override
    {
        if (Get(id))
            m_w.focus = id;
    }
    void SetControlTextLimit(int id, int maxChars) override
    {
        ControlState* c = Get(id);
        if (c && c->kind == ControlKind::Edit)
            c->textLimit = maxChars > 0 ? maxChars : 0;
    }
    void SetProgressRange(int id, int lower, int upper) override
    {
        if (ControlState* c = Get(id)) {
            c->rangeLower = lower;
            c->rangeUpper = upper;
        }
    }
    void GetProgressRange(int id, int& lower, int& upper) const override
    {
        const ControlState* c = Get(id);
        lower = c ? c->rangeLower : 0;
        upper = c ? c->rangeUpper : 0;
    }
    void SetProgressPos(int id, int pos) override
    {
        if (ControlState* c = Get(id))
            c->pos = pos;
    }
    int GetProgressPos(int id) const override
    {
        const ControlState* c = Get(id);
        return c ? c->pos : 0;
    }

    void SetTitle(const std::string& text) override { m_w.title = text; }
    std::string GetTitle() const override { return m_w.title; }
    void SetIcon(HICON icon, bool big) override { (big ? m_w.bigIcon : m_w.smallIcon) = icon; }
    bool IsIconic() const override { return m_w.iconic; }
    void GetClientSize(int& width, int& height) const override
    {
        // The template's size at the dialog base units of an 8-point dialog
        // font on a 96-dpi screen (6 x 13 pixels).
        const DialogTemplate* t = FindDialogTemplate(m_w.templateId);
        width = t ? t->cx * 6 / 4 : 0;
        height = t ? t->cy * 13 / 8 : 0;
    }
    void DrawIcon(int x, int y, HICON icon) override
    {
        if (painting)
            m_w.iconDraws.push_back({x, y, icon});
        else
            m_backend.Error(m_w.Name() + ": DrawIcon outside OnPaint");
    }

    void SetTimer(unsigned id, unsigned elapseMs) override
    {
        KillTimer(id);
        m_w.timers.push_back({id, elapseMs, m_backend.Now() + elapseMs, ++m_backend.m_order});
    }
    void KillTimer(unsigned id) override
    {
        std::erase_if(m_w.timers, [id](const TimerState& t) { return t.id == id; });
    }

    void EndModalRequested() override
    {
        if (m_w.dialog)
            m_w.endRequested = m_w.dialog->EndResult();
    }
    void DialogDestroyed() override
    {
        m_backend.Note("object destroyed " + m_w.Name());
        m_backend.DestroyWindow(m_w);
    }

private:
    ControlState* Get(int id) const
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

    HeadlessBackend& m_backend;
    Window& m_w;
};

// ---- The backend -------------------------------------------------------------

struct HeadlessBackend::Wake {
    std::atomic<int> count{0};
};

HeadlessBackend::HeadlessBackend() : m_wake(std::make_unique<Wake>())
{
    // Boxes left over from an earlier backend belong to no window of ours.
    DiscardPendingReaderMessages();
}

HeadlessBackend::~HeadlessBackend()
{
    for (auto& w : m_windows)
        if (w->alive && w->dialog) {
            w->dialog->AttachPeer(nullptr);
            w->dialog = nullptr;
        }
}

int HeadlessBackend::Wakes() const
{
    return m_wake->count.load();
}

void HeadlessBackend::WakeForReaderMessages()
{
    // The loops look for reader messages on every turn; the count is there
    // for tests.
    m_wake->count.fetch_add(1);
}

uint64_t HeadlessBackend::Now() const
{
    return m_clockNow ? m_clockNow() : m_now;
}

void HeadlessBackend::AdvanceTo(uint64_t t)
{
    if (t <= Now())
        return;
    if (m_clockAdvance)
        m_clockAdvance(t);
    else
        m_now = t;
}

void HeadlessBackend::Advance(uint64_t ms)
{
    AdvanceTo(Now() + ms);
}

std::function<void(uint32_t)> HeadlessBackend::PauseFunction()
{
    return [this](uint32_t ms) { Advance(ms); };
}

void HeadlessBackend::UseClock(std::function<uint64_t()> now, std::function<void(uint64_t)> advanceTo)
{
    m_clockNow = std::move(now);
    m_clockAdvance = std::move(advanceTo);
}

void HeadlessBackend::OnShown(std::function<void(Window&)> hook)
{
    m_shownHooks.push_back(std::move(hook));
}

void HeadlessBackend::At(uint64_t atMs, std::function<void()> action)
{
    m_actions.push_back({atMs, ++m_order, std::move(action)});
}

void HeadlessBackend::QueueAnswer(int answer)
{
    m_answers.push_back(answer);
}

void HeadlessBackend::Note(const std::string& event)
{
    m_log.push_back(std::to_string(Now()) + " " + event);
}

void HeadlessBackend::Error(const std::string& what)
{
    m_errors.push_back(std::to_string(Now()) + " " + what);
}

void HeadlessBackend::Stall(const std::string& why)
{
    m_stalled = true;
    Note("stall: " + why);
    Error("stall: " + why);
}

int HeadlessBackend::SystemMetric(int index) const
{
    return index == SM_CXICON || index == SM_CYICON ? 32 : 0;
}

Window& HeadlessBackend::NewWindow(WindowKind kind, CDialog* dlg)
{
    auto w = std::make_unique<Window>();
    w->kind = kind;
    w->createdAt = Now();
    if (dlg) {
        const DialogTemplate& t = dlg->Template();
        w->templateId = dlg->TemplateId();
        w->object = dlg;
        w->dialog = dlg;
        w->title = kind == WindowKind::Page ? std::string(t.caption ? t.caption : "") : std::string();
        for (const ControlTemplate& c : t.controls) {
            ControlState s;
            s.id = c.id;
            s.kind = c.kind;
            s.text = c.text ? c.text : "";
            w->controls.push_back(s);
        }
        auto peer = std::make_unique<HeadlessPeer>(*this, *w);
        dlg->AttachPeer(peer.get());
        m_peers.push_back(std::move(peer));
    }
    m_windows.push_back(std::move(w));
    Window& made = *m_windows.back();
    Note("create " + made.Name());
    return made;
}

void HeadlessBackend::DestroyWindow(Window& w)
{
    if (!w.alive)
        return;
    w.alive = false;
    w.shown = false;
    w.destroyedAt = Now();
    w.timers.clear();
    if (w.dialog) {
        w.dialog->AttachPeer(nullptr);
        w.dialog = nullptr;
    }
    w.sheet = nullptr;
    std::erase_if(m_peers, [&w](const std::unique_ptr<HeadlessPeer>& p) { return &p->W() == &w; });
    Note("destroy " + w.Name());
}

void HeadlessBackend::FocusFirst(Window& w)
{
    for (const ControlState& c : w.controls)
        if (TakesFocus(c.kind) && c.enabled && c.visible && c.id != kNoId) {
            w.focus = c.id;
            return;
        }
}

void HeadlessBackend::ShowWindow(Window& w)
{
    w.shown = true;
    w.shownAt = Now();
    Note("shown " + w.Name() + " " + Quoted(w.title));
    // A hook may add hooks; run the ones there were.
    auto hooks = m_shownHooks;
    for (auto& hook : hooks)
        hook(w);
}

Window* HeadlessBackend::LiveWindow(const CDialog& dlg) const
{
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->alive && (*it)->dialog == &dlg)
            return it->get();
    return nullptr;
}

Window* HeadlessBackend::Find(const CDialog& dlg) const
{
    if (Window* w = LiveWindow(dlg))
        return w;
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->object == &dlg)
            return it->get();
    return nullptr;
}

Window* HeadlessBackend::Find(const CPropertySheet& sheet) const
{
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->object == &sheet)
            return it->get();
    return nullptr;
}

Window* HeadlessBackend::RunningSheet() const
{
    return m_runningSheets.empty() ? nullptr : m_runningSheets.back();
}

Window* HeadlessBackend::OwnerWindow(const ModalWindow& owner) const
{
    if (owner.dialog) {
        Window* w = LiveWindow(*owner.dialog);
        // A page's box or dialog is owned by its sheet's window.
        if (w && w->ownerSheet)
            return w->ownerSheet;
        return w;
    }
    if (owner.sheet)
        for (Window* s : m_runningSheets)
            if (s->sheet == owner.sheet)
                return s;
    return nullptr;
}

bool HeadlessBackend::Usable(const Window& w) const
{
    if (!w.alive || !w.shown || m_boxDepth > 0)
        return false;
    if (w.ownerSheet)
        return w.ownerSheet->enabled && w.ownerSheet->alive;
    return w.enabled;
}

void HeadlessBackend::Loop(const std::function<bool()>& done, std::optional<uint64_t> until)
{
    for (;;) {
        ShowPendingReaderMessages();
        if (done())
            return;
        // The earliest thing that happens next: a scheduled action (first on
        // a tie, the test asked for it) or a timer of a live window.
        const Action* action = nullptr;
        for (const Action& a : m_actions)
            if (!action || a.at < action->at || (a.at == action->at && a.order < action->order))
                action = &a;
        Window* timerWindow = nullptr;
        const TimerState* timer = nullptr;
        for (auto& w : m_windows) {
            if (!w->alive || !w->dialog)
                continue;
            for (const TimerState& t : w->timers)
                if (!timer || t.dueAt < timer->dueAt || (t.dueAt == timer->dueAt && t.order < timer->order)) {
                    timer = &t;
                    timerWindow = w.get();
                }
        }
        std::optional<uint64_t> next;
        if (action)
            next = action->at;
        if (timer && (!next || timer->dueAt < *next))
            next = timer->dueAt;
        if (!next) {
            if (until) {
                AdvanceTo(*until);
                return;
            }
            Stall("nothing left to happen");
            return;
        }
        if (until && *next > *until) {
            AdvanceTo(*until);
            return;
        }
        if (*next > m_timeLimit) {
            Stall("time limit of " + std::to_string(m_timeLimit) + " ms reached");
            return;
        }
        AdvanceTo(*next);
        if (action && action->at == *next) {
            auto run = std::move(const_cast<Action*>(action)->run);
            m_actions.erase(m_actions.begin() + (action - m_actions.data()));
            run();
        } else {
            unsigned id = timer->id;
            for (TimerState& t : timerWindow->timers)
                if (t.id == id) {
                    t.dueAt = Now() + t.periodMs;
                    t.order = ++m_order;
                }
            Note("timer " + timerWindow->Name() + " " + std::to_string(id));
            DispatchTimer(*timerWindow->dialog, id);
        }
    }
}

int HeadlessBackend::RunModalDialog(CDialog& dlg, const ModalWindow& owner)
{
    Window* ownerWindow = OwnerWindow(owner);
    bool ownerWasEnabled = ownerWindow && ownerWindow->enabled;
    if (ownerWindow)
        ownerWindow->enabled = false;

    Window& w = NewWindow(WindowKind::Dialog, &dlg);
    if (InitDialogWindow(dlg) && w.focus == kNoId)
        FocusFirst(w);
    if (!dlg.EndRequested()) {
        ShowWindow(w);
        Loop([&] { return dlg.EndRequested() || !w.alive; }, std::nullopt);
    }
    int result = dlg.EndRequested() ? dlg.EndResult() : -1;
    w.result = result;
    Note("end " + w.Name() + " " + std::to_string(result));
    DestroyWindow(w);

    if (ownerWindow && ownerWasEnabled)
        ownerWindow->enabled = true;
    return result;
}

int HeadlessBackend::RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner)
{
    Window* ownerWindow = OwnerWindow(owner);
    bool ownerWasEnabled = ownerWindow && ownerWindow->enabled;
    if (ownerWindow)
        ownerWindow->enabled = false;

    Window& sw = NewWindow(WindowKind::Sheet, nullptr);
    sw.object = &sheet;
    sw.sheet = &sheet;
    sw.title = sheet.Title();
    sw.sheetFlags = sheet.m_psh.dwFlags;
    sw.buttons = {"OK", "Cancel"};
    for (CPropertyPage* page : sheet.Pages()) {
        sw.tabs.push_back(page->Caption());
        sw.pageFlags.push_back(page->m_psp.dwFlags);
    }
    sw.pages.assign(sheet.Pages().size(), nullptr);
    m_runningSheets.push_back(&sw);

    session.createPage = [&](size_t index) {
        Window& pw = NewWindow(WindowKind::Page, sheet.Pages()[index]);
        pw.ownerSheet = &sw;
        sw.pages[index] = &pw;
    };
    session.onActivate = [&](size_t index) {
        sw.activePage = index;
        for (size_t i = 0; i < sw.pages.size(); ++i)
            if (sw.pages[i])
                sw.pages[i]->shown = i == index && sw.shown;
        Window* page = sw.pages[index];
        if (page && page->focus == kNoId)
            FocusFirst(*page);
        Note("activate " + (page ? page->Name() : std::string("page")));
    };
    session.onEnd = [&](int result) { Note("sheet ends " + std::to_string(result)); };

    session.Start();
    if (!session.Ended()) {
        if (Window* page = sw.pages[session.ActivePage()])
            page->shown = true;
        ShowWindow(sw);
        Loop([&] { return session.Ended(); }, std::nullopt);
        if (!session.Ended())
            session.RequestEnd(-1);
    }
    int result = session.Result();
    sw.result = result;
    m_runningSheets.pop_back();
    for (Window* page : sw.pages)
        if (page)
            DestroyWindow(*page);
    DestroyWindow(sw);

    if (ownerWindow && ownerWasEnabled)
        ownerWindow->enabled = true;
    return result;
}

int HeadlessBackend::ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                                    unsigned type)
{
    BoxRecord box;
    box.at = Now();
    box.caption = caption;
    box.text = text;
    box.type = type;
    box.owner = OwnerWindow(owner);
    Note("box " + Quoted(text));

    std::optional<int> answer;
    if (onBox) {
        ++m_boxDepth;
        answer = onBox(box);
        --m_boxDepth;
    }
    if (!answer) {
        if (type == MB_YESNO) {
            if (m_answers.empty()) {
                Error("Yes/No box without an answer: " + Quoted(text));
                answer = IDNO;
            } else {
                answer = m_answers.front();
                m_answers.pop_front();
            }
        } else {
            answer = IDOK;
        }
    }
    box.answer = *answer;
    m_boxes.push_back(box);
    return *answer;
}

Window& HeadlessBackend::Create(CDialog& dlg)
{
    if (Window* w = LiveWindow(dlg)) {
        Error(w->Name() + " created twice");
        return *w;
    }
    bool isPage = dynamic_cast<CPropertyPage*>(&dlg) != nullptr;
    Window& w = NewWindow(isPage ? WindowKind::Page : WindowKind::Dialog, &dlg);
    w.shown = true;
    w.shownAt = Now();
    dlg.ResetEndRequest();
    if (InitDialogWindow(dlg) && w.alive && w.focus == kNoId)
        FocusFirst(w);
    return w;
}

void HeadlessBackend::Destroy(CDialog& dlg)
{
    if (Window* w = LiveWindow(dlg))
        DestroyWindow(*w);
}

bool HeadlessBackend::Click(CDialog& dlg, int id)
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
    if (c->kind == ControlKind::CheckBox) {
        c->check = c->check ? 0 : 1;
    } else if (c->kind == ControlKind::RadioButton) {
        for (int r : RadioGroupOf(dlg.Template(), id))
            if (ControlState* rc = w->Find(r))
                rc->check = r == id ? 1 : 0;
    }
    w->focus = id;
    Note("click " + w->Name() + " " + std::to_string(id));
    DispatchControlEvent(dlg, Event::Clicked, id);
    return true;
}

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
    const ControlTemplate* ct = FindControlTemplate(dlg.Template(), id);
    bool multiLine = ct && (ct->style & kStyleMultiLine);
    w->focus = id;
    Note("type " + w->Name() + " " + std::to_string(id) + " " + Quoted(text));
    bool all = true;
    for (const std::string& ch : Characters(text)) {
        // The handler may have destroyed the window or changed the control.
        w = LiveWindow(dlg);
        c = w ? w->Find(id) : nullptr;
        if (!c)
            return false;
        if ((ch == "\n" || ch == "\r") && !multiLine) {
            all = false;
            continue;
        }
        if (c->textLimit > 0 && CountCharacters(c->text) >= static_cast<size_t>(c->textLimit)) {
            all = false;
            continue;
        }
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
    c->text = TruncateCharacters(text, c->textLimit);
    Note("paste " + w->Name() + " " + std::to_string(id) + " " + Quoted(c->text));
    DispatchControlEvent(dlg, Event::EditChange, id);
    return c->text == text;
}

bool HeadlessBackend::FireTimer(CDialog& dlg, unsigned id)
{
    Window* w = LiveWindow(dlg);
    if (!w)
        return false;
    for (TimerState& t : w->timers)
        if (t.id == id) {
            t.dueAt = Now() + t.periodMs;
            t.order = ++m_order;
            Note("timer " + w->Name() + " " + std::to_string(id));
            DispatchTimer(dlg, id);
            return true;
        }
    return false;
}

void HeadlessBackend::RunFor(uint64_t ms)
{
    Loop([] { return false; }, Now() + ms);
}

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
    RunningSheet()->sheet->Session()->PressCancel();
    return true;
}

bool HeadlessBackend::PressCloseBox()
{
    if (!PressSheet("close box"))
        return false;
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
            p->painting = true;
            DispatchPaint(dlg);
            p->painting = false;
            return;
        }
}

} // namespace duvid::ui::headless
