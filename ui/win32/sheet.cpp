// The Win32 backend's property sheet: comctl32's own (PropertySheetW) with
// pages from in-memory templates, driven by the shared SheetSession.
//
// The session decides, the native sheet shows. The sheet's OK, Cancel and
// close box, and the user's choice of a tab, are taken from it before it
// acts on them and handed to the session; it moves to a page only when the
// session activates one, and ends only when the session has ended. The
// start page is created by the sheet itself: the session starts inside
// that page's WM_INITDIALOG, so its OnInitDialog runs before the sheet
// shows, as a dialog's does.
#include <memory>
#include <vector>

#include "ui/trace.h"
#include "ui/win32/win32_backend.h"

namespace duvid::ui::win32ui {
namespace {

// Asks the sheet to close once the session has ended; posted, because the
// session can end while the sheet is still being made.
constexpr UINT kEndMessage = WM_APP + 2;
// The sheet moved to a page on its own (a key such as Ctrl+Tab): the
// session is asked afterwards, as for a tab choice.
constexpr UINT kFollowMessage = WM_APP + 3;
constexpr UINT_PTR kSubclassId = 1;

struct SheetRun;

struct PageRef {
    SheetRun* run;
    size_t index;
};

struct SheetRun {
    SheetRun(Win32Backend& b, CPropertySheet& s, SheetSession& ss, ::HWND o)
        : backend(b), sheet(s), session(ss), owner(o)
    {
    }

    Win32Backend& backend;
    CPropertySheet& sheet;
    SheetSession& session;
    ::HWND owner;
    ::HWND hwnd = nullptr;
    std::vector<std::unique_ptr<Win32Peer>> peers;
    std::vector<PageRef> refs;
    // The page that the native sheet shows; the session's may be ahead.
    size_t shownPage = 0;
    bool started = false;
    bool running = false;  // on screen and in the trace
    bool endPosted = false;
    bool moving = false;  // the sheet moves because the session said so

    void TracePage(size_t index)
    {
        if (!peers[index])
            return;
        peers[index]->TraceControls();
        peers[index]->traced = true;
    }

