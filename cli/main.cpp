// duvid: the command line of DuvidSetup, on the pages' own sequences.
#include <exception>
#include <iostream>

#include "cli/app.h"
#include "cli/console.h"
#include "cli/platform.h"
#include "hid/select.h"
#include "serial/line.h"

int main(int argc, char** argv)
{
    try {
        const duvid::cli::StandardStreams closed = duvid::cli::PrepareProcess();
        // A report into a closed stream is a report lost: the run fails.
        if (closed.outClosed)
            std::cout.setstate(std::ios::badbit);
        // DUVID_HID points duvid at the simulator's USB devices, as it does
        // DuvidSetup.
        duvid::hid::InstallFromEnvironment();
        // Ctrl-C in the middle of a command must not leave COM5 busy.
        duvid::serial::ReleasePortsOnSignals();
        return duvid::cli::RunDuvid(argc, argv, std::cout, std::cerr, duvid::cli::StderrIsTerminal());
    } catch (const std::exception& e) {
        // RunDuvid catches what a command throws; this is for the rest.
        std::cerr << "duvid: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "duvid: internal error\n";
    }
    return 1;
}
