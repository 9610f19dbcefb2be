// Linux has no program compatibility assistant and no registry: the page
// leaves no mark, and the program nothing on the computer.
#include "dallas/compat_mark.h"

namespace duvid::dallas {

void MarkForCompatibilityAssistant() {}

} // namespace duvid::dallas
