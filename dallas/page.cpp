#include "dallas/page.h"

#include <initializer_list>

#include "dallas/compat_mark.h"

using namespace duvid::ui;
using namespace duvid::res;
namespace dallas = duvid::dallas;

namespace {

// The configuration controls that the enabling rule, the test read and the
// unknown-version state switch together.
constexpr int kConfigControls[] = {
    IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_USER,    IDC_DALLAS_SUFFIX_DEFAULT,
    IDC_DALLAS_SUFFIX_USER,    IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER,
    IDC_DALLAS_REMOVAL_ENABLE, IDC_DALLAS_PREFIX_TEXT,    IDC_DALLAS_SUFFIX_TEXT,
    IDC_DALLAS_REMOVAL_TEXT,   IDC_DALLAS_CHECKSUM,       IDC_DALLAS_ASCII,
};

} // namespace

// These start values equal DallasConfig's defaults. They reach ReadDallas as the initial record,
// so whatever the reader does not answer keeps them.
CDallasDlg::CDallasDlg()
    : CPropertyPage(IDD),
      m_enableDallas(TRUE),
      m_prefixMode(0),
      m_suffixMode(0),
      m_removalEnable(TRUE),
      m_removalMode(0),
      m_addChecksum(TRUE),
      m_testReading(false),
      m_asciiSupported(FALSE),
      m_asciiMode(FALSE)
{
}

CDallasDlg::~CDallasDlg() = default;

const MessageMap& CDallasDlg::GetMessageMap() const
{
    // Built at the first call and shared by every instance: it holds member pointers and no
    // object.
    static const MessageMap map = MakeMessageMap<CDallasDlg>({
        {Event::Clicked, IDC_DALLAS_SET, &CDallasDlg::OnSet},
        {Event::Clicked, IDC_DALLAS_ENABLE, &CDallasDlg::OnEnableDallas},
        {Event::Clicked, IDC_DALLAS_PREFIX_DEFAULT, &CDallasDlg::OnPrefixDefault},
        {Event::Clicked, IDC_DALLAS_PREFIX_USER, &CDallasDlg::OnPrefixUser},
        {Event::Clicked, IDC_DALLAS_SUFFIX_DEFAULT, &CDallasDlg::OnSuffixDefault},
        {Event::Clicked, IDC_DALLAS_SUFFIX_USER, &CDallasDlg::OnSuffixUser},
        {Event::Clicked, IDC_DALLAS_REMOVAL_ENABLE, &CDallasDlg::OnRemovalEnable},
        {Event::Clicked, IDC_DALLAS_REMOVAL_DEFAULT, &CDallasDlg::OnRemovalDefault},
        {Event::Clicked, IDC_DALLAS_REMOVAL_USER, &CDallasDlg::OnRemovalUser},
        {Event::Clicked, IDC_DALLAS_READ, &CDallasDlg::OnReadToggle},
        {Event::EditChange, IDC_DALLAS_TEST_TEXT, &CDallasDlg::OnTestTextChange},
    });
    return map;
}

// Runs in both directions, and the order matters when a length check fails. With a prefix text of
// 101 characters the enable flags and the three modes are already taken, while suffix text,
// removal text, checksum and ASCII mode keep their old member values.
void CDallasDlg::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DALLAS_ENABLE, m_enableDallas);
    // The radio is exchanged as its index in the group that starts at the named control: default
    // gives 0, user-defined gives 1.
    DDX_Radio(pDX, IDC_DALLAS_PREFIX_DEFAULT, m_prefixMode);
    DDX_Radio(pDX, IDC_DALLAS_SUFFIX_DEFAULT, m_suffixMode);
    DDX_Check(pDX, IDC_DALLAS_REMOVAL_ENABLE, m_removalEnable);
    DDX_Radio(pDX, IDC_DALLAS_REMOVAL_DEFAULT, m_removalMode);
    DDX_Text(pDX, IDC_DALLAS_PREFIX_TEXT, m_prefixText);
    DDV_MaxChars(pDX, m_prefixText, kCodeTextMaxChars);
    DDX_Text(pDX, IDC_DALLAS_SUFFIX_TEXT, m_suffixText);
    DDV_MaxChars(pDX, m_suffixText, kCodeTextMaxChars);
    DDX_Text(pDX, IDC_DALLAS_REMOVAL_TEXT, m_removalText);
    DDV_MaxChars(pDX, m_removalText, kCodeTextMaxChars);
    DDX_Check(pDX, IDC_DALLAS_CHECKSUM, m_addChecksum);
    DDX_Control(pDX, IDC_DALLAS_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_DALLAS_READ, m_readButton);
    DDX_Text(pDX, IDC_DALLAS_TEST_TEXT, m_testText);
    DDX_Check(pDX, IDC_DALLAS_ASCII, m_asciiMode);
}

// ---- Reading the reader at page creation -------------------------------------

