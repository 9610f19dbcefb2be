// The reading sequence that fills the card reader page when its window is
// created: the link chosen by the USB search, the serial queries in order
// with their pauses and tries, the version check, the messages, the labels
// and which controls are enabled afterwards.
#include "page_fixture.h"

#include "cardreader/protocol.h"
#include "ui/dialog.h"

namespace cardreader_page_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// One answered try of each serial query, with the pauses between them.
std::vector<LineEvent> ReadingSteps()
{
    return {OpenEvent(), WriteEvent(kVersionQuery),   PauseEvent(500), CloseEvent(), PauseEvent(100),
            OpenEvent(), WriteEvent(kErrorCodeQuery), PauseEvent(100), CloseEvent(), PauseEvent(100),
            OpenEvent(), WriteEvent(kSettingsQuery),  PauseEvent(100), CloseEvent()};
}

using SerialReading = CardPageTest;

TEST_F(SerialReading, ControllerFillsThePage)
{
    errorCodeReply = ReplyFrame('E', Text("E#\\n"));
    CreatePage();

    ExpectSteps(ReadingSteps());
    EXPECT_FALSE(term.IsOpen());
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_FALSE(W().endRequested);
    EXPECT_TRUE(page->m_useSerial);
    // The search found nothing and left the label alone.
    EXPECT_EQ(hid.Opened().size(), 0u);

    // The version text keeps its leading space.
    EXPECT_EQ(C(IDC_CARD_VERSION).text, " STD 1.10");
    for (int id : {IDC_CARD_USE_START_SENTINEL, IDC_CARD_USE_END_SENTINEL, IDC_CARD_USE_CR, IDC_CARD_TRACK1,
                   IDC_CARD_TRACK2, IDC_CARD_USE_ERROR_CODE, IDC_CARD_CR1, IDC_CARD_CR2, IDC_CARD_TRACKPAIR_12})
        EXPECT_EQ(C(id).check, 1) << id;
    for (int id : {IDC_CARD_TRACK3, IDC_CARD_CR3, IDC_CARD_TRACKPAIR_23})
        EXPECT_EQ(C(id).check, 0) << id;
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL1).text, "%");
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL2).text, ";");
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL3).text, ";");
    for (int id : {IDC_CARD_END_SENTINEL1, IDC_CARD_END_SENTINEL2, IDC_CARD_END_SENTINEL3})
        EXPECT_EQ(C(id).text, "?") << id;
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E#\\n");

    // Pair 1/2: track 3 and its carriage return box are off.
    EXPECT_EQ(EnabledControls(), AllBut({IDC_CARD_TRACK3, IDC_CARD_CR3}));

    // What typing meets in the fields.
    for (int id : {IDC_CARD_START_SENTINEL1, IDC_CARD_START_SENTINEL2, IDC_CARD_START_SENTINEL3,
                   IDC_CARD_END_SENTINEL1, IDC_CARD_END_SENTINEL2, IDC_CARD_END_SENTINEL3})
        EXPECT_EQ(C(id).textLimit, 1) << id;
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).textLimit, 9);
    EXPECT_EQ(C(IDC_CARD_TEST_TEXT).textLimit, 0);
}

