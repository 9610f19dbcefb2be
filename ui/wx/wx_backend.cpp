// The wx backend: native GTK widgets placed where the dialog templates say.
// The program runs no event loop of its own: wxDialog::ShowModal runs the
// loop of each modal window. Here: modal dialogs, message boxes and what
// the top-level windows share; the sheet is in sheet.cpp, the controls in
// peer.cpp, start and stop in start.cpp.
#include "ui/wx/wx_backend.h"

#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>

#include "ui/trace.h"
#include "ui/wx/layout.h"

namespace duvid::ui::wxui {

void TraceWindow(const char* kind, const std::string& name, wxTopLevelWindow* top)
{
    const wxRect r = top->GetScreenRect();
    TraceWindowShown(kind, name, Std(top->GetTitle()), {r.x, r.y, r.width, r.height});
}

int WxBackend::RunModalDialog(CDialog& dlg, const ModalWindow& owner)
{
    const DialogTemplate& t = dlg.Template();
    wxWindow* parent = TopWindowOf(owner);
    long style = wxBORDER_NONE;
    if (t.style & kDialogCaption)
        style = wxCAPTION | wxCLOSE_BOX | ((t.style & kDialogSysMenu) ? wxSYSTEM_MENU : 0);
    wxDialog win(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
    WxPeer peer(dlg, &win, &win, false);
    win.SetClientSize(peer.TemplateSize());
    if ((t.style & kDialogCentered) || !parent)
        win.CentreOnScreen();
    else
        win.CentreOnParent();
    dlg.AttachPeer(&peer);
    BindTopLevel(win, &peer);
    dialogs[&dlg] = &win;

    InitDialogWindow(dlg);
    if (!dlg.EndRequested() && peer.Dialog()) {
        ShownWatcher watcher(&win, [&] {
            TraceWindow("dialog", peer.Name(), &win);
            peer.TraceControls();
            TraceWindowReady(peer.Name());
            peer.traced = true;
        });
        watcher.Start(10);
        peer.modalRunning = true;
        win.ShowModal();
        peer.modalRunning = false;
    }
    dialogs.erase(&dlg);
    int result = peer.Dialog() && dlg.EndRequested() ? dlg.EndResult() : -1;
    TraceWindowClosed("dialog", peer.Name(), result);
    return result;
}

int WxBackend::SystemMetric(int index) const
{
    if (index == SM_CXICON)
        return wxSystemSettings::GetMetric(wxSYS_ICON_X);
    if (index == SM_CYICON)
        return wxSystemSettings::GetMetric(wxSYS_ICON_Y);
    return 0;
}

void WxBackend::WakeForReaderMessages()
{
    std::lock_guard lock(m_wakeMutex);
    if (m_accepting && wxTheApp)
        wxTheApp->CallAfter([] { ShowPendingReaderMessages(); });
}

void WxBackend::StopAccepting()
{
    std::lock_guard lock(m_wakeMutex);
    m_accepting = false;
}

void WxBackend::BindTopLevel(wxDialog& win, WxPeer* peer)
{
    win.Bind(wxEVT_CHAR_HOOK, [&win](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_F1) {
            TracedHelpRequest();
            return;
        }
        if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers()) {
            // Escape as the close box.
            win.Close();
            return;
        }
        e.Skip();
    });
    if (!peer)
        return;
    win.Bind(wxEVT_CLOSE_WINDOW, [peer](wxCloseEvent& e) {
        // The close box (and Escape) as a click on IDCANCEL.
        if (e.CanVeto())
            e.Veto();
        if (CDialog* dlg = peer->Dialog()) {
            TracedClose(*dlg, peer->Name());
        }
    });
    win.Bind(wxEVT_PAINT, [peer, &win](wxPaintEvent&) {
        wxPaintDC dc(&win);
        if (CDialog* dlg = peer->Dialog()) {
            peer->paintDC = &dc;
            DispatchPaint(*dlg);
            peer->paintDC = nullptr;
        }
    });
}

int WxBackend::ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                              unsigned type)
{
    // No call names an icon: the exclamation on an OK box, the question
    // on a Yes/No box. GTK's own message dialog shows no icon for its
    // message type (GTK 3 dropped it); wx's generic box shows the icon from
    // the icon theme.
    const bool yesNo = type == MB_YESNO;
    // A CR LF is one line break, as the texts' platform shows it; the box
    // breaks its lines at LF and would show the CR as one more.
    wxString shown = Wx(text);
    shown.Replace("\r\n", "\n");
    wxGenericMessageDialog box(TopWindowOf(owner), shown, Wx(caption),
                               yesNo ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_EXCLAMATION));
    // Escape and the close box answer No, as on GTK's message dialog (the
    // box has no Cancel to fall back on).
    if (yesNo)
        box.SetEscapeId(wxID_NO);
    TraceBoxShown(caption, text, yesNo);
    int r = box.ShowModal();
    int answer = yesNo ? (r == wxID_YES ? IDYES : IDNO) : IDOK;
    TraceBoxClosed(answer);
    return answer;
}

wxWindow* WxBackend::TopWindowOf(const ModalWindow& owner) const
{
    return TopWindowIn<wxDialog*>(owner, sheets, dialogs);
}

} // namespace duvid::ui::wxui
