/*
 * Ties the page's controls to one settings record, m_settings, and leaves the device work to
 * functions of the cardreader namespace, which call back into the page to show results.
 * OnInitDialog picks the link and opens the device, so it has to run before anything that uses
 * Link or LockForSequence. From then on, click handlers take the controls into m_settings with
 * UpdateData(TRUE), or push it out with UpdateData(FALSE), both through DoDataExchange. Sequences
 * on USB run under a lock that a local variable holds until the sequence returns.
 */
#include "cardreader/page.h"

#include "cardreader/track_rules.h"
#include "hid/hid.h"
#include "ui/app.h"

using namespace duvid::ui;
using namespace duvid::res;
namespace cardreader = duvid::cardreader;
namespace hid = duvid::hid;
using cardreader::Item;

namespace {

// Every control of the page that has an id.
constexpr int kAllControls[] = {
    IDC_CARD_USE_START_SENTINEL, IDC_CARD_USE_END_SENTINEL, IDC_CARD_USE_CR,       IDC_CARD_TRACK1,
    IDC_CARD_TRACK2,             IDC_CARD_TRACK3,           IDC_CARD_USE_ERROR_CODE, IDC_CARD_START_SENTINEL1,
    IDC_CARD_START_SENTINEL2,    IDC_CARD_START_SENTINEL3,  IDC_CARD_CLEAR_TEST,   IDC_CARD_TEST_TEXT,
    IDC_CARD_VERSION,            IDC_CARD_PROGRESS,         IDC_CARD_PROGRESS_LABEL, IDC_CARD_TRACKPAIR_12,
    IDC_CARD_TRACKPAIR_23,       IDC_CARD_SET,              IDC_CARD_SET_DEFAULT,  IDC_CARD_CR1,
    IDC_CARD_CR2,                IDC_CARD_CR3,              IDC_CARD_END_SENTINEL1, IDC_CARD_END_SENTINEL2,
    IDC_CARD_END_SENTINEL3,      IDC_CARD_ERROR_CODE,
};

// The buttons that SET locks.
constexpr int kButtons[] = {IDC_CARD_CLEAR_TEST, IDC_CARD_SET, IDC_CARD_SET_DEFAULT};

// Enable and Focus both find their control here, so a new Item needs a case of its own; a value
// without one falls out of the switch and yields kNoId.
int ControlOf(Item item)
{
    switch (item) {
    case Item::Track1: return IDC_CARD_TRACK1;
    case Item::Track2: return IDC_CARD_TRACK2;
    case Item::Track3: return IDC_CARD_TRACK3;
    case Item::StartSentinel1: return IDC_CARD_START_SENTINEL1;
    case Item::StartSentinel2: return IDC_CARD_START_SENTINEL2;
    case Item::StartSentinel3: return IDC_CARD_START_SENTINEL3;
    case Item::EndSentinel1: return IDC_CARD_END_SENTINEL1;
    case Item::EndSentinel2: return IDC_CARD_END_SENTINEL2;
    case Item::EndSentinel3: return IDC_CARD_END_SENTINEL3;
    case Item::Cr1: return IDC_CARD_CR1;
    case Item::Cr2: return IDC_CARD_CR2;
    case Item::Cr3: return IDC_CARD_CR3;
    case Item::ErrorCode: return IDC_CARD_ERROR_CODE;
    case Item::TestWindow: return IDC_CARD_TEST_TEXT;
    }
    return kNoId;
}

// A check box exchanged with a flag of the settings record.
void DDX_Flag(CDataExchange* pDX, int id, bool& flag)
{
    // The exchange works on a BOOL, so the flag goes through a local copy. When the controls are
    // being filled the copy comes back unchanged; when they are being read, any nonzero value sets
    // the flag.
    BOOL value = flag ? TRUE : FALSE;
    DDX_Check(pDX, id, value);
    flag = value != FALSE;
}

} // namespace

// The handle must start out as kInvalidHidHandle: the destructor passes it to CloseHidDevice even
// if no window was ever created.
CVendrelDlg::CVendrelDlg()
    : CPropertyPage(IDD),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_useSerial(FALSE),
      m_hDevice(hid::kInvalidHidHandle)
{
}

