#include "drawer/page.h"

#include <cstdio>

#include "common/clock.h"
#include "drawer/sequences.h"
#include "hid/device_lock.h"
#include "hid/hid.h"

using namespace duvid::ui;
using namespace duvid::res;
namespace drawer = duvid::drawer;
namespace hid = duvid::hid;

CDrawerSetupDlg::CDrawerSetupDlg() : CPropertyPage(IDD), m_hDevice(hid::kInvalidHidHandle) {}

CDrawerSetupDlg::~CDrawerSetupDlg()
{
    hid::CloseHidDevice(m_hDevice);
}

const MessageMap& CDrawerSetupDlg::GetMessageMap() const
{
    // "Read Start" (hidden) has no handler: a click on it does nothing.
    static const MessageMap map = MakeMessageMap<CDrawerSetupDlg>({
        {Event::Clicked, IDC_DRAWER1_OPEN, &CDrawerSetupDlg::OnDrawer1Open},
        {Event::Clicked, IDC_DRAWER2_OPEN, &CDrawerSetupDlg::OnDrawer2Open},
        {Event::Clicked, IDC_DRAWER_SET_12V, &CDrawerSetupDlg::OnSet12V},
        {Event::Clicked, IDC_DRAWER_SET_24V, &CDrawerSetupDlg::OnSet24V},
    });
    return map;
}

void CDrawerSetupDlg::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
}

BOOL CDrawerSetupDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    // A failed open stays unreported: the buttons stay enabled and every
    // transfer on the invalid handle fails.
    const drawer::FindResult found = drawer::FindDrawer(m_strDevicePath, m_hDevice);
    SetDlgItemText(IDC_DRAWER_VERSION, drawer::VersionLabel(found));
    if (found.outcome == drawer::FindOutcome::NotFound) {
        for (int id : {IDC_DRAWER1_OPEN, IDC_DRAWER_SET_12V, IDC_DRAWER2_OPEN, IDC_DRAWER_SET_24V,
                       IDC_DRAWER_READ_START})
            GetDlgItem(id).EnableWindow(FALSE);
    }
    GetDlgItem(IDC_DRAWER_READ_START).ShowWindow(SW_HIDE);
    // The poll runs for the window's life, device or not, current page or not.
    SetTimer(kStatusTimer, kFirstPollMs);
    return TRUE;
}

void CDrawerSetupDlg::OnTimer(unsigned nIDEvent)
{
    if (nIDEvent == kStatusTimer)
        PollStatus();
    CPropertyPage::OnTimer(nIDEvent);
}

void CDrawerSetupDlg::PollStatus()
{
    // Restarted before the read, so the read's own time does not stretch
    // the period.
    KillTimer(kStatusTimer);
    SetTimer(kStatusTimer, kPollPeriodMs);
    // While another program's sequence runs on the controller, this tick
    // is passed over: a read between its reports would take one of them.
    hid::LockTry how = hid::LockTry::Failed;
    const std::unique_ptr<hid::DeviceLock> lock =
        hid::IsValid(m_hDevice) ? hid::TryLockDevice(m_strDevicePath, how) : nullptr;
    if (how == hid::LockTry::Held)
        return;
    const drawer::ReadResult status = drawer::ReadStatus(m_hDevice);
    // A failed read keeps the texts of the last good one.
    if (!status.read)
        return;
    // A label is set only when its text changes: setting it lays the page
    // out again, twice a second for the window's life otherwise.
    ShowLabel(IDC_DRAWER_STATUS, drawer::DrawerStatusText(status.status));
    ShowLabel(IDC_DRAWER_VOLTAGE, drawer::SupplyVoltageText(status.supplyByte));
}

void CDrawerSetupDlg::ShowLabel(int id, const std::string& text)
{
    if (GetDlgItemText(id) != text)
        SetDlgItemText(id, text);
}

void CDrawerSetupDlg::OpenDrawer(uint8_t drawerNumber)
{
    // While the wait held the window thread, the toolkit queued whatever
    // the user clicked meanwhile, and hands it over once the wait is done.
    // Such a click was made before the last wait ended: carried out now, it
    // would start another wait and open a drawer long after it was asked
    // for, or open it a second time.
    // The page shows nothing of a dropped open (the status label says why);
    // stderr keeps a word of it for whoever looks into a drawer that did
    // not open.
    if (InputMadeAt() < m_lastWaitEnded) {
        std::fprintf(stderr, "DuvidSetup: drawer %d: a click on Open made while the page waited was dropped\n",
                     drawerNumber);
        return;
    }
    // Another program's turn on the controller is waited for within the
    // open's own bound, which runs from the click: the open is dropped
    // rather than sent later than it would have been without that program.
    const uint64_t asked = duvid::NowMs();
    hid::LockTry how = hid::LockTry::Failed;
    const std::unique_ptr<hid::DeviceLock> lock = LockForCommand(how);
    if (how == hid::LockTry::Held) {
        std::fprintf(stderr,
                     "DuvidSetup: drawer %d: another program used the drawer controller for 5 s; the open was "
                     "dropped\n",
                     drawerNumber);
        m_lastWaitEnded = duvid::NowMs();
        return;
    }
    // The wait, and dropping an open once the wait's time is up, are the
    // drawer sequence's (drawer::OpenDrawer). A drawer that stays shut costs
    // one more click, once the status label no longer reads "Charging".
    switch (drawer::OpenDrawer(m_hDevice, drawerNumber, asked)) {
    case drawer::OpenOutcome::DroppedCharging:
        std::fprintf(stderr, "DuvidSetup: drawer %d: the controller still charged after 5 s; the open was dropped\n",
                     drawerNumber);
        break;
    case drawer::OpenOutcome::DroppedLate:
        std::fprintf(stderr,
                     "DuvidSetup: drawer %d: the controller's status came back only after 5 s; the open was "
                     "dropped\n",
                     drawerNumber);
        break;
    default:
        break;
    }
    m_lastWaitEnded = duvid::NowMs();
}

std::unique_ptr<hid::DeviceLock> CDrawerSetupDlg::LockForCommand(hid::LockTry& how)
{
    how = hid::LockTry::Failed;
    return hid::IsValid(m_hDevice) ? hid::LockDeviceWithin(m_strDevicePath, drawer::kReadyWaitMs, how) : nullptr;
}

void CDrawerSetupDlg::OnDrawer1Open()
{
    OpenDrawer(1);
}

void CDrawerSetupDlg::OnDrawer2Open()
{
    OpenDrawer(2);
}

void CDrawerSetupDlg::OnSet12V()
{
    SetSupply(drawer::Supply::V12);
}

void CDrawerSetupDlg::OnSet24V()
{
    SetSupply(drawer::Supply::V24);
}

void CDrawerSetupDlg::SetSupply(drawer::Supply supply)
{
    // No wait for the charge: the supply can be chosen while the controller
    // charges. The supply label follows at the next good poll. Another
    // program's sequence is waited for, as long as an open would be.
    hid::LockTry how = hid::LockTry::Failed;
    const std::unique_ptr<hid::DeviceLock> lock = LockForCommand(how);
    if (how == hid::LockTry::Held) {
        std::fprintf(stderr, "DuvidSetup: another program used the drawer controller for 5 s; the supply voltage "
                             "was not set\n");
        return;
    }
    drawer::SetSupplyVoltage(m_hDevice, supply);
}
