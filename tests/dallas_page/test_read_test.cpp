// The Dallas page's test read against the simulated reader, with the page's
// timer and the line on one virtual clock: starting and stopping, the bytes
// as they reach field 1039, the bound on that text, and leaving the page
// while a test read runs. Also what the page does to its sheet when the
// firmware is too old.
#include <cstdio>
#include <map>

#include "page_fixture.h"

namespace dallas_page_test {
namespace {

using duvid::sim::CloseEvent;
using duvid::sim::OpenEvent;
using duvid::ui::CPropertyPage;
using duvid::ui::CPropertySheet;
using duvid::ui::headless::WindowKind;
using testing::ElementsAre;
using testing::IsEmpty;

class TestRead : public PageTest {
protected:
    void Ready(const std::string& version = "STD 2.02")
    {
        controller().SetVersionText(version);
        CreatePage();
        ASSERT_THAT(ui.Boxes(), IsEmpty());
        ClearEvents();
    }

    void PressRead() { ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_READ)); }

    // The enabled state of every control that has an id.
    std::map<int, bool> EnabledStates()
    {
        std::map<int, bool> out;
        for (const ControlState& c : W().controls)
            if (c.id != duvid::ui::kNoId)
                out[c.id] = c.enabled;
        return out;
    }
};

TEST_F(TestRead, StartLocksTheConfigurationAndRunsTheTimer)
{
    Ready();
    PressRead();

    ExpectSteps({OpenEvent()});
    EXPECT_TRUE(page->m_testReading);
    EXPECT_EQ(C(IDC_DALLAS_READ).text, "STOP");
    EXPECT_FALSE(Enabled(IDC_DALLAS_SET));
    EXPECT_FALSE(Enabled(IDC_DALLAS_ENABLE));
    for (int id : ConfigControls())
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_DALLAS_TEST_TEXT));
    EXPECT_TRUE(Enabled(IDC_DALLAS_READ));
    const auto* timer = W().Timer(CDallasDlg::kTestReadTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->periodMs, 200u);
}

struct Arrival {
    const char* name;
    Bytes first;
    Bytes second;           // arrives during the second tick's period
    const char* afterOne;   // field 1039 after the first tick
};

class KeyBytes : public TestRead, public testing::WithParamInterface<Arrival> {};

TEST_P(KeyBytes, AppearAsHexPairsEachWithASpace)
{
    const Arrival& a = GetParam();
    Ready();
    PressRead();
    term.DeviceSends(a.first, 10);
    term.DeviceSends(a.second, 250);

    ui.RunFor(200);
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, a.afterOne);
    ui.RunFor(200);
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "10 02 41 42 10 03 ");
    EXPECT_EQ(page->m_testText, "10 02 41 42 10 03 ");
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, KeyBytes,
    testing::Values(Arrival{"OneTick", {0x10, 0x02, 0x41, 0x42, 0x10, 0x03}, {}, "10 02 41 42 10 03 "},
                    Arrival{"SpreadOverTwo", {0x10, 0x02, 0x41, 0x42}, {0x10, 0x03}, "10 02 41 42 "}),
    [](const testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

TEST_F(TestRead, KeyReadOfTheReaderIsShown)
{
    stored().prefixDefault = false;
    stored().prefix = {'<'};
    Ready();
    PressRead();
    term.PressKey({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    term.RemoveKey();
    ui.RunFor(600);

    // Prefix, the key's eight bytes, the default suffix; then the removal
    // code.
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "3C 01 23 45 67 89 AB CD EF 10 03 00 ");
}

struct StopCase {
    const char* name;
    bool dallasOn;
};

class Stop : public TestRead, public testing::WithParamInterface<StopCase> {};

TEST_P(Stop, RestoresTheControlsByTheEnablingRule)
{
    const StopCase& c = GetParam();
    stored().suffixDefault = false;
    Ready();
    if (!c.dallasOn) {
        ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_ENABLE));
    }
    PressRead();
    term.DeviceSends({0xAA}, 0);
    ui.RunFor(200);
    PressRead();

    ExpectSteps({OpenEvent(), CloseEvent()});
    EXPECT_FALSE(term.IsOpen());
    EXPECT_FALSE(page->m_testReading);
    EXPECT_FALSE(W().HasTimer(CDallasDlg::kTestReadTimer));
    EXPECT_EQ(C(IDC_DALLAS_READ).text, "READ");
    EXPECT_TRUE(Enabled(IDC_DALLAS_SET));
    EXPECT_TRUE(Enabled(IDC_DALLAS_ENABLE));
    EXPECT_FALSE(Enabled(IDC_DALLAS_TEST_TEXT));
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "AA ");
    for (int id : ConfigControls()) {
        const bool expected = c.dallasOn && id != IDC_DALLAS_PREFIX_TEXT && id != IDC_DALLAS_REMOVAL_TEXT;
        EXPECT_EQ(Enabled(id), expected) << id;
    }

    // Bytes after the stop are not shown.
    term.DeviceSends({0xBB}, 0);
    ui.RunFor(400);
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "AA ");
}

