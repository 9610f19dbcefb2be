// The reading sequence that fills the Dallas page when its window is
// created, against the simulated reader: the exchanges in order with their
// pauses, tries, openings and closings, the messages, and what the page
// shows afterwards.
#include "page_fixture.h"

namespace dallas_page_test {
namespace {

using duvid::sim::CloseEvent;
using duvid::sim::OpenEvent;
using duvid::sim::PauseEvent;
using duvid::sim::WriteEvent;
using testing::ElementsAre;
using testing::IsEmpty;

const Bytes kVersionQuery = CommandFrame(0x10, 0xFF);
const Bytes kSettingsQuery = CommandFrame(0x12, 0xFF);
const Bytes kPrefixQuery = CommandFrame(0x13, 0xFF);
const Bytes kSuffixQuery = CommandFrame(0x14, 0xFF);
const Bytes kRemovalQuery = CommandFrame(0x15, 0xFF);

// One try of the version query that is answered, then the 500 ms pause.
std::vector<LineEvent> VersionSteps()
{
    return {OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent(), PauseEvent(500)};
}

using Reading = PageTest;

TEST_F(Reading, ReaderWithAsciiModeFillsThePage)
{
    controller().SetVersionText("STD 2.02");
    stored().checksum = false;
    stored().asciiMode = true;
    CreatePage();

    auto steps = VersionSteps();
    steps.insert(steps.end(), {OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100), CloseEvent()});
    ExpectSteps(steps);
    EXPECT_FALSE(term.IsOpen());
    EXPECT_THAT(ui.Boxes(), IsEmpty());

    EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Dallas Version :  STD 2.02");
    EXPECT_EQ(C(IDC_DALLAS_ENABLE).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_PREFIX_DEFAULT).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_DEFAULT).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_ENABLE).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_DEFAULT).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_CHECKSUM).check, 0);
    EXPECT_EQ(C(IDC_DALLAS_ASCII).check, 1);
    EXPECT_TRUE(page->m_asciiSupported);

    // The code fields are off while their codes are the reader's defaults.
    for (int id : ConfigControls()) {
        const bool codeField = id == IDC_DALLAS_PREFIX_TEXT || id == IDC_DALLAS_SUFFIX_TEXT ||
                               id == IDC_DALLAS_REMOVAL_TEXT;
        EXPECT_EQ(Enabled(id), !codeField) << id;
    }
    for (int id : {IDC_DALLAS_ENABLE, IDC_DALLAS_SET, IDC_DALLAS_READ, IDC_DALLAS_TEST_TEXT})
        EXPECT_TRUE(Enabled(id)) << id;
    // The limit of the code fields is what typing meets.
    for (int id : {IDC_DALLAS_PREFIX_TEXT, IDC_DALLAS_SUFFIX_TEXT, IDC_DALLAS_REMOVAL_TEXT})
        EXPECT_EQ(C(id).textLimit, 100) << id;
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).textLimit, 0);
}

TEST_F(Reading, Firmware200ShowsItsVersionWithoutAsciiMode)
{
    controller().SetVersionText("STD 2.00");
    stored().asciiMode = true;  // not reported by firmware without it
    CreatePage();

    // The version text keeps its leading space: two spaces after the colon.
    EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Dallas Version :  STD 2.00");
    EXPECT_FALSE(page->m_asciiSupported);
    EXPECT_FALSE(Enabled(IDC_DALLAS_ASCII));
    EXPECT_EQ(C(IDC_DALLAS_ASCII).check, 0);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(Reading, FlagsFromFirmware200AreReadAsTheyStand)
{
    // Any nonzero flag is a yes; flag 7 counts only with ASCII mode.
    script = [](const Bytes& w) -> std::optional<Bytes> {
        if (w == kVersionQuery)
            return VersionReply("STD 2.00");
        if (w == kSettingsQuery)
            return ReplyFrame('D', {0x01, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x01});
        if (w == kSuffixQuery)
            return CodeReply('Q', {0x0D, 0x0A});
        if (w == kRemovalQuery)
            return CodeReply('R', {'A', 'B', 0x1B});
        return Bytes{};
    };
    CreatePage();

    EXPECT_TRUE(page->m_enableDallas);
    EXPECT_EQ(page->m_prefixMode, 0);
    EXPECT_EQ(page->m_suffixMode, 1);
    EXPECT_TRUE(page->m_removalEnable);
    EXPECT_EQ(page->m_removalMode, 1);
    EXPECT_TRUE(page->m_addChecksum);
    EXPECT_FALSE(page->m_asciiMode);

    // The suffix and the removal code are asked for, the prefix is not; the
    // port opened for the settings serves them and closes at the end.
    auto steps = VersionSteps();
    steps.insert(steps.end(), {OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100),
                               WriteEvent(kSuffixQuery), PauseEvent(100), WriteEvent(kRemovalQuery),
                               PauseEvent(100), CloseEvent()});
    ExpectSteps(steps);

    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_TEXT).text, "\\x0D\\x0A");
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_TEXT).text, "AB\\x1B");
    EXPECT_EQ(C(IDC_DALLAS_PREFIX_TEXT).text, "");
    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_USER).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_USER).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_ASCII).check, 0);
    EXPECT_FALSE(Enabled(IDC_DALLAS_PREFIX_TEXT));
    EXPECT_TRUE(Enabled(IDC_DALLAS_SUFFIX_TEXT));
    EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_TEXT));
    EXPECT_FALSE(Enabled(IDC_DALLAS_ASCII));
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(Reading, UserCodesStoredInTheReaderAreShown)
{
    stored().prefixDefault = false;
    stored().prefix = {0x10, 0x02};
    stored().suffixDefault = false;
    stored().suffix = {};
    stored().removalEnabled = false;
    stored().removalDefault = false;
    stored().removal = {'A', 0x00, 'B'};
    CreatePage();

    EXPECT_EQ(C(IDC_DALLAS_PREFIX_TEXT).text, "\\x10\\x02");
    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_TEXT).text, "");
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_TEXT).text, "A");  // a 0x00 ends the text
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    // With the removal code off its radios stay usable and its field keeps
    // the state it had (the template's: enabled).
    EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_DEFAULT));
    EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_USER));
    EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_TEXT));
}

