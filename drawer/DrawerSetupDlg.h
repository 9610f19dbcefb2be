#pragma once
// The USB cash drawer page (template 133, tab "USB Drawer").
#include "resources/resource.h"
#include "ui/dialog.h"

class CDrawerSetupDlg : public duvid::ui::CPropertyPage {
public:
    enum { IDD = duvid::res::IDD_DRAWER };

    // Builds the page object only: no window and no device until a sheet
    // creates the page.
    CDrawerSetupDlg();
    ~CDrawerSetupDlg() override;
};
