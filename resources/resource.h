#pragma once
// Resource and control ids of the program: dialog templates, the icon, the
// logo bitmap, and the controls of each template by the role they play.
#include <cstddef>
#include <span>
#include <vector>

#include "ui/template.h"

namespace duvid::res {

// Dialog templates.
constexpr int IDD_CARDREADER = 102;  // card reader page "MCR/MSR"
constexpr int IDD_DALLAS = 106;      // Dallas page
constexpr int IDD_SPLASH = 130;      // splash window with the logo
constexpr int IDD_DRAWER = 133;      // USB drawer page

// Images.
constexpr int IDR_MAINFRAME = 128;   // application icon: 48, 32 and 16 pixels
constexpr int IDB_LOGO = 132;        // splash logo, 256 x 98, 24 bits

// Dallas page (106).
constexpr int IDC_DALLAS_PROGRESS = 1014;
constexpr int IDC_DALLAS_ENABLE = 1026;
constexpr int IDC_DALLAS_PREFIX_DEFAULT = 1027;
constexpr int IDC_DALLAS_PREFIX_USER = 1028;
constexpr int IDC_DALLAS_SUFFIX_DEFAULT = 1029;
constexpr int IDC_DALLAS_SUFFIX_USER = 1030;
constexpr int IDC_DALLAS_SET = 1031;
constexpr int IDC_DALLAS_REMOVAL_DEFAULT = 1032;
constexpr int IDC_DALLAS_REMOVAL_USER = 1033;
constexpr int IDC_DALLAS_REMOVAL_ENABLE = 1034;
constexpr int IDC_DALLAS_PREFIX_TEXT = 1035;
constexpr int IDC_DALLAS_SUFFIX_TEXT = 1036;
constexpr int IDC_DALLAS_REMOVAL_TEXT = 1037;
constexpr int IDC_DALLAS_CHECKSUM = 1038;
constexpr int IDC_DALLAS_TEST_TEXT = 1039;
constexpr int IDC_DALLAS_READ = 1041;
constexpr int IDC_DALLAS_VERSION = 1042;
constexpr int IDC_DALLAS_ASCII = 1048;

// Card reader page (102).
constexpr int IDC_CARD_SET = 1;
constexpr int IDC_CARD_SET_DEFAULT = 2;
constexpr int IDC_CARD_USE_START_SENTINEL = 1000;
constexpr int IDC_CARD_USE_END_SENTINEL = 1001;
constexpr int IDC_CARD_USE_CR = 1002;
constexpr int IDC_CARD_TRACK1 = 1003;
constexpr int IDC_CARD_TRACK2 = 1004;
constexpr int IDC_CARD_TRACK3 = 1005;
constexpr int IDC_CARD_USE_ERROR_CODE = 1006;
constexpr int IDC_CARD_START_SENTINEL1 = 1007;
constexpr int IDC_CARD_START_SENTINEL2 = 1008;
constexpr int IDC_CARD_START_SENTINEL3 = 1009;
constexpr int IDC_CARD_END_SENTINEL1 = 1010;
constexpr int IDC_CARD_CLEAR_TEST = 1011;
constexpr int IDC_CARD_TEST_TEXT = 1012;
constexpr int IDC_CARD_VERSION = 1013;
constexpr int IDC_CARD_PROGRESS = 1014;
constexpr int IDC_CARD_PROGRESS_LABEL = 1015;
constexpr int IDC_CARD_TRACKPAIR_12 = 1016;
constexpr int IDC_CARD_TRACKPAIR_23 = 1017;
constexpr int IDC_CARD_CR1 = 1018;
constexpr int IDC_CARD_CR2 = 1019;
constexpr int IDC_CARD_CR3 = 1020;
constexpr int IDC_CARD_END_SENTINEL2 = 1021;
constexpr int IDC_CARD_END_SENTINEL3 = 1022;
constexpr int IDC_CARD_ERROR_CODE = 1023;

// USB drawer page (133).
constexpr int IDC_DRAWER_SET_12V = 1011;
constexpr int IDC_DRAWER_SET_24V = 1012;
constexpr int IDC_DRAWER_VERSION = 1013;
constexpr int IDC_DRAWER1_OPEN = 1043;
constexpr int IDC_DRAWER2_OPEN = 1044;
constexpr int IDC_DRAWER_VOLTAGE = 1045;
constexpr int IDC_DRAWER_STATUS = 1046;
constexpr int IDC_DRAWER_READ_START = 1047;

// The program's dialog templates, as the resource compiler would hold them.
const std::vector<ui::DialogTemplate>& ProgramDialogTemplates();
// One of them by id; nullptr for an unknown id.
const ui::DialogTemplate* FindProgramDialogTemplate(int id);

// Hands the templates, the icon and the logo to the window layer, which
// finds them by id from then on. Once, at start-up (tests: before they
// build windows from the program's templates).
void RegisterProgramResources();

// The bytes of an image resource as a file would hold them: icon resources
// are .ico files, bitmap resources .bmp files. Empty for an unknown id.
std::span<const unsigned char> FindIconResource(int id);
std::span<const unsigned char> FindBitmapResource(int id);

} // namespace duvid::res