CVendrelDlg::~CVendrelDlg()
{
    hid::CloseHidDevice(m_hDevice);
}

const MessageMap& CVendrelDlg::GetMessageMap() const
{
    // Built on the first call and shared by all page objects, which works because the entries are
    // member function pointers, not tied to an instance. The track and per-track carriage return
    // boxes have no entry, so a click on them reaches m_settings only with the next
    // UpdateData(TRUE).
    static const MessageMap map = MakeMessageMap<CVendrelDlg>({
        {Event::Clicked, IDC_CARD_SET, &CVendrelDlg::OnSet},
        {Event::Clicked, IDC_CARD_SET_DEFAULT, &CVendrelDlg::OnSetDefault},
        {Event::Clicked, IDC_CARD_USE_START_SENTINEL, &CVendrelDlg::OnUseStartSentinel},
        {Event::Clicked, IDC_CARD_USE_END_SENTINEL, &CVendrelDlg::OnUseEndSentinel},
        {Event::Clicked, IDC_CARD_USE_CR, &CVendrelDlg::OnUseCR},
        {Event::Clicked, IDC_CARD_USE_ERROR_CODE, &CVendrelDlg::OnUseErrorCode},
        {Event::Clicked, IDC_CARD_TRACKPAIR_12, &CVendrelDlg::OnTrackPair12},
        {Event::Clicked, IDC_CARD_TRACKPAIR_23, &CVendrelDlg::OnTrackPair23},
        {Event::Clicked, IDC_CARD_CLEAR_TEST, &CVendrelDlg::OnClearTestWindow},
    });
    return map;
}

void CVendrelDlg::DoDataExchange(CDataExchange* pDX)
{
    // Each DDV_MaxChars directly follows the DDX_Text of its field. Keep the pairs together when
    // adding fields: by MFC's rule a failed check is reported against the control exchanged last.
    CPropertyPage::DoDataExchange(pDX);
    cardreader::Settings& s = m_settings;
    DDX_Flag(pDX, IDC_CARD_USE_START_SENTINEL, s.useStartSentinel);
    DDX_Flag(pDX, IDC_CARD_USE_END_SENTINEL, s.useEndSentinel);
    DDX_Flag(pDX, IDC_CARD_USE_CR, s.useCR);
    DDX_Flag(pDX, IDC_CARD_TRACK1, s.track1);
    DDX_Flag(pDX, IDC_CARD_TRACK2, s.track2);
    DDX_Flag(pDX, IDC_CARD_TRACK3, s.track3);
    DDX_Flag(pDX, IDC_CARD_USE_ERROR_CODE, s.useErrorCode);
    DDX_Text(pDX, IDC_CARD_START_SENTINEL1, s.startSentinel1);
    DDV_MaxChars(pDX, s.startSentinel1, kSentinelMaxChars);
    DDX_Text(pDX, IDC_CARD_START_SENTINEL2, s.startSentinel2);
    DDV_MaxChars(pDX, s.startSentinel2, kSentinelMaxChars);
    DDX_Text(pDX, IDC_CARD_START_SENTINEL3, s.startSentinel3);
    DDV_MaxChars(pDX, s.startSentinel3, kSentinelMaxChars);
    DDX_Text(pDX, IDC_CARD_TEST_TEXT, m_testText);
    DDX_Control(pDX, IDC_CARD_PROGRESS, m_progress);
    // The id is the first button of the group and the value is the position in it: trackPair 0
    // selects 1/2, and 1 selects 2/3.
    DDX_Radio(pDX, IDC_CARD_TRACKPAIR_12, s.trackPair);
    DDX_Flag(pDX, IDC_CARD_CR1, s.cr1);
    DDX_Flag(pDX, IDC_CARD_CR2, s.cr2);
    DDX_Flag(pDX, IDC_CARD_CR3, s.cr3);
    DDX_Text(pDX, IDC_CARD_ERROR_CODE, s.errorCode);
    DDV_MaxChars(pDX, s.errorCode, kErrorCodeMaxChars);
    DDX_Text(pDX, IDC_CARD_END_SENTINEL1, s.endSentinel1);
    DDV_MaxChars(pDX, s.endSentinel1, kSentinelMaxChars);
    DDX_Text(pDX, IDC_CARD_END_SENTINEL2, s.endSentinel2);
    DDV_MaxChars(pDX, s.endSentinel2, kSentinelMaxChars);
    DDX_Text(pDX, IDC_CARD_END_SENTINEL3, s.endSentinel3);
    DDV_MaxChars(pDX, s.endSentinel3, kSentinelMaxChars);
}

