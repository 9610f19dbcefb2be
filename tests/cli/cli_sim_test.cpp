// duvid as a program against duvid-sim: the Dallas reader over a real
// pseudo-terminal, the drawer controller over the HID socket. Real time,
// real sleeps.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "duvid_process.h"
#include "json_output_check.h"
#include "sim_process.h"

namespace {

using duvid::testsupport::DuvidProcess;
using duvid::testsupport::DuvidResult;
using duvid::testsupport::SimProcess;
using nlohmann::json;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Runs duvid as a child process against a simulator child process started for the test, so
// settings and faults left behind by one test do not reach the next. SetUp learns the
// pseudo-terminal's path from the simulator, Duvid() runs the program to its end on that line, and
// Type() and DrawerShown() ask the simulator what it holds. Tests therefore compare two sources:
// what duvid reports and what the simulated device kept.
class DuvidAgainstSim : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // program use the same path one after the other, which is why a second simulator inside a
        // test needs a path of its own.
        socket = "/tmp/duvid-cli-test-" + std::to_string(::getpid()) + ".sock";
        ASSERT_TRUE(sim.Start({"--quiet", "--hid", socket}));
        // The simulator announces itself in a fixed order: the pseudo-terminal's path first, then
        // "hid " and the socket. Both lines have to be read here, or the first Show() or
        // DrawerShown() would take them for its answer. A failed assertion in SetUp skips the
        // test's body, while TearDown still runs.
        device = sim.ReadLine();
        ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        ASSERT_EQ(sim.ReadLine(), "hid " + socket);
    }
    // Runs after a failed test too, so the simulator is stopped even when an ASSERT left the body
    // early.
    void TearDown() override { sim.Stop(); }

    // duvid with the simulator's line and USB devices.
    DuvidResult Duvid(std::vector<std::string> args)
    {
        // Puts the port in front of the subcommand, so a test's own arguments keep their order:
        // {"dallas", "show"} becomes --port, the device, dallas, show. The vector is taken by
        // value, so the insertion does not touch the caller's. Runs that need another port call
        // DuvidProcess::Run directly.
        args.insert(args.begin(), {"--port", device});
        return DuvidProcess::Run(DUVID_PROGRAM, args, {"DUVID_HID=" + socket});
    }
    // Sends simulator commands and returns the lines of its "show" afterwards. With an empty list
    // it just reads the state, which is how most tests look at the device after a duvid run.
    std::vector<std::string> Type(const std::vector<std::string>& lines)
    {
        // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that
        // return void. A line that cannot be sent is reported and the rest still go out.
        for (const std::string& l : lines)
            EXPECT_TRUE(sim.Send(l)) << l;
        return sim.Show();
    }
    // The drawer controller's state, as "drawer show" prints it.
    std::vector<std::string> DrawerShown()
    {
        // Reads the answer line by line, because "drawer show" is not part of what Show() returns
        // here. The call has to consume the whole answer: lines left unread would be taken by the
        // next ReadLine().
        EXPECT_TRUE(sim.Send("drawer show"));
        std::vector<std::string> lines;
        // Two things end the loop. The line that begins with "faults: input" is kept and taken as
        // the answer's last, and an empty line ends it without being kept, so the loop does not go
        // on asking when nothing more comes.
        for (std::string l = sim.ReadLine(); !l.empty(); l = sim.ReadLine()) {
            lines.push_back(l);
            if (l.rfind("faults: input", 0) == 0)
                break;
        }
        return lines;
    }

    SimProcess sim{DUVID_SIM_PROGRAM};
    // The pseudo-terminal's path, given to duvid with --port. In duvid's messages and traces the
    // port is still called COM5, with this path beside it when it opens.
    std::string device;
    std::string socket;
};

