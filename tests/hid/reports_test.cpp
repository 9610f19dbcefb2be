// The report conventions: buffer lengths, the report id byte, what a failed
// read leaves behind, and a feature read that stays inside its buffer.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cstring>
#include <optional>

#include "tests/support/fake_platform.h"
#include "hid/hid.h"

namespace duvid::hid {
namespace {

// The shapes of our devices' reports, which hid/ leaves to its callers:
// 3-byte input and output reports, 32-byte feature report 1.
using InputReport = std::array<uint8_t, 3>;
using OutputReport = std::array<uint8_t, 3>;
using FeatureReport = std::array<uint8_t, 32>;
constexpr uint8_t kFeatureReportId = 0x01;
constexpr uint16_t kTestVendorId = 0x1C8A;

using Call = FakeHidPlatform::Call;

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeHidPlatform::Interface i;
        i.path = "drawer";
        i.attributes = {kTestVendorId, 0x0202, 0x0100};
        i.device = &device;
        fake.AddInterface(i);
        handle = OpenHidDevice("drawer");
        ASSERT_TRUE(IsValid(handle));
    }

    ScriptedHidDevice device;
    FakeHidPlatform fake;
    ScopedHidPlatform installed{&fake};
    HidHandle handle;
};

TEST_F(ReportsTest, OutputAndFeatureWritesGoOutWithTheirFixedLengths)
{
    EXPECT_TRUE(SetOutputReport(handle, OutputReport{0x00, 0x02, 0x01}));
    FeatureReport feature{};
    feature[0] = kFeatureReportId;
    feature[4] = 0x53;
    EXPECT_TRUE(SetFeatureReport(handle, feature));

    ASSERT_EQ(fake.Transfers().size(), 2u);
    EXPECT_EQ(fake.Transfers()[0].call, Call::SetOutputReport);
    EXPECT_EQ(fake.Transfers()[0].length, 3u);
    EXPECT_EQ(device.outputReports.at(0), (std::vector<uint8_t>{0x00, 0x02, 0x01}));
    EXPECT_EQ(fake.Transfers()[1].call, Call::SetFeature);
    EXPECT_EQ(fake.Transfers()[1].length, 32u);
    EXPECT_EQ(device.featureReports.at(0), std::vector<uint8_t>(feature.begin(), feature.end()));

    device.refuseOutput = true;
    device.refuseSetFeature = true;
    EXPECT_FALSE(SetOutputReport(handle, OutputReport{0x00, 0x01, 0x12}));
    EXPECT_FALSE(SetFeatureReport(handle, feature));
}

TEST_F(ReportsTest, InputReadSetsReportIdZeroFirstAndLeavesTheOtherBytesUncleared)
{
    device.QueueInputReport({0x00, 0x03});  // the device fills bytes 0 and 1 only
    InputReport report{0x7F, 0xEE, 0xDD};

    ASSERT_TRUE(GetInputReport(handle, report));
    EXPECT_EQ(fake.Transfers().at(0).report, (std::vector<uint8_t>{0x00, 0xEE, 0xDD}));
    EXPECT_EQ(fake.Transfers().at(0).length, 3u);
    EXPECT_EQ(report, (InputReport{0x00, 0x03, 0xDD}));
}

// A platform that writes into the buffer and then reports failure.
class ScribblingDevice : public ScriptedHidDevice {
public:
    bool GetInputReport(uint8_t* report, uint32_t length) override
    {
        std::memset(report, 0x99, length);
        return false;
    }
};

TEST(InputReport, AFailedReadKeepsTheCallersStatusBytes)
{
    ScribblingDevice device;
    FakeHidPlatform fake;
    ScopedHidPlatform installed{&fake};
    FakeHidPlatform::Interface i;
    i.path = "drawer";
    i.device = &device;
    fake.AddInterface(i);
    const HidHandle handle = OpenHidDevice("drawer");

    InputReport report{0x00, 0x01, 0x01};
    EXPECT_FALSE(GetInputReport(handle, report));
    EXPECT_EQ(report, (InputReport{0x00, 0x01, 0x01}));
}

// A status the device did not send in full, or sent as another report, must
// not pass for a status: the drawer would be taken as ready on stale bytes.
struct InputCase {
    const char* name;
    std::vector<uint8_t> reply;
    std::optional<uint32_t> given;
    bool expectResult;
};

class InputReadTest : public ReportsTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputReadTest, OnlyAWholeReportWithReportIdZeroIsAStatus)
{
    const InputCase& c = GetParam();
    device.QueueInputReport(c.reply);
    device.givenLength = c.given;
    const InputReport before{0x00, 0x01, 0x01};
    InputReport report = before;

