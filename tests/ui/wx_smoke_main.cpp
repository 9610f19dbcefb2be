// A small program on the wx backend for the GUI smoke test: a dialog with
// a check box whose handler captions a label, a button that runs a property
// sheet, one that asks a Yes/No question and one whose handler waits for a
// thread that asks for a box, as the serial reader thread does.
#include <string>
#include <thread>

#include "ui/app.h"
#include "ui/dialog.h"

using namespace duvid::ui;

namespace {

// The smoke test looks these controls up in the trace by plain number, such as 1001 for kEnable,
// so a changed id must change there too.
enum : int {
    kDialogId = 9201,
    kPageId = 9202,
    kEnable = 1001,
    kState = 1022,
    kResult = 1023,
    kSheet = 1020,
    kReader = 1021,
    kAsk = 1024,
    kShort = 1010,
    kRadioA = 1002,
    kRadioB = 1003,
    kPageText = 1011,
    kEnd = 1025,
    kNotes = 1012,
    kEcho = 1026,
};

// SmokeDialog and SmokePage name their templates by id alone, so both templates must be registered
// before the first DoModal.
void RegisterTemplates()
{
    RegisterDialogTemplate(DialogTemplate{
        kDialogId, 220, 150, "MS Shell Dlg", 8, "", kDialogCaption | kDialogSysMenu | kDialogCentered,
        {
            {kEnable, ControlKind::CheckBox, "Enable", 7, 7, 80, 10, kStyleGroup | kStyleTabStop},
            {kState, ControlKind::Label, "Off", 100, 8, 60, 9, 0},
            {kNoId, ControlKind::GroupBox, "Actions", 5, 24, 210, 44, 0},
            {kSheet, ControlKind::PushButton, "Sheet", 12, 38, 60, 16, kStyleTabStop},
            {kReader, ControlKind::PushButton, "Reader box", 80, 38, 60, 16, kStyleTabStop},
            {kAsk, ControlKind::PushButton, "Ask", 148, 38, 60, 16, kStyleTabStop},
            {kShort, ControlKind::Edit, "", 7, 76, 80, 13, kStyleTabStop, edit_style::kAutoHScroll},
            {kResult, ControlKind::Label, "", 100, 78, 110, 18, 0},
            // As the card reader's test window.
            {kNotes, ControlKind::Edit, "", 7, 100, 90, 40, kStyleTabStop,
             edit_style::kMultiLine | edit_style::kAutoVScroll | edit_style::kAutoHScroll | edit_style::kWantReturn},
            {kEcho, ControlKind::Label, "", 100, 100, 110, 40, 0},
        }});
    // The caption becomes the sheet's tab text. kStyleGroup on kRadioA opens the radio group and
    // on kPageText closes it, so the group holds just the two buttons.
    RegisterDialogTemplate(DialogTemplate{
        kPageId, 200, 80, "Arial", 9, "Smoke page", kDialogChild,
        {
            {kRadioA, ControlKind::RadioButton, "First", 7, 7, 60, 10, kStyleGroup | kStyleTabStop},
            {kRadioB, ControlKind::RadioButton, "Second", 7, 20, 60, 10, 0},
            {kPageText, ControlKind::Edit, "", 80, 7, 100, 13, kStyleGroup | kStyleTabStop},
            {kEnd, ControlKind::PushButton, "End", 80, 30, 60, 16, kStyleTabStop},
            {kNoId, ControlKind::Label, "A long notice that wraps over more than one line in its box.", 7, 40, 70, 30, 0},
        }});
}

class SmokePage : public CPropertyPage {
public:
    SmokePage() : CPropertyPage(kPageId) {}
    // Counts from 0 within the group that starts at kRadioA, so 1 checks "Second".
    int m_choice = 1;
    std::string m_text = "page text";

    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Radio(pDX, kRadioA, m_choice);
        DDX_Text(pDX, kPageText, m_text);
        // Follows the DDX call for the same field, since it checks the value just transferred.
        // "page text" has 9 characters, so it passes.
        DDV_MaxChars(pDX, m_text, 12);
    }
    const MessageMap& GetMessageMap() const override
    {
        static const MessageMap map = MakeMessageMap<SmokePage>({{Event::Clicked, kEnd, &SmokePage::OnEnd}});
        return map;
    }
    // Ends the whole sheet, not just the page: DoModal in OnSheet returns 1, as it does after OK.
    void OnEnd() { EndDialog(IDOK); }
};

