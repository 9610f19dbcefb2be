// The rules of one modal run of a property sheet, which every backend
// drives: which page is current, when a page may be left, how the run ends.
#include "ui/backend.h"
#include "ui/dialog.h"

namespace duvid::ui {

SheetSession::SheetSession(CPropertySheet& sheet)
    : m_sheet(sheet), m_created(sheet.m_pages.size(), false)
{
    sheet.m_session = this;
}

SheetSession::~SheetSession()
{
    m_sheet.m_session = nullptr;
}

// An index past the end counts as a page not yet created.
bool SheetSession::PageCreated(size_t index) const
{
    return index < m_created.size() && m_created[index];
}

void SheetSession::Start()
{
    // A start page out of range falls back to the first: 5 in a sheet of three pages gives 0.
    size_t start = m_sheet.m_startPage < m_sheet.m_pages.size() ? m_sheet.m_startPage : 0;
    Activate(start);
}

// Pages are created lazily, on their first visit; a later visit runs only OnSetActive and
// onActivate. The index must be in range.
void SheetSession::Activate(size_t index)
{
    CPropertyPage* page = m_sheet.m_pages[index];
    m_active = index;
    if (!m_created[index]) {
        if (createPage)
            createPage(index);
        m_created[index] = true;
        page->m_shownBefore = false;
        InitDialogWindow(*page);
        // The page's initialisation may end the run, and then it is not activated.
        if (m_ended)
            return;
    }
    page->OnSetActive();
    if (onActivate && !m_ended)
        onActivate(index);
}

bool SheetSession::PressOK()
{
    if (m_ended)
        return true;
    // A page that refuses to be left keeps the sheet open, unless its handler ended the run
    // itself.
    if (!m_sheet.m_pages[m_active]->OnKillActive())
        return m_ended;
    // Pages never visited have no controls to read, so they are skipped. If an OnOK ends the run,
    // the loop stops and End(IDOK) changes nothing.
    for (size_t i = 0; i < m_sheet.m_pages.size() && !m_ended; ++i)
        if (m_created[i])
            m_sheet.m_pages[i]->OnOK();
    End(IDOK);
    return true;
}

void SheetSession::PressCancel()
{
    if (m_ended)
        return;
    for (size_t i = 0; i < m_sheet.m_pages.size() && !m_ended; ++i)
        if (m_created[i])
            m_sheet.m_pages[i]->OnCancel();
    End(IDCANCEL);
}

bool SheetSession::SelectPage(size_t index)
{
    // m_created keeps its size from construction, so a page added later cannot be selected.
    if (m_ended || index >= m_sheet.m_pages.size() || index >= m_created.size())
        return false;
    if (index == m_active)
        return true;
    if (!m_sheet.m_pages[m_active]->OnKillActive() || m_ended)
        return false;
    Activate(index);
    return !m_ended;
}

void SheetSession::RequestEnd(int result)
{
    End(result);
}

void SheetSession::End(int result)
{
    if (m_ended)
        return;
    // Set before onEnd, so a nested call returns at once and the first result stands.
    m_ended = true;
    m_result = result;
    if (onEnd)
        onEnd(result);
}

} // namespace duvid::ui
