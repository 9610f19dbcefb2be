#pragma once
// Collects the lines that failed port openings report (on stderr in the
// program) while the object lives.
#include <string>
#include <vector>

#include "serial/open_failure.h"

namespace duvid::testsupport {

class OpenReports {
public:
    OpenReports()
    {
        duvid::serial::SetOpenFailureReporter([this](const std::string& text) { lines.push_back(text); });
    }
    ~OpenReports() { duvid::serial::SetOpenFailureReporter(nullptr); }
    OpenReports(const OpenReports&) = delete;
    OpenReports& operator=(const OpenReports&) = delete;

    std::vector<std::string> lines;
};

} // namespace duvid::testsupport
