// duvid in-process: bad input refused before any device is touched, profile
// files checked, and the card reader commands over a fake USB reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "json_output_check.h"
#endif

#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>

#include "cli/app.h"
#include "cli/context.h"
#include "cli/profile_cli.h"
#include "duvid_process.h"
#include "cli/report.h"
#include "common/pause.h"
#include "tests/support/fake_platform.h"
#include "serial/line.h"
#include "tests/support/scoped_env.h"

namespace {

using duvid::hid::FakeHidPlatform;
using duvid::hid::ScriptedHidDevice;
using testing::HasSubstr;

// Refuses every open and counts them: a command that must write nothing
// must not even open the port.
class CountingSerialDriver final : public duvid::serial::ISerialDriver {
public:
    std::unique_ptr<duvid::serial::ISerialLine> Open(const std::string&, const std::string&, duvid::serial::OpenFailure& failure) override
    {
        ++opens;
        failure.reason = duvid::serial::OpenFailureReason::NoSuchDevice;
        failure.devicePath = "/dev/ttyS4";
        return nullptr;
    }
    int opens = 0;
};

using Ran = duvid::testsupport::DuvidResult;

class DuvidInProcess : public testing::Test {
protected:
    DuvidInProcess() : hidScope(&hid), pauses([](uint32_t) {}), serialInstalled(&serial) {}

    Ran Duvid(std::vector<std::string> args)
    {
        args.insert(args.begin(), "duvid");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        Ran r;
        r.status = duvid::cli::RunDuvid(static_cast<int>(argv.size()), argv.data(), out, err, false);
        r.out = out.str();
        r.err = err.str();
#ifndef _WIN32
        duvid::testsupport::ExpectJsonOutputConforms(args, r.out, r.err);
#endif
        return r;
    }

    // Nothing reached a device: no port opened, no HID device probed.
    void ExpectNothingTouched()
    {
        EXPECT_EQ(serial.opens, 0);
        EXPECT_TRUE(hid.Probed().empty());
        EXPECT_TRUE(hid.Transfers().empty());
    }

    CountingSerialDriver serial;
    FakeHidPlatform hid;
    duvid::hid::ScopedHidPlatform hidScope;
    duvid::ScopedPauseFunction pauses;
    duvid::ScopedInstall<&duvid::serial::SetSerialDriver> serialInstalled;
};

struct BadInputCase {
    std::vector<std::string> args;
    const char* named;  // the option or argument the message names, with its reason
};

class BadInput : public DuvidInProcess, public testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsRefusedWithStatus2NamingTheOptionAndTouchesNoDevice)
{
    const Ran text = Duvid(GetParam().args);
    EXPECT_EQ(text.status, 2);
    EXPECT_THAT(text.err, HasSubstr(GetParam().named));
    EXPECT_EQ(text.out, "");

    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), "--json");
    const Ran json = Duvid(args);
    EXPECT_EQ(json.status, 2);
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["status"], "bad-input");
    EXPECT_EQ(j["exit"], 2);
    EXPECT_THAT(j["error"].get<std::string>(), HasSubstr(GetParam().named));
    ExpectNothingTouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    testing::Values(
        BadInputCase{{"dallas", "set", "--enable", "yes"}, "--enable: \"yes\" is neither on nor off"},
        BadInputCase{{"dallas", "set", "--prefix", "ABCDEFGH\\x10\\x02\\x03"}, "--prefix: the code is 11 bytes long"},
        BadInputCase{{"dallas", "set", "--suffix", "\xC4\x80"}, "--suffix: the character at byte 0 is no single code byte"},
        BadInputCase{{"dallas", "set"}, "give at least one setting"},
        BadInputCase{{"dallas", "set", "--prefix"}, "--prefix"},
        BadInputCase{{"dallas", "set", "--checksum", "on", "--frob", "1"}, "--frob"},
        BadInputCase{{"dallas"}, "dallas: a command is needed, one of show, set or watch"},
        BadInputCase{{"drawer", "open", "3"}, "DRAWER must be 1 or 2, not \"3\""},
        BadInputCase{{"drawer", "voltage", "18"}, "VOLTS must be 12 or 24"},
        BadInputCase{{"msr", "set", "--track-pair", "1/3"}, "--track-pair: \"1/3\" is neither 1/2 nor 2/3"},
        BadInputCase{{"msr", "set", "--tracks", "1,4"}, "--tracks"},
        BadInputCase{{"msr", "set", "--tracks", "1,2,2"},
                     "--tracks: \"1,2,2\" names track 2 twice; give each of 1, 2 and 3 once at most"},
        BadInputCase{{"msr", "set", "--cr-tracks", "1,1"}, "--cr-tracks"},
        BadInputCase{{"msr", "set", "--start2", "ab"}, "--start2: a sentinel is one printable ASCII character"},
        BadInputCase{{"msr", "set", "--end3", "\x7F"}, "--end3"},
        BadInputCase{{"msr", "set", "--error-code-text", "ABCDEFGHIJ"}, "--error-code-text: the error report code is 10"},
        BadInputCase{{"msr", "set", "--error-code-text", ""}, "--error-code-text: an empty error report code"},
        BadInputCase{{"--port", "", "dallas", "set", "--enable", "off"}, "--port: empty"},
        BadInputCase{{"--port=", "dallas", "show"}, "--port: empty"},
        BadInputCase{{"profile", "apply"}, "FILE"},
        BadInputCase{{"profile", "save", "out.json", "--sections", "msr,drawer,msr"}, "--sections: \"msr,drawer,msr\""},
        BadInputCase{{"profile", "save", "out.json", "--sections", "dallas,"}, "--sections: \"dallas,\""},
        BadInputCase{{"frobnicate"}, "frobnicate"}));

