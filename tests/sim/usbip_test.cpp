// The simulator's devices as USB devices over USB/IP, driven byte for byte
// as vhci-hcd and the usbip tool drive them: the device list, the import,
// the control transfers of enumeration and of the HID class, the interrupt
// transfer that waits for an unlink, and the late-answer faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sim/usbip_connection.h"

namespace duvid::sim {
namespace {

using Bytes = usbip::Bytes;
using Clock = UsbIpConnection::Clock;
using namespace std::chrono_literals;

// The fields of USB/IP's own headers go high byte first. The setup packets and descriptors carried
// inside are USB data and go low byte first, so they do not pass through these helpers.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v)
{
    // Shifts of 24, 16, 8 and 0: 0x00010002 becomes 00 01 00 02. The counter must be signed, or it
    // would never fall below zero.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
// Does not check the size: b must hold at least four bytes from at on, so callers test the length
// first. The casts come before the shifts because a byte would otherwise be promoted to a signed
// int, and a high bit shifted into its sign.
uint32_t U32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t U16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] << 8 | b[at + 1]);
}

// A request from the phase before a device is attached: version, code and a zero status, eight
// bytes in all. Only an import adds the bus id, filled with zeros to its fixed width. The id must
// not be longer than that, or the unsigned fill count would wrap.
Bytes OpRequest(uint16_t code, const std::string& busId = "")
{
    Bytes b;
    Put16(b, usbip::kVersion);
    Put16(b, code);
    Put32(b, 0);
    if (code == usbip::kOpReqImport) {
        b.insert(b.end(), busId.begin(), busId.end());
        b.insert(b.end(), usbip::kBusIdLength - busId.size(), 0);
    }
    return b;
}

// The fields of a USB setup packet as plain numbers; Submit puts them into wire order. The
// default, all zeros, is what the interrupt transfers here send.
struct SetupStage {
    uint8_t type, request;
    uint16_t value, index, length;
};

// Ten 32-bit words and the eight setup bytes make a 48-byte header, followed by the data of an OUT
// transfer. The length is taken as given and not derived from s or out, which lets a test announce
// more than it sends.
Bytes Submit(uint32_t seqnum, uint32_t direction, uint32_t endpoint, uint32_t length, const SetupStage& s = {},
             const Bytes& out = {})
{
    Bytes b;
    Put32(b, usbip::kCmdSubmit);
    Put32(b, seqnum);
    Put32(b, 0x00010002);
    Put32(b, direction);
    Put32(b, endpoint);
    Put32(b, 0);  // flags
    Put32(b, length);
    Put32(b, 0);
    Put32(b, 0xFFFFFFFF);  // not isochronous
    Put32(b, 0);
    // Low byte first, as USB has it: a value of 0x0100 goes out as 00 01.
    b.insert(b.end(), {s.type, s.request, uint8_t(s.value), uint8_t(s.value >> 8), uint8_t(s.index),
                       uint8_t(s.index >> 8), uint8_t(s.length), uint8_t(s.length >> 8)});
    b.insert(b.end(), out.begin(), out.end());
    return b;
}

// seqnum is the number of this request itself, and victim that of the transfer to take back. The
// answer comes under seqnum.
Bytes Unlink(uint32_t seqnum, uint32_t victim)
{
    Bytes b;
    Put32(b, usbip::kCmdUnlink);
    Put32(b, seqnum);
    Put32(b, 0x00010002);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, victim);
    // Six words are 24 bytes; the zeros bring the header to the same 48 as that of a submit.
    b.insert(b.end(), 24, 0);
    return b;
}

// One answer as the host reads it.
struct Ret {
    // The status is signed because failures are negative error numbers. actual and data stay empty
    // for the answer to an unlink.
    uint32_t command = 0, seqnum = 0;
    int32_t status = 0;
    uint32_t actual = 0;
    Bytes data;
};