// The enabling after a serial read, from the payload's pair, switches and
// carriage return bits.
TEST_F(SerialReading, EnablingFollowsTheSettingsRead)
{
    struct Case {
        const char* name;
        Bytes payload;
        std::set<int> disabled;
    };
    const Case cases[] = {
        {"pair 2/3 with carriage returns",
         {0x01, 1, 1, 0, 1, 1, 1, 0, 0x06, '%', ';', ';', '?', '?', '?'},
         {IDC_CARD_TRACK1, IDC_CARD_CR1}},
        {"no carriage return bit",
         {0x00, 1, 1, 1, 1, 0, 1, 0, 0x00, '%', ';', ';', '?', '?', '?'},
         {IDC_CARD_TRACK3, IDC_CARD_CR1, IDC_CARD_CR2, IDC_CARD_CR3}},
        {"a carriage return bit outside the pair still counts",
         {0x00, 1, 1, 1, 1, 0, 1, 0, 0x04, '%', ';', ';', '?', '?', '?'},
         {IDC_CARD_TRACK3, IDC_CARD_CR3}},
        {"sentinels and error report code off",
         {0x00, 0, 0, 1, 1, 0, 0, 0, 0x01, '%', ';', ';', '?', '?', '?'},
         {IDC_CARD_TRACK3, IDC_CARD_CR3, IDC_CARD_START_SENTINEL1, IDC_CARD_START_SENTINEL2,
          IDC_CARD_START_SENTINEL3, IDC_CARD_END_SENTINEL1, IDC_CARD_END_SENTINEL2, IDC_CARD_END_SENTINEL3,
          IDC_CARD_ERROR_CODE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsReply = ReplyFrame('S', c.payload);
        CreatePage();
        EXPECT_EQ(EnabledControls(), AllBut(c.disabled));
        page.reset();
    }
}

TEST_F(SerialReading, SettingsAreReadAsTheyStand)
{
    // Any nonzero flag is a yes; byte 8 means nothing; sentinels outside
    // printable ASCII show their defaults.
    settingsReply = ReplyFrame('S', {0x02, 0xFF, 0x00, 0x00, 0x80, 0x01, 0x00, 0x5A, 0x06, 0x1F, 'A', 0x7F, 0xC0,
                                     '!', 0x00});
    CreatePage();

    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 1);
    EXPECT_EQ(C(IDC_CARD_USE_START_SENTINEL).check, 1);
    EXPECT_EQ(C(IDC_CARD_USE_END_SENTINEL).check, 0);
    EXPECT_EQ(C(IDC_CARD_TRACK1).check, 0);
    EXPECT_EQ(C(IDC_CARD_TRACK2).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK3).check, 1);
    EXPECT_EQ(C(IDC_CARD_USE_ERROR_CODE).check, 0);
    EXPECT_EQ(C(IDC_CARD_USE_CR).check, 1);
    EXPECT_EQ(C(IDC_CARD_CR1).check, 0);
    EXPECT_EQ(C(IDC_CARD_CR2).check, 1);
    EXPECT_EQ(C(IDC_CARD_CR3).check, 1);
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL1).text, "%");
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL2).text, "A");
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL3).text, ";");
    EXPECT_EQ(C(IDC_CARD_END_SENTINEL1).text, "?");
    EXPECT_EQ(C(IDC_CARD_END_SENTINEL2).text, "!");
    EXPECT_EQ(C(IDC_CARD_END_SENTINEL3).text, "?");
}

TEST_F(SerialReading, OldFirmwareIsReportedAndTheReadingGoesOn)
{
    versionReply = ReplyFrame('V', Text("STD 1.09"));
    std::string labelDuringBox = "unset";
    ui.onBox = [&](const BoxRecord&) -> std::optional<int> {
        labelDuringBox = C(IDC_CARD_VERSION).text;
        return std::nullopt;
    };
    CreatePage();

    EXPECT_THAT(BoxTexts(), ElementsAre("Firmware Version ERROR( STD 1.09 ).\n"
                                        "This utility need the firmware version STD 1.10 or higher.\n"
                                        "Please update your device firmware."));
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(labelDuringBox, "");
    EXPECT_EQ(C(IDC_CARD_VERSION).text, "");
    // The page asks to end with Cancel, and reads the reader all the same.
    EXPECT_EQ(W().endRequested, IDCANCEL);
    ExpectSteps(ReadingSteps());
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E");
    EXPECT_EQ(C(IDC_CARD_USE_START_SENTINEL).check, 1);
}

TEST_F(SerialReading, OldFirmwareEndsTheSheetWithCancel)
{
    versionReply = ReplyFrame('V', Text("STD 1.09"));
    page = std::make_unique<CVendrelDlg>();
    duvid::ui::CPropertySheet sheet("sheet");
    sheet.AddPage(page.get());

    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(BoxTexts().size(), 1u);
    // The whole reading ran before the sheet closed.
    EXPECT_EQ(Writes().size(), 3u);
}