BOOL CDallasDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    // Marks the program for the system's compatibility assistant (Windows
    // only; nothing elsewhere).
    dallas::MarkForCompatibilityAssistant();

    dallas::Settings values = Values();
    const dallas::ReadResult result = dallas::ReadDallas(m_port, values, *this);
    SetValues(values);
    // FALSE only tells the window layer to leave the initial focus alone.
    return result.outcome == dallas::ReadOutcome::NoSettings ? FALSE : TRUE;
}

dallas::Settings CDallasDlg::Values() const
{
    dallas::Settings v;
    v.enableDallas = m_enableDallas != FALSE;
    v.prefixMode = m_prefixMode;
    v.suffixMode = m_suffixMode;
    v.removalEnable = m_removalEnable != FALSE;
    v.removalMode = m_removalMode;
    v.prefixText = m_prefixText;
    v.suffixText = m_suffixText;
    v.removalText = m_removalText;
    v.addChecksum = m_addChecksum != FALSE;
    v.asciiSupported = m_asciiSupported != FALSE;
    v.asciiMode = m_asciiMode != FALSE;
    return v;
}

void CDallasDlg::SetValues(const dallas::Settings& v)
{
    m_enableDallas = v.enableDallas ? TRUE : FALSE;
    m_prefixMode = v.prefixMode;
    m_suffixMode = v.suffixMode;
    m_removalEnable = v.removalEnable ? TRUE : FALSE;
    m_removalMode = v.removalMode;
    m_prefixText = v.prefixText;
    m_suffixText = v.suffixText;
    m_removalText = v.removalText;
    m_addChecksum = v.addChecksum ? TRUE : FALSE;
    m_asciiSupported = v.asciiSupported ? TRUE : FALSE;
    m_asciiMode = v.asciiMode ? TRUE : FALSE;
}

void CDallasDlg::Message(const std::string& text)
{
    MessageBox(text);
}

void CDallasDlg::SetVersionLabel(const std::string& text)
{
    SetDlgItemText(IDC_DALLAS_VERSION, text);
}

void CDallasDlg::RequestCancel()
{
    // Takes effect once this initialisation has returned: the sequence
    // runs on to its end, and then the sheet closes with Cancel.
    EndDialog(IDCANCEL);
}

void CDallasDlg::ShowValues(const dallas::Settings& values)
{
    SetValues(values);
    UpdateData(FALSE);
}

void CDallasDlg::EnableControls(const dallas::Settings& values)
{
    SetValues(values);
    UpdateDallasControls();
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(m_enableDallas);
}

void CDallasDlg::SetProgressRange(int lower, int upper)
{
    m_progress.SetRange(lower, upper);
}

// SET passes a command's position, then 8 on completion and 0 to clear. If the suffix command
// fails, the bar stands at 3 while the message is up.
void CDallasDlg::SetProgressPos(int pos)
{
    m_progress.SetPos(pos);
}

void CDallasDlg::UpdateDallasControls()
{
    if (!m_enableDallas) {
        for (int id : kConfigControls)
            GetDlgItem(id).EnableWindow(FALSE);
        return;
    }
    for (int id : {IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_USER, IDC_DALLAS_SUFFIX_DEFAULT,
                   IDC_DALLAS_SUFFIX_USER, IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER,
                   IDC_DALLAS_REMOVAL_ENABLE, IDC_DALLAS_CHECKSUM})
        GetDlgItem(id).EnableWindow(TRUE);
    // A code field is open only in user-defined mode: with prefix mode 1 and suffix mode 0, the
    // prefix can be edited and the suffix cannot.
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).EnableWindow(m_prefixMode == 1);
    GetDlgItem(IDC_DALLAS_SUFFIX_TEXT).EnableWindow(m_suffixMode == 1);
    // With the removal code off its field keeps the state it has.
    if (m_removalEnable)
        GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).EnableWindow(m_removalMode == 1);
    GetDlgItem(IDC_DALLAS_ASCII).EnableWindow(m_asciiSupported);
}

void CDallasDlg::ShowUnknownVersion()
{
    SetDlgItemText(IDC_DALLAS_VERSION, "Unknown Version");
    // The enable box, SET and READ go off together with the rest. Their handlers could otherwise
    // switch controls back on, so this is what makes the state last.
    GetDlgItem(IDC_DALLAS_ENABLE).EnableWindow(FALSE);
    GetDlgItem(IDC_DALLAS_SET).EnableWindow(FALSE);
    for (int id : kConfigControls)
        GetDlgItem(id).EnableWindow(FALSE);
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(FALSE);
    GetDlgItem(IDC_DALLAS_READ).EnableWindow(FALSE);
}

// ---- SET and the controls' handlers --------------------------------------------

void CDallasDlg::OnSet()
{
    // A code field over its limit has been named and focused; the members
    // after it were not taken, and writing them would put into the reader
    // what the page does not show.
    if (!UpdateData(TRUE))
        return;
    // Sends every setting, changed or not, and returns when SET has ended. The page allows 100
    // characters because escapes are read later; the 10-byte limit is checked just before each
    // code's command. A suffix that is too long therefore stops SET after the enable and prefix
    // commands have already reached the reader.
    dallas::WriteDallas(m_port, Values(), *this);
}