// Splits a stream of answers; an IN transfer's data follows its header.
std::vector<Ret> Answers(const Bytes& b, const std::vector<uint32_t>& inSeqnums)
{
    // The test has to name the IN transfers because it cannot tell from the answer's header alone
    // whether data follows: an OUT answer gives a byte count too, the number of bytes taken, but
    // no bytes.
    std::vector<Ret> out;
    size_t at = 0;
    while (at + 48 <= b.size()) {
        Ret r;
        r.command = U32(b, at);
        r.seqnum = U32(b, at + 4);
        r.status = int32_t(U32(b, at + 20));
        if (r.command == usbip::kRetSubmit) {
            r.actual = U32(b, at + 24);
            bool in = false;
            for (uint32_t s : inSeqnums)
                in = in || s == r.seqnum;
            // A failed IN transfer has no data behind its header, so the next header follows at
            // once.
            if (in && r.status == 0) {
                r.data.assign(b.begin() + long(at + 48), b.begin() + long(at + 48 + r.actual));
                at += r.actual;
            }
        }
        at += 48;
        out.push_back(r);
    }
    // Fewer than 48 bytes left over end the loop with at short of the size.
    EXPECT_EQ(at, b.size()) << "a partial answer";
    return out;
}

// The connection works on the exports, and those on the devices, hence the order of the members.
// now is taken once and handed to each call, so a test reaches a later moment by passing now plus
// a duration instead of waiting.
class UsbIp : public ::testing::Test {
protected:
    UsbDevices devices;
    UsbIpExports exports{devices};
    UsbIpConnection connection{exports};
    Clock::time_point now = Clock::now();

    // Returns only what is due at now. An empty result therefore means that the answer is being
    // held, either for a delay or for an event.
    Bytes Feed(const Bytes& in)
    {
        EXPECT_TRUE(connection.Receive(in.data(), in.size(), now));
        return connection.TakeOutput(now);
    }

    // The reply is 8 bytes of header, then the path (256), the bus id (32) and 24 bytes about the
    // device. From then on the connection takes transfers instead of requests. The ASSERTs only
    // leave this helper; the calling test goes on.
    void Import(const std::string& busId)
    {
        const Bytes reply = Feed(OpRequest(usbip::kOpReqImport, busId));
        ASSERT_EQ(reply.size(), 8u + 256 + 32 + 24);
        ASSERT_EQ(U32(reply, 4), 0u);
        ASSERT_TRUE(connection.Attached());
    }

    // One control transfer, answered at once.
    Ret Control(uint32_t seqnum, const SetupStage& s, const Bytes& out = {})
    {
        // The top bit of the request type gives the direction. IN announces the length the setup
        // asks for, OUT the number of bytes really sent along.
        const bool in = (s.type & 0x80) != 0;
        const std::vector<Ret> r =
            Answers(Feed(Submit(seqnum, in ? usbip::kDirIn : usbip::kDirOut, 0, in ? s.length : uint32_t(out.size()), s, out)),
                    in ? std::vector<uint32_t>{seqnum} : std::vector<uint32_t>{});
        EXPECT_EQ(r.size(), 1u);
        // The empty Ret has status 0 and would look like success, but the EXPECT above has already
        // failed the test by then.
        return r.empty() ? Ret{} : r[0];
    }
};

TEST_F(UsbIp, TheListNamesThePresentDevicesWithTheirIdsAndReleases)
{
    devices.CardReader().release = 0x0123;
    Bytes reply = Feed(OpRequest(usbip::kOpReqDevlist));
    // Eight bytes of header and the four of the device count must be there before the count can be
    // read.
    ASSERT_GE(reply.size(), 12u);
    EXPECT_EQ(U16(reply, 2), usbip::kOpRepDevlist);
    ASSERT_EQ(U32(reply, 8), 2u);
    // Path, bus id, three words, twelve bytes of ids and classes, and four for the interface: 316
    // bytes. The offsets below follow from this: the speed is the third word after 288, the ids
    // start at 300, and the interface at 312.
    const size_t record = 256 + 32 + 12 + 12 + 4;  // one interface each
    ASSERT_EQ(reply.size(), 12 + 2 * record);
    const struct {
        const char* busId;
        uint16_t product, release;
    } expected[] = {{"1-1", 0x0202, 0x0105}, {"1-2", 0x0201, 0x0123}};
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = 12 + i * record;
        EXPECT_STREQ(reinterpret_cast<const char*>(&reply[at + 256]), expected[i].busId);
        EXPECT_EQ(U32(reply, at + 288 + 8), usbip::kSpeedFull);
        EXPECT_EQ(U16(reply, at + 300), 0x1C8A);
        EXPECT_EQ(U16(reply, at + 302), expected[i].product);
        EXPECT_EQ(U16(reply, at + 304), expected[i].release);
        EXPECT_EQ(reply[at + 312], 0x03) << "a HID interface";
    }

    // Pulled out, the card reader is neither listed nor imported.
    devices.CardReader().present = false;
    UsbIpConnection other(exports);
    // The request is a temporary, which lives until the end of the full expression and so through
    // the call. 8 is its whole length, as a list request has no bus id.
    ASSERT_TRUE(other.Receive(OpRequest(usbip::kOpReqDevlist).data(), 8, now));
    EXPECT_EQ(U32(other.TakeOutput(now), 8), 1u);
    UsbIpConnection importer(exports);
    const Bytes import = OpRequest(usbip::kOpReqImport, "1-2");
    ASSERT_TRUE(importer.Receive(import.data(), import.size(), now));
    const Bytes refused = importer.TakeOutput(now);
    // A refused import ends after the header, with a nonzero status and no device record.
    ASSERT_EQ(refused.size(), 8u);
    EXPECT_EQ(U32(refused, 4), 1u);
    EXPECT_FALSE(importer.Attached());
}