    // The native sheet's move to a page: created by it when it has no
    // window yet.
    void ShowPage(size_t index)
    {
        if (shownPage == index && peers[index])
            return;
        moving = true;
        ::SendMessageW(hwnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        moving = false;
    }

    void TraceShown()
    {
        TraceWindow("sheet", "sheet", hwnd);
        ::HWND tab = reinterpret_cast<::HWND>(::SendMessageW(hwnd, PSM_GETTABCONTROL, 0, 0));
        for (size_t i = 0; i < sheet.Pages().size(); ++i) {
            ::RECT r{};
            if (tab) {
                ::SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
                ::MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&r), 2);
            }
            TraceSheetTab(i, sheet.Pages()[i]->Caption(), {r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
        for (auto [id, name] : {std::pair{IDOK, "ok"}, std::pair{IDCANCEL, "cancel"}}) {
            ::HWND button = ::GetDlgItem(hwnd, id);
            if (!button)
                continue;
            ::RECT r{};
            ::GetWindowRect(button, &r);
            TraceSheetButton(name, WindowText(button), {r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
        TracePage(session.ActivePage());
        TraceWindowReady("sheet");
    }
};

// The run whose sheet is being made: the sheet's callback has no data of
// its own.
SheetRun* g_making = nullptr;

LRESULT CALLBACK SheetSubclass(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    SheetRun& run = *reinterpret_cast<SheetRun*>(data);
    SheetSession& session = run.session;
    switch (msg) {
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        if ((id != IDOK && id != IDCANCEL) || session.Ended())
            break;  // our own end goes to the sheet
        if (id == IDOK)
            TracedSheetOK(session, LastInputAgeMs());
        else
            TracedSheetCancel(session, LastInputAgeMs());
        return 0;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE)
            break;
        [[fallthrough]];
    case WM_CLOSE:
        // The close box acts as Cancel.
        if (!session.Ended())
            TracedSheetClose(session);
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code != TCN_SELCHANGE || !run.started)
            break;
        // The tab strip already shows the user's choice; the sheet has not
        // moved yet. The session asks the current page, and moves the sheet
        // through onActivate; a page that may not be left keeps its tab.
        const int chosen = static_cast<int>(::SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        const bool moved = chosen >= 0 && session.SelectPage(static_cast<size_t>(chosen));
        if (!moved && !session.Ended())
            ::SendMessageW(hdr->hwndFrom, TCM_SETCURSEL, session.ActivePage(), 0);
        return 0;
    }
    case WM_HELP:
        TracedHelpRequest();
        return TRUE;
    case WM_TIMER:
        if (wParam != kShownWatcherTimer)
            break;
        if (session.Ended()) {
            ::KillTimer(hwnd, kShownWatcherTimer);
            return 0;
        }
        if (!::IsWindowVisible(hwnd))
            return 0;
        ::KillTimer(hwnd, kShownWatcherTimer);
        run.TraceShown();
        run.running = true;
        return 0;
    case kFollowMessage:
        if (!session.Ended() && run.shownPage != session.ActivePage() &&
            !session.SelectPage(static_cast<size_t>(wParam)) && !session.Ended())
            run.ShowPage(session.ActivePage());
        return 0;
    case kEndMessage:
        // Cancel, as the sheet knows it: it tells the pages (which leave
        // that to the session) and leaves its loop.
        ::SendMessageW(hwnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return 0;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, SheetSubclass, kSubclassId);
        run.hwnd = nullptr;
        break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}

int CALLBACK SheetCallback(::HWND hwnd, UINT msg, LPARAM)
{
    if (msg == PSCB_INITIALIZED && g_making) {
        SheetRun& run = *g_making;
        run.hwnd = hwnd;
        run.backend.sheets[&run.sheet] = hwnd;
        ::SetWindowSubclass(hwnd, SheetSubclass, kSubclassId, reinterpret_cast<DWORD_PTR>(&run));
        // Traces the sheet once it is on screen.
        ::SetTimer(hwnd, kShownWatcherTimer, USER_TIMER_MINIMUM, nullptr);
    }
    return 0;
}

INT_PTR CALLBACK PageProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* ref = reinterpret_cast<PageRef*>(psp->lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(ref));
        SheetRun& run = *ref->run;
        CPropertyPage& page = *run.sheet.Pages()[ref->index];
        run.peers[ref->index] = std::make_unique<Win32Peer>(page, run.hwnd, hwnd, true);
        page.AttachPeer(run.peers[ref->index].get());
        if (!run.started) {
            // The start page, made by the sheet as it is made itself.
            run.started = true;
            run.shownPage = ref->index;
            CentreWindow(run.hwnd, run.owner);
            run.session.Start();
        }
        return TRUE;
    }
    auto* ref = reinterpret_cast<PageRef*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!ref || !ref->run->peers[ref->index])
        return FALSE;
    SheetRun& run = *ref->run;
    Win32Peer& peer = *run.peers[ref->index];
    switch (msg) {
    case WM_NOTIFY: {
        // The sheet's own questions: the session has already asked the
        // pages, so every answer is yes (0).
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == PSN_SETACTIVE) {
            run.shownPage = ref->index;
            if (run.started && !run.moving && ref->index != run.session.ActivePage())
                ::PostMessageW(run.hwnd, kFollowMessage, ref->index, 0);
        }
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        return FALSE;
    }
    case WM_DESTROY: peer.WindowGone(); return FALSE;
    default: break;
    }
    INT_PTR result = FALSE;
    if (peer.HandleMessage(msg, wParam, lParam, result))
        return result;
    return FALSE;
}

} // namespace

int Win32Backend::RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner)
{
    const auto& pages = sheet.Pages();
    SheetRun run(*this, sheet, session, TopWindowOf(owner));
    run.peers.resize(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        run.refs.push_back({&run, i});

    std::vector<std::vector<DWORD>> templates;
    std::vector<PROPSHEETPAGEW> psp(pages.size());
    const ::HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The sheet makes its page area as large as the largest page, reading
    // the pages' sizes in dialog units of its own font; a page in a larger
    // font (the Dallas page's Arial 9) would be cut off. So each page tells
    // the sheet its size in the sheet's units, and keeps its own font for
    // its controls.
    const ::SIZE sheetUnits = DialogUnitsToPixels(kSheetFontName, kSheetFontSize, 400, 800);
    for (size_t i = 0; i < pages.size(); ++i) {
        const DialogTemplate& t = pages[i]->Template();
        const ::SIZE px = DialogUnitsToPixels(t.fontName, t.pointSize, t.cx, t.cy);
        int cx = t.cx, cy = t.cy;
        if (sheetUnits.cx > 0 && sheetUnits.cy > 0) {
            cx = static_cast<int>((px.cx * 400 + sheetUnits.cx - 1) / sheetUnits.cx);
            cy = static_cast<int>((px.cy * 800 + sheetUnits.cy - 1) / sheetUnits.cy);
        }
        templates.push_back(BuildDialogTemplate(t, true, cx, cy));
        PROPSHEETPAGEW& p = psp[i];
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | (pages[i]->m_psp.dwFlags & PSP_HASHELP);
        p.hInstance = instance;
        p.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(templates[i].data());
        p.pfnDlgProc = PageProc;
        p.lParam = reinterpret_cast<LPARAM>(&run.refs[i]);
    }
    const std::wstring title = Wide(sheet.Title());
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof psh;
    // OK and Cancel only, when the sheet's flags say so: the Apply button
    // and the Help button are the header's to have.
    psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | (sheet.m_psh.dwFlags & (PSH_HASHELP | PSH_NOAPPLYNOW));
    psh.hwndParent = run.owner;
    psh.hInstance = instance;
    psh.pszCaption = title.c_str();
    psh.nPages = static_cast<UINT>(pages.size());
    psh.nStartPage = sheet.StartPage() < pages.size() ? sheet.StartPage() : 0;
    psh.ppsp = psp.data();
    psh.pfnCallback = SheetCallback;

    session.createPage = [&](size_t index) {
        // The session's first page is made by the sheet as it starts.
        if (!run.peers[index])
            run.ShowPage(index);
    };
    session.onActivate = [&](size_t index) {
        run.ShowPage(index);
        if (run.running) {
            TracePageShown(run.peers[index]->Name());
            run.TracePage(index);
            TraceWindowReady(run.peers[index]->Name());
        }
    };
    session.onEnd = [&](int) {
        if (run.hwnd && !run.endPosted) {
            run.endPosted = true;
            ::PostMessageW(run.hwnd, kEndMessage, 0, 0);
        }
    };

    // The sheet, and its start page with it, is made before its loop runs.
    SheetRun* outer = g_making;
    g_making = &run;
    ::PropertySheetW(&psh);
    g_making = outer;
    sheets.erase(&sheet);
    // Ended some other way than through the session: as Cancel; a sheet
    // that could not be made never started its session.
    if (run.started && !session.Ended())
        session.RequestEnd(IDCANCEL);
    const int result = run.started ? session.Result() : -1;
    TraceWindowClosed("sheet", "sheet", result);
    run.peers.clear();
    session.createPage = nullptr;
    session.onActivate = nullptr;
    session.onEnd = nullptr;
    return result;
}

} // namespace duvid::ui::win32ui
