#pragma once
// The USB cash drawer page (template 133, tab "USB Drawer"): finds the
// drawer controller when its window is created, opens drawer 1 or 2, sets
// the drawers' 12 V or 24 V supply, and polls the drawer status and the
// supply setting every 500 ms. Every device failure is silent: only the
// labels tell what the controller reports. The search, the reports and
// the wait before an open are drawer/sequences.h. Each of them holds the
// controller's lock between programs (hid/device_lock.h) while it runs, not
// for the page's life: a tick's read while another program holds it is
// passed over, an open or a supply write waits for it 5 s at most.
#include <memory>
#include <string>

#include "drawer/protocol.h"
#include "hid/device_lock.h"
#include "hid/platform.h"
#include "resources/resource.h"
#include "ui/dialog.h"

class CDrawerSetupDlg : public duvid::ui::CPropertyPage {
public:
    enum { IDD = duvid::res::IDD_DRAWER };

    // The status poll's timer, its first delay and its period.
    static constexpr unsigned kStatusTimer = 1;
    static constexpr unsigned kFirstPollMs = 2000;
    static constexpr unsigned kPollPeriodMs = 500;

    // Builds the page object only: no window and no device until a sheet
    // creates the page.
    CDrawerSetupDlg();
    // Closes the controller if the page opened it.
    ~CDrawerSetupDlg() override;

    std::string m_strDevicePath;
    duvid::hid::HidHandle m_hDevice;

protected:
    const duvid::ui::MessageMap& GetMessageMap() const override;
    // Exchanges nothing: the page writes its labels itself.
    void DoDataExchange(duvid::ui::CDataExchange* pDX) override;
    duvid::ui::BOOL OnInitDialog() override;
    void OnTimer(unsigned nIDEvent) override;

    void OnDrawer1Open();
    void OnDrawer2Open();
    void OnSet12V();
    void OnSet24V();

private:
    void OpenDrawer(uint8_t drawer);
    void SetSupply(duvid::drawer::Supply supply);
    void PollStatus();
    void ShowLabel(int id, const std::string& text);
    // The controller's lock between programs for an open or a supply write,
    // waited for 5 s at most (how tells whether it was had); none without
    // a controller.
    std::unique_ptr<duvid::hid::DeviceLock> LockForCommand(duvid::hid::LockTry& how);

    // When the last open's wait ended (duvid::NowMs); 0 before the first.
    uint64_t m_lastWaitEnded = 0;
};
