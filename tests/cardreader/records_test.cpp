// The card reader's bytes without a link: the command envelopes, the
// setting commands' arguments, the steps of the write sequence with their
// progress positions, and the two readers of the reader's settings layouts.
#include "cardreader/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "settings_print.h"

namespace {

using namespace duvid::cardreader;
using Bytes = std::vector<uint8_t>;

// The report becomes a vector so that a comparison with a literal covers its length as well as its
// content; the expected reports are padded to 32 bytes for this.
Bytes Report(const duvid::cardreader::FeatureReport& r) { return Bytes(r.begin(), r.end()); }

// A record with every optional step off, to switch things on from.
Settings Bare()
{
    // The fields not named here keep the defaults of Settings. The tests below build on these
    // being pair 0, every switch off and an empty error code: WriteSteps gives just the six fixed
    // steps for this record.
    Settings s;
    s.startSentinel1 = "%";
    s.startSentinel2 = s.startSentinel3 = ";";
    s.endSentinel1 = s.endSentinel2 = s.endSentinel3 = "?";
    return s;
}

// Both envelopes carry 0x10 0x05 0x02, then the command code and its argument. The USB report puts
// 0x01 in front and fills up with zeros to 32 bytes, while the serial frame ends with its last
// byte.
TEST(Envelope, SerialFrameAndUsbReportCarryTheSameCommand)
{
    Settings s = Bare();
    s.trackPair = 1;
    const Command pair{kCmdTrackPair, TrackPairArgument(s), {}};
    EXPECT_EQ(SerialFrame(pair), (Bytes{0x10, 0x05, 0x02, 0x07, 0x01}));
    Bytes usb{0x01, 0x10, 0x05, 0x02, 0x07, 0x01};
    usb.resize(32, 0x00);
    EXPECT_EQ(Report(UsbReport(pair)), usb);

    // For the error code the argument is the length of the text that follows: "E" gives 0x0E,
    // 0x01, 0x45.
    EXPECT_EQ(SerialFrame(ErrorCodeCommand("E")), (Bytes{0x10, 0x05, 0x02, 0x0E, 0x01, 0x45}));
    // Twelve characters are cut to nine, and the length byte is counted after the cut: it is 0x09,
    // not 0x0C, and "ABC" appears nowhere.
    Bytes longCode{0x01, 0x10, 0x05, 0x02, 0x0E, 0x09, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    longCode.resize(32, 0x00);
    EXPECT_EQ(Report(UsbReport(ErrorCodeCommand("123456789ABC"))), longCode);
}

// The letters S and I, or S and O, stand where other commands have their code and argument, so the
// bracket goes through the same UsbReport envelope as a setting.
TEST(Envelope, TheSetupBracketIsSIAndSO)
{
    Bytes start{0x01, 0x10, 0x05, 0x02, 0x53, 0x49};
    start.resize(32, 0x00);
    Bytes end{0x01, 0x10, 0x05, 0x02, 0x53, 0x4F};
    end.resize(32, 0x00);
    EXPECT_EQ(Report(UsbReport(BracketStart())), start);
    EXPECT_EQ(Report(UsbReport(BracketEnd())), end);
}

TEST(Arguments, TracksAndCarriageReturn)
{
    // The tracks argument has bit 0 for track 1, bit 1 for track 2 and bit 2 for track 3, so
    // tracks 1 and 3 give 0x05; no track at all gives 0x80 instead of 0. The carriage return
    // argument uses the same bits, but keeps only those of the pair: with pair 2/3, cr1 and cr3
    // make 0x05, of which 0x04 remains. It does not depend on which tracks are on.
    struct Case {
        int pair;
        bool t1, t2, t3;
        bool useCR, cr1, cr2, cr3;
        uint8_t tracks;
        uint8_t cr;
    };
    const Case cases[] = {
        {0, false, false, false, true, true, true, true, 0x80, 0x03},  // no track: card reading off
        {0, true, false, true, true, false, false, true, 0x05, 0x00},  // cr3 is outside the pair 1/2
        {1, false, true, true, true, true, false, true, 0x06, 0x04},   // cr1 is outside the pair 2/3
        {1, true, true, true, true, true, true, true, 0x07, 0x06},
        {0, true, true, false, false, true, true, true, 0x03, 0xF0},  // useCR 0 whatever the flags
        {0, true, true, false, true, false, false, false, 0x03, 0x00},
    };
    for (const Case& c : cases) {
        Settings s = Bare();
        s.trackPair = c.pair;
        s.track1 = c.t1;
        s.track2 = c.t2;
        s.track3 = c.t3;
        s.useCR = c.useCR;
        s.cr1 = c.cr1;
        s.cr2 = c.cr2;
        s.cr3 = c.cr3;
        // The casts make a failure print numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(TracksArgument(s), c.tracks) << int(c.tracks);
        EXPECT_EQ(CarriageReturnArgument(s), c.cr) << int(c.tracks) << " " << int(c.cr);
    }
    Settings s = Bare();
    // Pair 0 is sent as 0xFF, the same byte as a switch that is off; pair 1 is sent as 0x01.
    EXPECT_EQ(TrackPairArgument(s), 0xFF);
    EXPECT_EQ(OnOffArgument(true), 0x01);
    EXPECT_EQ(OnOffArgument(false), 0xFF);
}

TEST(Factory, EverythingOnAndThePairKept)
{
    // Pair and error code both differ from the factory values, so the test can tell the one field
    // that is carried over (the pair) from one that is replaced ("XYZ" becomes "E").
    Settings current = Bare();
    current.trackPair = 1;
    current.errorCode = "XYZ";
    const Settings f = FactorySettings(current);
    EXPECT_EQ(f.trackPair, 1);
    EXPECT_TRUE(f.useStartSentinel && f.useEndSentinel && f.useCR && f.cr1 && f.cr2 && f.cr3 && f.track1 &&
                f.track2 && f.track3 && f.useErrorCode);
    EXPECT_EQ(f.startSentinel1 + f.startSentinel2 + f.startSentinel3, "%;;");
    EXPECT_EQ(f.endSentinel1 + f.endSentinel2 + f.endSentinel3, "???");
    EXPECT_EQ(f.errorCode, "E");
    // The second pair value shows that the pair is copied from the current record and is not a
    // constant.
    EXPECT_EQ(FactorySettings(Bare()).trackPair, 0);
}

// The codes of the steps that apply, in order.
Bytes Codes(const std::vector<WriteStep>& steps)
{
    // Only the codes are kept, so the cases that use this check which steps are chosen and in what
    // order. The arguments are compared in EveryStepWithItsArgumentAndProgress.
    Bytes out;
    for (const auto& st : steps)
        out.push_back(st.command.code);
    return out;
}

TEST(Steps, OptionalStepsApplyOnlyUnderTheirConditions)
{
    // These six steps go out for every record, and the track pair, 0x07, goes first although its
    // code is the highest. Optional steps follow them in the order start sentinels, end sentinels,
    // error code.
    const Bytes always{0x07, 0x01, 0x02, 0x03, 0x04, 0x05};
    auto with = [&](Bytes extra) {
        Bytes b = always;
        b.insert(b.end(), extra.begin(), extra.end());
        return b;
    };
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        Bytes codes;
    };
    // A sentinel step needs its group's switch, its own track and a printable first character. In
    // the last case start sentinel 1 is empty and 2 is 0x7F, so only 0x0D is left of the start
    // group; end sentinels 2 and 3 are 0x1F and 0x80, so only 0x08 is left of the end group. The
    // error code step depends on the text alone and ignores useErrorCode.
    const std::vector<Case> cases = {
        {"all optional off", [](Settings&) {}, always},
        {"an empty code is not sent though switched on", [](Settings& s) { s.useErrorCode = true; },
         always},
        {"a code is sent though switched off", [](Settings& s) { s.errorCode = "E"; }, with({0x0E})},
        {"start sentinels of the tracks passed on",
         [](Settings& s) {
             s.useStartSentinel = true;
             s.track1 = s.track3 = true;
         },
         with({0x0B, 0x0D})},
        {"start sentinel of track 2 needs track 2",
         [](Settings& s) {
             s.useStartSentinel = true;
             s.track1 = true;
         },
         with({0x0B})},
        {"sentinels need their switch",
         [](Settings& s) { s.track1 = s.track2 = s.track3 = true; }, always},
        {"end sentinels after the start sentinels",
         [](Settings& s) {
             s.useStartSentinel = s.useEndSentinel = true;
             s.track1 = s.track2 = s.track3 = true;
             s.errorCode = "E";
         },
         with({0x0B, 0x0C, 0x0D, 0x08, 0x09, 0x0A, 0x0E})},
        {"an empty or unprintable sentinel is skipped",
         [](Settings& s) {
             s.useStartSentinel = s.useEndSentinel = true;
             s.track1 = s.track2 = s.track3 = true;
             s.startSentinel1 = "";
             s.startSentinel2 = "\x7F";
             s.endSentinel2 = "\x1F";
             s.endSentinel3 = "\x80";
         },
         with({0x0D, 0x08})},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh record, so that the switches of one case do not leak into
        // the next.
        Settings s = Bare();
        c.change(s);
        EXPECT_EQ(Codes(WriteSteps(s)), c.codes) << c.what;
    }
}

TEST(Steps, WhatTheReaderHoldsAfterAWriteIsWhatTheStepsSent)
{
    // The reader's record has every switch on and a code of its own, so a field that was wrongly
    // taken from the written record shows up below.
    Settings held = FactorySettings(Bare());
    held.errorCode = "OLD";
    Settings written = held;
    written.track2 = false;                 // track 2's sentinels are not sent
    written.startSentinel2 = "!";
    written.endSentinel2 = "!";
    written.startSentinel1 = "AB";          // only its first character goes
    written.endSentinel3 = "\x7F";          // unprintable: not sent
    written.errorCode = "";                 // an empty code is not sent
    written.useErrorCode = false;
    // Fields whose step was sent come from the written record, the others stay as the reader held
    // them. Start sentinel 1 was sent as "A"; start sentinel 2 stays ";" and not "!", because
    // track 2 is off.
    const Settings after = SettingsAfterWrite(held, written);
    EXPECT_EQ(after.startSentinel1 + after.startSentinel2 + after.startSentinel3, "A;;");
    EXPECT_EQ(after.endSentinel1 + after.endSentinel2 + after.endSentinel3, "???");
    EXPECT_EQ(after.errorCode, "OLD");
    // The switches take their written values even though the sentinels and the code that belong to
    // them stayed behind.
    EXPECT_FALSE(after.track2);
    EXPECT_FALSE(after.useErrorCode);

    // The error code switch is still off here, yet the code reaches the reader, since its step
    // asks only for a text.
    written.errorCode = "0123456789AB";  // sent capped at 9
    EXPECT_EQ(SettingsAfterWrite(held, written).errorCode, "012345678");
    // A write of what the reader holds changes nothing.
    EXPECT_EQ(SettingsAfterWrite(held, held), held);
}

TEST(Steps, EveryStepWithItsArgumentAndProgress)
{
    Settings s = FactorySettings(Bare());
    s.startSentinel2 = "A";
    s.endSentinel3 = "Z";
    const std::vector<WriteStep> steps = WriteSteps(s);
    // The positions belong to the step and are not a running count, so skipping a step leaves a
    // gap and moves no later position. An after of -1 means that no position follows the step.
    // Pair 0 shows in two arguments: 0xFF for the pair itself, and 0x03 for the carriage returns,
    // where cr3 falls away.
    const std::vector<WriteStep> expected = {
        {{0x07, 0xFF, {}}, {1}, -1},
        {{0x01, 0x01, {}}, {1}, 2},
        {{0x02, 0x07, {}}, {3, 4}, 5},
        {{0x03, 0x03, {}}, {6, 7}, 8},
        {{0x04, 0x01, {}}, {9, 10}, 11},
        {{0x05, 0x01, {}}, {12, 13}, 14},
        {{0x0B, '%', {}}, {15, 16}, 17},
        {{0x0C, 'A', {}}, {18, 19}, 20},
        {{0x0D, ';', {}}, {21, 22}, 23},
        {{0x08, '?', {}}, {24, 25}, 26},
        {{0x09, '?', {}}, {27, 28}, 29},
        {{0x0A, 'Z', {}}, {30, 31}, 32},
        {{0x0E, 0x01, {'E'}}, {}, 33},
    };
    // The loop indexes both lists by the size of the first, so a different length has to end the
    // test here.
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].command, expected[i].command) << i;
        EXPECT_EQ(steps[i].before, expected[i].before) << i;
        EXPECT_EQ(steps[i].after, expected[i].after) << i;
    }
}

