// The headless backend: windows as records, their modal runs and message
// boxes. Its clock is in clock.cpp, its simulated input in input.cpp, the
// peer of each window in peer.cpp.
#include <atomic>
#include <stdexcept>

#include "ui/headless/internal.h"

namespace duvid::ui::headless {

// ---- Window -----------------------------------------------------------------

ControlState* Window::Find(int id)
{
    // Controls without an id of their own carry kNoId too, so searching for it would hit an
    // arbitrary one of them.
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

// Where Find returns null, this throws with the window's name and the id, so the result needs no
// check.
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

// ---- The backend -------------------------------------------------------------

struct HeadlessBackend::Wake {
    // Atomic, as reader messages may be posted from any thread.
    std::atomic<int> count{0};
};

HeadlessBackend::HeadlessBackend() : m_wake(std::make_unique<Wake>())
{
    // Boxes left over from an earlier backend belong to no window of ours.
    DiscardPendingReaderMessages();
}

HeadlessBackend::~HeadlessBackend()
{
    // A dialog may outlive the backend. Detached here, its destructor will not call a peer that is
    // gone.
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

void HeadlessBackend::OnShown(std::function<void(Window&)> hook)
{
    m_shownHooks.push_back(std::move(hook));
}

void HeadlessBackend::QueueAnswer(int answer)
{
    m_answers.push_back(answer);
}

void HeadlessBackend::Note(const std::string& event)
{
    // Entries start with the virtual time: a dialog with template 101 created at 250 is logged as
    // "250 create dialog 101".
    m_log.push_back(std::to_string(Now()) + " " + event);
}

void HeadlessBackend::Error(const std::string& what)
{
    m_errors.push_back(std::to_string(Now()) + " " + what);
}

// Nothing is thrown: Loop returns after this, and a modal run that had no end request then results
// in -1. The flag, the log and the error list keep the trace.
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

// Makes the record, copies the controls from the template and attaches the peer, so the dialog can
// reach its controls by the time OnInitDialog runs. Each record is allocated on its own, so
// references to it stay valid while m_windows grows.
Window& HeadlessBackend::NewWindow(WindowKind kind, CDialog* dlg)
{
    auto w = std::make_unique<Window>();
    w->kind = kind;
    w->createdAt = Now();
    if (dlg) {
        const DialogTemplate& t = dlg->Template();
        w->templateId = dlg->TemplateId();
        // object keeps the address for lookups after the window is destroyed; dialog is cleared
        // then.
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

// The record is marked dead but stays in m_windows, so its controls, times and result can still be
// read. A second call does nothing.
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
    // The peer can go now that the dialog has dropped its pointer to it.
    std::erase_if(m_peers, [&w](const std::unique_ptr<HeadlessPeer>& p) { return &p->W() == &w; });
    Note("destroy " + w.Name());
}

void HeadlessBackend::FocusFirst(Window& w)
{
    // Takes the first usable control in template order; when there is none, the focus stays as it
    // was.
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
    // Searched from the newest, because a dialog that ran several times has a record for each run.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->alive && (*it)->dialog == &dlg)
            return it->get();
    return nullptr;
}

Window* HeadlessBackend::Find(const CDialog& dlg) const
{
    if (Window* w = LiveWindow(dlg))
        return w;
    // With no live window the latest dead record is taken. Only addresses are compared, as the
    // dialog itself may be gone.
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
    // While the onBox hook answers a message box, m_boxDepth is above 0 and no window takes input,
    // as under a real modal box.
    if (!w.alive || !w.shown || m_boxDepth > 0)
        return false;
    // A dialog opened from a page disables the sheet's window, not the page's, so the sheet's
    // flags decide for its pages.
    if (w.ownerSheet)
        return w.ownerSheet->enabled && w.ownerSheet->alive;
    return w.enabled;
}

int HeadlessBackend::RunModalDialog(CDialog& dlg, const ModalWindow& owner)
{
    Window* ownerWindow = OwnerWindow(owner);
    // Nested runs can share an owner, such as the main window. The inner run finds it disabled and
    // leaves it so; only the run that disabled it enables it again.
    bool ownerWasEnabled = ownerWindow && ownerWindow->enabled;
    if (ownerWindow)
        ownerWindow->enabled = false;

    Window& w = NewWindow(WindowKind::Dialog, &dlg);
    // OnInitDialog can choose the focus itself, by setting it or by returning FALSE; the first
    // control gets it only otherwise.
    if (InitDialogWindow(dlg) && w.focus == kNoId)
        FocusFirst(w);
    if (!dlg.EndRequested()) {
        ShowWindow(w);
        Loop([&] { return dlg.EndRequested() || !w.alive; }, std::nullopt);
    }
    // Without a request, as after a stall, the result is -1.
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
    // Every page has its tab from the start, but its slot stays null until createPage fills it.
    sw.pages.assign(sheet.Pages().size(), nullptr);
    m_runningSheets.push_back(&sw);

    // The session decides when pages are made and switched; these callbacks only keep the records
    // in step. They capture locals by reference, so they may be called only until this function
    // returns.
    session.createPage = [&](size_t index) {
        Window& pw = NewWindow(WindowKind::Page, sheet.Pages()[index]);
        pw.ownerSheet = &sw;
        sw.pages[index] = &pw;
    };
    session.onActivate = [&](size_t index) {
        sw.activePage = index;
        // A page counts as shown only when it is active and the sheet itself is shown. During
        // Start the sheet is not, so the first page is marked just before ShowWindow.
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
    // Start can already end the session, for example when a page calls EndDialog in OnInitDialog;
    // the sheet is then never shown.
    if (!session.Ended()) {
        if (Window* page = sw.pages[session.ActivePage()])
            page->shown = true;
        ShowWindow(sw);
        Loop([&] { return session.Ended(); }, std::nullopt);
        // Loop also returns on a stall. The session is then ended with -1, so there is a result to
        // read.
        if (!session.Ended())
            session.RequestEnd(-1);
    }
    int result = session.Result();
    sw.result = result;
    // Sheets nested in this one have ended by now, so the last entry is this sheet.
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

    // The onBox hook answers first. If it gives nothing, a Yes/No box takes the next queued answer
    // and other boxes get OK. No loop runs here, so the clock stands still unless the hook moves
    // it.
    std::optional<int> answer;
    if (onBox) {
        ++m_boxDepth;
        answer = onBox(box);
        --m_boxDepth;
    }
    if (!answer) {
        if (type == MB_YESNO) {
            if (m_answers.empty()) {
                // A question nobody answers is recorded as an error and counts as No, so the run
                // goes on.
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
    // Stored once answered, so a box opened from inside the hook comes before the one that caused
    // it.
    m_boxes.push_back(box);
    return *answer;
}

// Makes a window outside any modal run: no owner is disabled, no loop starts and the OnShown hooks
// are not called. It counts as shown before OnInitDialog runs and lives until Destroy, the
// dialog's destructor or the backend's end.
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
    // OnInitDialog may destroy the window; the record is still there, so alive can be checked.
    if (InitDialogWindow(dlg) && w.alive && w.focus == kNoId)
        FocusFirst(w);
    return w;
}

void HeadlessBackend::Destroy(CDialog& dlg)
{
    // A dialog without a live window is left alone, so calling this twice is fine.
    if (Window* w = LiveWindow(dlg))
        DestroyWindow(*w);
}

} // namespace duvid::ui::headless