// The command line's usage: asked for (help, --help, nothing at all) it is
// printed; a usage error names the command it belongs to and what was
// expected, once, in our words, and its JSON object carries the command.
TEST_F(DuvidInProcess, UsageIsPrintedWhenAskedAndEveryUsageErrorSaysWhatWasExpected)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // the start of stdout
        const char* err;  // all of stderr
    };
    const Case cases[] = {
        {{}, 2, "duvid: configure", ""},
        {{"help"}, 0, "duvid: configure", ""},
        {{"help", "drawer"}, 0, "the USB cash drawer controller\nUsage: duvid drawer [OPTIONS] COMMAND", ""},
        {{"help", "drawer", "open"}, 0, "open a drawer", ""},
        {{"-V"}, 0, "duvid ", ""},
        {{"foo", "--help"}, 2, "",
         "duvid: unknown command \"foo\"; expected status, doctor, list, dallas, msr, drawer or profile; see duvid --help\n"},
        {{"help", "drawr"}, 2, "",
         "duvid: unknown command \"drawr\" (did you mean drawer?); expected status, doctor, list, dallas, msr, drawer or "
         "profile; see duvid --help\n"},
        {{"drawer", "bogus"}, 2, "",
         "duvid: drawer: unknown command \"bogus\"; expected status, open or voltage; see duvid drawer --help\n"},
        {{"drawer"}, 2, "", "duvid: drawer: a command is needed, one of status, open or voltage; see duvid drawer --help\n"},
        {{"--jsn", "status"}, 2, "",
         "duvid: status: unknown option --jsn (did you mean --json?); see duvid status --help\n"},
        {{"drawer", "open"}, 2, "", "duvid: drawer open: DRAWER is missing: 1 or 2; see duvid drawer open --help\n"},
        {{"status", "extra"}, 2, "", "duvid: status: \"extra\" was not expected; see duvid status --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Ran r = Duvid(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out);
        if (!*c.out) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, c.err);
    }

    // In JSON, the error of a whole command carries its name.
    const Ran j = Duvid({"--json", "drawer", "open"});
    EXPECT_EQ(nlohmann::json::parse(j.out)["command"], "drawer open");

    // A group's help gives its own commands' examples; no help speaks
    // CLI11's words.
    const std::string drawerHelp = Duvid({"drawer", "--help"}).out;
    EXPECT_THAT(drawerHelp, HasSubstr("  duvid drawer open 1"));
    EXPECT_THAT(drawerHelp, testing::Not(HasSubstr("duvid profile save")));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"drawer", "--help"}, {"drawer", "open", "--help"}}) {
        const std::string help = Duvid(args).out;
        for (const char* cli11 : {"Print this help message", "REQUIRED", "TEXT", "Subcommands", "Positionals",
                                  "SUBCOMMAND", "Display program version"})
            EXPECT_THAT(help, testing::Not(HasSubstr(cli11))) << testing::PrintToString(args);
    }
}

// A profile that cannot be applied as it stands is refused before any
// device is read.
class ProfileRefused : public DuvidInProcess,
                       public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(ProfileRefused, BeforeAnyDeviceIsAsked)
{
    // One file a case: ctest runs the cases side by side.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    const std::string file = testing::TempDir() + "duvid-cli-" + name + ".json";
    std::ofstream(file) << GetParam().first;
    const Ran r = Duvid({"profile", "apply", file});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(GetParam().second));
    ExpectNothingTouched();
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRefused,
    testing::Values(
        std::pair{"{\"duvid-profile\": 1, ", "no JSON"},
        std::pair{"[1, 2]", "a profile is a JSON object"},
        std::pair{"{\"dallas\": {\"enable\": true}}", "no \"duvid-profile\": 1, which every profile starts with"},
        std::pair{"{\"duvid-profile\": 2}", "\"duvid-profile\" must be 1"},
        std::pair{"{\"duvid-profile\": 1}", "no section of a device (dallas, msr or drawer)"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"prefx\": {\"mode\": \"default\"}}}",
                  "dallas.prefx: unknown setting (did you mean prefix?)"},
        std::pair{"{\"duvid-profile\": 1, \"msr\": {\"errorCode\": {\"cod\": \"E\"}}}",
                  "msr.errorCode.cod: unknown key (did you mean code?)"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"enable\": \"on\"}}", "dallas.enable: must be true or false"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"suffix\": {\"mode\": \"user\", \"code\": \"0123456789A\"}}}",
                  "dallas.suffix.code: the code is 11 bytes long"},
        std::pair{"{\"duvid-profile\": 1, \"msr\": {\"tracks\": [true, false]}}", "msr.tracks: must be three"},
        std::pair{"{\"duvid-profile\": 1, \"msr\": {\"startSentinel\": {\"chars\": [\"%\", \";\", \"\"]}}}",
                  "msr.startSentinel.chars[2]"},
        std::pair{"{\"duvid-profile\": 1, \"msr\": {\"errorCode\": {\"code\": \"0123456789\"}}}",
                  "msr.errorCode.code"},
        std::pair{"{\"duvid-profile\": 1, \"printer\": {}}", "printer: unknown section"},
        std::pair{"{\"duvid-profile\": 1, \"drawr\": {}}", "drawr: unknown section (did you mean drawer?)"},
        std::pair{"{\"duvid-profile\": 1, \"drawer\": {\"supplyVoltage\": 48}}", "drawer.supplyVoltage: must be 12 or 24"},
        // What nlohmann refuses with other exceptions than a parse error,
        // and what it would take silently.
        std::pair{"{\"duvid-profile\": 1e400}", "a number out of range"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"enable\": -1e999}}", "a number out of range"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"enable\": true, \"enable\": false}}",
                  "the key \"enable\" is given twice"},
        std::pair{"{\"duvid-profile\": 1, \"msr\": {}, \"duvid-profile\": 1}", "the key \"duvid-profile\" is given twice"},
        std::pair{"{\"duvid-profile\": 1, \"dallas\": {\"prefix\": {\"mode\": \"user\", \"mode\": \"default\"}}}",
                  "the key \"mode\" is given twice"},
        std::pair{"{\"duvid-profile\": \"1\", \"msr\": {}}", "\"duvid-profile\" must be 1"}));