TEST_F(SerialReading, VersionTextsAroundTheLimit)
{
    struct Case {
        const char* payload;
        const char* label;  // what 1013 shows
        size_t boxes;
    };
    const Case cases[] = {
        {"STD 1.10", " STD 1.10", 0},
        {"STD 2.00", " STD 2.00", 0},
        {"STD 1.09", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        versionReply = ReplyFrame('V', Text(c.payload));
        const size_t boxesBefore = ui.Boxes().size();
        CreatePage();
        EXPECT_EQ(C(IDC_CARD_VERSION).text, c.label);
        EXPECT_EQ(ui.Boxes().size() - boxesBefore, c.boxes);
        page.reset();
    }
}

TEST_F(SerialReading, NoControllerAnswering)
{
    versionReply.reset();
    std::string labelDuringBox;
    ui.onBox = [&](const BoxRecord&) -> std::optional<int> {
        labelDuringBox = C(IDC_CARD_VERSION).text;
        return std::nullopt;
    };
    CreatePage();

    // 11 tries of 500 ms, 100 ms apart; nothing else asked.
    std::vector<LineEvent> steps;
    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            steps.push_back(PauseEvent(100));
        steps.insert(steps.end(), {OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent()});
    }
    ExpectSteps(steps);
    EXPECT_EQ(term.NowUs() / 1000, 11u * 500 + 10 * 100);
    EXPECT_EQ(labelDuringBox, "Failed get version");
    EXPECT_THAT(BoxTexts(), ElementsAre("Communication ERROR!\nPlease check your device."));
    EXPECT_EQ(C(IDC_CARD_VERSION).text, "Failed get version");
    EXPECT_THAT(EnabledControls(), IsEmpty());
    EXPECT_FALSE(Click(IDC_CARD_SET));
}

TEST_F(SerialReading, PortThatCannotBeOpened)
{
    term.SetPortPresent(false);
    CreatePage();

    ExpectSteps({OpenFailedEvent()});
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(C(IDC_CARD_VERSION).text, "Unknown version");
    EXPECT_THAT(EnabledControls(), IsEmpty());
}

// A later query that fails: every control goes off without a message, and
// the sequence ends there; or, when only the settings query's port cannot
// be opened, the page keeps its initial values and stays usable, but for
// SET, which a failed opening always switches off.
TEST_F(SerialReading, LaterQueriesThatFail)
{
    struct Case {
        const char* name;
        std::set<int> failOpens;
        bool errorCodeAnswers;
        bool settingsAnswer;
        size_t writes;
        std::set<int> enabled;
        const char* errorCodeShown;
    };
    const Case cases[] = {
        {"error report code query, port", {2}, true, true, 1, {}, ""},
        {"error report code query, no reply", {}, false, true, 12, {}, ""},
        {"settings query, no reply", {}, true, false, 13, {}, ""},
        {"settings query, port", {3}, true, true, 2, AllBut({IDC_CARD_SET}), "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailOpens(c.failOpens);
        errorCodeReply = c.errorCodeAnswers ? std::optional(ReplyFrame('E', Text("E"))) : std::nullopt;
        settingsReply = c.settingsAnswer ? std::optional(ReplyFrame('S', kSettingsPayload)) : std::nullopt;
        ClearEvents();
        CreatePage();
        EXPECT_THAT(ui.Boxes(), IsEmpty());
        EXPECT_EQ(Writes().size(), c.writes);
        EXPECT_EQ(EnabledControls(), c.enabled);
        EXPECT_EQ(C(IDC_CARD_VERSION).text, " STD 1.10");
        EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, c.errorCodeShown);
        // Nothing of the settings reached the controls.
        EXPECT_EQ(C(IDC_CARD_USE_START_SENTINEL).check, 0);
        EXPECT_EQ(C(IDC_CARD_TRACKPAIR_12).check, 1);
        EXPECT_FALSE(term.IsOpen());
        page.reset();
    }
}

TEST_F(SerialReading, ErrorCodeBytesAreShownOneCharacterEach)
{
    // The reader's code in bytes the page shows as they are, 0xE9 as é.
    errorCodeReply = ReplyFrame('E', {'E', 0xE9, '#', 0x00, 'X'});
    CreatePage();
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E\xC3\xA9#");
}

// ---- The USB link -------------------------------------------------------------

using UsbReading = CardPageTest;

