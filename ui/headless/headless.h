#pragma once
// The headless backend: windows as data, for tests. It records every window
// with every control's state and every message box, answers boxes from a
// script, lets a test click, type, fire timers and press the sheet's
// buttons, and runs modal loops on a virtual clock: a loop fires the timers
// and scheduled actions in time order, jumping the clock from one to the
// next, so a whole start-up with its half-second timers runs in
// milliseconds.
//
//     duvid::ui::headless::HeadlessBackend ui;
//     duvid::ui::ScopedBackend installed(&ui);
//     ui.OnShown([&](Window& w) {
//         if (w.kind == WindowKind::Sheet) ui.After(100, [&] { ui.PressOK(); });
//     });
//     splash.DoModal();
//     EXPECT_THAT(ui.Log(), Contains("600 press OK"));
//
// A modal loop with nothing left to happen (no timer, no action) would wait
// for the user for ever: the backend then records a stall (Stalled(),
// Errors()) and ends the innermost run with -1. A loop also stalls when the
// clock would pass the time limit.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace duvid::ui::headless {

struct ControlState {
    int id = kNoId;
    ControlKind kind = ControlKind::Label;
    std::string text;      // caption or contents
    int textSets = 0;      // how many times the program set the text
    bool enabled = true;
    bool visible = true;
    int check = 0;         // check boxes and radios
    int textLimit = 0;     // edits; 0 for none
    int rangeLower = 0;    // progress bars
    int rangeUpper = 100;
    int pos = 0;
};

enum class WindowKind { Dialog, Sheet, Page };

struct TimerState {
    unsigned id;
    unsigned periodMs;
    uint64_t dueAt;
    uint64_t order;  // ties at the same time fire in the order they were set
};

struct IconDraw {
    int x, y;
    HICON icon;
};

class HeadlessPeer;

struct Window {
    WindowKind kind = WindowKind::Dialog;
    int templateId = 0;              // 0 for a sheet
    // Dialog: its window text; sheet: its title; page: its tab caption.
    std::string title;
    const void* object = nullptr;    // the CDialog or CPropertySheet, as identity only
    CDialog* dialog = nullptr;       // while the window exists
    CPropertySheet* sheet = nullptr; // a sheet, while it runs
    Window* ownerSheet = nullptr;    // a page's sheet window
    bool alive = true;
    bool shown = false;              // a page: whether it is the current one
    bool enabled = true;             // false while a modal window it owns runs
    bool iconic = false;
    uint64_t createdAt = 0, shownAt = 0, destroyedAt = 0;
    std::vector<ControlState> controls;  // in template order
    int focus = kNoId;
    std::vector<TimerState> timers;
    HICON bigIcon, smallIcon;
    std::optional<int> endRequested; // EndDialog on a window outside a sheet
    std::optional<int> result;       // result of its modal run
    std::vector<IconDraw> iconDraws;
    std::vector<int> unknownIds;     // ids used that the template lacks
    // A sheet:
    std::vector<std::string> tabs;
    std::vector<std::string> buttons;
    std::vector<Window*> pages;      // null until the page is created
    size_t activePage = 0;
    uint32_t sheetFlags = 0;
    std::vector<uint32_t> pageFlags;

    // The first control with this id; null when none.
    ControlState* Find(int id);
    const ControlState* Find(int id) const;
    // As Find, throwing std::out_of_range when there is none.
    ControlState& Control(int id);
    const ControlState& Control(int id) const;
    bool HasTimer(unsigned id) const;
    const TimerState* Timer(unsigned id) const;
    // "dialog 130", "page 106", "sheet"
    std::string Name() const;
};

struct BoxRecord {
    uint64_t at = 0;
    std::string caption;
    std::string text;
    unsigned type = MB_OK;
    int answer = 0;
    const Window* owner = nullptr;
};