TEST_F(Reading, DallasOffLeavesTheConfigurationDisabled)
{
    stored().enabled = false;
    CreatePage();

    EXPECT_EQ(C(IDC_DALLAS_ENABLE).check, 0);
    for (int id : ConfigControls())
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_DALLAS_TEST_TEXT));
    for (int id : {IDC_DALLAS_ENABLE, IDC_DALLAS_SET, IDC_DALLAS_READ})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(Reading, FirmwareBelow200IsReportedAndTheSettingsAreStillRead)
{
    controller().SetVersionText("STD 1.50");
    stored().checksum = false;
    stored().suffixDefault = false;
    stored().suffix = {'Z'};
    CreatePage();

    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Firmware Version ERROR( STD 1.50 ).\nThis utility need the firmware version STD 2.00 or "
              "higher.\nPlease update your device firmware.");
    EXPECT_EQ(ui.Boxes()[0].caption, "DuvidSetup");
    // The box comes after the version query, before the settings query.
    EXPECT_EQ(ui.Boxes()[0].at, 500u);
    EXPECT_EQ(W().endRequested, std::optional<int>(IDCANCEL));

    EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Static");
    auto steps = VersionSteps();
    steps.insert(steps.end(), {OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100),
                               WriteEvent(kSuffixQuery), PauseEvent(100), CloseEvent()});
    ExpectSteps(steps);
    EXPECT_EQ(C(IDC_DALLAS_CHECKSUM).check, 0);
    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_TEXT).text, "Z");
    EXPECT_FALSE(Enabled(IDC_DALLAS_ASCII));
}

// A version text with bytes above 0x7F is shown one byte one character,
// as the code fields are, in the label and in the firmware message alike.
TEST_F(Reading, VersionBytesAbove7FAreShownAsTheirCharacters)
{
    controller().SetVersionText("STD\xB5 2.02");
    CreatePage();
    EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Dallas Version :  STD\u00B5 2.02");
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(Reading, VersionBytesAbove7FAreShownInTheFirmwareMessage)
{
    controller().SetVersionText("\xE9STD 1.50");
    CreatePage();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Firmware Version ERROR( \u00E9STD 1.50 ).\nThis utility need the firmware version STD 2.00 or "
              "higher.\nPlease update your device firmware.");
}

TEST_F(Reading, NoControllerAnsweringGivesUpAfterElevenTries)
{
    controller().GetFaults().silence = true;
    CreatePage();

    std::vector<LineEvent> steps;
    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            steps.push_back(PauseEvent(100));
        steps.insert(steps.end(), {OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent()});
    }
    ExpectSteps(steps);
    ASSERT_THAT(BoxTexts(), ElementsAre("Communication ERROR!\nPlease check your device."));
    EXPECT_EQ(ui.Boxes()[0].at, 11 * 500u + 10 * 100u);
    ExpectUnknownVersion();
}

TEST_F(Reading, PortThatCannotBeOpenedShowsUnknownVersionAtOnce)
{
    term.SetPortPresent(false);
    CreatePage();

    ExpectSteps({duvid::sim::OpenFailedEvent()});
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(term.NowUs(), 0u);
    ExpectUnknownVersion();
}

