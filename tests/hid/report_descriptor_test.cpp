// The feature report length read from report descriptors, as the hidapi
// backend takes it where hidapi hands out the descriptor.
#include <gtest/gtest.h>

#include <vector>

#include "hid/report_descriptor.h"

namespace duvid::hid {
namespace {

using Bytes = std::vector<uint8_t>;

// A vendor collection around the items given.
Bytes Collection(const Bytes& items)
{
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00};
    for (uint8_t b : items)
        d.push_back(b);
    d.push_back(0xC0);
    return d;
}

struct DescriptorCase {
    const char* name;
    Bytes descriptor;
    bool readable;
    uint32_t length;
};

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, GivesTheLongestFeatureReportPlusTheReportIdByte)
{
    const DescriptorCase& c = GetParam();
    uint32_t length = 12345;
    EXPECT_EQ(FeatureReportLengthFromDescriptor(c.descriptor.data(), c.descriptor.size(), length), c.readable);
    EXPECT_EQ(length, c.readable ? c.length : 12345u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorTest,
    ::testing::Values(
        // Report id 1, 31 data bytes: the card reader's 32-byte report.
        DescriptorCase{"ReportIdOne31Bytes",
                       Collection({0x85, 0x01, 0x75, 0x08, 0x95, 0x1F, 0x09, 0x02, 0xB1, 0x02}), true, 32},
        // Without report ids the id byte still counts.
        DescriptorCase{"NoReportIds", Collection({0x75, 0x08, 0x95, 0x20, 0x09, 0x02, 0xB1, 0x02}), true, 33},
        DescriptorCase{"LongestOfTwoReports",
                       Collection({0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02,
                                   0x85, 0x02, 0x95, 0x14, 0xB1, 0x02}),
                       true, 21},
        // Items of one report add up, bit fields rounded up to a byte.
        DescriptorCase{"ItemsAddUpToWholeBytes",
                       Collection({0x85, 0x01, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02,
                                   0x75, 0x01, 0x95, 0x05, 0xB1, 0x02}),
                       true, 5},
        // Input and output reports are not feature reports.
        DescriptorCase{"NoFeatureReports",
                       Collection({0x75, 0x08, 0x95, 0x02, 0x09, 0x03, 0x81, 0x02, 0x09, 0x04, 0x91, 0x02}), true, 0},
        DescriptorCase{"PushAndPopRestoreTheGlobals",
                       Collection({0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x40, 0xB4, 0xB1, 0x02}), true, 5},
        // A four-byte count and a long item in between.
        DescriptorCase{"FourByteDataAndALongItem",
                       Collection({0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x97, 0x10, 0x00, 0x00, 0x00, 0xB1, 0x02}),
                       true, 17},
        DescriptorCase{"AbsurdSizeIsCappedAt16Bits", Collection({0x77, 0xFF, 0xFF, 0xFF, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0xB1, 0x02}),
                       true, 0xFFFF},
        DescriptorCase{"Empty", {}, true, 0},
        DescriptorCase{"TruncatedItem", {0x06, 0x00, 0xFF, 0x75, 0x08, 0x95}, false, 0},
        DescriptorCase{"TruncatedLongItem", {0xFE, 0x05, 0x10, 0x01}, false, 0},
        DescriptorCase{"PopWithoutPush", Collection({0xB4}), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace duvid::hid