class HeadlessBackend final : public IBackend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    // ---- IBackend
    int RunModalDialog(CDialog& dlg, const ModalWindow& owner) override;
    int RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner) override;
    int ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                       unsigned type) override;
    int SystemMetric(int index) const override;  // large icons are 32 x 32
    void WakeForReaderMessages() override;

    // ---- The virtual clock, in milliseconds from 0
    uint64_t Now() const;
    // Time passing inside a handler (a pause): timers that fall due meanwhile
    // fire, once each, when the loop next runs.
    void Advance(uint64_t ms);
    // A pause function that advances this clock (for duvid::SetPauseFunction).
    std::function<void(uint32_t)> PauseFunction();
    // Drives another clock instead of the backend's own (e.g. a simulated
    // terminal's): now() reads it, advanceTo(t) moves it forward to t.
    void UseClock(std::function<uint64_t()> now, std::function<void(uint64_t)> advanceTo);
    // A loop stalls rather than move the clock past this (default one hour).
    void SetTimeLimit(uint64_t ms) { m_timeLimit = ms; }

    // ---- The script
    // Called for every dialog and sheet when it is shown (after its
    // initialisation), inside its modal run.
    void OnShown(std::function<void(Window&)> hook);
    // Runs action inside the modal loop that runs at that virtual time.
    void At(uint64_t atMs, std::function<void()> action);
    void After(uint64_t delayMs, std::function<void()> action) { At(Now() + delayMs, std::move(action)); }
    // Answers for Yes/No boxes, in order. OK boxes are answered IDOK. A
    // Yes/No box without an answer is answered IDNO and counts as an error.
    void QueueAnswer(int answer);
    // Asked first for every box; an empty result falls back to the above.
    // It may look at the windows: it runs while the box is up.
    std::function<std::optional<int>(const BoxRecord&)> onBox;

    // ---- Step by step
    // Creates dlg's window outside any modal loop and runs OnInitDialog (a
    // page alone, for step-by-step tests). Its timers fire in RunFor.
    Window& Create(CDialog& dlg);
    // Destroys a window made by Create.
    void Destroy(CDialog& dlg);
    // A click as the user makes it: refused (false) on a control that is
    // disabled, hidden, of a disabled window or not on screen. A check box
    // toggles, a radio button checks itself and unchecks its group; then
    // the message map runs.
    bool Click(CDialog& dlg, int id);
    // A click that the user made at madeAt (an earlier virtual time) and
    // that reaches the window only now: one that the toolkit queued while
    // the window thread was held. CDialog::InputMadeAt gives madeAt to its
    // handler (on a duvid::NowMs that reads this clock).
    bool ClickMadeAt(CDialog& dlg, int id, uint64_t madeAt);
    // Types text at the end of an edit, one character at a time, each
    // sending EditChange; characters past the length limit are refused
    // (false), and a single-line edit takes no line break.
    bool Type(CDialog& dlg, int id, const std::string& text);
    // Selects all and pastes text (cut at the length limit); one
    // EditChange.
    bool ReplaceText(CDialog& dlg, int id, const std::string& text);
    // Fires a running timer now (false when it does not run).
    bool FireTimer(CDialog& dlg, unsigned id);
    // Runs the loop for ms of virtual time outside a modal run: due
    // timers, actions and reader messages.
    void RunFor(uint64_t ms);
    // The innermost running sheet's buttons; false when no sheet runs or a
    // window over it (a box, a dialog) takes the input.
    bool PressOK();
    bool PressCancel();
    bool PressCloseBox();
    bool SelectPage(size_t index);
    // The close box of a modal dialog.
    bool CloseBox(CDialog& dlg);
    // F1 on the innermost window.
    void RequestHelp();
    void SetIconic(CDialog& dlg, bool iconic);
    // Paints the window: OnPaint runs, DrawIcon calls are recorded.
    void Paint(CDialog& dlg);

    // ---- Records
    const std::deque<std::unique_ptr<Window>>& Windows() const { return m_windows; }
    // The window of dlg: the live one, else the last one it had; null when
    // it never had one.
    Window* Find(const CDialog& dlg) const;
    Window* Find(const CPropertySheet& sheet) const;
    // The innermost running sheet's window; null when none runs.
    Window* RunningSheet() const;
    const std::vector<BoxRecord>& Boxes() const { return m_boxes; }
    // "<time> <event>": windows created, shown and closed, timers fired,
    // clicks, typing, boxes, sheet buttons, page changes, stalls.
    const std::vector<std::string>& Log() const { return m_log; }
    // Script errors: stalls, unanswered Yes/No boxes, ids a template lacks,
    // steps on windows that do not exist.
    const std::vector<std::string>& Errors() const { return m_errors; }
    bool Stalled() const { return m_stalled; }
    int Wakes() const;

private:
    friend class HeadlessPeer;
    struct Action {
        uint64_t at;
        uint64_t order;
        std::function<void()> run;
    };

    Window& NewWindow(WindowKind kind, CDialog* dlg);
    void DestroyWindow(Window& w);
    void ShowWindow(Window& w);
    void FocusFirst(Window& w);
    Window* LiveWindow(const CDialog& dlg) const;
    Window* OwnerWindow(const ModalWindow& owner) const;
    bool Usable(const Window& w) const;
    // Runs until done() or, with until, until the clock reaches it.
    void Loop(const std::function<bool()>& done, std::optional<uint64_t> until);
    void AdvanceTo(uint64_t t);
    void Stall(const std::string& why);
    void Note(const std::string& event);
    void Error(const std::string& what);
    bool PressSheet(const char* what);

    std::deque<std::unique_ptr<Window>> m_windows;
    std::vector<std::unique_ptr<HeadlessPeer>> m_peers;
    std::vector<Window*> m_runningSheets;
    std::vector<std::function<void(Window&)>> m_shownHooks;
    std::vector<Action> m_actions;
    std::deque<int> m_answers;
    std::vector<BoxRecord> m_boxes;
    std::vector<std::string> m_log;
    std::vector<std::string> m_errors;
    uint64_t m_now = 0;
    std::function<uint64_t()> m_clockNow;
    std::function<void(uint64_t)> m_clockAdvance;
    uint64_t m_timeLimit = 3'600'000;
    uint64_t m_order = 0;
    int m_boxDepth = 0;
    bool m_stalled = false;
    struct Wake;
    std::unique_ptr<Wake> m_wake;
};

} // namespace duvid::ui::headless
