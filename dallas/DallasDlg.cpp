#include "dallas/DallasDlg.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "common/pause.h"
#include "dallas/codetext.h"
#include "dallas/exchange.h"

using namespace duvid::ui;
using namespace duvid::res;
namespace dallas = duvid::dallas;

namespace {

// Between the version query and the settings query.
constexpr uint32_t kAfterVersionPauseMs = 500;

// The progress bar of SET: one step per command, the end at 8.
constexpr int kProgressSteps = 8;

// The configuration controls that the enabling rule, the test read and the
// unknown-version state switch together.
constexpr int kConfigControls[] = {
    IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_USER,    IDC_DALLAS_SUFFIX_DEFAULT,
    IDC_DALLAS_SUFFIX_USER,    IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER,
    IDC_DALLAS_REMOVAL_ENABLE, IDC_DALLAS_PREFIX_TEXT,    IDC_DALLAS_SUFFIX_TEXT,
    IDC_DALLAS_REMOVAL_TEXT,   IDC_DALLAS_CHECKSUM,       IDC_DALLAS_ASCII,
};

// The window layer's texts are UTF-8; a code text has one character per
// byte, 0x80..0xFF included. Those bytes are shown as the characters
// U+0080..U+00FF and taken back from them, so that a code read from the
// reader goes back into it unchanged (a lone high byte is no UTF-8, and a
// field would show nothing for it). Other characters keep their UTF-8 bytes.
std::string CodeTextToField(const std::string& code)
{
    std::string field;
    for (unsigned char c : code) {
        if (c < 0x80) {
            field += static_cast<char>(c);
        } else {
            field += static_cast<char>(0xC0 | (c >> 6));
            field += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return field;
}

std::string FieldToCodeText(const std::string& field)
{
    std::string code;
    for (size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        const bool latin1 = (c == 0xC2 || c == 0xC3) && i + 1 < field.size() &&
                            (static_cast<unsigned char>(field[i + 1]) & 0xC0) == 0x80;
        if (latin1) {
            code += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(field[i + 1]) & 0x3F));
            ++i;
        } else {
            code += static_cast<char>(c);
        }
    }
    return code;
}

} // namespace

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

void CDallasDlg::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DALLAS_ENABLE, m_enableDallas);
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

    // On Windows the program marks itself for the system's program
    // compatibility assistant here; Linux has nothing of the kind.

    const dallas::VersionQueryResult version = dallas::QueryVersion(m_port);
    if (version.result == dallas::QueryResult::PortFailed) {
        ShowUnknownVersion();
        return TRUE;
    }
    if (version.result == dallas::QueryResult::NoReply) {
        MessageBox("Communication ERROR!\nPlease check your device.");
        ShowUnknownVersion();
        return TRUE;
    }
    m_asciiSupported = FALSE;
    if (version.number < dallas::kMinimumVersion) {
        MessageBox("Firmware Version ERROR(" + version.text +
                   " ).\nThis utility need the firmware version STD 2.00 or higher.\n"
                   "Please update your device firmware.");
        // Takes effect once this initialisation has returned: the sequence
        // runs on to its end, and then the sheet closes with Cancel.
        EndDialog(IDCANCEL);
    } else {
        m_asciiSupported = version.number >= dallas::kAsciiModeVersion ? TRUE : FALSE;
        SetDlgItemText(IDC_DALLAS_VERSION, "Dallas Version : " + version.text);
    }

    duvid::Pause(kAfterVersionPauseMs);

    const dallas::SettingsQueryResult settings = dallas::QuerySettings(m_port);
    if (settings.result == dallas::QueryResult::NoReply) {
        // The query leaves the port open; closed here, so that leaving the
        // page later does not take it for a running test read.
        m_port.Close();
        ShowUnknownVersion();
        return FALSE;
    }
    if (settings.result == dallas::QueryResult::Passed) {
        const dallas::DallasSettings& s = settings.settings;
        m_enableDallas = s.dallasEnabled ? TRUE : FALSE;
        m_prefixMode = s.prefixDefault ? 0 : 1;
        m_suffixMode = s.suffixDefault ? 0 : 1;
        m_removalEnable = s.removalEnabled ? TRUE : FALSE;
        m_removalMode = s.removalDefault ? 0 : 1;
        m_addChecksum = s.checksum ? TRUE : FALSE;
        m_asciiMode = s.asciiMode && m_asciiSupported ? TRUE : FALSE;
        UpdateData(FALSE);
    }

    struct CodeRead {
        int mode;
        dallas::CodeKind kind;
        std::string& text;
        const char* failure;
    };
    const CodeRead codes[] = {
        {m_prefixMode, dallas::CodeKind::Prefix, m_prefixText,
         "Communication Error occur during request the dallas prefix"},
        {m_suffixMode, dallas::CodeKind::Suffix, m_suffixText,
         "Communication Error occur during request the dallas suffix"},
        // Queried whether or not the removal code is on.
        {m_removalMode, dallas::CodeKind::RemovalCode, m_removalText,
         "Communication Error occur during request the dallas removal code"},
    };
    for (const CodeRead& c : codes) {
        if (c.mode != 1)
            continue;
        if (const auto code = dallas::QueryCode(m_port, c.kind))
            c.text = CodeTextToField(dallas::FormatCodeText(*code));
        else
            MessageBox(c.failure);
    }

    m_port.Close();
    UpdateData(FALSE);
    UpdateDallasControls();
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(m_enableDallas);
    return TRUE;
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
    m_progress.SetRange(0, kProgressSteps);
    if (dallas::OpenReaderPort(m_port) != 0)
        return;

    const std::string failure = WriteSettings();
    if (!failure.empty()) {
        // Shown while the bar still stands where the sequence stopped.
        MessageBox(failure);
        m_progress.SetPos(0);
        m_port.Close();
        return;
    }
    m_progress.SetPos(kProgressSteps);
    MessageBox("Setup complete!");
    m_progress.SetPos(0);
    m_port.Close();
    UpdateData(FALSE);
}

