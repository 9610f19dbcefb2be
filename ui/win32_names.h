// No include guard, on purpose: see "Order" below.
//
// The names our window layer shares with <windows.h>.
//
// Pages are written the way Windows dialog code is written: they read IDOK,
// TRUE, MB_YESNO, MessageBox("..."), EnableWindow(FALSE). The Win32 backend's
// files include <windows.h> and our headers together, and are linked with
// files that never see <windows.h>. Every shared name must therefore compile
// in both kinds of file and mean the same thing in both:
//
// - Constants (IDOK, TRUE, MB_OK, SW_SHOW, SM_CXICON, PSH_HASHELP...) are
//   macros, as <windows.h> has them. Where it came first, its definitions
//   stand; elsewhere we define them with its replacement text, so that a
//   later <windows.h> repeats an identical definition. The static_asserts
//   pin the values either way: they are also what the backends return.
//   MB_OK and MB_YESNO are written as the Windows SDK writes them (mingw-w64
//   spells the same long constants through a helper macro of its own).
// - Types: duvid::ui::BOOL is int, the very type of ::BOOL, so the two never
//   clash, even under `using namespace duvid::ui`. HICON and RECT are our
//   own (an image id, a plain rectangle) and differ from <windows.h>'s
//   global ones; our headers name them duvid::ui::HICON / duvid::ui::RECT.
//   A file that includes <windows.h> must do the same: there `using
//   namespace duvid::ui` leaves a bare HICON, RECT or GetSystemMetrics(...)
//   ambiguous.
// - <windows.h> maps some function names to their ANSI or wide forms with a
//   macro (MessageBox to MessageBoxA). Our classes use these names for
//   members (CDialog::MessageBox, CWinApp::LoadIcon). Left in place, the
//   macro would turn a Win32 file's CDialog::MessageBox into
//   CDialog::MessageBoxA, which no other file defines: the program would
//   compile and fail to link. So this header removes those macros. Win32
//   backend files call the ANSI functions by their full names (MessageBoxA,
//   SetWindowTextA, LoadIconA), which is what this program uses anyway.
//
// Order: a file that includes <windows.h> includes it before any header of
// ours. Where that cannot be, it includes this header again right after
// <windows.h>, which removes the macros once more (hence no include guard;
// everything below may be read any number of times).

// ---- Constants ---------------------------------------------------------------

// BOOL values.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
static_assert(TRUE == 1 && FALSE == 0);

// Dialog results and message box answers. A box that could not be shown
// answers 0; a dialog that could not be created returns -1 from DoModal.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
static_assert(IDOK == 1 && IDCANCEL == 2 && IDYES == 6 && IDNO == 7);

// Message box buttons.
#ifndef MB_OK
#define MB_OK 0x00000000L
#endif
#ifndef MB_YESNO
#define MB_YESNO 0x00000004L
#endif
static_assert(MB_OK == 0x0 && MB_YESNO == 0x4);

// ShowWindow arguments and check states, for code written the usual way.
#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif
#ifndef BST_UNCHECKED
#define BST_UNCHECKED 0x0000
#endif
#ifndef BST_CHECKED
#define BST_CHECKED 0x0001
#endif
static_assert(SW_HIDE == 0 && SW_SHOW == 5 && BST_UNCHECKED == 0 && BST_CHECKED == 1);

// GetSystemMetrics indexes: the size of a large icon.
#ifndef SM_CXICON
#define SM_CXICON 11
#endif
#ifndef SM_CYICON
#define SM_CYICON 12
#endif
static_assert(SM_CXICON == 11 && SM_CYICON == 12);

// Property sheet / page header flags that start-up changes.
#ifndef PSH_HASHELP
#define PSH_HASHELP 0x00000200
#endif
#ifndef PSH_NOAPPLYNOW
#define PSH_NOAPPLYNOW 0x00000080
#endif
#ifndef PSP_HASHELP
#define PSP_HASHELP 0x00000020
#endif
static_assert(PSH_HASHELP == 0x0200 && PSH_NOAPPLYNOW == 0x0080 && PSP_HASHELP == 0x0020);

// ---- Function names that <windows.h> maps to ...A / ...W ----------------------

// Members of CDialog, CWndItem and CWinApp, and functions of ours.
#undef GetDlgItemText
#undef GetWindowText
#undef LoadIcon
#undef MessageBox
#undef SetDlgItemText
#undef SetWindowText
#undef WinHelp
// A member of the headless backend (common dialogs, commdlg.h).
#undef ReplaceText