TEST_F(UsbIp, EnumerationReadsTheDescriptorsOfAHidDevice)
{
    devices.Drawer().release = 0x2A05;
    Import("1-1");
    // GET_DESCRIPTOR has the descriptor type in the high byte of the value and the index in the
    // low one. The host asks for 64 bytes and gets the 18 there are.
    const Ret device = Control(1, {0x80, 0x06, 0x0100, 0, 64});
    ASSERT_EQ(device.status, 0);
    ASSERT_EQ(device.data.size(), 18u);
    EXPECT_EQ(device.data[7], 64) << "bMaxPacketSize0";
    EXPECT_EQ(device.data[8] | device.data[9] << 8, 0x1C8A);
    EXPECT_EQ(device.data[10] | device.data[11] << 8, 0x0202);
    EXPECT_EQ(device.data[12] | device.data[13] << 8, 0x2A05) << "bcdDevice is the release";

    // Read in two steps, as a host does: the first nine bytes give the total length, then the
    // whole is fetched. The total of 34 is made up of configuration, interface, HID and endpoint
    // descriptors, which therefore start at 0, 9, 18 and 27.
    const Ret head = Control(2, {0x80, 0x06, 0x0200, 0, 9});
    ASSERT_EQ(head.data.size(), 9u);
    const int total = head.data[2] | head.data[3] << 8;
    EXPECT_EQ(total, 9 + 9 + 9 + 7);
    const Ret config = Control(3, {0x80, 0x06, 0x0200, 0, 255});
    ASSERT_EQ(config.data.size(), size_t(total));
    EXPECT_EQ(config.data[9 + 5], 0x03) << "interface class HID";
    EXPECT_EQ(config.data[18 + 1], 0x21) << "the HID descriptor after the interface";
    // The length the HID descriptor promises for the report descriptor. A host reads that many
    // bytes, so it is compared below with what really comes.
    const size_t reportLength = config.data[18 + 7] | config.data[18 + 8] << 8;
    EXPECT_EQ(config.data[27 + 2], 0x81) << "interrupt IN endpoint 1";
    EXPECT_EQ(config.data[27 + 3], 0x03);

    const Ret product = Control(4, {0x80, 0x06, 0x0302, 0x0409, 255});
    ASSERT_GE(product.data.size(), 2u);
    EXPECT_EQ(product.data[0], product.data.size());
    std::string text;
    // After the length and type bytes the text is UTF-16, low byte first. Taking every second byte
    // is enough for plain ASCII.
    for (size_t i = 2; i + 1 < product.data.size(); i += 2)
        text += char(product.data[i]);
    EXPECT_EQ(text, "USB cash drawer controller");

    // Request type 0x81 asks the interface rather than the device; the report descriptor belongs
    // to the interface.
    const Ret report = Control(5, {0x81, 0x06, 0x2200, 0, 255});
    EXPECT_EQ(report.data, DrawerReportDescriptor());
    EXPECT_EQ(report.data.size(), reportLength);

    // A request the device does not know is stalled; a short read is cut.
    EXPECT_EQ(Control(6, {0x80, 0x06, 0x0600, 0, 10}).status, usbip::kStatusStall) << "no device qualifier";
    EXPECT_EQ(Control(7, {0x80, 0x06, 0x0307, 0x0409, 255}).status, usbip::kStatusStall);
    EXPECT_EQ(Control(8, {0x80, 0x06, 0x0100, 0, 8}).data.size(), 8u);
    EXPECT_EQ(Control(9, {0x00, 0x09, 1, 0, 0}).status, 0) << "SET_CONFIGURATION 1";
    // GET_CONFIGURATION must give back the 1 that the line before has set.
    EXPECT_EQ(Control(10, {0x80, 0x08, 0, 0, 1}).data, Bytes{1});
    EXPECT_EQ(Control(11, {0x21, 0x0A, 0, 0, 0}).status, 0) << "SET_IDLE";
}