// ---- reading the serial settings payload ---------------------------------

TEST(SettingsPayload, TheExampleReply)
{
    // Counted from 0, byte 0 is the pair, 1 and 2 switch the start and end sentinels, 3 to 5 are
    // the tracks, 6 is the error code switch, 8 has the carriage return bits, 9 to 11 are the
    // start sentinels and 12 to 14 the end sentinels. The 0x03 in byte 8 therefore means cr1 and
    // cr2.
    const Bytes payload{0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x03, 0x25, 0x3B, 0x3B, 0x3F, 0x3F, 0x3F};
    Settings s;
    ASSERT_TRUE(ApplySettingsPayload(payload, s));
    EXPECT_EQ(s.trackPair, 0);
    EXPECT_TRUE(s.useStartSentinel && s.useEndSentinel && s.track1 && s.track2 && !s.track3 && s.useErrorCode);
    EXPECT_TRUE(s.useCR && s.cr1 && s.cr2 && !s.cr3);
    EXPECT_EQ(s.startSentinel1 + s.startSentinel2 + s.startSentinel3, "%;;");
    EXPECT_EQ(s.endSentinel1 + s.endSentinel2 + s.endSentinel3, "???");
}

TEST(SettingsPayload, FlagsCarriageReturnAndSentinelDefaults)
{
    // Flags read any nonzero value as yes; byte 8 is ignored.
    Bytes payload{0x02, 0x80, 0x00, 0x00, 0xFF, 0x01, 0x00, 0xAA, 0x04, 0x1F, 0x7F, 0x80, 0x20, 0x7E, 0x00};
    Settings s = Bare();
    // Set beforehand so that the false expected below must come from the payload: 0x04 has only
    // the bit of cr3, and cr1 is cleared.
    s.cr1 = true;
    ASSERT_TRUE(ApplySettingsPayload(payload, s));
    EXPECT_EQ(s.trackPair, 1);
    EXPECT_TRUE(s.useStartSentinel && !s.useEndSentinel && !s.track1 && s.track2 && s.track3 && !s.useErrorCode);
    EXPECT_TRUE(s.useCR && !s.cr1 && !s.cr2 && s.cr3);
    EXPECT_EQ(s.startSentinel1 + s.startSentinel2 + s.startSentinel3, "%;;");  // 0x1F, 0x7F, 0x80
    // 0x20 and 0x7E are the two ends of the accepted range and are taken as they are; the 0x00
    // gives "?".
    EXPECT_EQ(s.endSentinel1 + s.endSentinel2 + s.endSentinel3, " ~?");

    // No carriage return bit among bits 0..2: useCR off, the flags kept.
    for (uint8_t cr : {uint8_t{0x00}, uint8_t{0xF8}}) {
        // 0xF8 has only bits above bit 2, so it must count as no carriage return, just like 0x00.
        payload[8] = cr;
        Settings t = Bare();
        // cr2 stays off, so the check below tells flags that are kept from flags that are all
        // switched on.
        t.useCR = t.cr1 = t.cr3 = true;
        ASSERT_TRUE(ApplySettingsPayload(payload, t));
        EXPECT_FALSE(t.useCR) << int(cr);
        EXPECT_TRUE(t.cr1 && !t.cr2 && t.cr3) << int(cr);
    }

    // One byte short of the full 15 is refused before any field is written, so a caller can keep
    // using its record after a false.
    Settings untouched = Bare();
    EXPECT_FALSE(ApplySettingsPayload(std::span(payload).first(14), untouched));
    EXPECT_EQ(untouched, Bare());
}