void CDallasDlg::OnEnableDallas()
{
    // UpdateDallasControls decides from the members, so the new state of the box has to be taken
    // first.
    UpdateData(TRUE);
    UpdateDallasControls();
}

// The radio handlers switch the code fields only; the mode members follow
// the radios at the next taking of values.
void CDallasDlg::OnPrefixDefault()
{
    // The text stays in the field. In default mode SET does not send it, and switching back to
    // user-defined finds it again.
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnPrefixUser()
{
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).EnableWindow(TRUE);
    // Focus comes after enabling, since a disabled window cannot take keyboard input.
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).SetFocus();
}

void CDallasDlg::OnSuffixDefault()
{
    GetDlgItem(IDC_DALLAS_SUFFIX_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnSuffixUser()
{
    GetDlgItem(IDC_DALLAS_SUFFIX_TEXT).EnableWindow(TRUE);
    GetDlgItem(IDC_DALLAS_SUFFIX_TEXT).SetFocus();
}

void CDallasDlg::OnRemovalEnable()
{
    UpdateData(TRUE);
    if (!m_removalEnable) {
        // This locks the editing only: SET still sends the removal code command with the mode and
        // text held here.
        for (int id : {IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_TEXT})
            GetDlgItem(id).EnableWindow(FALSE);
        return;
    }
    GetDlgItem(IDC_DALLAS_REMOVAL_DEFAULT).EnableWindow(TRUE);
    GetDlgItem(IDC_DALLAS_REMOVAL_USER).EnableWindow(TRUE);
    // The mode was refreshed by the UpdateData above, so the field follows the radio as it stands
    // now.
    if (m_removalMode == 1) {
        GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).EnableWindow(TRUE);
        GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).SetFocus();
    } else {
        GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).EnableWindow(FALSE);
    }
}

void CDallasDlg::OnRemovalDefault()
{
    GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnRemovalUser()
{
    GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).EnableWindow(TRUE);
    GetDlgItem(IDC_DALLAS_REMOVAL_TEXT).SetFocus();
}

// ---- The test read -----------------------------------------------------------

void CDallasDlg::OnReadToggle()
{
    // Takes pending edits into the members before either branch. The test read writes all members
    // back to the controls, which would otherwise undo edits not yet sent.
    UpdateData(TRUE);
    if (m_testReading)
        StopTestRead();
    else
        StartTestRead();
}

void CDallasDlg::StartTestRead()
{
    m_testText.clear();
    // A failed start returns before the flag, button and timer change, so the next click tries to
    // start again.
    if (m_testRead.Start(m_port) == dallas::TestReadStart::PortFailed) {
        MessageBox("Port open fail!");
        return;
    }
    m_testReading = true;
    // SET would use the port that the test read now holds.
    GetDlgItem(IDC_DALLAS_SET).EnableWindow(FALSE);
    GetDlgItem(IDC_DALLAS_ENABLE).EnableWindow(FALSE);
    m_readButton.SetWindowText("STOP");
    for (int id : kConfigControls)
        GetDlgItem(id).EnableWindow(FALSE);
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(TRUE);
    UpdateData(FALSE);
    SetTimer(kTestReadTimer, kTestReadPeriodMs);
}

void CDallasDlg::StopTestRead()
{
    // Bytes not shown yet go with the port.
    m_testRead.Stop(m_port);
    KillTimer(kTestReadTimer);
    m_testReading = false;
    GetDlgItem(IDC_DALLAS_SET).EnableWindow(TRUE);
    m_readButton.SetWindowText("READ");
    GetDlgItem(IDC_DALLAS_ENABLE).EnableWindow(TRUE);
    // Restores the controls by the enabling rule instead of switching all of them on: a code field
    // in default mode stays disabled.
    UpdateDallasControls();
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnTimer(unsigned nIDEvent)
{
    if (nIDEvent == kTestReadTimer) {
        m_testRead.Tick(m_port, m_testText);
        // Rewrites every bound control, not just the test text. No edits are lost, because the
        // configuration controls are disabled during the test read.
        UpdateData(FALSE);
    }
    CPropertyPage::OnTimer(nIDEvent);
}

// A change here needs no action: the test text is not part of the record SET sends.
void CDallasDlg::OnTestTextChange() {}

BOOL CDallasDlg::OnKillActive()
{
    // Outside the reading sequence and SET an open port means a running
    // test read.
    if (m_port.m_bConnected) {
        MessageBox("Dallas test read window is now working.\nIt will be closed....");
        // With m_testReading set, the toggle takes its stop branch, which closes the port and ends
        // the timer before the page is left.
        OnReadToggle();
    }
    return CPropertyPage::OnKillActive();
}
