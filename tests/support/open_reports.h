#pragma once
// Collects the lines that failed port openings report (on stderr in the
// program) while the object lives.
#include <string>
#include <vector>

#include "common/scoped_install.h"
#include "serial/open_failure.h"

namespace duvid::testsupport {

class OpenReports {
public:
    std::vector<std::string> lines;

private:
    ScopedInstall<&serial::SetOpenFailureReporter> m_reporter{
        [this](const std::string& text) { lines.push_back(text); }};
};

} // namespace duvid::testsupport