INSTANTIATE_TEST_SUITE_P(Dallas, Stop, testing::Values(StopCase{"On", true}, StopCase{"Off", false}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(TestRead, NextStartBeginsWithAnEmptyText)
{
    Ready();
    PressRead();
    term.DeviceSends({0x01, 0x02}, 0);
    ui.RunFor(200);
    PressRead();
    PressRead();
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "");
    term.DeviceSends({0x03}, 0);
    ui.RunFor(200);
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "03 ");
}

TEST_F(TestRead, PortOpenFailureLeavesThePageAsItWas)
{
    Ready();
    PressRead();
    term.DeviceSends({0x41}, 0);
    ui.RunFor(200);
    PressRead();
    const auto before = EnabledStates();

    term.SetPortPresent(false);
    PressRead();

    EXPECT_THAT(BoxTexts(), ElementsAre("Port open fail!"));
    EXPECT_FALSE(page->m_testReading);
    EXPECT_EQ(C(IDC_DALLAS_READ).text, "READ");
    EXPECT_EQ(EnabledStates(), before);
    EXPECT_FALSE(W().HasTimer(CDallasDlg::kTestReadTimer));
    // The text was emptied but is not shown yet.
    EXPECT_EQ(page->m_testText, "");
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "41 ");
}

TEST_F(TestRead, PortRefusedForPermissionShowsTheSameBoxAndTellsStderrOnce)
{
    Ready();
    OpenReports reports;
    FailOpens({1}, PermissionRefused());
    PressRead();

    EXPECT_THAT(BoxTexts(), ElementsAre("Port open fail!"));
    EXPECT_EQ(C(IDC_DALLAS_READ).text, "Read");
    EXPECT_THAT(reports.lines, ElementsAre(kPermissionLine));
}

TEST_F(TestRead, FirstStartFailingKeepsTheTemplateCaption)
{
    Ready();
    term.SetPortPresent(false);
    PressRead();
    EXPECT_THAT(BoxTexts(), ElementsAre("Port open fail!"));
    EXPECT_EQ(C(IDC_DALLAS_READ).text, "Read");
    EXPECT_TRUE(Enabled(IDC_DALLAS_SET));
}

TEST_F(TestRead, LongTestReadKeepsOnlyTheMostRecentBytes)
{
    Ready();
    PressRead();
    // More than the bound, over many ticks (a byte takes about 1 ms).
    const size_t count = CDallasDlg::kTestTextMaxBytes + 700;
    Bytes flood(count);
    for (size_t i = 0; i < count; ++i)
        flood[i] = static_cast<uint8_t>(i * 7);
    term.DeviceSends(flood, 0);
    ui.RunFor(3000);

    std::string expected;
    for (size_t i = count - CDallasDlg::kTestTextMaxBytes; i < count; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", flood[i]);
        expected += pair;
    }
    EXPECT_EQ(page->m_testText, expected);
    EXPECT_EQ(C(IDC_DALLAS_TEST_TEXT).text, expected);
}

// ---- the page in a sheet ------------------------------------------------------------

// A second page to switch to.
constexpr int kOtherPage = 9001;

class InSheet : public TestRead {
protected:
    InSheet()
        : otherTemplate({kOtherPage, 100, 60, "Arial", 9, "Other", duvid::ui::kDialogChild, {}}),
          other(kOtherPage)
    {
    }

    int RunSheet(std::function<void()> whenShown)
    {
        page = std::make_unique<CDallasDlg>();
        CPropertySheet sheet("Sheet");
        sheet.AddPage(page.get());
        sheet.AddPage(&other);
        ui.OnShown([this, whenShown](Window& w) {
            if (w.kind == WindowKind::Sheet)
                ui.After(0, whenShown);
        });
        const int result = sheet.DoModal();
        EXPECT_THAT(ui.Errors(), IsEmpty());
        return result;
    }