// ---- Reading the reader at page creation -------------------------------------

BOOL CVendrelDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    // The link is chosen once: USB when the reader is there, else the
    // controller on the serial port.
    const bool found =
        cardreader::FindCardReader(m_strDevicePath, m_hDevice, *this).outcome != cardreader::FindOutcome::NotFound;
    // The outcome alone decides the link; whether the handle is valid is a separate test, made in
    // LockForSequence.
    m_useSerial = found ? FALSE : TRUE;
    std::unique_ptr<hid::DeviceLock> lock;
    if (!LockForSequence(lock, "Open this window again once it is done.")) {
        // Nothing has been read at this point, so m_settings still holds its initial values, and
        // an enabled SET could write those to the reader.
        DisableAll();
        return TRUE;
    }
    // The sequence fills a copy because the page is also its view, and ShowValues overwrites
    // m_settings while it runs. The assignment afterwards updates the member only and refreshes no
    // control.
    cardreader::Settings values = m_settings;
    cardreader::ReadCardReader(Link(), values, *this);
    m_settings = values;
    return TRUE;
}

bool CVendrelDlg::LockForSequence(std::unique_ptr<hid::DeviceLock>& lock, const char* nextStep)
{
    // Serial links and pages without an open device need no lock: the caller goes ahead with lock
    // left empty.
    if (m_useSerial != FALSE || !hid::IsValid(m_hDevice))
        return true;
    hid::LockTry how = hid::LockTry::Failed;
    lock = hid::LockDeviceWithin(m_strDevicePath, hid::kLockWaitMs, how);
    // Only Held stops the sequence. Any other result, Failed included, lets it run.
    if (how != hid::LockTry::Held)
        return true;
    Message(std::string("The USB card reader is in use by another program.\n") + nextStep);
    return false;
}

cardreader::Connection CVendrelDlg::Link()
{
    // Put together anew for each sequence from the current members. Before OnInitDialog has run it
    // would describe a USB link with an invalid handle.
    return {m_useSerial != FALSE ? duvid::cardreader::Link::Serial : duvid::cardreader::Link::Usb, m_port, m_hDevice};
}

void CVendrelDlg::Message(const std::string& text)
{
    MessageBox(text);
}

bool CVendrelDlg::Ask(cardreader::Question, const std::string& text)
{
    // All questions get the same Yes/No box, so the kind of question is ignored, and any answer
    // but IDYES counts as no.
    return MessageBox(text, MB_YESNO) == IDYES;
}

void CVendrelDlg::SetVersionLabel(const std::string& text)
{
    SetDlgItemText(IDC_CARD_VERSION, text);
}

void CVendrelDlg::DisableAll()
{
    for (int id : kAllControls)
        GetDlgItem(id).EnableWindow(FALSE);
}

void CVendrelDlg::DisableSet()
{
    GetDlgItem(IDC_CARD_SET).EnableWindow(FALSE);
}

void CVendrelDlg::LockButtons(bool locked)
{
    // Unlocking enables all three buttons whatever their state was before, so it also undoes an
    // earlier DisableSet.
    for (int id : kButtons)
        GetDlgItem(id).EnableWindow(locked ? FALSE : TRUE);
}

void CVendrelDlg::Enable(const cardreader::Enabling& enabling)
{
    // Controls not in the list keep their state, which lets the track pair handlers apply two
    // lists in a row.
    for (const cardreader::ItemState& s : enabling)
        GetDlgItem(ControlOf(s.item)).EnableWindow(s.enabled ? TRUE : FALSE);
}

void CVendrelDlg::Focus(Item item)
{
    GetDlgItem(ControlOf(item)).SetFocus();
}

void CVendrelDlg::RequestCancel()
{
    // Takes effect once this initialisation has returned: the reading runs
    // on to its end, and then the sheet closes with Cancel.
    EndDialog(IDCANCEL);
}

