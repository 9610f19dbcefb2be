#pragma once
// What every device behind the terminal's controller says the same way on
// the command line: a COM5 that cannot be opened, and the words of a wait
// on the controller. The Dallas reader and the card reader on the serial
// link both use them.
#include <string>

#include "cli/report.h"

class CPorts;

namespace duvid::cli {

// How a port that could not be opened is told ("cannot open COM5 (...):
// permission denied; members of group 'dialout' may open it").
Outcome PortFailure(const CPorts& port);
// "the controller did not answer WHAT", with the next step.
std::string NoAnswerText(const std::string& what);

// What a terminal is told while a reading waits on the controller on COM5:
// what is read, and when a controller that does not answer is given up.
std::string ControllerWaitText(const std::string& reading);
// What a write's progress line says once a setting command has waited a
// second for the controller's acknowledgement (ACK).
std::string ControllerStepWaitText();

} // namespace duvid::cli
