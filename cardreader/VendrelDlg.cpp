/*
 * Passes the page's template id to the base class and leaves destruction to the members.
 */
#include "cardreader/VendrelDlg.h"

CVendrelDlg::CVendrelDlg() : CPropertyPage(IDD) {}

CVendrelDlg::~CVendrelDlg() = default;
