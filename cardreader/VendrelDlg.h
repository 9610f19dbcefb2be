#pragma once
// The magnetic stripe card reader page (template 102, tab "MCR/MSR").
#include "resources/resource.h"
#include "ui/dialog.h"

class CVendrelDlg : public duvid::ui::CPropertyPage {
public:
    enum { IDD = duvid::res::IDD_CARDREADER };

    // Builds the page object only: no window and no device until a sheet
    // creates the page.
    CVendrelDlg();
    ~CVendrelDlg() override;
};
