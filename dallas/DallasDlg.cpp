#include "dallas/DallasDlg.h"

CDallasDlg::CDallasDlg() : CPropertyPage(IDD) {}

CDallasDlg::~CDallasDlg() = default;