TEST_F(UsbIp, TheDrawersReportsGoWithoutAReportIdAndARefusalIsAStall)
{
    Import("1-1");
    devices.Drawer().SetSupplyVolts(24);
    // GET_REPORT input 0: status and supply, no report id on the wire.
    const Ret status = Control(1, {0xA1, 0x01, 0x0100, 0, 2});
    ASSERT_EQ(status.status, 0);
    // The same status is three bytes through the HID layer, with a leading 0 for the id. On the
    // wire it starts with the state bits.
    EXPECT_EQ(status.data, (Bytes{0x00, 0x02}));

    // SET_REPORT output 0: "drawer 1, open".
    const Ret open = Control(2, {0x21, 0x09, 0x0200, 0, 2}, {0x01, 0x01});
    EXPECT_EQ(open.status, 0);
    EXPECT_EQ(open.actual, 2u);
    EXPECT_TRUE(devices.Drawer().IsOpen(1));
    EXPECT_EQ(Control(3, {0xA1, 0x01, 0x0100, 0, 2}).data[0] & 0x03, 0x03) << "open and charging";

    devices.Drawer().faults.refuseInput = true;
    devices.Drawer().faults.refuseOutput = true;
    EXPECT_EQ(Control(4, {0xA1, 0x01, 0x0100, 0, 2}).status, usbip::kStatusStall);
    EXPECT_EQ(Control(5, {0x21, 0x09, 0x0200, 0, 2}, {0x02, 0x01}).status, usbip::kStatusStall);
    EXPECT_FALSE(devices.Drawer().IsOpen(2));
    // The wrong length for the report is the device's "no" too.
    devices.Drawer().faults.refuseOutput = false;
    // With the fault lifted first, only the third byte can be the reason for the stall.
    EXPECT_EQ(Control(6, {0x21, 0x09, 0x0200, 0, 3}, {0x02, 0x01, 0x00}).status, usbip::kStatusStall);
}

TEST_F(UsbIp, TheCardReadersFeatureReportCarriesItsIdInItsThirtyTwoBytes)
{
    Import("1-2");
    // Feature report 1. A numbered report has its id as the first data byte, so the 32 bytes
    // include it.
    const Ret settings = Control(1, {0xA1, 0x01, 0x0301, 0, 32});
    ASSERT_EQ(settings.status, 0);
    ASSERT_EQ(settings.data.size(), 32u);
    EXPECT_EQ(settings.data[0], 0x01);

    // The setup start and end as the page writes them, from byte 1 on.
    Bytes start(32, 0);
    start[0] = 0x01;
    // Five bytes are copied, so the literal's terminator is left out. The S ends the hex escape
    // before it, as it is no hex digit.
    std::memcpy(&start[1], "\x10\x05\x02SI", 5);
    EXPECT_EQ(Control(2, {0x21, 0x09, 0x0301, 0, 32}, start).status, 0);
    EXPECT_TRUE(devices.CardReader().InSetup());
    // The device keeps the report whole, with its id in byte 0.
    EXPECT_EQ(devices.CardReader().FeatureWrites().back(), start);

    devices.CardReader().faults.refuseRead = true;
    EXPECT_EQ(Control(3, {0xA1, 0x01, 0x0301, 0, 32}).status, usbip::kStatusStall);
    EXPECT_EQ(Control(4, {0xA1, 0x01, 0x0100, 0, 2}).status, usbip::kStatusStall) << "no input report";
}