class SmokeDialog : public CDialog {
public:
    SmokeDialog() : CDialog(kDialogId) {}
    BOOL m_enable = FALSE;
    // Three characters under the limit of 5 leave room for exactly two more, which the typing test
    // counts on.
    std::string m_short = "abc";

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The template's caption is empty, so the title comes from here. The test finds the window
        // by this text when it closes it.
        SetWindowText("Smoke dialog");
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Check(pDX, kEnable, m_enable);
        DDX_Text(pDX, kShort, m_short);
        DDV_MaxChars(pDX, m_short, 5);
    }
    const MessageMap& GetMessageMap() const override
    {
        static const MessageMap map = MakeMessageMap<SmokeDialog>({
            {Event::Clicked, kEnable, &SmokeDialog::OnEnable},
            {Event::Clicked, kSheet, &SmokeDialog::OnSheet},
            {Event::Clicked, kReader, &SmokeDialog::OnReader},
            {Event::Clicked, kAsk, &SmokeDialog::OnAsk},
            {Event::EditChange, kNotes, &SmokeDialog::OnNotesChange},
            {Event::EditChange, kShort, &SmokeDialog::OnShortChange},
        });
        return map;
    }
    void OnEnable()
    {
        // Copies the controls into the members first; without it m_enable would still hold the
        // state from before the click and the label would be wrong.
        UpdateData(TRUE);
        GetDlgItem(kState).SetWindowText(m_enable ? "On" : "Off");
    }
    void OnSheet()
    {
        // The sheet gets the page's address, so the page is declared first and outlives it. A new
        // page for each click also starts from the default members again.
        SmokePage page;
        CPropertySheet sheet("Smoke sheet", this);
        sheet.AddPage(&page);
        int result = sheet.DoModal();
        GetDlgItem(kResult).SetWindowText("sheet " + std::to_string(result) + " " + page.m_text);
    }
    void OnReader()
    {
        // The join blocks the window thread until the post has returned, so a PostReaderMessage
        // that waited for the window thread would deadlock here. The box can appear only once this
        // handler has returned.
        std::thread reader([] { PostReaderMessage("Receive Queue FULL!"); });
        reader.join();
        GetDlgItem(kResult).SetWindowText("reader joined");
    }
    // Both edits echo into the same label, so it shows the one changed last. The test reads typed
    // text from this label's trace lines.
    void OnNotesChange() { GetDlgItem(kEcho).SetWindowText(GetDlgItemText(kNotes)); }
    void OnShortChange() { GetDlgItem(kEcho).SetWindowText(GetDlgItemText(kShort)); }
    void OnAsk()
    {
        int answer = MessageBox("Continue?", MB_YESNO);
        // Any answer but IDYES or IDNO shows as "answer ?", so an unexpected result is visible in
        // the label.
        GetDlgItem(kResult).SetWindowText(answer == IDYES ? "answer yes" : answer == IDNO ? "answer no" : "answer ?");
    }
};

} // namespace

int main(int argc, char** argv)
{
    // 100 stands apart from the dialog results 1 and 2, which are also exit codes.
    if (!StartBackend(argc, argv))
        return 100;
    RegisterTemplates();
    int result;
    {
        // The inner block destroys the dialog before StopBackend releases the toolkit.
        SmokeDialog dlg;
        result = dlg.DoModal();
    }
    StopBackend();
    // The dialog's result is the exit code: the close box gives IDCANCEL, so the process ends with
    // 2.
    return result;
}
