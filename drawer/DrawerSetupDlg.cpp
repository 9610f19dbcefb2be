/*
 * Hands the page's template id to the property page base.
 */
#include "drawer/DrawerSetupDlg.h"

CDrawerSetupDlg::CDrawerSetupDlg() : CPropertyPage(IDD) {}

CDrawerSetupDlg::~CDrawerSetupDlg() = default;