TEST_F(Reading, PortRefusedForPermissionShowsNothingMoreAndTellsStderrOnce)
{
    OpenReports reports;
    FailOpens({1}, PermissionRefused());
    CreatePage();

    ExpectSteps({});
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    ExpectUnknownVersion();
    EXPECT_THAT(reports.lines, ElementsAre(kPermissionLine));
}

TEST_F(Reading, UnansweredSettingsQueryLeavesThePortClosed)
{
    script = [](const Bytes& w) -> std::optional<Bytes> {
        if (w == kVersionQuery)
            return std::nullopt;
        return Bytes{};
    };
    CreatePage();

    auto steps = VersionSteps();
    steps.insert(steps.end(), {OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100)});
    for (int i = 1; i < 11; ++i)
        steps.insert(steps.end(), {PauseEvent(100), WriteEvent(kSettingsQuery), PauseEvent(100)});
    steps.push_back(CloseEvent());
    ExpectSteps(steps);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    ExpectUnknownVersion();
}

TEST_F(Reading, PortLostForTheSettingsKeepsTheInitialValues)
{
    // Opening 1 is the version query's; the settings query's fails.
    FailOpens({2});
    stored().enabled = false;
    stored().prefixDefault = false;
    CreatePage();

    ExpectSteps(VersionSteps());
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(C(IDC_DALLAS_VERSION).text, "Dallas Version :  STD 2.02");
    // The members' first values; no code is asked for.
    EXPECT_EQ(C(IDC_DALLAS_ENABLE).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_PREFIX_DEFAULT).check, 1);
    EXPECT_EQ(C(IDC_DALLAS_CHECKSUM).check, 1);
    EXPECT_TRUE(Enabled(IDC_DALLAS_CHECKSUM));
    EXPECT_TRUE(Enabled(IDC_DALLAS_SET));
}

// ---- code queries that fail ------------------------------------------------

struct CodeFailure {
    const char* name;
    Bytes failingQuery;
    const char* message;
    int fieldId;
};

class CodeQueryFailure : public PageTest, public testing::WithParamInterface<CodeFailure> {};

TEST_P(CodeQueryFailure, NamesTheCodeAndGoesOnWithTheNext)
{
    const CodeFailure& c = GetParam();
    stored().prefixDefault = false;
    stored().prefix = {'P'};
    stored().suffixDefault = false;
    stored().suffix = {'S'};
    stored().removalDefault = false;
    stored().removal = {'R'};
    script = [&c](const Bytes& w) -> std::optional<Bytes> {
        if (w == c.failingQuery)
            return Bytes{0x06, 0x10, 0x02};  // cut short
        return std::nullopt;
    };
    CreatePage();

    EXPECT_THAT(BoxTexts(), ElementsAre(c.message));
    // Every query ran, in order, on the one opening.
    const auto writes = term.Writes();
    EXPECT_THAT(writes, ElementsAre(kVersionQuery, kSettingsQuery, kPrefixQuery, kSuffixQuery, kRemovalQuery));
    EXPECT_FALSE(term.IsOpen());
    // The failed code's field keeps its (empty) text; the others are filled.
    const std::pair<int, const char*> fields[] = {
        {IDC_DALLAS_PREFIX_TEXT, "P"}, {IDC_DALLAS_SUFFIX_TEXT, "S"}, {IDC_DALLAS_REMOVAL_TEXT, "R"}};
    for (const auto& [id, text] : fields)
        EXPECT_EQ(C(id).text, id == c.fieldId ? "" : text) << id;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeQueryFailure,
    testing::Values(CodeFailure{"Prefix", kPrefixQuery, "Communication Error occur during request the dallas prefix",
                                IDC_DALLAS_PREFIX_TEXT},
                    CodeFailure{"Suffix", kSuffixQuery, "Communication Error occur during request the dallas suffix",
                                IDC_DALLAS_SUFFIX_TEXT},
                    CodeFailure{"RemovalCode", kRemovalQuery,
                                "Communication Error occur during request the dallas removal code",
                                IDC_DALLAS_REMOVAL_TEXT}),
    [](const testing::TestParamInfo<CodeFailure>& info) { return std::string(info.param.name); });

TEST_F(Reading, RemovalCodeIsAskedForEvenWhenItIsOff)
{
    stored().removalEnabled = false;
    stored().removalDefault = false;
    stored().removal = {'Q'};
    CreatePage();

    EXPECT_THAT(term.Writes(), ElementsAre(kVersionQuery, kSettingsQuery, kRemovalQuery));
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_TEXT).text, "Q");
    EXPECT_EQ(C(IDC_DALLAS_REMOVAL_ENABLE).check, 0);
}

} // namespace
} // namespace dallas_page_test