TEST(SettingsPayload, TextPayloadsEndAtTheirFirstNul)
{
    EXPECT_EQ(ErrorCodeFromPayload(Bytes{'E', '#', 0x00, 'X'}), "E#");
    // Reading has no limit of nine: eleven characters come back whole, whereas ErrorCodeCommand
    // cuts at nine when sending.
    EXPECT_EQ(ErrorCodeFromPayload(Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A'}), "0123456789A");
    EXPECT_EQ(ErrorCodeFromPayload(Bytes{}), "");
}

TEST(Version, NumberOf110OrMoreIsAccepted)
{
    struct Case {
        const char* payload;
        int number;
        bool accepted;
    };
    for (const Case& c : {Case{"STD 1.10", 110, true}, Case{"STD 1.09", 109, false}, Case{"STD 2.00", 200, true}}) {
        const std::string p = c.payload;
        // The version passes through three functions: SerialVersionText puts a space in front of
        // the payload, VersionNumber reads the digits of that text without the point ("1.10" gives
        // 110), and VersionAccepted compares the number. 109 is the last one refused.
        const std::string text = SerialVersionText(Bytes(p.begin(), p.end()));
        EXPECT_EQ(text, " " + p);
        EXPECT_EQ(duvid::controller::VersionNumber(text), c.number) << c.payload;
        EXPECT_EQ(VersionAccepted(duvid::controller::VersionNumber(text)), c.accepted) << c.payload;
    }
}

// ---- reading the USB settings report ---------------------------------------

duvid::cardreader::FeatureReport UsbSettings(Bytes head)
{
    // Bytes after the head are zero. The head may have at most the 32 bytes of a report, because
    // the copy writes as many as it is given.
    duvid::cardreader::FeatureReport r{};
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

TEST(UsbReport, EveryByteInItsPlace)
{
    // Counted from 0: report id, pair, tracks 1 to 3, the switches of start and end sentinels, cr1
    // to cr3 in bytes 7 to 9, sentinels in 10 to 15, error code switch in 16, its length in 17 and
    // the text from 18. The length of 3 keeps the "Q" out. The unprintable 0x19 and 0xFF read as
    // ";" and "?".
    const auto r = UsbSettings({0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, '%', ';', 0x19, '?', 0xFF,
                                '!', 0x01, 0x03, 'E', '#', 'x', 'Q'});
    Settings s;
    ASSERT_TRUE(ApplyUsbSettingsReport(r, s));
    EXPECT_EQ(s.trackPair, 0);
    EXPECT_TRUE(s.track1 && !s.track2 && s.track3 && s.useStartSentinel && !s.useEndSentinel);
    EXPECT_TRUE(s.cr1 && !s.cr2 && s.cr3 && s.useCR);
    EXPECT_EQ(s.startSentinel1 + s.startSentinel2 + s.startSentinel3, "%;;");
    EXPECT_EQ(s.endSentinel1 + s.endSentinel2 + s.endSentinel3, "?" "?!");  // no trigraph
    EXPECT_TRUE(s.useErrorCode);
    EXPECT_EQ(s.errorCode, "E#x");
}

TEST(UsbReport, PairTrack1AndDerivedCarriageReturn)
{
    // The report has no useCR byte. It is derived from the two flags of the pair: cr1 or cr2 with
    // pair 1/2, cr2 or cr3 with pair 2/3.
    struct Case {
        uint8_t pair, t1, cr1, cr2, cr3;
        int trackPair;
        bool track1, useCR;
    };
    const Case cases[] = {
        {0x01, 0x01, 0, 0, 0, 1, false, false},  // track 1 off whatever byte 2 says with pair 2/3
        {0x00, 0x05, 0, 0, 1, 0, true, false},   // cr3 does not count with pair 1/2
        {0x00, 0x00, 1, 0, 0, 0, false, true},
        {0x00, 0x00, 0, 1, 0, 0, false, true},
        {0x07, 0x00, 1, 0, 0, 1, false, false},  // cr1 does not count with pair 2/3
        {0x07, 0x00, 0, 0, 1, 1, false, true},
        {0x07, 0x00, 0, 1, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        Settings s = Bare();
        // Both fields start as true, so each false in the table has to be written by the function.
        s.track1 = true;
        s.useCR = true;
        ASSERT_TRUE(ApplyUsbSettingsReport(UsbSettings({0x01, c.pair, c.t1, 0, 0, 0, 0, c.cr1, c.cr2, c.cr3}), s));
        EXPECT_EQ(s.trackPair, c.trackPair) << int(c.pair) << int(c.t1);
        EXPECT_EQ(s.track1, c.track1) << int(c.pair) << int(c.t1);
        EXPECT_EQ(s.useCR, c.useCR) << int(c.pair) << int(c.cr1) << int(c.cr2) << int(c.cr3);
        // The flag itself is stored as reported even where the pair leaves it out of useCR, as in
        // the row with pair 0x07 and only cr1 set.
        EXPECT_EQ(s.cr1, c.cr1 != 0);
    }
}

TEST(UsbReport, ErrorCodeLength)
{
    // The 18 bytes before the text and its 14 characters fill the 32 byte report exactly. Lengths
    // of 12 and 0xFF are both held to nine characters.
    Bytes head(18, 0x00);
    head[0] = 0x01;
    head[16] = 0x01;
    const std::string code = "ABCDEFGHIJKLMN";
    head.insert(head.end(), code.begin(), code.end());
    struct Case {
        uint8_t length;
        std::string expected;
    };
    for (const Case& c : {Case{0, ""}, Case{1, "A"}, Case{9, "ABCDEFGHI"}, Case{12, "ABCDEFGHI"},
                          Case{0xFF, "ABCDEFGHI"}}) {
        head[17] = c.length;
        Settings s = Bare();
        // An old code makes the case of length 0 meaningful: the text must be emptied, not left as
        // it was.
        s.errorCode = "old";
        ASSERT_TRUE(ApplyUsbSettingsReport(UsbSettings(head), s));
        EXPECT_EQ(s.errorCode, c.expected) << int(c.length);
    }
    head[17] = 5;
    // The text ends at the length or at the first zero byte, whichever comes first: here "AB"
    // despite a length of 5.
    head[20] = 0x00;  // ends the code at its third character
    Settings s;
    ASSERT_TRUE(ApplyUsbSettingsReport(UsbSettings(head), s));
    EXPECT_EQ(s.errorCode, "AB");
}

TEST(UsbReport, AnotherReportIdLeavesTheRecordAlone)
{
    Settings s = Bare();
    // The bytes after the id would change the pair and the tracks, so an unchanged record shows
    // that the id is checked before anything is applied.
    EXPECT_FALSE(ApplyUsbSettingsReport(UsbSettings({0x02, 0x01, 0x01, 0x01}), s));
    EXPECT_EQ(s, Bare());
}

} // namespace