TEST_F(UsbIp, TheCardReadersInterruptTransferWaitsUntilItIsUnlinked)
{
    Import("1-2");
    // No answer is the right one here: the transfer stays queued until the device has something to
    // send, and the card reader has nothing.
    EXPECT_TRUE(Feed(Submit(7, usbip::kDirIn, 1, 8)).empty());
    EXPECT_EQ(connection.QueuedInterruptTransfers(), 1u);
    // A control transfer meanwhile is answered as ever.
    EXPECT_EQ(Control(8, {0xA1, 0x01, 0x0301, 0, 32}).status, 0);

    // The unlink of the waiting one: -ECONNRESET and never its answer;
    // the unlink of one answered already: 0.
    std::vector<Ret> r = Answers(Feed(Unlink(9, 7)), {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].command, usbip::kRetUnlink);
    EXPECT_EQ(r[0].seqnum, 9u);
    EXPECT_EQ(r[0].status, usbip::kStatusUnlinked);
    EXPECT_EQ(connection.QueuedInterruptTransfers(), 0u);
    // Transfer 8 has had its answer, so there is nothing left to take back. A host needs this
    // difference to know whether the data has arrived.
    r = Answers(Feed(Unlink(10, 8)), {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, 0);

    // An endpoint the device does not have is stalled.
    r = Answers(Feed(Submit(11, usbip::kDirOut, 2, 0)), {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, usbip::kStatusStall);
}

TEST_F(UsbIp, TheDrawerSendsItsStatusOnTheInterruptEndpointWhenItChanges)
{
    Import("1-1");
    // The first transfer gets the status as it is.
    std::vector<Ret> r = Answers(Feed(Submit(1, usbip::kDirIn, 1, 8)), {1});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, 0);
    EXPECT_EQ(r[0].data, (Bytes{0x00, 0x01}));
    // The next waits while nothing changes.
    EXPECT_TRUE(Feed(Submit(2, usbip::kDirIn, 1, 8)).empty());
    // Time alone does not answer a waiting transfer.
    EXPECT_TRUE(connection.TakeOutput(now + 1s).empty());
    devices.Drawer().OpenByHand(2);
    // The change is noticed when output is next taken, at the very same moment as the empty result
    // before it. Opened by hand, the drawer does not charge, so the state is 0x01 and not 0x03.
    r = Answers(connection.TakeOutput(now + 1s), {2});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, (Bytes{0x01, 0x01}));

    // A drawer that refuses its input reports sends none there.
    EXPECT_TRUE(Feed(Submit(3, usbip::kDirIn, 1, 8)).empty());
    // The fault goes on before the close, so the change happens while reports are refused.
    // Transfer 3 is neither stalled nor lost: it stays queued and brings the change once the fault
    // is off.
    devices.Drawer().faults.refuseInput = true;
    devices.Drawer().Close(2);
    EXPECT_TRUE(connection.TakeOutput(now + 2s).empty());
    devices.Drawer().faults.refuseInput = false;
    r = Answers(connection.TakeOutput(now + 2s), {3});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, (Bytes{0x00, 0x01}));
}

TEST_F(UsbIp, ALateAnswerWaitsItsTimeInOrderAndAnUnlinkTakesItBack)
{
    Import("1-1");
    devices.Drawer().faults.lateStatusMs = 300;
    // Submit is used directly because Control expects its answer at once.
    EXPECT_TRUE(Feed(Submit(1, usbip::kDirIn, 0, 2, {0xA1, 0x01, 0x0100, 0, 2})).empty());
    // The next transfer, on time itself, waits behind it.
    EXPECT_TRUE(Feed(Submit(2, usbip::kDirIn, 0, 18, {0x80, 0x06, 0x0100, 0, 18})).empty());
    // The moment at which the first held answer is due, so a caller knows how long it can sleep.
    ASSERT_TRUE(connection.NextDue());
    EXPECT_EQ(*connection.NextDue(), now + 300ms);
    EXPECT_TRUE(connection.TakeOutput(now + 299ms).empty());
    // At 299 ms neither answer comes, at 300 ms both do, in the order in which they were sent.
    std::vector<Ret> r = Answers(connection.TakeOutput(now + 300ms), {1, 2});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].seqnum, 1u);
    EXPECT_EQ(r[1].seqnum, 2u);

    // The host that gives up before the answer unlinks it: it never comes.
    EXPECT_TRUE(Feed(Submit(3, usbip::kDirIn, 0, 2, {0xA1, 0x01, 0x0100, 0, 2})).empty());
    // The unlink's own answer does not wait for the 300 ms of the transfer it cancels.
    r = Answers(Feed(Unlink(4, 3)), {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, usbip::kStatusUnlinked);
    EXPECT_TRUE(connection.TakeOutput(now + 1s).empty());
    EXPECT_FALSE(connection.NextDue());

    // The card reader's late fault holds its feature reports alone.
    devices.CardReader().faults.lateMs = 200;
    UsbIpConnection reader(exports);
    const Bytes import = OpRequest(usbip::kOpReqImport, "1-2");
    ASSERT_TRUE(reader.Receive(import.data(), import.size(), now));
    // Takes the reply to the import out of the way, so that the outputs below hold answers to
    // transfers only.
    reader.TakeOutput(now);
    const Bytes get = Submit(1, usbip::kDirIn, 0, 32, {0xA1, 0x01, 0x0301, 0, 32});
    ASSERT_TRUE(reader.Receive(get.data(), get.size(), now));
    EXPECT_TRUE(reader.TakeOutput(now).empty());
    EXPECT_EQ(Answers(reader.TakeOutput(now + 200ms), {1}).size(), 1u);
    const Bytes descriptor = Submit(2, usbip::kDirIn, 0, 18, {0x80, 0x06, 0x0100, 0, 18});
    ASSERT_TRUE(reader.Receive(descriptor.data(), descriptor.size(), now));
    // The descriptor read is answered without a delay although the fault is still on.
    EXPECT_EQ(Answers(reader.TakeOutput(now), {2}).size(), 1u);
}