std::string CDallasDlg::WriteSettings()
{
    const std::string noAck = "Error communication";
    auto onOff = [](BOOL on) { return on ? dallas::kArgOn : dallas::kArgOff; };
    // One command at its position; false when its fourth write went
    // unanswered too.
    auto send = [this](int position, uint8_t command, uint8_t argument,
                       std::span<const uint8_t> code = {}) {
        m_progress.SetPos(position);
        return dallas::SendSettingCommand(m_port, command, argument, code) == 0;
    };
    // A code-setting command; empty when acknowledged, else the failure's
    // message. A code too long for the reader stops SET before its frame
    // goes out.
    auto sendCode = [&](int position, uint8_t command, int mode, const std::string& text,
                        const char* tooLong) -> std::string {
        m_progress.SetPos(position);
        const auto arg = dallas::MakeCodeArgument(mode == 1, FieldToCodeText(text));
        if (!arg)
            return tooLong;
        return send(position, command, arg->argument, arg->code) ? std::string() : noAck;
    };

    if (!send(1, dallas::kCmdDallasEnable, onOff(m_enableDallas)))
        return noAck;
    if (auto f = sendCode(2, dallas::kCmdSetPrefix, m_prefixMode, m_prefixText,
                          "The Prefix length is out of range.(MAX 10 byte)");
        !f.empty())
        return f;
    if (auto f = sendCode(3, dallas::kCmdSetSuffix, m_suffixMode, m_suffixText,
                          "The Suffix length is out of range.(MAX 10 byte)");
        !f.empty())
        return f;
    if (!send(4, dallas::kCmdRemovalEnable, onOff(m_removalEnable)))
        return noAck;
    if (auto f = sendCode(5, dallas::kCmdSetRemovalCode, m_removalMode, m_removalText,
                          "The Removal code length is out of range.(MAX 10 byte)");
        !f.empty())
        return f;
    if (!send(6, dallas::kCmdChecksumEnable, onOff(m_addChecksum)))
        return noAck;
    // Firmware without ASCII mode does not know the command: the bar moves
    // on without it.
    m_progress.SetPos(7);
    if (m_asciiSupported &&
        !send(7, dallas::kCmdAsciiMode, m_asciiMode ? dallas::kArgOn : dallas::kArgAsciiOff))
        return noAck;
    return {};
}

void CDallasDlg::OnEnableDallas()
{
    UpdateData(TRUE);
    UpdateDallasControls();
}

// The radio handlers switch the code fields only; the mode members follow
// the radios at the next taking of values.
void CDallasDlg::OnPrefixDefault()
{
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnPrefixUser()
{
    GetDlgItem(IDC_DALLAS_PREFIX_TEXT).EnableWindow(TRUE);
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
        for (int id : {IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_TEXT})
            GetDlgItem(id).EnableWindow(FALSE);
        return;
    }
    GetDlgItem(IDC_DALLAS_REMOVAL_DEFAULT).EnableWindow(TRUE);
    GetDlgItem(IDC_DALLAS_REMOVAL_USER).EnableWindow(TRUE);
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
    UpdateData(TRUE);
    if (m_testReading)
        StopTestRead();
    else
        StartTestRead();
}

void CDallasDlg::StartTestRead()
{
    m_testQueue.Clear();
    m_testText.clear();
    if (dallas::OpenReaderPort(m_port) != 0) {
        MessageBox("Port open fail!");
        return;
    }
    m_testReading = true;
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
    m_port.Close();
    KillTimer(kTestReadTimer);
    m_testReading = false;
    GetDlgItem(IDC_DALLAS_SET).EnableWindow(TRUE);
    m_readButton.SetWindowText("READ");
    GetDlgItem(IDC_DALLAS_ENABLE).EnableWindow(TRUE);
    UpdateDallasControls();
    GetDlgItem(IDC_DALLAS_TEST_TEXT).EnableWindow(FALSE);
}

void CDallasDlg::OnTimer(unsigned nIDEvent)
{
    if (nIDEvent == kTestReadTimer) {
        TakeTestBytes();
        UpdateData(FALSE);
    }
    CPropertyPage::OnTimer(nIDEvent);
}

void CDallasDlg::TakeTestBytes()
{
    MyQueue& rx = m_port.m_RxQueue;
    // The page's ring takes at most what it holds: past that it would wrap
    // onto bytes not yet shown. What does not fit waits in the receive
    // queue for the next tick, which also keeps each tick's work bounded.
    while (!rx.IsEmpty() && m_testQueue.GetCount() < MyQueue::kSlots - 1)
        m_testQueue.PutByte(rx.GetByte());
    while (!m_testQueue.IsEmpty()) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", m_testQueue.GetByte());
        m_testText += pair;
    }
    constexpr size_t kMaxChars = kTestTextMaxBytes * 3;
    if (m_testText.size() > kMaxChars) {
        // Whole pairs go, the oldest first; the cut never splits one.
        size_t cut = m_testText.size() - kMaxChars;
        while (cut < m_testText.size() && m_testText[cut - 1] != ' ')
            ++cut;
        m_testText.erase(0, cut);
    }
}

void CDallasDlg::OnTestTextChange() {}

BOOL CDallasDlg::OnKillActive()
{
    // Outside the reading sequence and SET an open port means a running
    // test read.
    if (m_port.m_bConnected) {
        MessageBox("Dallas test read window is now working.\nIt will be closed....");
        OnReadToggle();
    }
    return CPropertyPage::OnKillActive();
}
