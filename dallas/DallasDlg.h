#pragma once
// The Dallas key reader page (template 106, tab "Dallas").
#include "resources/resource.h"
#include "ui/dialog.h"

class CDallasDlg : public duvid::ui::CPropertyPage {
public:
    enum { IDD = duvid::res::IDD_DALLAS };

    // Builds the page object only: no window and no device until the sheet
    // creates the page.
    CDallasDlg();
    ~CDallasDlg() override;
};
