// Dialog data exchange: the helpers that move values between a page's
// members and its controls, in either direction, and the length check.
#include <string>

#include "common/utf8.h"
#include "ui/backend.h"
#include "ui/dialog.h"

namespace duvid::ui {
namespace {

std::string EnterNoMoreThan(int maxChars)
{
    std::string text = "Enter no more than %1 characters.";
    text.replace(text.find("%1"), 2, std::to_string(maxChars));
    return text;
}

// Null means no transfer: the pass has failed, there is no dialog or window, or the template lacks
// the id. The callers then return before touching the member.
IWindowPeer* ExchangePeer(CDataExchange* pDX, int id)
{
    if (pDX->m_bFailed || !pDX->m_pDlgWnd)
        return nullptr;
    IWindowPeer* p = pDX->m_pDlgWnd->Peer();
    return p && p->HasControl(id) ? p : nullptr;
}

} // namespace

void DDX_Check(CDataExchange* pDX, int id, BOOL& value)
{
    IWindowPeer* p = ExchangePeer(pDX, id);
    if (!p)
        return;
    if (pDX->m_bSaveAndValidate)
        value = p->GetControlCheck(id) ? TRUE : FALSE;
    else
        p->SetControlCheck(id, value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Radio(CDataExchange* pDX, int id, int& index)
{
    IWindowPeer* p = ExchangePeer(pDX, id);
    if (!p)
        return;
    // The member holds a position in this group, not a control id: with radios 201, 202 and 203, a
    // checked 202 gives 1.
    std::vector<int> group = RadioGroupFrom(pDX->m_pDlgWnd->Template(), id);
    if (group.empty())
        return;
    if (pDX->m_bSaveAndValidate) {
        index = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (p->GetControlCheck(group[i])) {
                index = static_cast<int>(i);
                break;
            }
    } else {
        // Sets each radio, not just the chosen one, so an earlier choice is cleared; -1 matches no
        // position.
        for (size_t i = 0; i < group.size(); ++i)
            p->SetControlCheck(group[i], static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED);
    }
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value)
{
    IWindowPeer* p = ExchangePeer(pDX, id);
    if (!p)
        return;
    pDX->m_idLastControl = id;
    if (pDX->m_bSaveAndValidate)
        value = p->GetControlText(id);
    else
        p->SetControlText(id, value);
}

// Call it right after the DDX_Text of the same value, since the control comes from
// m_idLastControl.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars)
{
    if (pDX->m_bFailed || !pDX->m_pDlgWnd || maxChars < 0)
        return;
    CDialog* dlg = pDX->m_pDlgWnd;
    IWindowPeer* p = dlg->Peer();
    const int id = pDX->m_idLastControl;
    if (pDX->m_bSaveAndValidate) {
        // The cast cannot wrap, as negative limits returned above. Two-byte characters count once.
        if (utf8::Length(value) <= static_cast<size_t>(maxChars))
            return;
        dlg->MessageBox(EnterNoMoreThan(maxChars), MB_OK);
        if (p && id != kNoId)
            p->FocusControl(id, true);
        // Later exchange calls in this pass now do nothing, so only one box appears; a member that
        // DDX_Text has already filled keeps the long text.
        pDX->Fail();
    } else if (p && id != kNoId) {
        p->SetControlTextLimit(id, maxChars);
    }
}

void DDX_Control(CDataExchange* pDX, int id, CWndItem& control)
{
    if (pDX->m_bFailed)
        return;
    // Stores only dialog and id, in both directions, so no window is needed yet.
    control = CWndItem(pDX->m_pDlgWnd, id);
}

} // namespace duvid::ui