#ifndef _WIN32
// Files that are no profile are refused without being read to their end or
// waited on: a FIFO with no writer, a device that never ends, a directory,
// and a file past the size limit.
TEST_F(DuvidInProcess, OnlyARegularFileOfBoundedSizeIsReadAsAProfile)
{
    const std::string dir = testing::TempDir() + "duvid-cli-files-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string fifo = dir + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir + "/zero.json";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string big = dir + "/big.json";
    {
        // Valid JSON all the way, so that only its size can refuse it.
        std::ofstream out(big);
        out << "{\"duvid-profile\": 1, \"msr\": {}" << std::string(duvid::cli::kMaxProfileBytes, ' ') << "}";
    }
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {dir, "not a regular file"},
        {big, "longer than 1048576 bytes"},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file);
        const Ran r = Duvid({"profile", "apply", file});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(file + ": " + why));
    }
    ExpectNothingTouched();
    for (const std::string& f : {fifo, zero, big})
        std::remove(f.c_str());
    ::rmdir(dir.c_str());
}

#endif

TEST_F(DuvidInProcess, AProfileOnStandardInputIsReadAsAFile)
{
    std::istringstream in("{\"duvid-profile\": 1}");
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    const Ran r = Duvid({"profile", "apply", "-"});
    std::cin.rdbuf(saved);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("standard input: the profile has no section of a device"));
    ExpectNothingTouched();
}

#ifndef _WIN32
TEST_F(DuvidInProcess, AnEmptyDuvidCom5IsBadInputUnlessPortIsGiven)
{
    const duvid::testsupport::ScopedEnv com5("DUVID_COM5", "");
    const Ran refused = Duvid({"dallas", "set", "--enable", "off"});
    const Ran withPort = Duvid({"--port", "/nonexistent/duvid-com5", "dallas", "show"});

    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("DUVID_COM5 is set but empty"));
    EXPECT_EQ(withPort.status, 3) << withPort.err;  // the port named is tried, and missing
}
#endif

TEST_F(DuvidInProcess, AProfileThatCannotBeReadIsBadInput)
{
    const Ran r = Duvid({"profile", "apply", testing::TempDir() + "no-such-profile.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no-such-profile.json: cannot be read"));
    ExpectNothingTouched();
}

TEST_F(DuvidInProcess, WithoutAUsbReaderTheCardReaderIsAskedOnCom5)
{
    // No USB card reader, and the port is missing: the serial link's
    // failure is reported, as "not found".
    const Ran r = Duvid({"--json", "msr", "show"});
    EXPECT_EQ(r.status, 3);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["msr"]["link"], "serial");
    EXPECT_EQ(j["msr"]["status"], "not-found");
    EXPECT_THAT(j["error"].get<std::string>(), HasSubstr("cannot open COM5 (/dev/ttyS4)"));
    EXPECT_EQ(serial.opens, 1);
}

// A USB card reader (1C8A:0201, release 0x0110) with its settings report.
class UsbCardReader : public DuvidInProcess {
protected:
    UsbCardReader()
    {
        FakeHidPlatform::Interface reader;
        reader.path = "usb-reader";
        reader.attributes = {0x1C8A, 0x0201, 0x0110};
        reader.device = &device;
        hid.AddInterface(reader);
    }

    // Pair 1/2, tracks 1 and 2, sentinels on (% ; ; and ? ? ?), carriage
    // returns after tracks 1 and 2, error code "E" on.
    static std::vector<uint8_t> SettingsReport(uint8_t pair = 0)
    {
        std::vector<uint8_t> r(32, 0);
        const uint8_t head[] = {0x01, pair, 1, 1, 0, 1, 1, 1, 1, 0, '%', ';', ';', '?', '?', '?', 1, 1, 'E'};
        std::copy(std::begin(head), std::end(head), r.begin());
        return r;
    }

    // The setting commands sent, each as code and argument bytes (what
    // follows DLE ENQ STX up to the last nonzero byte).
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const auto& report : device.featureReports) {
            size_t end = report.size();
            while (end > 6 && report[end - 1] == 0)
                --end;
            std::string text;
            for (size_t i = 4; i < end; ++i) {
                char pair[4];
                std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", report[i]);
                text += pair;
            }
            out.push_back(text);
        }
        return out;
    }

    ScriptedHidDevice device;
};

