// The card reader over USB, against the fake HID platform with a scripted
// device: the settings report read once, and the write sequence inside its
// setup bracket with its 4 tries per command.
#include "cardreader/protocol.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/frames.h"
#include "settings_print.h"

namespace {

using namespace duvid::cardreader;
using namespace duvid::hid;
using Bytes = std::vector<uint8_t>;

// Refuses the feature writes whose (0-based) numbers are in `refused`.
class RefusingDevice final : public ScriptedHidDevice {
public:
    bool SetFeature(const uint8_t* report, uint32_t length) override
    {
        sent.emplace_back(report, report + length);
        if (refused.count(static_cast<int>(sent.size()) - 1) != 0)
            return false;
        return ScriptedHidDevice::SetFeature(report, length);
    }
    std::set<int> refused;
    std::vector<Bytes> sent;  // every write, refused or not
};

using duvid::testsupport::RecordingProgress;

using duvid::testsupport::frames::CommandReport;
using duvid::testsupport::frames::FeatureReport;

class CardReaderUsb : public testing::Test {
protected:
    void SetUp() override
    {
        FakeHidPlatform::Interface i;
        i.path = "reader";
        i.attributes = {kCardReaderMatch.vendorId, kCardReaderMatch.productId, 0x0110};
        i.device = &device;
        fake.AddInterface(i);
        handle = OpenHidDevice("reader");
        ASSERT_TRUE(IsValid(handle));
    }
    void TearDown() override { CloseHidDevice(handle); }

    RefusingDevice device;
    FakeHidPlatform fake;
    ScopedHidPlatform installed{&fake};
    HidHandle handle;
    RecordingProgress progress;
};

TEST_F(CardReaderUsb, SettingsReportReadOnceIntoTheRecord)
{
    device.QueueFeatureReport(
        {0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, '%', 0x7F, ';', '?', '?', '?', 0x01, 0x0C,
         'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'});
    Settings s;
    ASSERT_TRUE(ReadUsbSettings(handle, s));
    EXPECT_EQ(s.trackPair, 1);
    EXPECT_FALSE(s.track1);
    EXPECT_TRUE(s.track2 && !s.track3 && s.useStartSentinel && s.useEndSentinel);
    EXPECT_TRUE(s.useCR && s.cr3);
    EXPECT_EQ(s.startSentinel2, ";");
    EXPECT_EQ(s.errorCode, "ABCDEFGHI");
    ASSERT_EQ(fake.Transfers().size(), 2u);  // the length asked, then one read
    EXPECT_EQ(fake.Transfers()[1].call, FakeHidPlatform::Call::GetFeature);
    EXPECT_EQ(fake.Transfers()[1].report, FeatureReport({0x01}));
    EXPECT_TRUE(device.sent.empty());
}

TEST_F(CardReaderUsb, AFailedReadLeavesTheRecordAlone)
{
    Settings before;
    before.errorCode = "keep";
    before.track1 = true;

    device.refuseGetFeature = true;
    Settings s = before;
    EXPECT_FALSE(ReadUsbSettings(handle, s));
    EXPECT_EQ(s, before);
    device.refuseGetFeature = false;

    device.QueueFeatureReport({0x02, 0x01});  // another report id
    EXPECT_FALSE(ReadUsbSettings(handle, s));
    EXPECT_EQ(s, before);

    // No retries: one read per call.
    size_t reads = 0;
    for (const auto& t : fake.Transfers())
        reads += t.call == FakeHidPlatform::Call::GetFeature;
    EXPECT_EQ(reads, 2u);
}

// A report that ends before the bytes its layout reads (18, then the error
// report code's length from byte 17) would read as every option off: it is
// a failed read, and the record keeps what it had.
TEST_F(CardReaderUsb, AReportShorterThanItsLayoutIsAFailedRead)
{
    struct Case {
        uint8_t codeLength;  // byte 17
        uint32_t given;
        bool read;
    };
    const Case cases[] = {
        {0, 1, false}, {0, 17, false}, {0, 18, true},  {3, 20, false},
        {3, 21, true}, {9, 26, false}, {9, 27, true},  {200, 26, false},  // taken as 9
        {200, 27, true},
    };
    // The device serves its queue in order, one report a read.
    for (const Case& c : cases) {
        Bytes reply = FeatureReport({0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01});
        reply[17] = c.codeLength;
        device.QueueFeatureReport(reply);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code length " << int(c.codeLength) << ", " << c.given << " bytes");
        device.givenLength = c.given;
        Settings before;
        before.errorCode = "keep";
        Settings s = before;
        EXPECT_EQ(ReadUsbSettings(handle, s), c.read);
        if (!c.read) {
            EXPECT_EQ(s, before);
        } else {
            EXPECT_TRUE(s.track1 && s.track2 && s.useStartSentinel);
        }
    }
}

TEST_F(CardReaderUsb, WriteInsideTheBracket)
{
    Settings s;
    s.trackPair = 1;
    s.track2 = true;
    s.useStartSentinel = true;
    s.startSentinel2 = "A";
    s.errorCode = "E";
    EXPECT_EQ(WriteSettings(handle, s, progress), SendOutcome::Completed);
    EXPECT_EQ(device.sent, (std::vector<Bytes>{
                               CommandReport('S', 'I'),
                               CommandReport(0x07, 0x01),
                               CommandReport(0x01, 0x01),
                               CommandReport(0x02, 0x02),
                               CommandReport(0x03, 0xF0),
                               CommandReport(0x04, 0xFF),
                               CommandReport(0x05, 0xFF),
                               CommandReport(0x0C, 'A'),
                               CommandReport(0x0E, 0x01, {'E'}),
                               CommandReport('S', 'O'),
                           }));
    EXPECT_EQ(progress.positions,
              (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 33, 34}));
    for (const auto& t : fake.Transfers())
        EXPECT_EQ(t.length, 32u);
}