    // Starts a test read once the sheet is up and lets two bytes arrive.
    void StartReading()
    {
        ClearEvents();
        ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_READ));
        term.DeviceSends({0x10, 0x02}, 0);
        ui.RunFor(200);
        ASSERT_EQ(C(IDC_DALLAS_TEST_TEXT).text, "10 02 ");
    }

    // Records each box with whether the test read was still running.
    void WatchBoxes()
    {
        ui.onBox = [this](const BoxRecord& b) -> std::optional<int> {
            readingAtBox.push_back({b.text, page->m_testReading && term.IsOpen()});
            return std::nullopt;
        };
    }

    duvid::ui::ScopedDialogTemplate otherTemplate;
    CPropertyPage other;
    std::vector<std::pair<std::string, bool>> readingAtBox;
};

TEST_F(InSheet, OkDuringATestReadFirstWarnsThenStops)
{
    controller().SetVersionText("STD 2.02");
    WatchBoxes();
    const int result = RunSheet([this] {
        StartReading();
        EXPECT_TRUE(ui.PressOK());
    });

    EXPECT_EQ(result, IDOK);
    const std::pair<std::string, bool> warned{"Dallas test read window is now working.\nIt will be closed....", true};
    EXPECT_THAT(readingAtBox, ElementsAre(warned));
    ExpectSteps({OpenEvent(), CloseEvent()});
    EXPECT_FALSE(page->m_testReading);
    // The base deactivation took the controls' values after the stop.
    EXPECT_EQ(page->m_testText, "10 02 ");
}

TEST_F(InSheet, SwitchingPagesDuringATestReadStopsIt)
{
    controller().SetVersionText("STD 2.02");
    WatchBoxes();
    bool switched = false;
    const int result = RunSheet([&] {
        StartReading();
        switched = ui.SelectPage(1);
        EXPECT_FALSE(term.IsOpen());
        EXPECT_EQ(C(IDC_DALLAS_READ).text, "READ");
        // Back on the page: nothing runs, nothing is said.
        EXPECT_TRUE(ui.SelectPage(0));
        ui.RunFor(400);
        EXPECT_TRUE(ui.PressOK());
    });

    EXPECT_TRUE(switched);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(readingAtBox.size(), 1u);
    EXPECT_TRUE(readingAtBox[0].second);
}

TEST_F(InSheet, OkWithoutATestReadSaysNothing)
{
    // The settings query went unanswered: the port must not look like a
    // running test read afterwards.
    script = [](const Bytes& w) -> std::optional<Bytes> {
        if (w == CommandFrame(0x10, 0xFF))
            return std::nullopt;
        return Bytes{};
    };
    const int result = RunSheet([this] { EXPECT_TRUE(ui.PressOK()); });
    EXPECT_EQ(result, IDOK);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_FALSE(term.IsOpen());
}

TEST_F(InSheet, CancelDuringATestReadClosesThePortWithThePage)
{
    controller().SetVersionText("STD 2.02");
    const int result = RunSheet([this] {
        StartReading();
        EXPECT_TRUE(ui.PressCancel());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    // Cancel does not pass through the page's deactivation: the port goes
    // with the page object.
    EXPECT_TRUE(term.IsOpen());
    page.reset();
    EXPECT_FALSE(term.IsOpen());
}

TEST_F(InSheet, FirmwareBelow200ClosesTheSheetOnceInitialisationEnds)
{
    controller().SetVersionText("STD 1.50");
    stored().prefixDefault = false;
    stored().prefix = {'X'};
    bool shown = false;
    const int result = RunSheet([&] { shown = true; });

    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text.rfind("Firmware Version ERROR( STD 1.50 ).", 0), 0u);
    // The sequence ran to its end before the sheet went.
    EXPECT_THAT(term.Writes(), ElementsAre(CommandFrame(0x10, 0xFF), CommandFrame(0x12, 0xFF), CommandFrame(0x13, 0xFF)));
    EXPECT_EQ(page->m_prefixText, "X");
    EXPECT_FALSE(term.IsOpen());
    EXPECT_FALSE(page->HasWindow());
    EXPECT_THAT(ui.Log(), testing::Contains(testing::HasSubstr("sheet ends 2")));
}

} // namespace
} // namespace dallas_page_test
