// duvid: the command line of DuvidSetup, on the pages' own sequences.
#include <iostream>

#include "cli/app.h"
#include "cli/console.h"
#include "hid/select.h"

int main(int argc, char** argv)
{
    // DUVID_HID points duvid at the simulator's USB devices, as it does
    // DuvidSetup.
    duvid::hid::InstallFromEnvironment();
    return duvid::cli::RunDuvid(argc, argv, std::cout, std::cerr, duvid::cli::StderrIsTerminal());
}