TEST_F(UsbCardReader, ShowReportsTheUsbLinkItsVersionAndSettings)
{
    device.QueueFeatureReport(SettingsReport());
    const Ran r = Duvid({"--json", "msr", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["msr"]["link"], "usb");
    EXPECT_EQ(j["msr"]["version"], "USB 0.110");
    const auto& s = j["msr"]["settings"];
    EXPECT_EQ(s["trackPair"], "1/2");
    EXPECT_EQ(s["tracks"], nlohmann::json::parse("[true, true, false]"));
    EXPECT_EQ(s["startSentinel"], nlohmann::json::parse(R"({"on": true, "chars": ["%", ";", ";"]})"));
    EXPECT_EQ(s["carriageReturn"], nlohmann::json::parse(R"({"on": true, "tracks": [true, true, false]})"));
    EXPECT_EQ(s["errorCode"], nlohmann::json::parse(R"({"on": true, "code": "E"})"));
    EXPECT_EQ(serial.opens, 0);
}

TEST_F(UsbCardReader, SetKeepsWhatIsNotGivenAndWritesInsideTheBracket)
{
    device.QueueFeatureReport(SettingsReport());
    const Ran r = Duvid({"--json", "msr", "set", "--tracks", "1,3", "--error-code-text", "ER", "--no-verify", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> sent = Commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "53 49");
    EXPECT_EQ(sent.back(), "53 4F");
    EXPECT_THAT(sent, testing::Contains("02 05"));        // tracks 1 and 3
    EXPECT_THAT(sent, testing::Contains("0E 02 45 52"));  // "ER"
    EXPECT_THAT(sent, testing::Contains("07 FF"));        // pair 1/2 kept
    EXPECT_THAT(sent, testing::Contains("03 03"));        // carriage returns kept
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["msr"]["settings"]["tracks"], nlohmann::json::parse("[true, false, true]"));
    EXPECT_EQ(j["msr"]["changed"].size(), 2u);
}

TEST_F(UsbCardReader, ASentinelOfATrackNotPassedOnIsNeitherSentNorReportedAsChanged)
{
    device.QueueFeatureReport(SettingsReport(1));  // pair 2/3, track 2 alone passed on
    const Ran r = Duvid({"--json", "msr", "set", "--start3", "!", "--no-verify"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& c : Commands())
        EXPECT_NE(c.rfind("0D", 0), 0u) << c;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["msr"]["changed"], nlohmann::json::array());
    EXPECT_EQ(j["msr"]["settings"]["startSentinel"]["chars"], nlohmann::json::parse(R"(["%", ";", ";"])"));
}

TEST_F(UsbCardReader, NoTrackAtAllIsWrittenOnlyWithTheExplicitFlag)
{
    device.QueueFeatureReport(SettingsReport());
    Ran r = Duvid({"msr", "set", "--tracks", "none"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("give --allow-no-tracks"));
    EXPECT_TRUE(device.featureReports.empty());

    r = Duvid({"msr", "set", "--tracks", "none", "--no-tracks", "--no-verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Commands(), testing::Contains("02 80"));
}

// The card reader page's rules of the track pair, for `msr set` and for a
// profile's card reader section alike: what goes to the reader, or that
// nothing does.
struct PairRuleCase {
    const char* rule;
    uint8_t heldPair;                  // the reader's pair (tracks 1 and 2 passed on with 1/2)
    std::vector<std::string> args;     // msr set's, or profile apply's after the file
    const char* profile;               // the profile's msr section; nullptr: msr set
    int status;
    std::vector<std::string> sent;     // among the commands written; empty: nothing may be
    const char* error;                 // in the message of a refusal
};

void PrintTo(const PairRuleCase& c, std::ostream* os)
{
    *os << c.rule;
}

class PairRules : public UsbCardReader, public testing::WithParamInterface<PairRuleCase> {};

TEST_P(PairRules, AreThePagesBeforeAnythingIsWritten)
{
    const PairRuleCase& c = GetParam();
    device.QueueFeatureReport(SettingsReport(c.heldPair));
    std::vector<std::string> args = c.args;
    std::string file;
    if (c.profile) {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        file = testing::TempDir() + "duvid-cli-" + name + ".json";
        std::ofstream(file) << "{\"duvid-profile\": 1, \"msr\": " << c.profile << "}";
        args.insert(args.begin(), {"profile", "apply", file});
    } else {
        args.insert(args.begin(), {"msr", "set"});
    }
    // The scripted reader answers one reading; what a write leaves behind is
    // read back against the simulator (cli_sim_test).
    args.push_back("--no-verify");
    const Ran r = Duvid(args);
    if (!file.empty())
        std::remove(file.c_str());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.sent.empty()) {
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(c.error));
        EXPECT_TRUE(device.featureReports.empty()) << "written though refused";
    } else {
        for (const std::string& command : c.sent)
            EXPECT_THAT(Commands(), testing::Contains(command));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairRules,
    testing::Values(
        // Choosing a pair passes its two tracks on; the third keeps what
        // it was (track 1 stays on here).
        PairRuleCase{"pair chosen", 0, {"--track-pair", "2/3"}, nullptr, 0, {"07 01", "02 07"}, ""},
        PairRuleCase{"pair chosen, profile", 0, {}, R"({"trackPair": "2/3"})", 0, {"07 01", "02 07"}, ""},
        // ... unless the tracks are given too.
        PairRuleCase{"tracks decide", 0, {"--track-pair", "2/3", "--tracks", "2"}, nullptr, 0, {"07 01", "02 02"}, ""},
        PairRuleCase{"tracks decide, profile", 0, {}, R"({"tracks": [false, false, true], "trackPair": "2/3"})", 0,
                     {"07 01", "02 04"}, ""},
        PairRuleCase{"carriage returns of the pair", 0, {"--track-pair", "2/3", "--cr-tracks", "2,3"}, nullptr, 0,
                     {"03 06"}, ""},
        // A carriage return or a sentinel for a track that the pair, given
        // or held, does not read.
        PairRuleCase{"carriage return, pair given", 0, {"--track-pair", "2/3", "--cr-tracks", "1,2"}, nullptr, 2, {},
                     "--cr-tracks: the track pair 2/3 reads tracks 2 and 3, not track 1"},
        PairRuleCase{"carriage return, pair held", 0, {"--cr-tracks", "3"}, nullptr, 2, {},
                     "--cr-tracks: the track pair 1/2 reads tracks 1 and 2, not track 3"},
        PairRuleCase{"start sentinel", 0, {"--start3", "!"}, nullptr, 2, {},
                     "--start3: the track pair 1/2 reads tracks 1 and 2, not track 3"},
        PairRuleCase{"end sentinel", 1, {"--end1", "!"}, nullptr, 2, {},
                     "--end1: the track pair 2/3 reads tracks 2 and 3, not track 1"},
        PairRuleCase{"carriage return, profile", 0, {}, R"({"carriageReturn": {"tracks": [true, true, true]}})", 2, {},
                     "msr.carriageReturn.tracks[2]: the track pair 1/2 reads tracks 1 and 2, not track 3"},
        PairRuleCase{"sentinel, profile", 1, {}, R"({"endSentinel": {"chars": ["!", "?", "?"]}})", 2, {},
                     "msr.endSentinel.chars[0]: the track pair 2/3 reads tracks 2 and 3, not track 1"},
        // A profile carries every track's values: one for a track the pair
        // does not read passes when the reader holds it already.
        PairRuleCase{"profile, the reader's own", 0, {},
                     R"({"startSentinel": {"chars": ["!", ";", ";"]}, "carriageReturn": {"tracks": [true, false, false]}})",
                     0, {"0B 21", "03 01"}, ""},
        // A carriage return on for none of the pair's tracks: the reader
        // holds that as off.
        PairRuleCase{"carriage return on for no track", 0, {"--cr", "on", "--cr-tracks", "none"}, nullptr, 2, {},
                     "--cr-tracks: the carriage return is on for no track (of 1 or 2, which the track pair 1/2 reads)"},
        PairRuleCase{"carriage return on for no track, profile", 1, {},
                     R"({"carriageReturn": {"on": true, "tracks": [true, false, false]}})", 2, {},
                     "msr.carriageReturn: the carriage return is on for no track (of 2 or 3"},
        // No track at all, under the flag's new name and its old one.
        PairRuleCase{"no track", 0, {"--tracks", "none"}, nullptr, 2, {}, "give --allow-no-tracks"},
        PairRuleCase{"no track allowed", 0, {"--tracks", "none", "--allow-no-tracks"}, nullptr, 0, {"02 80"}, ""},
        PairRuleCase{"no track allowed, old name", 0, {"--tracks", "none", "--no-tracks"}, nullptr, 0, {"02 80"}, ""},
        PairRuleCase{"no track, profile", 0, {}, R"({"tracks": [false, false, false]})", 2, {},
                     "msr.tracks: no track would be passed on"},
        PairRuleCase{"no track allowed, profile", 0, {"--allow-no-tracks"}, R"({"tracks": [false, false, false]})", 0,
                     {"02 80"}, ""}),
    [](const testing::TestParamInfo<PairRuleCase>& info) {
        std::string name = info.param.rule;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(UsbCardReader, DefaultsKeepTheTrackPair)
{
    device.QueueFeatureReport(SettingsReport(1));
    const Ran r = Duvid({"msr", "defaults", "--no-verify"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Not read back: the changes are what was sent.
    EXPECT_EQ(r.out, "Setup complete!\ntracks: 2 -> 2,3 (sent, not read back)\ncarriageReturn.tracks: 1,2 -> 2,3 (sent, "
                     "not read back)\n");
    const std::vector<std::string> sent = Commands();
    EXPECT_THAT(sent, testing::Contains("07 01"));  // pair 2/3
    EXPECT_THAT(sent, testing::Contains("02 07"));  // every track
    EXPECT_THAT(sent, testing::Contains("03 06"));  // carriage returns after tracks 2 and 3
    EXPECT_THAT(sent, testing::Contains("0E 01 45"));
}

// Standard output is the result alone, - is a standard stream, and every
// error says why. The card reader answers on USB; COM5 and the drawer
// controller are missing.
struct StreamCase {
    const char* rule;
    std::vector<std::string> args;
    const char* in;                 // standard input; nullptr: none
    int status;
    const char* out;                // in stdout; nullptr: stdout stays empty
    const char* err;                // in stderr
    const char* notErr;             // never in stderr; nullptr: no such
    std::vector<std::string> sent;  // among the commands written to the reader
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.rule;
}

class Streams : public UsbCardReader, public testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, CarryTheResultAndTheErrorApart)
{
    const StreamCase& c = GetParam();
    device.QueueFeatureReport(SettingsReport());
    // TEMP/ stands for the temporary folder: a name that starts with /
    // is an option on Windows.
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a.rfind("TEMP/", 0) == 0)
            a.replace(0, 5, testing::TempDir());
    std::istringstream in(c.in ? c.in : "");
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    const Ran r = Duvid(args);
    std::cin.rdbuf(saved);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out) {
        EXPECT_THAT(r.out, HasSubstr(c.out));
    } else {
        EXPECT_EQ(r.out, "");
    }
    EXPECT_THAT(r.err, HasSubstr(c.err));
    if (c.notErr) {
        EXPECT_THAT(r.err, testing::Not(HasSubstr(c.notErr)));
    }
    for (const std::string& command : c.sent)
        EXPECT_THAT(Commands(), testing::Contains(command));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Streams,
    testing::Values(
        // A failed command's report, what it read, is on stdout all the
        // same (a report kept in a file has it); the error alone is on
        // stderr.
        StreamCase{"failed show", {"dallas", "show"}, nullptr, 3, nullptr, "duvid: dallas show: cannot open COM5",
                   "Dallas reader", {}},
        StreamCase{"failed status", {"status"}, nullptr, 3, "Card reader (USB)\n  version          USB 0.110",
                   "duvid: status: ", "Card reader", {}},
        // - is standard output for save and standard input for apply.
        StreamCase{"save to -", {"profile", "save", "-", "--sections", "msr"}, nullptr, 0,
                   "{\n  \"duvid-profile\": 1,\n  \"msr\": {", "", nullptr, {}},
        StreamCase{"save to - with --json", {"--json", "profile", "save", "-"}, nullptr, 2,
                   "writes the profile on standard output, which --json takes", "", nullptr, {}},
        StreamCase{"refused from -", {"profile", "apply", "-"},
                   R"({"duvid-profile": 1, "msr": {"tracks": [false, false, false]}})", 2, nullptr,
                   "standard input: msr.tracks: no track would be passed on", nullptr, {}},
        StreamCase{"apply from -", {"profile", "apply", "-", "--no-verify"},
                   R"({"duvid-profile": 1, "msr": {"errorCode": {"code": "Q"}}})", 0, "errorCode.code: E -> Q", "",
                   nullptr, {"0E 01 51"}},
        // Every error says why, in plain words.
        StreamCase{"the system's reason", {"profile", "save", "TEMP/duvid-no-such-dir/p.json", "--sections", "msr"},
                   nullptr, 1, nullptr, "duvid-no-such-dir/p.json: cannot be written (No such file or directory)",
                   nullptr, {}},
        StreamCase{"no JSON", {"profile", "apply", "-"}, "{\"duvid-profile\": 1,\n \"msr\": x}", 2, nullptr,
                   "standard input: no JSON: line 2, column 9: unexpected \"x\"", "syntax error", {}},
        StreamCase{"no JSON, cut short", {"profile", "apply", "-"}, "{\"duvid-profile\": 1,", 2, nullptr,
                   "line 1, column 21: the text ends before the JSON does", "json.exception", {}},
        StreamCase{"unknown command", {"dalas", "show"}, nullptr, 2, nullptr, "did you mean dallas?", nullptr, {}},
        StreamCase{"unknown subcommand", {"dallas", "shw"}, nullptr, 2, nullptr, "did you mean show?", nullptr, {}},
        StreamCase{"unknown option", {"msr", "set", "--trak-pair", "2/3"}, nullptr, 2, nullptr,
                   "did you mean --track-pair?", nullptr, {}},
        StreamCase{"nothing near", {"frobnicate"}, nullptr, 2, nullptr, "frobnicate", "did you mean", {}}),
    [](const testing::TestParamInfo<StreamCase>& info) {
        std::string name = info.param.rule;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A device that declares a feature report no HID device can have, or gives
// fewer bytes than the settings report holds: a failed read, never a crash
// and never a reading of settings that are all off.
TEST_F(UsbCardReader, AHostileOrShortSettingsReportIsAFailedRead)
{
    struct Case {
        const char* name;
        uint32_t declared;
        std::optional<uint32_t> given;
    };
    const Case cases[] = {
        {"declares 0xFFFFFFFF bytes", 0xFFFFFFFFu, std::nullopt},
        {"declares 1 byte", 1, std::nullopt},
        {"gives 1 byte of 32", 32, 1u},
        {"gives 18 bytes of an error code of 1", 32, 18u},
    };
    const std::string file = testing::TempDir() + "duvid-cli-short-report.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.QueueFeatureReport(SettingsReport());
        device.featureLength = c.declared;
        device.givenLength = c.given;
        Ran r = Duvid({"msr", "show"});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr("settings report could not be read"));

        std::remove(file.c_str());
        r = Duvid({"profile", "save", "--sections", "msr", file});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_FALSE(std::ifstream(file).good()) << "a profile was written from a report that was not read";
    }
}

// An exception from below (here an allocation that fails in a device
// transfer) ends the run with status 1 and a message, not an abort.
class ThrowingDevice final : public ScriptedHidDevice {
public:
    bool GetFeature(uint8_t*, uint32_t) override { throw std::bad_alloc(); }
};

TEST_F(DuvidInProcess, AnExceptionEndsTheRunWithStatus1)
{
    ThrowingDevice device;
    FakeHidPlatform::Interface reader;
    reader.path = "usb-reader";
    reader.attributes = {0x1C8A, 0x0201, 0x0110};
    reader.device = &device;
    hid.AddInterface(reader);
    Ran r = Duvid({"msr", "show"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("duvid: msr show: internal error: std::bad_alloc"));

    r = Duvid({"--json", "msr", "show"});
    EXPECT_EQ(r.status, 1);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["status"], "failure");
}

#ifndef _WIN32
// A found device that cannot be opened is a matter of access only when its
// node is there and this user may not use it.
TEST(HidOpenFailureText, NamesAccessOnlyWhereAccessIsTheCause)
{
    EXPECT_EQ(duvid::cli::HidOpenFailureText("the USB drawer controller", "duvid-sim:usb:1c8a:0202"),
              "the USB drawer controller duvid-sim:usb:1c8a:0202 cannot be opened");
    EXPECT_EQ(duvid::cli::HidOpenFailureText("the USB card reader", "/nonexistent/hidraw9"),
              "the USB card reader /nonexistent/hidraw9 cannot be opened (it is no longer there)");
    const std::string node = testing::TempDir() + "duvid-cli-node-" + std::to_string(::getpid());
    std::ofstream(node).put('x');
    ASSERT_EQ(::chmod(node.c_str(), 0), 0);
    const std::string text = duvid::cli::HidOpenFailureText("the USB card reader", node);
    if (::geteuid() == 0) {
        EXPECT_EQ(text, "the USB card reader " + node + " cannot be opened");  // root may open it
    } else {
        EXPECT_EQ(text, "the USB card reader " + node + " cannot be opened (this user needs read and write access to it)");
    }
    std::remove(node.c_str());
}
#endif

TEST_F(DuvidInProcess, ADeviceGoneBetweenSearchAndOpenIsNotCalledAnAccessProblem)
{
    FakeHidPlatform::Interface drawer;
    drawer.path = "duvid-sim:usb:1c8a:0202";
    drawer.attributes = {0x1C8A, 0x0202, 0x0100};
    drawer.openFails = true;
    hid.AddInterface(drawer);
    const Ran r = Duvid({"drawer", "status"});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("duvid-sim:usb:1c8a:0202 cannot be opened"));
    EXPECT_THAT(r.err, testing::Not(HasSubstr("access")));
}

TEST_F(UsbCardReader, FailuresHaveTheirOwnStatus)
{
    // Unreadable settings: nothing known, nothing written.
    device.refuseGetFeature = true;
    Ran r = Duvid({"msr", "set", "--cr", "off"});
    EXPECT_EQ(r.status, 4);
    EXPECT_THAT(r.err, HasSubstr("settings report could not be read"));
    EXPECT_TRUE(device.featureReports.empty());

    // The bracket refused: not acknowledged.
    device.refuseGetFeature = false;
    device.QueueFeatureReport(SettingsReport());
    device.refuseSetFeature = true;
    r = Duvid({"msr", "set", "--cr", "off"});
    EXPECT_EQ(r.status, 5);
    EXPECT_THAT(r.err, HasSubstr("refused the setup bracket"));
}

// What a terminal sees on stderr: the progress line never goes back (the
// sequences put their bar back to 0 when they are done), and a wait that
// lasts says what it waits for; one that ends at once says nothing.
TEST(TerminalFeedback, TheProgressLineNeverGoesBackAndALongWaitSaysWhatItWaitsFor)
{
    std::ostringstream out, err;
    duvid::cli::LineWriter lines(err);
    duvid::cli::Context ctx{out, err};
    ctx.progress = true;
    ctx.errLines = &lines;
    {
        duvid::cli::ProgressLine progress(ctx, "dallas set");
        progress.Range(0, 8);
        progress.Set(4);
        progress.Set(8);
        progress.Set(0);
    }
    EXPECT_EQ(err.str(), "\rdallas set 4/8   \rdallas set 8/8   \n");

    // A step that keeps the count for a second says what it waits for,
    // once, and the next count covers the longer line.
    err.str("");
    {
        duvid::cli::ProgressLine progress(ctx, "msr set", "waiting for the ACK");
        progress.Range(0, 2);
        progress.Set(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        progress.Set(2);
    }
    const std::string waiting = "msr set 1/2  waiting for the ACK";
    EXPECT_EQ(err.str(), "\rmsr set 1/2   \r" + waiting + "\rmsr set 2/2" + std::string(waiting.size() - 11, ' ') + "\n");

    err.str("");
    { duvid::cli::WaitNote quick(ctx, "a wait that ended at once"); }
    {
        duvid::cli::WaitNote slow(ctx, "waiting for the controller");
        std::this_thread::sleep_for(duvid::cli::WaitNote::kAfter + std::chrono::milliseconds(300));
    }
    EXPECT_EQ(err.str(), "duvid: waiting for the controller\n");

    // A reading whose own pauses take more than a second says nothing of
    // them; once one of its queries is tried again it waits for an answer,
    // and says so.
    for (const bool retried : {false, true}) {
        SCOPED_TRACE(retried);
        err.str("");
        {
            duvid::cli::WaitNote reading(ctx, "waiting for an answer", duvid::cli::WaitNote::When::OnRetry);
            std::this_thread::sleep_for(duvid::cli::WaitNote::kAfter + std::chrono::milliseconds(300));
            if (retried) {
                // What a query does before its next try.
                const duvid::controller::RetryObserver observer = duvid::controller::SetRetryObserver({});
                duvid::controller::SetRetryObserver(observer);
                ASSERT_TRUE(observer);
                observer();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        EXPECT_EQ(err.str(), retried ? "duvid: waiting for an answer\n" : "");
    }
}

#ifndef _WIN32
// Every help fits the width it is given (80 columns when nothing says
// otherwise), names the options that every command takes, and speaks of
// devices, not of the pages.
TEST_F(DuvidInProcess, EveryHelpFitsItsWidthAndNamesTheCommonOptions)
{
    const std::vector<std::vector<std::string>> commands = {
        {}, {"status"}, {"doctor"}, {"dallas"}, {"dallas", "set"}, {"dallas", "watch"}, {"msr", "set"}, {"msr", "defaults"},
        {"drawer", "open"}, {"drawer", "voltage"}, {"profile", "apply"}, {"profile", "save"}};
    duvid::testsupport::ScopedEnv columnsVariable("COLUMNS", nullptr);
    for (const char* columns : {"80", "60"}) {
        columnsVariable.Set(columns);
        const size_t width = std::stoul(columns);
        for (std::vector<std::string> args : commands) {
            const bool leaf = args.size() == 2 || args == std::vector<std::string>{"status"} ||
                              args == std::vector<std::string>{"doctor"};
            args.push_back("--help");
            const Ran r = Duvid(args);
            SCOPED_TRACE(testing::PrintToString(args) + " at " + columns + " columns");
            EXPECT_EQ(r.status, 0);
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(line.size(), width) << line;
            EXPECT_THAT(r.out, testing::Not(HasSubstr("page")));
            if (leaf) {
                std::string flat = r.out;
                std::replace(flat.begin(), flat.end(), '\n', ' ');
                EXPECT_THAT(flat, HasSubstr("--json, --port PATH, --trace, --quiet"));
            }
        }
    }
}
#endif

#ifndef _WIN32
// The checker that holds every test's JSON output to the schema files must
// itself refuse what breaks the contract, or every test passes whatever
// duvid prints.
TEST(JsonSchema, TheCheckerRefusesWhatBreaksTheContract)
{
    const std::string head = R"("duvid": 2, "command": "drawer voltage", "status": "ok", "exit": 0)";
    struct SchemaCase {
        const char* name;
        const char* stream;
        std::string text;
        bool conforms;
    };
    const std::vector<SchemaCase> cases = {
        {"a write report", "stdout",
         "{" + head + R"(, "drawer": {"status": "ok", "supplyVoltage": 24, "written": true, "verified": true,
            "changed": [{"setting": "supplyVoltage", "from": 12, "to": 24}]}})",
         true},
        {"version 1", "stdout", R"({"duvid": 1, "command": "drawer status", "status": "ok", "exit": 0})", false},
        {"a key of no schema", "stdout", "{" + head + R"(, "drawer": {"status": "ok", "written": true,
            "verified": true, "changes": []}})", false},
        {"the supply as text", "stdout", "{" + head + R"(, "drawer": {"status": "ok", "supplyVoltage": "24V",
            "written": true, "verified": true}})", false},
        {"a failure without its error", "stdout",
         R"({"duvid": 2, "command": "dallas show", "status": "no-reply", "exit": 4})", false},
        {"a command of no schema", "stdout", R"({"duvid": 2, "command": "dallas frob", "status": "ok", "exit": 0})",
         false},
        {"a watch's ticks and end", "stdout",
         "{\"duvid\":2,\"command\":\"dallas watch\",\"dallas\":{\"bytes\":\"10 02\",\"count\":2}}\n"
         "{\"duvid\":2,\"command\":\"dallas watch\",\"status\":\"interrupted\",\"exit\":130,"
         "\"error\":\"stopped\",\"dallas\":{\"status\":\"interrupted\",\"error\":\"stopped\",\"ticks\":1,"
         "\"count\":2}}\n",
         true},
        {"a trace line of text", "trace", "[   0.001] COM5 > 10 05 02\n", false},
        {"a trace line", "trace", R"({"t": 0.001, "device": "COM5", "direction": "out", "bytes": "10 05 02"})",
         true},
        {"a profile of format 1", "profile", R"({"duvid-profile": 1, "dallas": {"checksum": true}})", true},
        {"a profile of another format", "profile", R"({"duvid-profile": 2})", false},
        {"a profile's pair of no reader", "profile", R"({"duvid-profile": 1, "msr": {"trackPair": "1/3"}})", false},
    };
    for (const SchemaCase& c : cases) {
        const std::string problem = duvid::testsupport::JsonOutputProblem(c.stream, c.text);
        EXPECT_EQ(problem.empty(), c.conforms) << c.name << ": " << problem;
    }
}
#endif

} // namespace

namespace {

TEST(ParseProfile, AnObjectOfMoreKeysThanAnyProfileHasIsRefused)
{
    std::string text = "{\"duvid-profile\": 1, \"dallas\": {";
    for (int i = 0; i <= 100; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": 0";
    text += "}}";
    duvid::cli::Devices devices = duvid::cli::AllDevices({});
    const duvid::Outcome o = duvid::cli::ParseProfile("p.json", text, devices);
    EXPECT_EQ(o.status, duvid::ExitStatus::BadInput);
    EXPECT_THAT(o.error, testing::HasSubstr("p.json: an object with more than 100 keys"));
}

} // namespace