void CVendrelDlg::ShowValues(const cardreader::Settings& values)
{
    m_settings = values;
    UpdateData(FALSE);
}

void CVendrelDlg::ClearTestText()
{
    // Changes the member only. The control keeps its text until the next UpdateData(FALSE), such
    // as the one in ShowValues; an UpdateData(TRUE) before that would bring the old text back.
    m_testText.clear();
}

void CVendrelDlg::SetProgressRange(int lower, int upper)
{
    m_progress.SetRange(lower, upper);
}

void CVendrelDlg::SetProgressPos(int pos)
{
    m_progress.SetPos(pos);
}

// ---- Painting ------------------------------------------------------------------

void CVendrelDlg::OnPaint()
{
    if (!IsIconic()) {
        CPropertyPage::OnPaint();
        return;
    }
    // Minimised: the icon, centred in the client area.
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // The added 1 rounds an odd margin up: with a 32 pixel icon, a width of 100 gives 69 / 2 = 34,
    // and 101 gives 70 / 2 = 35.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(x, y, m_hIcon);
}

HICON CVendrelDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

// ---- SET, SET DEFAULT and the controls' handlers ---------------------------------

void CVendrelDlg::OnSet()
{
    // A field over its limit has been named and focused; SET goes on with
    // the members as they are.
    UpdateData(TRUE);
    std::unique_ptr<hid::DeviceLock> lock;
    if (!LockForSequence(lock, "Press SET again once it is done."))
        return;
    cardreader::SetCardReader(Link(), m_settings, *this);
}

void CVendrelDlg::OnSetDefault()
{
    // The copy is dropped on return. Factory values reach m_settings only by way of the controls,
    // when OnSet reads them back; if nothing was chosen, OnSet does not run and nothing is sent.
    cardreader::Settings values = m_settings;
    if (!cardreader::ChooseFactorySettings(values, *this).chosen)
        return;
    // As if SET were pressed: the values are taken back from the controls.
    // No control's enabling changes, so a disabled field stays disabled.
    OnSet();
}

void CVendrelDlg::OnUseStartSentinel()
{
    // Taken first so that the flag holds the state after the click; the enabling would otherwise
    // follow the old one. This reads the whole page, not just this box.
    UpdateData(TRUE);
    Enable(cardreader::StartSentinelEnabling(m_settings.useStartSentinel));
}

void CVendrelDlg::OnUseEndSentinel()
{
    UpdateData(TRUE);
    Enable(cardreader::EndSentinelEnabling(m_settings.useEndSentinel));
}

void CVendrelDlg::OnUseCR()
{
    UpdateData(TRUE);
    // The pair matters because it decides which choices count: ApplyUsbSettingsReport looks at cr1
    // and cr2 for pair 0, and at cr2 and cr3 for pair 1.
    Enable(cardreader::CarriageReturnEnabling(m_settings.useCR, m_settings.trackPair));
}

void CVendrelDlg::OnUseErrorCode()
{
    UpdateData(TRUE);
    Enable(cardreader::ErrorCodeEnabling(m_settings.useErrorCode));
}

// The radio handlers and "Clear Test Window" show the members without
// taking the controls first: a change not yet taken elsewhere on the page
// gives way to the member's value.
void CVendrelDlg::OnTrackPair12()
{
    // The record has to change before UpdateData(FALSE), which sets the radio buttons from
    // trackPair and would otherwise move the selection back.
    cardreader::ChooseTrackPair(m_settings, 0);
    Enable(cardreader::PairEnabling(0));
    Enable(cardreader::CarriageReturnEnabling(true, 0));
    UpdateData(FALSE);
}

void CVendrelDlg::OnTrackPair23()
{
    cardreader::ChooseTrackPair(m_settings, 1);
    Enable(cardreader::PairEnabling(1));
    Enable(cardreader::CarriageReturnEnabling(true, 1));
    UpdateData(FALSE);
}

void CVendrelDlg::OnClearTestWindow()
{
    m_testText.clear();
    UpdateData(FALSE);
    // The reader types a swipe as keystrokes, so the test window needs the focus for the next
    // card's data to land in it.
    GetDlgItem(IDC_CARD_TEST_TEXT).SetFocus();
}
