#pragma once
// duvid's JSON output checked against the schema files, by a checker
// process (tests/support/check-json-output) started once for the whole
// test program and fed every output.
#include <string>
#include <vector>

namespace duvid::testsupport {

// Empty when the text conforms; else why not. stream: "stdout" (one JSON
// object, or JSON Lines), "trace" (the JSON Lines of --json --trace on
// stderr) or "profile" (a profile file).
std::string JsonOutputProblem(const std::string& stream, const std::string& text);

// For a run of duvid with args that ended by itself: its standard output is
// checked when --json was given, and its standard error too with --trace.
// A failure is a test failure.
void ExpectJsonOutputConforms(const std::vector<std::string>& args, const std::string& out, const std::string& err);

} // namespace duvid::testsupport