    EXPECT_EQ(GetInputReport(handle, report), c.expectResult);
    if (c.expectResult) {
        EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.end()), c.reply);
    } else {
        EXPECT_EQ(report, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputReadTest,
    ::testing::Values(InputCase{"Whole", {0x00, 0x02, 0x24}, std::nullopt, true},
                      InputCase{"OneByte", {0x00, 0x02, 0x24}, 1u, false},
                      InputCase{"TwoBytes", {0x00, 0x02, 0x24}, 2u, false},
                      InputCase{"AnotherReportId", {0x05, 0x00, 0x01}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportsTest, EveryTransferOnAnInvalidHandleFailsWithoutReachingThePlatform)
{
    InputReport input{};
    FeatureReport feature{};
    EXPECT_FALSE(SetOutputReport(kInvalidHidHandle, OutputReport{0x00, 0x01, 0x01}));
    EXPECT_FALSE(GetInputReport(kInvalidHidHandle, input));
    EXPECT_FALSE(SetFeatureReport(kInvalidHidHandle, feature));
    EXPECT_FALSE(GetFeatureReport(kInvalidHidHandle, kFeatureReportId, feature));
    EXPECT_TRUE(fake.Transfers().empty());
}

// The caller's buffer with guard bytes behind it, to see any write past it.
struct GuardedFeature {
    FeatureReport report;
    uint8_t guard[64];
};

struct FeatureCase {
    const char* name;
    bool lengthKnown;
    uint32_t length;
    std::vector<uint8_t> reply;  // what the device puts in the buffer from byte 0
    bool expectRead;             // GetFeature reached the platform
    uint32_t expectLength;       // with this length
    bool expectResult;
    std::vector<uint8_t> expectStart;  // the caller's first bytes afterwards
    std::optional<uint32_t> given = std::nullopt;  // bytes the device gives (unset: all asked for)
};

std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    v[0] = 0x01;
    for (size_t i = 1; i < n; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}

class FeatureReadTest : public ReportsTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(FeatureReadTest, ReadsWithTheDevicesLengthAndNeverPastThe32ByteBuffer)
{
    const FeatureCase& c = GetParam();
    device.featureLengthKnown = c.lengthKnown;
    device.featureLength = c.length;
    device.QueueFeatureReport(c.reply);
    device.givenLength = c.given;

    GuardedFeature g;
    std::memset(&g, 0xAA, sizeof g);
    const uint32_t result = GetFeatureReport(handle, kFeatureReportId, g.report);

    EXPECT_EQ(result != 0, c.expectResult);
    if (c.expectResult) {
        EXPECT_EQ(result, std::min<uint32_t>(c.given.value_or(c.length), 32));
    }
    for (uint8_t b : g.guard)
        ASSERT_EQ(b, 0xAA) << "written past the report buffer";

    const FakeHidPlatform::Transfer* read = nullptr;
    for (const auto& t : fake.Transfers())
        if (t.call == Call::GetFeature)
            read = &t;
    ASSERT_EQ(read != nullptr, c.expectRead);
    if (!read)
        return;
    EXPECT_EQ(read->length, c.expectLength);
    // Passed in cleared, with the report id in byte 0.
    std::vector<uint8_t> cleared(c.expectLength, 0);
    cleared[0] = 0x01;
    EXPECT_EQ(read->report, cleared);
    if (!c.expectResult)
        return;
    for (size_t i = 0; i < c.expectStart.size(); ++i)
        EXPECT_EQ(g.report[i], c.expectStart[i]) << "byte " << i;
    // Beyond what the device gave the buffer stays zero.
    for (size_t i = std::min<size_t>(c.given.value_or(c.length), 32); i < 32; ++i)
        EXPECT_EQ(g.report[i], 0) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureReadTest,
    ::testing::Values(
        FeatureCase{"FullLength", true, 32, Counting(32), true, 32, true, Counting(32)},
        FeatureCase{"ShorterReportRestStaysZero", true, 20, Counting(32), true, 20, true, Counting(20)},
        FeatureCase{"LongerReportKeepsTheFirst32", true, 64, Counting(64), true, 64, true, Counting(32)},
        FeatureCase{"ReportIdChangedByTheDevice", true, 32, {0x02, 0x05}, true, 32, false, {}},
        FeatureCase{"ReportIdChangedInALongerReport", true, 40, {0x00}, true, 40, false, {}},
        FeatureCase{"CapabilitiesUnreadable", false, 0, Counting(32), false, 0, false, {}},
        FeatureCase{"ZeroLength", true, 0, Counting(32), false, 0, false, {}},
        // A length that no report can have is never allocated or read.
        FeatureCase{"DeclaredLengthBeyondAnyReport", true, 0xFFFFFFFF, Counting(32), false, 0, false, {}},
        FeatureCase{"DeclaredLengthJustPastTheCap", true, kMaxReportLength + 1, Counting(32), false, 0, false, {}},
        FeatureCase{"DeclaredLengthAtTheCap", true, kMaxReportLength, Counting(64), true, kMaxReportLength, true,
                    Counting(32)},
        // The count the device gives is what the caller learns, and the
        // bytes it did not give stay zero.
        FeatureCase{"ShortRead", true, 32, Counting(32), true, 32, true, Counting(5), 5u},
        FeatureCase{"ShortReadOfALongerReport", true, 64, Counting(64), true, 64, true, Counting(7), 7u},
        FeatureCase{"NothingGiven", true, 32, Counting(32), true, 32, false, {}, 0u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportsTest, ARefusedFeatureReadFails)
{
    device.refuseGetFeature = true;
    FeatureReport report{};
    EXPECT_FALSE(GetFeatureReport(handle, kFeatureReportId, report));
}

} // namespace
} // namespace duvid::hid
