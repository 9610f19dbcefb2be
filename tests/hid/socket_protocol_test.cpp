// The socket framing read defensively: a reply from a broken or foreign
// peer must never be taken for a device list.
#include <gtest/gtest.h>

#include "hid/socket_address.h"
#include "hid/socket_protocol.h"

namespace duvid::hid::wire {
namespace {

TEST(SocketProtocol, InterfaceListsRoundTripAndBrokenOnesAreRejected)
{
    const std::vector<EnumeratedInterface> list = {
        {HidProbe::Attributes, {0x1C8A, 0x0202, 0xF00A}, "duvid-sim:usb:1c8a:0202"},
        {HidProbe::CannotOpen, {}, "locked"},
        {HidProbe::AttributesFailed, {}, ""},
    };
    const Bytes encoded = EncodeInterfaces(list);
    std::vector<EnumeratedInterface> decoded;
    ASSERT_TRUE(DecodeInterfaces(encoded, decoded));
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].path, "duvid-sim:usb:1c8a:0202");
    EXPECT_EQ(decoded[0].attributes.versionNumber, 0xF00A);
    EXPECT_EQ(decoded[1].probe, HidProbe::CannotOpen);
    EXPECT_EQ(decoded[2].probe, HidProbe::AttributesFailed);

    Bytes truncated(encoded.begin(), encoded.end() - 1);
    Bytes trailing = encoded;
    trailing.push_back(0);
    Bytes badProbe = encoded;
    badProbe[2] = 7;  // the first interface's probe byte
    Bytes longPath = {1, 0, 0, 0x8A, 0x1C, 0x02, 0x02, 0, 0, 0xFF, 0xFF, 'x'};
    for (const Bytes* broken : {&truncated, &trailing, &badProbe, &longPath})
        EXPECT_FALSE(DecodeInterfaces(*broken, decoded));
}

TEST(SocketProtocol, HeadersCarryALittleEndianLengthWithAnUpperBound)
{
    const Bytes frame = Frame(7, Bytes(0x0102, 0xAB));
    uint8_t kind = 0;
    uint32_t length = 0;
    ASSERT_TRUE(ParseHeader(frame.data(), kind, length));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(length, 0x0102u);
    EXPECT_EQ(frame.size(), kHeaderLength + 0x0102);

    const uint8_t huge[kHeaderLength] = {1, 0x01, 0x00, 0x10, 0x00};  // 1 MiB + 1
    EXPECT_FALSE(ParseHeader(huge, kind, length));
}

// An integer cut short by the payload's end gives zero and ends the
// reading; it must not give the bytes it found before the end.
TEST(SocketProtocol, ShortIntegersReadAsZeroAndEndTheReading)
{
    struct Case {
        Bytes payload;
        int width;  // 2 or 4
    };
    const Case cases[] = {
        {{0xAB}, 2},
        {{0xAB}, 4},
        {{0xAB, 0xCD}, 4},
        {{0xAB, 0xCD, 0xEF}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload.size() << " bytes read as u" << 8 * c.width);
        Reader r(c.payload);
        EXPECT_EQ(c.width == 2 ? uint32_t{r.U16()} : r.U32(), 0u);
        EXPECT_TRUE(r.Failed());
        EXPECT_EQ(r.U8(), 0u);
        EXPECT_TRUE(r.AtEnd());
    }
}

} // namespace
} // namespace duvid::hid::wire

namespace duvid::hid {
namespace {

// DUVID_HID and duvid-sim --hid: a path, or a port on the loopback, and
// nothing that would reach another host.
TEST(SocketAddress, APathOrATcpPortOnTheLoopbackAndNoOtherHost)
{
    struct Case {
        const char* text;
        SocketUse use;
        bool valid;
        SocketAddress::Kind kind;
        uint16_t port;
    };
    using K = SocketAddress::Kind;
    const Case cases[] = {
        {"/tmp/duvid-hid.sock", SocketUse::Connect, true, K::Local, 0},
        {"relative.sock", SocketUse::Connect, true, K::Local, 0},
        {"tcp:127.0.0.1:47611", SocketUse::Connect, true, K::Tcp, 47611},
        {"tcp:127.0.0.1:1", SocketUse::Connect, true, K::Tcp, 1},
        {"tcp:127.0.0.1:65535", SocketUse::Listen, true, K::Tcp, 65535},
        {"tcp:127.0.0.1:00080", SocketUse::Connect, true, K::Tcp, 80},
        // Any free port is for a listener to choose.
        {"tcp:127.0.0.1:0", SocketUse::Listen, true, K::Tcp, 0},
        {"tcp:127.0.0.1:0", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:127.0.0.1:65536", SocketUse::Listen, false, K::Tcp, 0},
        {"tcp:127.0.0.1:123456", SocketUse::Listen, false, K::Tcp, 0},
        {"tcp:127.0.0.1:", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:127.0.0.1:80x", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:127.0.0.1:-1", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:127.0.0.1: 80", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:10.0.0.1:80", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:localhost:80", SocketUse::Connect, false, K::Tcp, 0},
        {"tcp:0.0.0.0:80", SocketUse::Listen, false, K::Tcp, 0},
        {"tcp:", SocketUse::Connect, false, K::Tcp, 0},
        {"", SocketUse::Connect, false, K::Local, 0},
    };
    for (const Case& c : cases) {
        SocketAddress address;
        std::string error;
        const bool valid = ParseSocketAddress(c.text, c.use, address, error);
        EXPECT_EQ(valid, c.valid) << c.text;
        if (!valid) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        if (c.kind == K::Local) {
            EXPECT_EQ(address.path, c.text);
        }
        // What a listener names is read back as itself.
        SocketAddress again;
        ASSERT_TRUE(ParseSocketAddress(SocketAddressText(address), SocketUse::Listen, again, error)) << c.text;
        EXPECT_EQ(SocketAddressText(again), SocketAddressText(address));
    }
}

} // namespace
} // namespace duvid::hid
