// The wx backend's property sheet: a notebook of the pages with OK and
// Cancel under it, driven by the shared SheetSession.
#include <wx/notebook.h>

#include <memory>
#include <vector>

#include "ui/trace.h"
#include "ui/wx/layout.h"
#include "ui/wx/wx_backend.h"

namespace duvid::ui::wxui {
namespace {

// The screen rectangle of each tab, found by hit-testing the tab strip.
std::vector<wxRect> TabRects(wxNotebook* nb)
{
    std::vector<wxRect> rects(nb->GetPageCount());
    const wxSize size = nb->GetSize();
    // The scan is capped at the top 60 pixels: a notebook 600 wide takes at most 30 rows of 300
    // points, 9,000 hit tests.
    const int strip = std::min(size.y, 60);
    for (int y = 0; y < strip; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            int hit = nb->HitTest(wxPoint(x, y));
            // A point off the tabs gives a negative index. A tab that no point hits keeps its
            // empty rectangle.
            if (hit < 0 || hit >= static_cast<int>(rects.size()))
                continue;
            wxRect& r = rects[static_cast<size_t>(hit)];
            // Each hit stands for a 2x2 square, the size of the scan step. Hits at x 10, 12 and 14
            // in one row join to a width of 6.
            wxRect point(nb->ClientToScreen(wxPoint(x, y)), wxSize(2, 2));
            r = r.IsEmpty() ? point : r.Union(point);
        }
    return rects;
}

} // namespace

// Blocks until the session has ended and returns its result. The session decides on page changes
// and closing; the callbacks set here carry its decisions to the widgets. They refer to locals, so
// they are valid only until this returns.
int WxBackend::RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner)
{
    wxWindow* parent = TopWindowOf(owner);
    wxDialog win(parent, wxID_ANY, Wx(sheet.Title()), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    auto* nb = new wxNotebook(&win, wxID_ANY);
    const auto& pages = sheet.Pages();
    std::vector<wxPanel*> panels;
    for (CPropertyPage* page : pages) {
        auto* panel = new wxPanel(nb);
        const DialogTemplate& t = page->Template();
        panel->SetFont(TemplateFont(t));
        const wxSize base = DialogBaseUnits(panel);
        // Template sizes are in dialog units, quarters of the base width and eighths of the base
        // height: with a base of 8x16, 200x100 becomes 400x200 pixels.
        panel->SetMinSize(wxSize(Units(t.cx, base.x, 4), Units(t.cy, base.y, 8)));
        nb->AddPage(panel, Wx(page->Caption()));
        panels.push_back(panel);
    }
    // OK and Cancel only: the sheet has no Apply and no Help button.
    auto* ok = new wxButton(&win, wxID_ANY, "OK");
    auto* cancel = new wxButton(&win, wxID_ANY, "Cancel");
    ok->SetDefault();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel, 0);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(nb, 1, wxEXPAND | wxALL, 6);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    win.SetSizerAndFit(column);
    if (parent)
        win.CentreOnParent();
    else
        win.CentreOnScreen();

    // Same index as pages and panels. An entry stays null until the session asks for that page.
    std::vector<std::unique_ptr<WxPeer>> peers(pages.size());
    bool running = false;
    bool userChange = false;
    auto tracePage = [&](size_t index) {
        if (!peers[index])
            return;
        peers[index]->TraceControls();
        peers[index]->traced = true;
    };
    session.createPage = [&](size_t index) {
        peers[index] = std::make_unique<WxPeer>(*pages[index], &win, panels[index], true);
        pages[index]->AttachPeer(peers[index].get());
    };
    session.onActivate = [&](size_t index) {
        // ChangeSelection sends no page-changing event, so the handler below is not entered again.
        // On a user's click the notebook finishes the switch itself.
        if (!userChange && nb->GetSelection() != static_cast<int>(index))
            nb->ChangeSelection(index);
        // Before the loop runs, tracing is left to the watcher, which does it once the window is
        // on screen.
        if (running) {
            TracePageShown(peers[index]->Name());
            tracePage(index);
            TraceWindowReady(peers[index]->Name());
        }
    };
    session.onEnd = [&](int result) {
        // EndModal needs a running modal loop. An end during Start is picked up by the Ended test
        // instead.
        if (running)
            win.EndModal(result);
    };
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        TracedSheetOK(session, LastInputAgeMs());
    });
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        TracedSheetCancel(session, LastInputAgeMs());
    });
    win.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        // The close box acts as Cancel.
        if (e.CanVeto())
            e.Veto();
        TracedSheetClose(session);
    });
    nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [&](wxBookCtrlEvent& e) {
        if (!running)
            return;
        // SelectPage may call onActivate before it returns; the flag covers just that call.
        userChange = true;
        bool allowed = session.SelectPage(static_cast<size_t>(e.GetSelection()));
        userChange = false;
        if (!allowed)
            e.Veto();
    });
    // With no peer this adds only the F1 and Escape keys; Escape closes the window through the
    // handler above.
    BindTopLevel(win, nullptr);

    // Registered before Start, so that a box opened by a page during it can find its parent.
    sheets[&sheet] = &win;
    session.Start();
    if (!session.Ended()) {
        ShownWatcher watcher(&win, [&] {
            TraceWindow("sheet", "sheet", &win);
            std::vector<wxRect> tabs = TabRects(nb);
            for (size_t i = 0; i < pages.size(); ++i)
                TraceSheetTab(i, pages[i]->Caption(), {tabs[i].x, tabs[i].y, tabs[i].width, tabs[i].height});
            for (auto [button, name] : {std::pair{ok, "ok"}, std::pair{cancel, "cancel"}}) {
                const wxRect r = button->GetScreenRect();
                TraceSheetButton(name, Std(button->GetLabel()), {r.x, r.y, r.width, r.height});
            }
            tracePage(session.ActivePage());
            TraceWindowReady("sheet");
        });
        watcher.Start(10);
        running = true;
        win.ShowModal();
        // Cleared before RequestEnd, so that onEnd does not call EndModal on a loop that has
        // already returned.
        running = false;
        if (!session.Ended())
            session.RequestEnd(IDCANCEL);
    }
    sheets.erase(&sheet);
    const int result = session.Result();
    TraceWindowClosed("sheet", "sheet", result);
    peers.clear();
    return result;
}

} // namespace duvid::ui::wxui
