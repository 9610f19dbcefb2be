// The rules of a write that the tables give: which commands carry which
// settings, which commands a write sends, and what a device holds after
// some of them were acknowledged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardreader/settings.h"
#include "dallas/settings.h"
#include "drawer/settings.h"

namespace {

using namespace duvid;
namespace cr = duvid::cardreader;

// The code is an int because callers pass sums such as kCmdStartSentinel1 + 2, which C++ computes
// as int. The cast is needed since braces refuse to narrow a non-constant int to uint8_t. The
// third member stays empty.
cr::Command Cmd(int code, uint8_t argument = 0)
{
    return {static_cast<uint8_t>(code), argument, {}};
}

using KeyList = std::vector<std::string>;

// A setting that no command carries could be asked for, and reported as
// changed, but never reach the device.
template <typename S>
void ExpectEverySettingCarried(const settings::Table<S>& table)
{
    // A failed EXPECT does not end the loop, so one run names each uncarried key of the table.
    for (const settings::Setting<S>& s : table.settings)
        EXPECT_FALSE(s.carriers.empty()) << s.key;
}

TEST(WriteRules, EverySettingOfEveryTableIsCarriedByACommand)
{
    ExpectEverySettingCarried(dallas::SettingsTable());
    ExpectEverySettingCarried(cr::SettingsTable());
    ExpectEverySettingCarried(drawer::SettingsTable());
}

// Commands and keys are not one to one: the carriage return command carries two keys, the bracket
// start none. The lists are compared as vectors, so the order of the keys counts too.
TEST(WriteRules, TheCardReadersCommandsCarryTheirSettings)
{
    const struct {
        cr::Command command;
        KeyList keys;
    } cases[] = {
        {Cmd(cr::kCmdTrackPair, 1), {"trackPair"}},
        {Cmd(cr::kCmdCarriageReturn), {"carriageReturn.on", "carriageReturn.tracks"}},
        {Cmd(cr::kCmdStartSentinel1 + 2, '%'), {"startSentinel.chars"}},
        {Cmd(cr::kCmdEndSentinel1, '?'), {"endSentinel.chars"}},
        {Cmd(cr::kCmdErrorCode), {"errorCode.code"}},
        {cr::BracketStart(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cr::SettingsOf(c.command), c.keys) << int(c.command.code);
}

// The key startSentinel.chars is not split by track, so taking over a whole key on an
// acknowledgement would bring in A and C as well. Four fields differ here, but only the bracket,
// which carries nothing, and the command for track 2 (kCmdStartSentinel1 + 1) are acknowledged.
TEST(WriteRules, AnAcknowledgedSentinelCommandTakesOnlyItsOwnTrack)
{
    cr::Settings before = cr::FactorySettings({});
    cr::Settings wanted = before;
    wanted.startSentinel1 = "A";
    wanted.startSentinel2 = "B";
    wanted.startSentinel3 = "C";
    wanted.useErrorCode = !before.useErrorCode;
    const cr::Settings after =
        cr::HeldAfter(cr::Link::Serial, before, wanted, {cr::BracketStart(), Cmd(cr::kCmdStartSentinel1 + 1, 'B')});
    EXPECT_EQ(after.startSentinel1, before.startSentinel1);
    EXPECT_EQ(after.startSentinel2, "B");
    EXPECT_EQ(after.startSentinel3, before.startSentinel3);
    EXPECT_EQ(after.useErrorCode, before.useErrorCode);
}

TEST(WriteRules, DallasWritesOnlyTheCommandsWhoseSettingsDiffer)
{
    dallas::Settings held;
    held.prefixMode = 1;
    held.prefixText = "A";
    dallas::Settings wanted = held;
    // The same byte spelt another way is no change.
    wanted.prefixText = "\\x41";
    EXPECT_TRUE(dallas::CommandsToWrite(held, wanted).empty());
    wanted.addChecksum = !held.addChecksum;
    wanted.enableDallas = !held.enableDallas;
    // The checksum was changed first above, yet DallasEnable is expected first: the list has an
    // order of its own, independent of the order of the edits.
    const std::vector<dallas::SetCommand> order{dallas::SetCommand::DallasEnable, dallas::SetCommand::Checksum};
    EXPECT_EQ(dallas::CommandsToWrite(held, wanted), order);
    // Only the acknowledged one is held afterwards.
    const dallas::Settings after = dallas::HeldAfter(held, wanted, {dallas::SetCommand::DallasEnable});
    EXPECT_EQ(after.enableDallas, wanted.enableDallas);
    EXPECT_EQ(after.addChecksum, held.addChecksum);
}

TEST(WriteRules, TheDrawersSupplyIsWrittenOnlyWhenItDiffers)
{
    const drawer::Settings v12{drawer::Supply::V12};
    const drawer::Settings v24{drawer::Supply::V24};
    EXPECT_TRUE(drawer::CommandsToWrite(v24, v24).empty());
    EXPECT_EQ(drawer::CommandsToWrite(v12, v24), std::vector<drawer::SetCommand>{drawer::SetCommand::SupplyVoltage});
    // An empty list of acknowledged commands leaves the held settings as they were, whatever was
    // wanted.
    EXPECT_EQ(drawer::HeldAfter(v12, v24, {}), v12);
    EXPECT_EQ(drawer::HeldAfter(v12, v24, {drawer::SetCommand::SupplyVoltage}), v24);
}

} // namespace