TEST_F(UsbIp, BytesInPiecesAreTheSameRequestsAndABrokenPeerIsDropped)
{
    Bytes stream = OpRequest(usbip::kOpReqImport, "1-1");
    // An OUT transfer with two data bytes, so the byte-by-byte feed also cuts between the header
    // and its data.
    const Bytes submit = Submit(1, usbip::kDirOut, 0, 2, {0x21, 0x09, 0x0200, 0, 2}, {0x01, 0x01});
    stream.insert(stream.end(), submit.begin(), submit.end());
    Bytes out;
    for (uint8_t b : stream) {
        ASSERT_TRUE(connection.Receive(&b, 1, now));
        const Bytes o = connection.TakeOutput(now);
        out.insert(out.end(), o.begin(), o.end());
    }
    // The import reply of 320 bytes and one answer of 48. The answer to an OUT transfer carries no
    // data.
    EXPECT_EQ(out.size(), 8u + 256 + 32 + 24 + 48);
    EXPECT_TRUE(devices.Drawer().IsOpen(1));

    const struct {
        const char* name;
        Bytes bytes;
    } broken[] = {
        {"an unknown command", [] {
             // Starts from a well-formed request and changes only the low byte of the command
             // word, so nothing but the command can be the reason for the refusal.
             Bytes b = Unlink(1, 1);
             b[3] = 0x07;
             return b;
         }()},
        {"a transfer longer than any of ours", Submit(2, usbip::kDirOut, 0, usbip::kMaxTransferLength + 1)},
        {"an answer sent to the server", [] {
             Bytes b = Unlink(1, 1);
             b[3] = 0x03;
             return b;
         }()},
    };
    // Each case gets a connection of its own, since one refusal ends a connection for good. It is
    // imported first, so that the bytes are read as a transfer and not as a request.
    for (const auto& c : broken) {
        UsbIpConnection peer(exports);
        const Bytes import = OpRequest(usbip::kOpReqImport, "1-1");
        ASSERT_TRUE(peer.Receive(import.data(), import.size(), now));
        peer.TakeOutput(now);
        EXPECT_FALSE(peer.Receive(c.bytes.data(), c.bytes.size(), now)) << c.name;
        // The same submit was accepted in the first half of this test; here it fails because of
        // what came before it.
        EXPECT_FALSE(peer.Receive(submit.data(), submit.size(), now)) << c.name << ": nothing more is read";
    }
    UsbIpConnection stranger(exports);
    // With a code other than import, OpRequest gives just the eight-byte header. This connection
    // has no device attached, so the other phase is checked as well.
    const Bytes unknownOp = OpRequest(0x8001);
    EXPECT_FALSE(stranger.Receive(unknownOp.data(), unknownOp.size(), now));
}

TEST_F(UsbIp, APulledOutCardReaderEndsItsConnection)
{
    Import("1-2");
    EXPECT_FALSE(connection.DeviceGone());
    devices.CardReader().present = false;
    // The change shows without any bytes from the host, so whoever runs the connection can ask for
    // it at any time.
    EXPECT_TRUE(connection.DeviceGone());
}

} // namespace
} // namespace duvid::sim