TEST_F(DuvidAgainstSim, DallasSetWritesWhatIsGivenAndKeepsTheRest)
{
    DuvidResult r = Duvid({"dallas", "set", "--enable", "off", "--prefix", "\\x10\\x02", "--suffix", "AB"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What changed, as read back.
    EXPECT_EQ(r.out, "Setup complete!\nenable: on -> off\nprefix: default -> user \"\\x10\\x02\"\nsuffix: default -> user "
                     "\"AB\"\n");

    r = Duvid({"dallas", "set", "--checksum", "on", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json set = json::parse(r.out);
    EXPECT_EQ(set["command"], "dallas set");
    EXPECT_EQ(set["dallas"]["changed"], json::parse(R"([{"setting": "checksum", "from": false, "to": true}])"));
    EXPECT_EQ(set["dallas"]["messages"], json::parse(R"(["Setup complete!"])"));

    const std::vector<std::string> shown = Type({});
    EXPECT_THAT(shown, Contains("dallas: off"));
    EXPECT_THAT(shown, Contains("prefix: user (10 02)"));
    EXPECT_THAT(shown, Contains("suffix: user (41 42)"));
    EXPECT_THAT(shown, Contains("checksum: on"));

    r = Duvid({"--json", "dallas", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["duvid"], 2);
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["exit"], 0);
    const json& d = j["dallas"];
    EXPECT_EQ(d["firmware"], "STD 2.02");
    EXPECT_EQ(d["asciiSupported"], true);
    EXPECT_EQ(d["settings"], json::parse(R"({
        "enable": false,
        "prefix": {"mode": "user", "code": "\\x10\\x02"},
        "suffix": {"mode": "user", "code": "AB"},
        "removal": true,
        "removalCode": {"mode": "default"},
        "checksum": true,
        "ascii": false})"));
    EXPECT_EQ(d["codeBytes"], json::parse(R"({"prefix": "10 02", "suffix": "41 42"})"));
}

// A host killed while it holds the port cannot clear the exclusive flag it
// set, and a pseudo-terminal keeps the flag while its master is open: the
// simulator clears it once the last host is gone, or no later host could
// open the port.
TEST_F(DuvidAgainstSim, AHostKilledWhileItHoldsThePortLeavesItFree)
{
    // A watch stays in the foreground until it is ended, so it is a host that surely still holds
    // the port when the signal arrives.
    DuvidProcess watch(DUVID_PROGRAM);
    ASSERT_TRUE(watch.Start({"--port", device, "--trace", "dallas", "watch"}));
    // Waits up to 100 times 50 ms, 5 s in all, for the trace to report the port open. Killed any
    // earlier, the process might not have taken the port yet and the test would prove nothing; the
    // assertion below stops the test in that case.
    for (int i = 0; i < 100 && watch.ErrSoFar().find("COM5 open") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_THAT(watch.ErrSoFar(), HasSubstr("COM5 open"));
    // SIGKILL cannot be caught, so duvid gets no chance to close the port in an orderly way. The
    // status is the shell's form for a program ended by a signal, 128 + 9 = 137.
    watch.Signal(SIGKILL);
    EXPECT_EQ(watch.Wait(5000).status, 128 + SIGKILL);
    const DuvidResult r = Duvid({"dallas", "show"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// duvid doctor: all well against the simulator; a port held by another
// program names the holder; a port that is not there says to give --port.
TEST_F(DuvidAgainstSim, DoctorSaysWhatIsWrongAndWhatToDo)
{
    auto checks = [](const DuvidResult& r) {
        std::map<std::string, json> byName;
        const json report = json::parse(r.out);
        for (const json& c : report["doctor"]["checks"])
            byName[c["check"].get<std::string>()] = c;
        return byName;
    };
    DuvidResult r = Duvid({"--json", "doctor"});
    EXPECT_EQ(r.status, 0) << r.out;
    auto found = checks(r);
    EXPECT_EQ(found["com5"]["ok"], true);
    EXPECT_THAT(found["com5"]["detail"].get<std::string>(), HasSubstr(device + ") opens"));
    EXPECT_EQ(found["usb 1C8A:0201"]["detail"], "the USB card reader at duvid-sim:usb:1c8a:0201");
    EXPECT_EQ(found["usb 1C8A:0202"]["detail"], "the USB drawer controller at duvid-sim:usb:1c8a:0202");

    DuvidProcess holder(DUVID_PROGRAM);
    ASSERT_TRUE(holder.Start({"--port", device, "--trace", "dallas", "watch"}));
    for (int i = 0; i < 100 && holder.ErrSoFar().find("COM5 open") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r = Duvid({"--json", "doctor"});
    holder.Signal(SIGTERM);
    holder.Wait(5000);
    EXPECT_EQ(r.status, 1) << r.out;
    found = checks(r);
    EXPECT_EQ(found["com5"]["ok"], false);
    EXPECT_THAT(found["com5"]["fix"].get<std::string>(), testing::MatchesRegex("held by process [0-9]+ \\(duvid\\):.*"));

    r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", "/nonexistent/tty", "doctor"}, {"DUVID_HID=" + socket});
    EXPECT_EQ(r.status, 1);
    // The report on stdout, failed check and all (as `duvid doctor | mail`
    // keeps it); the verdict alone on stderr.
    EXPECT_THAT(r.out, HasSubstr("FAIL  com5: cannot open COM5 (/nonexistent/tty): no such device"));
    EXPECT_THAT(r.out, HasSubstr("give the device with --port"));
    EXPECT_EQ(r.err, "duvid: doctor: a check failed (see to do)\n");
}

TEST_F(DuvidAgainstSim, TraceShowsEveryByteBothWaysWithATimeStamp)
{
    const DuvidResult r = Duvid({"--trace", "dallas", "set", "--removal", "off"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // A stamp is a number with three decimals in brackets, padded with spaces on the left, as in
    // "[   0.123] COM5 ...". regex_match covers the whole line, so a message without a stamp or a
    // line about a USB device among the trace would fail the test.
    const std::regex stamped(R"(\[ *[0-9]+\.[0-9]{3}\] COM5 .*)");
    for (const std::string& l : lines)
        EXPECT_TRUE(std::regex_match(l, stamped)) << l;
    // Compares the end of a line, as the stamp in front changes from run to run. The text has to
    // reach the line's end, so a frame with additional bytes behind it does not match.
    auto has = [&](const std::string& tail) {
        for (const std::string& l : lines)
            if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("COM5 open " + device));
    EXPECT_TRUE(has("COM5 > 10 05 02 10 FF"));
    // The reply to the version query on the line before. It carries the firmware's name in ASCII:
    // 53 54 44 20 32 2E 30 32 is "STD 2.02", the version the simulator starts with.
    EXPECT_TRUE(has("COM5 < 06 10 02 56 53 54 44 20 32 2E 30 32 CD 10 03"));
    // The one setting asked for: 19 is the removal command and FF switches it off. With --force
    // and removal on, the same command goes out as 19 01.
    EXPECT_TRUE(has("COM5 > 10 05 02 19 FF"));
    EXPECT_TRUE(has("COM5 closed"));
}

// A JSON trace as the text trace words it, without the time, one to a
// line: "COM5 > 10 05 02", "hid 1C8A:0201 feature > 01 10", "COM5 closed".
// Other text passes through.
std::string TraceText(const std::string& jsonLines)
{
    std::istringstream in(jsonLines);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        // With exceptions switched off, text that is not JSON gives a discarded value, which is
        // not an object and passes through below. That matters while a process is still running:
        // its output so far may end in the middle of a line, and an incomplete object must not
        // throw.
        const json j = json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("device")) {
            text += line + "\n";
            continue;
        }
        text += j["device"].get<std::string>();
        // Entries with a note, such as the port's opening and closing, have neither direction nor
        // bytes. They have to be finished here, or the lookups below would fail on the absent
        // keys.
        if (j.contains("note")) {
            text += " " + j["note"].get<std::string>() + "\n";
            continue;
        }
        // The kind of transfer is there for USB devices and absent for the serial line. So device
        // "COM5", direction "out" and bytes "10 05 02" give "COM5 > 10 05 02", while a USB entry
        // has a word such as "feature" before the arrow.
        if (j.contains("transfer"))
            text += " " + j["transfer"].get<std::string>();
        text += j["direction"] == "out" ? " > " : " < ";
        text += j["bytes"].get<std::string>() + "\n";
    }
    return text;
}

TEST_F(DuvidAgainstSim, WatchPrintsTheBytesAsTheyComeUntilInterrupted)
{
    // Both forms run against the same simulator, so the second pass also depends on the first
    // having given the port back.
    for (const bool asJson : {false, true}) {
        DuvidProcess watch(DUVID_PROGRAM);
        std::vector<std::string> args{"--port", device, "--trace", "dallas", "watch"};
        if (asJson)
            args.push_back("--json");
        ASSERT_TRUE(watch.Start(args));
        // A key read before the port is open would be lost.
        for (int i = 0; i < 100 && TraceText(watch.ErrSoFar()).find("COM5 open") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Sixteen hex digits are 8 key bytes. The reader puts its default prefix 10 02 before them
        // and 10 03 after them, so 2 + 8 + 2 = 12 bytes arrive, the count expected further down.
        Type({"key 0123456789ABCDEF"});
        bool seen = false;
        // Waits up to 5 s for the key in the trace, which shows bytes as they come off the line.
        // The text looked for stops before the closing 10 03, and being traced is not yet being
        // printed; the further pause below covers both.
        for (int i = 0; i < 100 && !seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = TraceText(watch.ErrSoFar()).find("COM5 < 10 02 01 23 45 67 89 AB CD EF") != std::string::npos;
        }
        // One more tick, so the bytes are taken from the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Ended by a signal, it exits as a shell reports a program that the
        // signal ended: 130 for Ctrl-C, 143 for SIGTERM.
        watch.Signal(asJson ? SIGTERM : SIGINT);
        const DuvidResult r = watch.Wait(5000);
        EXPECT_EQ(r.status, asJson ? 143 : 130) << r.err;
        if (asJson) {
            // A line a tick, each under "dallas", and last the command's
            // object.
            std::istringstream lines(r.out);
            std::vector<json> objects;
            // Parsing line by line demands that every line of the output is a complete JSON value.
            // One that is not throws and fails the test.
            for (std::string line; std::getline(lines, line);)
                objects.push_back(json::parse(line));
            ASSERT_GE(objects.size(), 2u) << r.out;
            std::string pairs;
            size_t count = 0;
            // Leaves out the last object, which is the command's result and not a tick. How the 12
            // bytes are spread over the ticks depends on timing, so the pieces are joined and
            // their counts added up before anything is compared.
            for (size_t i = 0; i + 1 < objects.size(); ++i) {
                pairs += objects[i]["dallas"]["bytes"].get<std::string>() + " ";
                count += objects[i]["dallas"]["count"].get<size_t>();
            }
            EXPECT_EQ(pairs, "10 02 01 23 45 67 89 AB CD EF 10 03 ");
            const std::string stopped = "stopped by SIGTERM; the port is closed";
            // The closing object is compared whole. The number of ticks cannot be known beforehand
            // and is taken from the lines received: with three objects, two are ticks. The reason
            // for stopping must stand both at the top and under "dallas".
            EXPECT_EQ(objects.back(), json::parse(R"({"duvid": 2, "command": "dallas watch", "status": "terminated",
                "exit": 143, "error": ")" + stopped + R"(", "dallas": {"status": "terminated", "error": ")" + stopped +
                                                  R"(", "ticks": )" + std::to_string(objects.size() - 1) +
                                                  R"(, "count": 12}})"));
            EXPECT_EQ(count, 12u);
        } else {
            // One line a tick; a key may straddle two ticks.
            std::string pairs = r.out;
            // Makes the text form comparable however the ticks fell: each line's end becomes a
            // space, and the last one gives the trailing space in the expected text.
            std::replace(pairs.begin(), pairs.end(), '\n', ' ');
            EXPECT_EQ(pairs, "10 02 01 23 45 67 89 AB CD EF 10 03 ");
        }
        EXPECT_TRUE(seen);
        EXPECT_THAT(TraceText(r.err), HasSubstr("COM5 closed"));
    }
    // The port was closed on the way out: the next command opens it.
    EXPECT_EQ(Duvid({"dallas", "show"}).status, 0);
}

TEST_F(DuvidAgainstSim, DrawerStatusOpenAndVoltage)
{
    DuvidResult r = Duvid({"--json", "drawer", "status"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["drawer"], json::parse(R"({"status": "ok", "version": "USB 0.105",
        "drawerStatus": {"open": false, "charging": false, "text": "CLOSED-Ready"}, "supplyVoltage": 12,
        "report": "00 00 01"})"));

    r = Duvid({"drawer", "open", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Duvid({"--trace", "drawer", "voltage", "24"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("hid 1C8A:0202 output > 00 01 24"));
    EXPECT_EQ(r.out, "supplyVoltage: 12V -> 24V\n");
    // The command goes out again, and changes nothing.
    r = Duvid({"drawer", "voltage", "24"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no change\n");
    r = Duvid({"drawer", "voltage", "24", "--no-verify"});
    EXPECT_EQ(r.out, "supply voltage sent: 24V (not read back)\n");
    const std::vector<std::string> shown = DrawerShown();
    EXPECT_THAT(shown, Contains("drawer 2: open"));
    EXPECT_THAT(shown, Contains("supply: 24V"));

    r = Duvid({"--json", "drawer", "status"});
    j = json::parse(r.out);
    EXPECT_EQ(j["drawer"]["supplyVoltage"], 24);
}

TEST_F(DuvidAgainstSim, OpenedIsSaidOnlyWhenTheControllerShowsItActed)
{
    // A status read refused in the middle of a charge says nothing of the
    // charge: the open waits for a status that shows it over, and goes out
    // after it rather than into it (where the controller ignores it).
    Type({"drawer charging 1500"});
    ASSERT_EQ(Duvid({"drawer", "open", "1"}).status, 0);
    Type({"fault drawer-input 1"});
    DuvidResult r = Duvid({"drawer", "open", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "drawer 2 opened\n");
    std::vector<std::string> shown = DrawerShown();
    EXPECT_THAT(shown, Contains("drawer 2: open"));
    EXPECT_THAT(shown, Contains("opens ignored while charging: 0, unknown commands: 0"));

    // A controller that takes the open and does nothing: the drawer may not
    // have opened, and that is what is said.
    Type({"drawer close all", "fault drawer-open-ignored on"});
    r = Duvid({"--json", "drawer", "open", "1"});
    EXPECT_EQ(r.status, 9) << r.err;
    const json j = json::parse(r.out)["drawer"];
    EXPECT_EQ(j["status"], "not-confirmed");
    EXPECT_EQ(j["drawerStatus"]["open"], false);
    EXPECT_EQ(j["drawerStatus"]["charging"], false);
    EXPECT_THAT(j["error"].get<std::string>(), HasSubstr("may not have opened"));
    EXPECT_THAT(DrawerShown(), Contains("drawer 1: closed"));
}

TEST_F(DuvidAgainstSim, AnOpenThatTheChargingHoldsBackIsDroppedWithStatus7)
{
    // The charge is made to outlast the test, and the fault keeps it from ending. The first open
    // is accepted and starts the charging, so it is the second that has to wait. Giving up has a
    // status of its own, 7, apart from a refusal (5) and a missing answer (4).
    Type({"drawer charging 60000", "fault drawer-charging-forever on"});
    ASSERT_EQ(Duvid({"drawer", "open", "1"}).status, 0);
    const DuvidResult r = Duvid({"drawer", "open", "2"});
    EXPECT_EQ(r.status, 7);
    EXPECT_THAT(r.err, HasSubstr("still charging"));
    EXPECT_THAT(DrawerShown(), Contains("drawer 2: closed"));
}

TEST_F(DuvidAgainstSim, SlowStatusAnswersCannotStretchTheWaitBeforeAnOpen)
{
    // A charge of 20 s, and status answers that each take 300 ms: the wait
    // still ends 5 s after it began, and no open goes out after that.
    Type({"drawer charging 20000"});
    ASSERT_EQ(Duvid({"drawer", "open", "1"}).status, 0);
    Type({"fault drawer-late-status 300"});
    const DuvidResult r = Duvid({"--trace", "drawer", "open", "2"});
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_THAT(r.err, HasSubstr("still charging after 5 s"));
    // The wait as the trace's clock tells it, from the controller's open
    // (the wait begins there) to the last line: the start of the process
    // (slow on a loaded machine) is no part of it.
    double first = -1;
    double last = -1;
    std::istringstream lines(r.err);
    const std::regex stamped(R"(\[ *([0-9]+\.[0-9]{3})\] (.*))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, stamped))
            continue;
        const double t = std::stod(m[1].str());
        if (first < 0 && m[2].str().find("1C8A:0202 open") != std::string::npos)
            first = t;
        last = t;
    }
    ASSERT_GE(first, 0) << r.err;
    EXPECT_GE(last - first, 5.0) << r.err;
    // 5 s, and one read that runs past them.
    EXPECT_LT(last - first, 6.0) << r.err;
    const std::vector<std::string> shown = DrawerShown();
    EXPECT_THAT(shown, Contains("drawer 2: closed"));
    EXPECT_THAT(shown, Contains("output reports: 1, last 00 01 01"));
}

TEST_F(DuvidAgainstSim, AnOpenAnsweredTooLateMayHaveOpenedAndIsNoRefusal)
{
    // The controller carries the open out at once and answers 6 s later,
    // after duvid stopped waiting for it.
    Type({"fault drawer-late-command 6000"});
    DuvidResult r = Duvid({"--json", "drawer", "open", "1"});
    EXPECT_EQ(r.status, 4) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["status"], "no-reply");
    EXPECT_EQ(j["drawer"]["error"], "no answer: the drawer may have opened");
    EXPECT_EQ(j["drawer"]["sent"], "00 01 01");
    EXPECT_THAT(DrawerShown(), Contains("drawer 1: open"));

    // A command that the controller refuses is still told so.
    Type({"fault drawer-late-command 0", "fault drawer-output on", "drawer close 1"});
    r = Duvid({"drawer", "open", "1"});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the controller refused the open command"));
    EXPECT_THAT(DrawerShown(), Contains("drawer 1: closed"));
}

TEST_F(DuvidAgainstSim, ASupplyCommandAnsweredTooLateMayHaveChangedIt)
{
    Type({"fault drawer-late-command 6000"});
    const DuvidResult r = Duvid({"drawer", "voltage", "24"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("no answer: the supply voltage may have changed"));
    EXPECT_THAT(DrawerShown(), Contains("supply: 24V"));
}

TEST_F(DuvidAgainstSim, StatusReportsEveryDeviceWhateverTheOthersDo)
{
    DuvidResult r = Duvid({"--json", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["dallas"]["status"], "ok");
    EXPECT_EQ(j["dallas"]["firmware"], "STD 2.02");
    EXPECT_EQ(j["dallas"]["settings"]["enable"], true);
    EXPECT_EQ(j["msr"]["status"], "ok");
    EXPECT_EQ(j["msr"]["link"], "usb");
    EXPECT_EQ(j["msr"]["version"].get<std::string>().rfind("USB ", 0), 0u);
    EXPECT_EQ(j["msr"]["settings"]["errorCode"]["code"], "E");
    EXPECT_EQ(j["drawer"]["status"], "ok");
    EXPECT_EQ(j["drawer"]["drawerStatus"]["text"], "CLOSED-Ready");

    // A drawer controller that does not answer is reported so; the others
    // still are, and the status is the drawer's.
    Type({"fault drawer-input on"});
    r = Duvid({"--json", "status"});
    EXPECT_EQ(r.status, 4);
    j = json::parse(r.out);
    EXPECT_EQ(j["exit"], 4);
    EXPECT_EQ(j["dallas"]["status"], "ok");
    EXPECT_EQ(j["msr"]["status"], "ok");
    EXPECT_EQ(j["drawer"]["status"], "no-reply");
    EXPECT_EQ(j["drawer"]["version"], "USB 0.105");
    EXPECT_THAT(j["error"].get<std::string>(), HasSubstr("drawer: "));

    r = Duvid({"status"});
    EXPECT_EQ(r.status, 4);
    // Failed: the report is on stdout all the same, the error alone on
    // stderr.
    EXPECT_THAT(r.out, HasSubstr("Dallas reader\n  firmware      STD 2.02\n"));
    EXPECT_THAT(r.out, HasSubstr("Card reader (USB)\n"));
    EXPECT_THAT(r.out, HasSubstr("  not available: no-reply: the drawer controller's status report could not be read"));
    EXPECT_EQ(r.err, "duvid: status: drawer: the drawer controller's status report could not be read\n");
}

TEST_F(DuvidAgainstSim, CardReaderOverUsb)
{
    DuvidResult r = Duvid({"--trace", "msr", "set", "--error-code-text", "U"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The setup start, first of the feature reports written.
    EXPECT_THAT(r.err, HasSubstr("hid 1C8A:0201 feature > 01 10 05 02 53 49 00"));
    // The error code's own write, between the setup's start (53 49, "SI") and its end (53 4F,
    // "SO"). The text U is the byte 55, with 01 before it for a code that is switched on.
    EXPECT_THAT(r.err, HasSubstr("hid 1C8A:0201 feature > 01 10 05 02 0E 01 55 00"));
    EXPECT_THAT(r.err, HasSubstr("hid 1C8A:0201 feature > 01 10 05 02 53 4F 00"));
    // With the USB reader plugged in, the serial port must not even be opened; an opening alone
    // would leave "COM5" in the trace.
    EXPECT_THAT(r.err, Not(HasSubstr("COM5")));
    EXPECT_THAT(Type({}), Contains("usb card reader error code: on, \"U\""));

    // The reader refuses the setup's start, so the failure comes before any setting is written.
    // The error code must still be the U of the run above and not the V asked for.
    Type({"fault usbcard-setup start"});
    r = Duvid({"--json", "msr", "set", "--error-code-text", "V"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(json::parse(r.out)["msr"]["status"], "not-acknowledged");
    EXPECT_THAT(Type({}), Contains("usb card reader error code: on, \"U\""));
}

TEST_F(DuvidAgainstSim, CardReaderOverTheSerialLink)
{
    // Without the USB reader the card reader behind the controller answers.
    Type({"usbcard unplug"});
    DuvidResult r = Duvid({"msr", "set", "--track-pair", "2/3", "--tracks", "2,3", "--error-code-text", "X#"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Setup complete!\ntrackPair: 1/2 -> 2/3\ntracks: 1,2,3 -> 2,3\ncarriageReturn.tracks: 1,2 -> 2\nerrorCode.code: "
                     "E -> X#\n");
    std::vector<std::string> shown = Type({});
    EXPECT_THAT(shown, Contains("card reader: pair 2/3, tracks 2 3"));
    EXPECT_THAT(shown, Contains("card reader error code: on, \"X#\""));

    r = Duvid({"--json", "msr", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["msr"]["settings"]["trackPair"], "2/3");
    EXPECT_EQ(j["msr"]["settings"]["tracks"], json::parse("[false, true, true]"));
}

TEST_F(DuvidAgainstSim, CardReaderOverTheSerialLinkNeedsItsFlagToReadNoTrackAndKeepsThePairOnDefaults)
{
    Type({"usbcard unplug"});
    ASSERT_EQ(Duvid({"msr", "set", "--track-pair", "2/3", "--tracks", "2,3", "--error-code-text", "X#"}).status, 0);
    // Switching card reading off needs its flag; without it nothing is
    // written.
    DuvidResult r = Duvid({"--trace", "msr", "set", "--tracks", "none"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, Not(HasSubstr("COM5 > 10 05 02 07")));
    EXPECT_THAT(Type({}), Contains("card reader: pair 2/3, tracks 2 3"));

    r = Duvid({"msr", "defaults"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> shown = Type({});
    EXPECT_THAT(shown, Contains("card reader: pair 2/3, tracks 1 2 3"));
    EXPECT_THAT(shown, Contains("card reader error code: on, \"E\""));
}

TEST_F(DuvidAgainstSim, CardReaderBehindTooOldAFirmwareIsReadButNotWritten)
{
    // Too old for the card reader: reported with what was read all the
    // same, and nothing is written.
    Type({"usbcard unplug", "version STD 1.09"});
    DuvidResult r = Duvid({"--json", "msr", "show"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(json::parse(r.out)["msr"]["version"], "STD 1.09");
    EXPECT_TRUE(json::parse(r.out)["msr"].contains("settings"));
    r = Duvid({"msr", "set", "--cr", "off"});
    EXPECT_EQ(r.status, 6);
    EXPECT_THAT(Type({}), Contains("card reader carriage return: after 1 2"));
}

TEST_F(DuvidAgainstSim, ADallasReaderTooOldOrNotAcknowledgingHasItsExitStatus)
{
    // Firmware too old: nothing written.
    Type({"version STD 1.50"});
    DuvidResult r = Duvid({"dallas", "set", "--checksum", "on"});
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_THAT(r.err, HasSubstr("older than STD 2.00, which the Dallas reader needs: have the controller's firmware "
                                 "updated to STD 2.00 or later"));
    EXPECT_THAT(Type({"version STD 2.02"}), Contains("checksum: off"));

    // A command not acknowledged.
    Type({"fault noack 1B"});
    r = Duvid({"--json", "dallas", "set", "--checksum", "on"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(json::parse(r.out)["status"], "not-acknowledged");
}

TEST_F(DuvidAgainstSim, NoReplyABusyPortAndNoPortHaveTheirExitStatus)
{
    // No reply.
    Type({"fault silence on"});
    DuvidResult r = Duvid({"dallas", "show"});
    EXPECT_EQ(r.status, 4);
    EXPECT_THAT(r.err, HasSubstr("did not answer the version query; check that the terminal's controller is on COM5 "
                                 "(duvid doctor checks the port)"));
    Type({"fault clear"});

    // Another program holds the port.
    const int held = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    r = Duvid({"dallas", "show"});
    ::close(held);
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("cannot open COM5 (" + device + "): busy"));
    // The holder is named, here the test itself.
    EXPECT_THAT(r.err, HasSubstr("held by process " + std::to_string(::getpid()) + " ("));

    // No such port.
    r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", "/dev/duvid-no-such-port", "dallas", "show"});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("cannot open COM5 (/dev/duvid-no-such-port)"));
}

TEST_F(DuvidAgainstSim, ADrawerControllerThatDoesNotAnswerIsNoReply)
{
    DuvidResult r = Duvid({"--json", "drawer", "status"});
    EXPECT_EQ(r.status, 0);
    Type({"fault drawer-input on"});
    r = Duvid({"--json", "drawer", "status"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(json::parse(r.out)["drawer"]["status"], "no-reply");
}

TEST_F(DuvidAgainstSim, APortThatRefusesTheUserNamesTheGroupOnce)
{
    // Switching to another user with setpriv needs root. Everyone else sees the test as skipped,
    // not as passed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the port away and run duvid as another user";
    struct stat st{};
    // Serves twice: the group's id gives the name that the message must contain, and the mode is
    // what the device gets back after the run.
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string line = "cannot open COM5 (" + device + "): permission denied; members of group '" +
                             owner->gr_name + "' may open it";
    // Takes the port away from all but its owner and its group. The user that duvid runs as below
    // is neither, since --clear-groups also drops the supplementary groups inherited from root;
    // without that, membership in the port's group might still let it in.
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    const DuvidResult r = DuvidProcess::Run(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", DUVID_PROGRAM, "--port", device, "dallas", "show"});
    ::chmod(device.c_str(), st.st_mode & 07777);
    EXPECT_EQ(r.status, 3) << r.err;
    // The command's error alone: the port's own report is not printed too.
    const size_t at = r.err.find(line);
    // The search for a second report starts one character behind the first one's beginning, so it
    // does not find the same text again.
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot open", at + 1), std::string::npos) << r.err;
}

TEST_F(DuvidAgainstSim, ProfileApplyShowsTheChangesAndWritesOnlyWhenAsked)
{
    const std::string file = "/tmp/duvid-cli-profile-" + std::to_string(::getpid()) + ".json";
    ASSERT_EQ(Duvid({"profile", "save", file}).status, 0);
    json saved;
    std::ifstream(file) >> saved;
    EXPECT_EQ(saved["duvid-profile"], 1);
    EXPECT_EQ(saved["dallas"]["prefix"], json::parse(R"({"mode": "default"})"));
    EXPECT_EQ(saved["msr"]["trackPair"], "1/2");
    // The check returns a description of what is wrong, so the empty text means that the saved
    // file fits the form laid down for a profile.
    EXPECT_EQ(duvid::testsupport::JsonOutputProblem("profile", saved.dump()), "");

    saved["dallas"]["prefix"] = {{"mode", "user"}, {"code", "K"}};
    saved["dallas"]["checksum"] = true;
    saved["msr"]["errorCode"]["code"] = "R";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. A named stream still open here could leave duvid reading an incomplete profile.
    std::ofstream(file) << saved.dump();

    // The profile now differs in three places over two devices: prefix and checksum of the Dallas
    // reader and the error code of the card reader. The dry run has to read both devices to name
    // the old values, and the trace is there to show that it stops at reading.
    DuvidResult r = Duvid({"--trace", "profile", "apply", file, "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("prefix: default -> user \"K\""));
    EXPECT_THAT(r.out, HasSubstr("checksum: off -> on"));
    EXPECT_THAT(r.out, HasSubstr("errorCode.code: E -> R"));
    EXPECT_THAT(r.out, HasSubstr("dry run: nothing written"));
    EXPECT_THAT(r.err, Not(HasSubstr("COM5 > 10 05 02 16")));
    EXPECT_THAT(r.err, Not(HasSubstr("feature >")));
    EXPECT_THAT(Type({}), Contains("prefix: default (10 02)"));

    r = Duvid({"--json", "profile", "apply", file});
    EXPECT_EQ(r.status, 0) << r.err;
    const json applied = json::parse(r.out);
    EXPECT_EQ(applied["dallas"]["written"], true);
    EXPECT_EQ(applied["msr"]["written"], true);
    // What was planned is what the read-back shows changed, in the settings'
    // own forms.
    const json dallasChanged = json::parse(R"([
        {"setting": "prefix", "from": {"mode": "default"}, "to": {"mode": "user", "code": "K"}},
        {"setting": "checksum", "from": false, "to": true}])");
    // The same list is expected twice: "planned" comes from comparing the file with the reader
    // before the write, "changed" from reading the reader again afterwards. A setting that the
    // reader did not take would be missing from the second.
    EXPECT_EQ(applied["dallas"]["planned"], dallasChanged);
    EXPECT_EQ(applied["dallas"]["changed"], dallasChanged);
    EXPECT_EQ(applied["msr"]["changed"], json::parse(R"([{"setting": "errorCode.code", "from": "E", "to": "R"}])"));
    const std::vector<std::string> shown = Type({});
    EXPECT_THAT(shown, Contains("prefix: user (4B)"));
    EXPECT_THAT(shown, Contains("usb card reader error code: on, \"R\""));

    // Applied again, it changes nothing and writes nothing.
    r = Duvid({"--trace", "profile", "apply", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("dallas: no change"));
    EXPECT_THAT(r.out, HasSubstr("msr: no change"));
    EXPECT_THAT(r.err, Not(HasSubstr("COM5 > 10 05 02 16")));
    EXPECT_THAT(r.err, Not(HasSubstr("feature >")));
    ::unlink(file.c_str());
}

TEST_F(DuvidAgainstSim, AProfilesDrawerSectionSetsTheSupplyOnceAndLeavesTheOtherDevicesAlone)
{
    const std::string file = "/tmp/duvid-cli-drawer-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << R"({"duvid-profile": 1, "drawer": {"supplyVoltage": 24}})";

    DuvidResult r = Duvid({"--json", "--trace", "profile", "apply", file});
    EXPECT_EQ(r.status, 0) << r.err;
    const json applied = json::parse(r.out);
    const json change = json::parse(R"([{"setting": "supplyVoltage", "from": 12, "to": 24}])");
    EXPECT_EQ(applied["drawer"]["planned"], change);
    EXPECT_EQ(applied["drawer"]["changed"], change);
    EXPECT_EQ(applied["drawer"]["verified"], true);
    EXPECT_EQ(applied["drawer"]["settings"], json::parse(R"({"supplyVoltage": 24})"));
    EXPECT_FALSE(applied.contains("dallas"));
    EXPECT_FALSE(applied.contains("msr"));
    // The trace, in JSON Lines: the drawer's supply went out, and neither
    // COM5 nor the card reader was touched.
    EXPECT_THAT(r.err, HasSubstr(R"("transfer":"output","direction":"out","bytes":"00 01 24")"));
    EXPECT_THAT(r.err, Not(HasSubstr("COM5")));
    EXPECT_THAT(r.err, Not(HasSubstr("1C8A:0201")));
    EXPECT_THAT(DrawerShown(), Contains("supply: 24V"));

    // Again: nothing differs, nothing is written.
    r = Duvid({"--trace", "profile", "apply", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "drawer: no change\n");
    EXPECT_THAT(r.err, Not(HasSubstr("output >")));
    ::unlink(file.c_str());

    // What status and profile save give of it is what a profile holds.
    r = Duvid({"profile", "save", "-", "--sections", "drawer"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"duvid-profile": 1, "drawer": {"supplyVoltage": 24}})"));
    EXPECT_EQ(duvid::testsupport::JsonOutputProblem("profile", r.out), "");
    r = Duvid({"--json", "status"});
    EXPECT_EQ(json::parse(r.out)["settings"]["drawer"], json::parse(R"({"supplyVoltage": 24})"));
}

TEST_F(DuvidAgainstSim, StandardStreamsBetweenPrograms)
{
    // A profile through a pipe's two ends: saved on stdout, applied from
    // stdin, its change on the wire.
    DuvidResult r = Duvid({"profile", "save", "-", "--sections", "msr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing the whole of stdout also checks that nothing but the profile was written there; a
    // progress or success message would break a pipe to another program.
    json profile = json::parse(r.out);
    EXPECT_EQ(profile["msr"]["errorCode"]["code"], "E");
    profile["msr"]["errorCode"]["code"] = "Z";
    const std::string file = "/tmp/duvid-cli-stdin-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << profile.dump();
    // The shell is there to connect the file to duvid's stdin. The first argument after the script
    // becomes $0, the program, and "$@" passes on the rest with their quoting kept. Because of
    // exec the shell is replaced by duvid, so the exit status is duvid's own.
    r = DuvidProcess::Run("/bin/sh",
                          {"-c", "exec \"$0\" \"$@\" < " + file, DUVID_PROGRAM, "--port", device, "--trace", "profile",
                           "apply", "-"},
                          {"DUVID_HID=" + socket});
    ::unlink(file.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("errorCode.code: E -> Z"));
    // Z is the byte 5A, so the value edited in the JSON text has travelled from stdin to the wire.
    EXPECT_THAT(r.err, HasSubstr("hid 1C8A:0201 feature > 01 10 05 02 0E 01 5A 00"));
    EXPECT_THAT(Type({}), Contains("usb card reader error code: on, \"Z\""));

    // A failed command writes nothing on stdout.
    Type({"fault silence on"});
    r = Duvid({"dallas", "show"});
    Type({"fault clear"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("did not answer the version query"));

    // The port that was named is the one the error names.
    r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", "COM9", "dallas", "show"});
    // Here the name given is itself a COM port other than the usual one. A message with the fixed
    // name COM5 would send the user to the wrong port.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("COM9"));
}

// duvid run by the shell: before (a limit), then duvid with tail (its
// arguments, "$@" standing for args, and redirections).
DuvidResult ShellRun(const std::string& before, const std::string& tail, const std::vector<std::string>& args,
                     const std::vector<std::string>& env)
{
    std::vector<std::string> argv{"-c", before + "exec \"$0\" " + tail, DUVID_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return DuvidProcess::Run("/bin/sh", argv, env);
}

TEST_F(DuvidAgainstSim, AReportThatCannotBeWrittenIsAFailureWithTheSystemsReason)
{
    const struct {
        const char* redirect;
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {"\"$@\" > /dev/full", {"profile", "save", "-"}, "No space left on device"},
        {"--json \"$@\" > /dev/full", {"drawer", "status"}, "No space left on device"},
        {"\"$@\" >&-", {"drawer", "status"}, "it is closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect + (" " + c.args.back()));
        std::vector<std::string> args{"--port", device};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const DuvidResult r = ShellRun("", c.redirect, args, {"DUVID_HID=" + socket});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(std::string("standard output cannot be written (") + c.reason + ")"));
    }
}

TEST_F(DuvidAgainstSim, AProfileIsSavedWholeOrNotAtAllAndNeverIntoWhatIsNoFile)
{
    const std::string dir = "/tmp/duvid-cli-save-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string file = dir + "/terminal.json";
    std::ofstream(file) << "the old profile\n";
    auto held = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto entries = [&] {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    };

    // A file size limit stops the write: the old profile stays whole, and
    // no half-written file is left beside it. (The limit holds for the
    // files the test keeps duvid's output in too, so the message is lost.)
    DuvidResult r =
        ShellRun("ulimit -f 0; ", "\"$@\"", {"--port", device, "profile", "save", file}, {"DUVID_HID=" + socket});
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime handles the program's signals itself, and
    // the limit's SIGXFSZ still ends the process: the old profile must stay
    // whole all the same.
    EXPECT_TRUE(r.status == 1 || r.status == 128 + SIGXFSZ) << r.status;
    // A process ended there leaves its half-written file beside the old one.
    for (const std::string& e : entries())
        if (e != "terminal.json")
            ::unlink((dir + "/" + e).c_str());
#else
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"terminal.json"});
#endif
    EXPECT_EQ(held(), "the old profile\n");

    // Saved, it is all of the new one, with the mode of the file it replaced.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    r = Duvid({"profile", "save", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(held())["duvid-profile"], 1);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"terminal.json"});

    // A FIFO is refused at once, before any device is read (a write into
    // it would wait for a reader forever).
    const std::string fifo = dir + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = Duvid({"--trace", "profile", "save", fifo});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(fifo + ": not a regular file"));
    EXPECT_THAT(r.err, Not(HasSubstr("COM5")));

    ::unlink(fifo.c_str());
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
}

// Text from a device, an argument or a file never reaches the terminal
// with its control characters: the screen is not cleared, the title not
// set, no line of output forged.
TEST_F(DuvidAgainstSim, TextFromOutsideIsShownWithItsControlsEscaped)
{
    auto clean = [](const DuvidResult& r) {
        for (const std::string* s : {&r.out, &r.err})
            for (const char c : *s)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
                    return false;
        return true;
    };
    // The firmware's version text, as the reader sends it.
    Type({"version STD 2.02\x1B]0;pwned\x07"});
    DuvidResult r = Duvid({"dallas", "show"});
    Type({"version STD 2.02"});
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_THAT(r.out, HasSubstr("firmware      STD 2.02\\x1B]0;pwned\\x07"));

    // An error report code that the reader holds.
    ASSERT_EQ(Duvid({"msr", "set", "--error-code-text", "\x1B[2J"}).status, 0);
    r = Duvid({"msr", "show"});
    EXPECT_TRUE(clean(r)) << r.out;
    EXPECT_THAT(r.out, HasSubstr("error code       on \"\\x1B[2J\""));

    // A path given, and a key of a profile: the message stays one line.
    r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", "/dev/x\x1B[2J\nduvid: forged", "dallas", "show"});
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_THAT(r.err, HasSubstr("/dev/x\\x1B[2J\\x0Aduvid: forged"));
    const std::string file = "/tmp/duvid-cli-keys-" + std::to_string(::getpid()) + ".json";
    std::ofstream(file) << R"({"duvid-profile": 1, "dallas": {"a\u001b[2J\nb": true}})";
    r = Duvid({"profile", "apply", file});
    ::unlink(file.c_str());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(clean(r)) << r.err;
    EXPECT_THAT(r.err, HasSubstr("dallas.a\\x1B[2J\\x0Ab: unknown setting"));
}

TEST_F(DuvidAgainstSim, TheTerminalDuvidRunsOnIsNoPortAndAPortIsLeftAsItWasFound)
{
    // The port as duvid's own standard input: refused before a byte goes
    // out (the user's terminal would get a frame and be left raw).
    DuvidResult r = ShellRun("", "\"$@\" < " + device, {"--port", device, "--trace", "dallas", "show"}, {});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("it is the terminal this program runs on"));
    EXPECT_THAT(r.err, Not(HasSubstr("COM5 >")));

    // A port's line settings are put back as duvid found them.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    termios found = before;
    ::cfsetispeed(&found, B19200);
    ::cfsetospeed(&found, B19200);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &found), 0);
    r = Duvid({"dallas", "show"});
    EXPECT_EQ(r.status, 0) << r.err;
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B19200));
    ::tcsetattr(fd, TCSANOW, &before);
    ::close(fd);
}

// The page's field ends a code at a 0x00; the command line reports,
// checks and saves every byte the reader holds.
TEST_F(DuvidAgainstSim, ACodeKeepsItsBytesPastAZero)
{
    DuvidResult r = Duvid({"dallas", "set", "--prefix", "A\\x00B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Type({}), Contains("prefix: user (41 00 42)"));
    r = Duvid({"--json", "dallas", "show"});
    const json j = json::parse(r.out)["dallas"];
    EXPECT_EQ(j["codeBytes"]["prefix"], "41 00 42");
    EXPECT_EQ(j["settings"]["prefix"]["code"], "A\\x00B");
    EXPECT_THAT(Duvid({"dallas", "show"}).out, HasSubstr("prefix        user \"A\\x00B\""));

    // Saved and applied again, it is what the reader holds: no change.
    const std::string file = "/tmp/duvid-cli-zero-" + std::to_string(::getpid()) + ".json";
    ASSERT_EQ(Duvid({"profile", "save", file, "--sections", "dallas"}).status, 0);
    r = Duvid({"profile", "apply", file});
    ::unlink(file.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "dallas: no change\n");
}

TEST_F(DuvidAgainstSim, AWatchEndsWhenTheControllerHangsUp)
{
    SimProcess other{DUVID_SIM_PROGRAM};
    ASSERT_TRUE(other.Start({"--quiet"}));
    const std::string otherDevice = other.ReadLine();
    DuvidProcess watch(DUVID_PROGRAM);
    ASSERT_TRUE(watch.Start({"--port", otherDevice, "--trace", "dallas", "watch"}));
    for (int i = 0; i < 100 && TraceText(watch.ErrSoFar()).find("COM5 open") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The far end of the line goes away.
    other.Stop();
    const DuvidResult r = watch.Wait(5000);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the controller hung up"));
}

TEST_F(DuvidAgainstSim, ASimulatorSocketThatDoesNotAnswerIsNamed)
{
    const std::string gone = socket + ".gone";
    const DuvidResult r = DuvidProcess::Run(DUVID_PROGRAM, {"drawer", "status"}, {"DUVID_HID=" + gone});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("is present; the simulator's HID socket " + gone + " (DUVID_HID) did not answer"));
}

TEST_F(DuvidAgainstSim, ACardReaderPulledOutDuringAWriteGaveNoAnswerAndRefusedNothing)
{
    Type({"fault usbcard-late 300"});
    DuvidProcess set(DUVID_PROGRAM);
    ASSERT_TRUE(set.Start({"--port", device, "--trace", "msr", "set", "--error-code-text", "Q", "--force"},
                          {"DUVID_HID=" + socket}));
    // Pulled out once the write is under way (its setup bracket went out),
    // however long the reading before it took.
    const std::string bracket = "hid 1C8A:0201 feature > 01 10 05 02 53 49";
    for (int i = 0; i < 400 && set.ErrSoFar().find(bracket) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_NE(set.ErrSoFar().find(bracket), std::string::npos) << set.ErrSoFar();
    Type({"usbcard unplug"});
    const DuvidResult r = set.Wait(15000);
    Type({"fault usbcard-late 0", "usbcard plug"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("no answer: the USB card reader went away during the write"));
    EXPECT_THAT(r.out, Not(HasSubstr("Setup complete")));
}

// Two runs on one USB device at once take turns: neither's sequence is cut
// into by the other's.
TEST_F(DuvidAgainstSim, TwoRunsOnOneUsbDeviceTakeTurns)
{
    const std::vector<std::string> env{"DUVID_HID=" + socket};
    Type({"drawer charging 300"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Type({"drawer close all"});
        DuvidProcess one(DUVID_PROGRAM);
        DuvidProcess two(DUVID_PROGRAM);
        ASSERT_TRUE(one.Start({"drawer", "open", "1"}, env));
        ASSERT_TRUE(two.Start({"drawer", "open", "2"}, env));
        EXPECT_EQ(one.Wait(15000).status, 0);
        EXPECT_EQ(two.Wait(15000).status, 0);
        const std::vector<std::string> shown = DrawerShown();
        EXPECT_THAT(shown, Contains("drawer 1: open"));
        EXPECT_THAT(shown, Contains("drawer 2: open"));
    }
    Type({"drawer close all", "drawer charging 0"});

    // Two writes of the card reader: it ends holding the one or the other
    // whole, never a mix of both.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        DuvidProcess one(DUVID_PROGRAM);
        DuvidProcess two(DUVID_PROGRAM);
        ASSERT_TRUE(one.Start({"--port", device, "msr", "set", "--force", "--error-code-text", "A", "--start1", "!"}, env));
        ASSERT_TRUE(two.Start({"--port", device, "msr", "set", "--force", "--error-code-text", "B", "--start1", "#"}, env));
        const DuvidResult a = one.Wait(20000);
        const DuvidResult b = two.Wait(20000);
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        const json held = json::parse(Duvid({"--json", "msr", "show"}).out)["msr"]["settings"];
        const std::string code = held["errorCode"]["code"];
        const std::string start = held["startSentinel"]["chars"][0];
        EXPECT_TRUE((code == "A" && start == "!") || (code == "B" && start == "#")) << code << " " << start;
    }
}

// A drawer open waits for another program's turn within the open's own
// 5 s, not the 10 s of other commands, and says who holds the controller.
TEST_F(DuvidAgainstSim, AnOpenWaitsForAnotherProgramsTurnWithinItsOwnBound)
{
    const std::vector<std::string> env{"DUVID_HID=" + socket};
    ASSERT_EQ(DuvidProcess::Run(DUVID_PROGRAM, {"drawer", "status"}, env).status, 0);
    // That run left the controller's lock file beside the socket.
    std::string lockFile;
    const std::string dir = socket.substr(0, socket.rfind('/'));
    const std::string stem = socket.substr(socket.rfind('/') + 1) + ".lock-";
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    ASSERT_TRUE(d);
    while (const dirent* e = ::readdir(d.get()))
        if (std::string(e->d_name).rfind(stem, 0) == 0)
            lockFile = dir + "/" + e->d_name;
    ASSERT_FALSE(lockFile.empty());
    const int held = ::open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const auto start = std::chrono::steady_clock::now();
    const DuvidResult r = DuvidProcess::Run(DUVID_PROGRAM, {"drawer", "open", "1"}, env);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(held);
    EXPECT_EQ(r.status, 10) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the USB drawer controller is in use by another program (process " +
                                 std::to_string(::getpid())));
    EXPECT_THAT(r.err, HasSubstr("for more than 5 s"));
    EXPECT_LT(took, std::chrono::seconds(9));
    EXPECT_THAT(DrawerShown(), Contains("drawer 1: closed"));
}

// duvid list: COM5's device, marked, and the simulator's USB devices by
// their ids, each with whether it opens.
TEST_F(DuvidAgainstSim, ListShowsCom5AndTheUsbDevicesWithWhatEachIs)
{
    const std::vector<std::string> env{"DUVID_HID=" + socket};
    DuvidResult r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", device, "--json", "list"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(duvid::testsupport::JsonOutputProblem("stdout", r.out), "");
    const json j = json::parse(r.out);
    const json com5 = j["serialPorts"][0];
    EXPECT_EQ(com5["path"], device);
    EXPECT_EQ(com5["com5"], true);
    EXPECT_EQ(com5["access"], "usable");
    std::set<std::string> ours;
    for (const json& h : j["hidDevices"])
        if (h.value("vendorId", "") == "1C8A")
            ours.insert(h["productId"].get<std::string>() + " " + h["what"].get<std::string>() + " " +
                        h["access"].get<std::string>());
    EXPECT_EQ(ours, (std::set<std::string>{"0201 the USB card reader usable", "0202 the USB drawer controller usable"}));

    r = DuvidProcess::Run(DUVID_PROGRAM, {"--port", device, "list"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Serial ports\n  " + device));
    EXPECT_THAT(r.out, HasSubstr("COM5, "));
    EXPECT_THAT(r.out, HasSubstr("1C8A:0202 the USB drawer controller, it opens\n"));
}

TEST_F(DuvidAgainstSim, AProfileSavedOnOneTerminalMakesAnotherShowTheSame)
{
    // Includes a carriage return in the prefix, written as \x0D. A control character has to
    // survive saving, the JSON file and applying, and must arrive on the second terminal as the
    // bytes 4B 0D.
    ASSERT_EQ(Duvid({"dallas", "set", "--prefix", "K\\x0D", "--checksum", "on", "--removal", "on"}).status, 0);
    ASSERT_EQ(Duvid({"msr", "set", "--error-code-text", "R#", "--end-sentinel", "off"}).status, 0);
    const std::string file = "/tmp/duvid-cli-clone-" + std::to_string(::getpid()) + ".json";
    ASSERT_EQ(Duvid({"profile", "save", file}).status, 0);

    // A second terminal, as it comes.
    SimProcess other{DUVID_SIM_PROGRAM};
    // Both simulators run at the same time under one process id, so the second needs a socket path
    // that differs by more than that.
    const std::string otherSocket = socket + ".2";
    ASSERT_TRUE(other.Start({"--quiet", "--hid", otherSocket}));
    const std::string otherDevice = other.ReadLine();
    ASSERT_EQ(other.ReadLine(), "hid " + otherSocket);
    auto onOther = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", otherDevice});
        return DuvidProcess::Run(DUVID_PROGRAM, args, {"DUVID_HID=" + otherSocket});
    };
    // What both show: the settings as read, without what names the terminal.
    auto settings = [](const DuvidResult& r, const char* device) {
        const json j = json::parse(r.out);
        // Pairs the settings with the codes' bytes. "codeBytes" is optional: where a device does
        // not report it, null stands on both sides and the comparison still holds. Firmware and
        // other details outside these two keys do not take part.
        return json{j[device]["settings"], j[device].value("codeBytes", json())};
    };
    // Makes sure the two terminals differ before the profile is applied. Without this, the
    // equality below could hold without apply having done anything.
    EXPECT_NE(settings(onOther({"--json", "dallas", "show"}), "dallas"),
              settings(Duvid({"--json", "dallas", "show"}), "dallas"));

    const DuvidResult applied = onOther({"profile", "apply", file});
    EXPECT_EQ(applied.status, 0) << applied.err;
    for (const char* device : {"dallas", "msr"}) {
        const std::vector<std::string> show{"--json", device, "show"};
        EXPECT_EQ(settings(onOther(show), device), settings(Duvid(show), device)) << device;
    }
    EXPECT_THAT(other.Show(), Contains("prefix: user (4B 0D)"));
    other.Stop();
    ::unlink(file.c_str());
}

// One rule of a write each: the bytes it puts on the wire (duvid's trace),
// what the simulator holds afterwards, and the JSON report, whose keys
// given here must be as shown (others may be there too).
struct WriteCase {
    // Names the case in gtest's output, where the suite below strips everything but letters and
    // digits. Two names that differ only in blanks or punctuation would therefore collide, and
    // gtest does not accept duplicates.
    const char* name;
    std::vector<std::string> sim;  // simulator commands first
    std::vector<std::vector<std::string>> before;  // duvid runs first, each to succeed
    std::vector<std::string> args;
    int status;
    // Looked for as parts of the whole trace, without regard to order. A text that stops after the
    // command's byte, such as "COM5 > 10 05 02 04" among the absent ones, covers that command with
    // whatever data follows.
    std::vector<std::string> sent;     // in the trace
    std::vector<std::string> notSent;  // not in it
    // With the empty text nothing is counted. The cases with --no-verify use it to see a query
    // once: the read before the write is there and the read-back is not.
    std::pair<std::string, int> counted{"", 0};  // a trace text and how often it is there
    std::vector<std::string> shown;    // lines of the simulator's "show" afterwards
    const char* device;  // none: the command was refused, and report is part of its error
    // JSON text whose keys are compared one by one with the report. A key given as null means the
    // opposite, that the report must not have it. For a case without a device it is plain text,
    // not JSON.
    const char* report;  // the device's object, as far as given
};

// gtest finds this through the type's namespace and prints the case by its name. Without it, a
// failure would show the structure as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class DuvidWrites : public DuvidAgainstSim, public testing::WithParamInterface<WriteCase> {};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character behind the last hit, so overlapping occurrences count
    // separately. An empty part would match at every position, and the caller leaves that case
    // out.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_P(DuvidWrites, ReportWhatTheDeviceHoldsAfterwards)
{
    const WriteCase& c = GetParam();
    // The simulator's commands come first, so faults set here are already in force during the
    // preparing runs as well, and those must succeed in spite of them.
    Type(c.sim);
    for (const std::vector<std::string>& run : c.before) {
        const DuvidResult r = Duvid(run);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::vector<std::string> args{"--json", "--trace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DuvidResult r = Duvid(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // With --json the trace is written as JSON lines too. Turned into the text form, the byte
    // strings in the table can be written the way a user sees them.
    const std::string wire = TraceText(r.err);
    for (const std::string& bytes : c.sent)
        EXPECT_THAT(wire, HasSubstr(bytes));
    for (const std::string& bytes : c.notSent)
        EXPECT_THAT(wire, Not(HasSubstr(bytes)));
    if (!c.counted.first.empty()) {
        EXPECT_EQ(Occurrences(wire, c.counted.first), static_cast<size_t>(c.counted.second)) << c.counted.first;
    }
    // The state is taken from the simulator and not from duvid, so a report that claims a change
    // the device did not make is noticed.
    const std::vector<std::string> shown = Type({});
    for (const std::string& line : c.shown)
        EXPECT_THAT(shown, Contains(line));
    const json j = json::parse(r.out);
    EXPECT_EQ(j["exit"], c.status);
    // A refused command touched no device, so there is no device object to look into; the reason
    // is searched for in the error at the top of the report.
    if (!c.device) {
        EXPECT_THAT(j.value("error", ""), HasSubstr(c.report));
        return;
    }
    const json& device = j[c.device];
    const json report = json::parse(c.report);
    for (const auto& [key, value] : report.items()) {
        // Tells an absent key from one with a value. The unverified write that failed part way
        // uses it: its report must leave "settings" out, since nothing was read back to fill it.
        if (value.is_null()) {
            EXPECT_FALSE(device.contains(key)) << key;
        } else {
            EXPECT_EQ(device[key], value) << key;
        }
    }
}

// Duvid takes the USB card reader when it is plugged in, so the cases about the serial link have
// to unplug it first.
const std::vector<std::string> kSerialCardReader{"usbcard unplug"};

// The carriage returns are sent as a mask with bit 0 for track 1, cut down to the tracks the pair
// reads. The factory setting 07 becomes 03 on the pair 1/2. When a reader holding 03 moves to the
// pair 2/3, track 1 drops out and 02 is left, after track 2. Over USB a command stands between the
// setup's start and end, so a single change makes three feature writes; serial writes have no such
// bracket.
INSTANTIATE_TEST_SUITE_P(
    Rules, DuvidWrites,
    testing::Values(
        // A carriage return after a track the pair does not read has no
        // place in the command: refused before anything is written.
        WriteCase{"a setting the command cannot carry is refused",
                  kSerialCardReader,
                  {{"msr", "set", "--cr", "off"}},
                  {"msr", "set", "--cr", "on", "--cr-tracks", "1,2,3"},
                  2,
                  {},
                  {"COM5 > 10 05 02 03 03"},
                  {},
                  {"card reader carriage return: off"},
                  nullptr,
                  "--cr-tracks: the track pair 1/2 reads tracks 1 and 2, not track 3"},
        // The factory settings ask for a carriage return after every
        // track; on the pair 1/2 the reader holds those after 1 and 2,
        // which is what it had from the start.
        WriteCase{"msr defaults over USB changes nothing on a reader that has them",
                  {},
                  {},
                  {"msr", "defaults"},
                  0,
                  {"feature > 01 10 05 02 03 03 00"},
                  {},
                  {},
                  {"usb card reader carriage return: after 1 2"},
                  "msr",
                  R"({"status": "ok", "verified": true, "changed": [],
                      "settings": {"trackPair": "1/2", "tracks": [true, true, true],
                                   "startSentinel": {"on": true, "chars": ["%", ";", ";"]},
                                   "endSentinel": {"on": true, "chars": ["?", "?", "?"]},
                                   "carriageReturn": {"on": true, "tracks": [true, true, false]},
                                   "errorCode": {"on": true, "code": "E"}}})"},
        WriteCase{"msr defaults over the serial link changes nothing on a reader that has them",
                  kSerialCardReader,
                  {},
                  {"msr", "defaults"},
                  0,
                  {"COM5 > 10 05 02 03 03"},
                  {},
                  {},
                  {"card reader carriage return: after 1 2"},
                  "msr",
                  R"({"status": "ok", "verified": true, "changed": []})"},
        // The start sentinels went off before 0x03 stopped the write; the
        // carriage returns stay on.
        WriteCase{"a write refused part way over the serial link",
                  {"usbcard unplug", "fault noack 03"},
                  {},
                  {"msr", "set", "--cr", "off", "--start-sentinel", "off"},
                  5,
                  {"COM5 > 10 05 02 01 FF", "COM5 > 10 05 02 03 F0"},
                  {"COM5 > 10 05 02 04"},
                  {},
                  {"card reader start sentinels: off, % ; ;", "card reader carriage return: after 1 2"},
                  "msr",
                  R"({"status": "not-acknowledged", "verified": true, "written": true,
                      "failedCommand": {"code": "03", "settings": ["carriageReturn.on", "carriageReturn.tracks"]},
                      "changed": [{"setting": "startSentinel.on", "from": true, "to": false}]})"},
        WriteCase{"a write refused part way over USB",
                  {"fault usbcard-noack 03"},
                  {},
                  {"msr", "set", "--cr", "off", "--start-sentinel", "off"},
                  5,
                  {"feature > 01 10 05 02 01 FF 00", "feature (refused) > 01 10 05 02 03 F0 00"},
                  {"feature > 01 10 05 02 04", "feature > 01 10 05 02 53 4F 00"},
                  {},
                  {"usb card reader start sentinels: off, % ; ;", "usb card reader carriage return: after 1 2"},
                  "msr",
                  R"({"status": "not-acknowledged", "verified": true,
                      "failedCommand": {"code": "03", "settings": ["carriageReturn.on", "carriageReturn.tracks"]},
                      "changed": [{"setting": "startSentinel.on", "from": true, "to": false}],
                      "settings": {"trackPair": "1/2", "tracks": [true, true, true],
                                   "startSentinel": {"on": false, "chars": ["%", ";", ";"]},
                                   "endSentinel": {"on": true, "chars": ["?", "?", "?"]},
                                   "carriageReturn": {"on": true, "tracks": [true, true, false]},
                                   "errorCode": {"on": true, "code": "E"}}})"},
        // The reader acknowledges the prefix and keeps its own.
        WriteCase{"a setting acknowledged and not taken is not held",
                  {"fault keep 17"},
                  {},
                  {"dallas", "set", "--prefix", "XY"},
                  8,
                  {"COM5 > 10 05 02 17 02 58 59"},
                  {},
                  {},
                  {"prefix: default (10 02)"},
                  "dallas",
                  R"({"status": "not-held", "verified": true, "changed": [],
                      "notHeld": [{"setting": "prefix", "asked": {"mode": "user", "code": "XY"},
                                   "holds": {"mode": "default"}}]})"},
        // Without the read-back the report goes by the acknowledgements.
        WriteCase{"--no-verify reports the acknowledged settings unread",
                  {"fault keep 17"},
                  {},
                  {"dallas", "set", "--prefix", "XY", "--no-verify"},
                  0,
                  {"COM5 > 10 05 02 17 02 58 59"},
                  {},
                  {"COM5 > 10 05 02 12 FF", 1},
                  {"prefix: default (10 02)"},
                  "dallas",
                  R"({"status": "ok", "verified": false,
                      "changed": [{"setting": "prefix", "from": {"mode": "default"}, "to": {"mode": "user", "code": "XY"}}]})"},
        WriteCase{"--no-verify after a write refused part way",
                  {"usbcard unplug", "fault noack 03"},
                  {},
                  {"msr", "set", "--cr", "off", "--start-sentinel", "off", "--no-verify"},
                  5,
                  {"COM5 > 10 05 02 03 F0"},
                  {},
                  {"COM5 > 10 05 02 0F FF", 1},
                  {"card reader start sentinels: off, % ; ;"},
                  "msr",
                  R"({"status": "not-acknowledged", "verified": false, "settings": null,
                      "changed": [{"setting": "startSentinel.on", "from": true, "to": false}]})"},
        // What the reader holds already is not written again.
        WriteCase{"dallas set writes nothing when the reader holds it all",
                  {},
                  {{"dallas", "set", "--prefix", "XY"}},
                  {"dallas", "set", "--prefix", "XY"},
                  0,
                  {},
                  {"COM5 > 10 05 02 16", "COM5 > 10 05 02 17", "COM5 > 10 05 02 18", "COM5 > 10 05 02 19",
                   "COM5 > 10 05 02 1A", "COM5 > 10 05 02 1B", "COM5 > 10 05 02 1C"},
                  {},
                  {"prefix: user (58 59)"},
                  "dallas",
                  R"({"status": "ok", "written": false, "changed": [],
                      "settings": {"enable": true, "prefix": {"mode": "user", "code": "XY"},
                                   "suffix": {"mode": "default"}, "removal": true,
                                   "removalCode": {"mode": "default"}, "checksum": false, "ascii": false}})"},
        WriteCase{"msr set writes nothing when the reader holds it all",
                  {},
                  {{"msr", "set", "--cr", "off"}},
                  {"msr", "set", "--cr", "off"},
                  0,
                  {},
                  {"feature >"},
                  {},
                  {"usb card reader carriage return: off"},
                  "msr",
                  R"({"status": "ok", "written": false, "changed": []})"},
        WriteCase{"msr set writes only the commands that differ, inside the bracket",
                  {},
                  {},
                  {"msr", "set", "--end-sentinel", "off"},
                  0,
                  {"feature > 01 10 05 02 53 49 00", "feature > 01 10 05 02 04 FF 00", "feature > 01 10 05 02 53 4F 00"},
                  {"feature > 01 10 05 02 07", "feature > 01 10 05 02 01", "feature > 01 10 05 02 02",
                   "feature > 01 10 05 02 03", "feature > 01 10 05 02 0E"},
                  {"feature > ", 3},
                  {"usb card reader end sentinels: off, ? ? ?"},
                  "msr",
                  R"({"status": "ok", "written": true,
                      "changed": [{"setting": "endSentinel.on", "from": true, "to": false}]})"},
        // The tracks' mask is the same for both pairs here, and goes out
        // again with the new pair; so do the carriage returns.
        WriteCase{"a change of the pair rewrites what depends on it",
                  kSerialCardReader,
                  {},
                  {"msr", "set", "--track-pair", "2/3"},
                  0,
                  {"COM5 > 10 05 02 07 01", "COM5 > 10 05 02 02 07", "COM5 > 10 05 02 03 02"},
                  {"COM5 > 10 05 02 01", "COM5 > 10 05 02 04", "COM5 > 10 05 02 05", "COM5 > 10 05 02 0B",
                   "COM5 > 10 05 02 0E"},
                  {},
                  {"card reader: pair 2/3, tracks 1 2 3", "card reader carriage return: after 2"},
                  "msr",
                  R"({"status": "ok",
                      "changed": [{"setting": "trackPair", "from": "1/2", "to": "2/3"},
                                  {"setting": "carriageReturn.tracks", "from": [true, true, false],
                                   "to": [false, true, false]}]})"},
        WriteCase{"--force writes the whole sequence",
                  {},
                  {{"dallas", "set", "--prefix", "XY"}},
                  {"dallas", "set", "--prefix", "XY", "--force"},
                  0,
                  {"COM5 > 10 05 02 16 01", "COM5 > 10 05 02 17 02 58 59", "COM5 > 10 05 02 18 FF",
                   "COM5 > 10 05 02 19 01", "COM5 > 10 05 02 1A FF", "COM5 > 10 05 02 1B FF", "COM5 > 10 05 02 1C 00"},
                  {},
                  {},
                  {"prefix: user (58 59)"},
                  "dallas",
                  R"({"status": "ok", "written": true, "changed": [], "messages": ["Setup complete!"]})"},
        WriteCase{"drawer voltage reports the supply read back",
                  {},
                  {},
                  {"drawer", "voltage", "24"},
                  0,
                  {"hid 1C8A:0202 output > 00 01 24", "hid 1C8A:0202 input < 00 00 02"},
                  {},
                  {},
                  {},
                  "drawer",
                  R"({"status": "ok", "verified": true, "supplyVoltage": 24,
                      "changed": [{"setting": "supplyVoltage", "from": 12, "to": 24}]})"}),
    [](const testing::TestParamInfo<WriteCase>& info) {
        std::string name;
        // gtest allows letters, digits and underscores in a name, so "drawer voltage reports the
        // supply read back" becomes "drawervoltagereportsthesupplyreadback". The cast is needed
        // because isalnum is undefined for negative values, which a plain char may have.
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