TEST_F(UsbReading, ReaderOnUsbFillsThePageWithoutTheSerialPort)
{
    usb.settings->code = Text("ERR#");
    usb.settings->length = 4;
    PlugUsbReader(0x0110);
    CreatePage();

    EXPECT_FALSE(page->m_useSerial);
    EXPECT_EQ(page->m_strDevicePath, "card-reader");
    EXPECT_NE(page->m_hDevice, duvid::hid::kInvalidHidHandle);
    EXPECT_THAT(term.Events(), IsEmpty());
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    // No firmware check: the USB version text is the label.
    EXPECT_EQ(C(IDC_CARD_VERSION).text, "USB 0.110");
    EXPECT_EQ(usb.gets, 1);

    for (int id : {IDC_CARD_USE_START_SENTINEL, IDC_CARD_USE_END_SENTINEL, IDC_CARD_USE_CR, IDC_CARD_TRACK1,
                   IDC_CARD_TRACK2, IDC_CARD_USE_ERROR_CODE, IDC_CARD_CR1, IDC_CARD_CR2, IDC_CARD_TRACKPAIR_12})
        EXPECT_EQ(C(id).check, 1) << id;
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "ERR#");
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL1).text, "%");
    EXPECT_EQ(EnabledControls(), AllBut({IDC_CARD_TRACK3, IDC_CARD_CR3}));

    // The handle stays open with the page and goes with it.
    EXPECT_EQ(hid.OpenHandles(), 1u);
    page.reset();
    EXPECT_EQ(hid.OpenHandles(), 0u);
}

// Another program holds the reader the whole 10 s the page waits at its
// creation: the page says so, reads nothing and leaves every control off.
TEST_F(UsbReading, AReaderInAnotherProgramsUseAllTheWhileIsToldAndNotRead)
{
    PlugUsbReader(0x0110);
    locks.HeldByAnotherUntil("card-reader", 60000);
    CreatePage();
    EXPECT_THAT(BoxTexts(),
                ElementsAre("The USB card reader is in use by another program.\nOpen this window again once it is "
                            "done."));
    EXPECT_EQ(usb.gets, 0);
    EXPECT_THAT(EnabledControls(), IsEmpty());
    EXPECT_FALSE(locks.Held("card-reader"));
}

TEST_F(UsbReading, CarriageReturnBoxesFollowThePairAlone)
{
    usb.settings->pair = 1;
    usb.settings->tracks[0] = 1;  // not with pair 2/3
    usb.settings->tracks[2] = 1;
    usb.settings->cr[0] = usb.settings->cr[1] = usb.settings->cr[2] = 0;
    usb.settings->startOn = 0;
    usb.settings->errorOn = 0;
    PlugUsbReader();
    CreatePage();

    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK1).check, 0);
    EXPECT_EQ(C(IDC_CARD_USE_CR).check, 0);
    EXPECT_EQ(EnabledControls(),
              AllBut({IDC_CARD_TRACK1, IDC_CARD_CR1, IDC_CARD_START_SENTINEL1, IDC_CARD_START_SENTINEL2,
                      IDC_CARD_START_SENTINEL3, IDC_CARD_ERROR_CODE}));
}

// Settings that cannot be read: the device refuses, declares a report that
// no HID device has (never allocated), or gives a report too short for its
// layout. The page starts as it would without a reading.
struct UnreadableCase {
    const char* name;
    bool refuse;
    uint32_t declared;
    std::optional<uint32_t> given;
};

class UsbReadingUnreadable : public UsbReading, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UsbReadingUnreadable, LeavesThePageAsItStarted)
{
    if (GetParam().refuse)
        usb.settings.reset();
    usb.declaredLength = GetParam().declared;
    usb.given = GetParam().given;
    PlugUsbReader(0x2A05);
    CreatePage();

    EXPECT_EQ(C(IDC_CARD_VERSION).text, "USB 2.A05");
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(EnabledControls(), AllBut({}));
    for (int id : AllControls()) {
        const ControlState& c = C(id);
        if (c.kind == duvid::ui::ControlKind::CheckBox) {
            EXPECT_EQ(c.check, 0) << id;
        }
        if (c.kind == duvid::ui::ControlKind::Edit) {
            EXPECT_EQ(c.text, "") << id;
        }
    }
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_12).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbReadingUnreadable,
                         testing::Values(UnreadableCase{"Refused", true, 32, std::nullopt},
                                         UnreadableCase{"DeclaredLength0xFFFFFFFF", false, 0xFFFFFFFFu, std::nullopt},
                                         UnreadableCase{"DeclaredLength1", false, 1, std::nullopt},
                                         UnreadableCase{"OneByteGiven", false, 32, 1u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbReading, LongCodeInTheReportIsCutAtNine)
{
    usb.settings->length = 12;
    usb.settings->code = Text("ABCDEFGHIJKL");
    PlugUsbReader();
    CreatePage();
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "ABCDEFGHI");
}

} // namespace
} // namespace cardreader_page_test