TEST_F(CardReaderUsb, RefusalsAndTheirEnds)
{
    // Writes: 0 SI, 1..6 the six commands (no optional step), 7 SO.
    struct Case {
        const char* what;
        std::set<int> refused;
        SendOutcome result;
        size_t writes;
        std::vector<int> positions;
    };
    const std::vector<int> all{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 34};
    const Case cases[] = {
        {"bracket start refused", {0}, SendOutcome::BracketRefused, 1, {}},
        {"a command accepted on its fourth write", {3, 4, 5}, SendOutcome::Completed, 11, all},
        {"a command refused four times", {3, 4, 5, 6}, SendOutcome::NotAcknowledged, 7, {1, 1, 2, 3, 4}},
        {"bracket end refused", {7}, SendOutcome::BracketRefused, 8, all},
    };
    for (const Case& c : cases) {
        device.sent.clear();
        device.refused = c.refused;
        progress.positions.clear();
        EXPECT_EQ(WriteSettings(handle, Settings{}, progress), c.result) << c.what;
        EXPECT_EQ(device.sent.size(), c.writes) << c.what;
        EXPECT_EQ(progress.positions, c.positions) << c.what;
        if (c.writes > 3) {
            // The tries of a command go out unchanged.
            EXPECT_EQ(device.sent[3], CommandReport(0x02, 0x80)) << c.what;
        }
    }
    // After a refused command nothing more goes out, not even the bracket end.
    device.sent.clear();
    device.refused = {2, 3, 4, 5};
    EXPECT_EQ(WriteSettings(handle, Settings{}, progress), SendOutcome::NotAcknowledged);
    EXPECT_EQ(device.sent.back(), CommandReport(0x01, 0xFF));
}

TEST_F(CardReaderUsb, SendCommandTriesFourTimes)
{
    device.refused = {0, 1, 2};
    EXPECT_TRUE(SendCommand(handle, Command{0x04, 0x01, {}}));
    EXPECT_EQ(device.sent.size(), 4u);
    device.sent.clear();
    device.refused = {0, 1, 2, 3};
    EXPECT_FALSE(SendCommand(handle, Command{0x04, 0x01, {}}));
    EXPECT_EQ(device.sent, std::vector<Bytes>(4, CommandReport(0x04, 0x01)));
}

} // namespace
