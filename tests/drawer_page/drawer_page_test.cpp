// The USB drawer page against the simulated drawer controller (and, where a
// status value the controller never gives is needed, a scripted device):
// finding the controller, the status poll's timing and texts, the wait that
// holds an open back while the controller charges, and the page without a
// controller.
#include <algorithm>
#include <optional>

#include "page_fixture.h"
#include "ui/backend.h"

namespace drawer_page_test {
namespace {

using duvid::hid::ScriptedHidDevice;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

using Bytes = std::vector<uint8_t>;

TEST_F(DrawerPageTest, FindsOpensAndClosesTheController)
{
    AddController(controller, 0x2A05);
    Window& w = CreatePage();

    EXPECT_EQ(C(IDC_DRAWER_VERSION).text, "USB 2.A05");
    EXPECT_THAT(hid.Opened(), ElementsAre("drawer"));
    EXPECT_EQ(hid.OpenHandles(), 1u);
    for (int id : CommandButtons())
        EXPECT_TRUE(C(id).enabled) << id;
    // "Read Start" is hidden, and a click that reaches it anyway does nothing.
    EXPECT_FALSE(C(IDC_DRAWER_READ_START).visible);
    EXPECT_FALSE(duvid::ui::DispatchControlEvent(*page, duvid::ui::Event::Clicked, IDC_DRAWER_READ_START));
    ASSERT_TRUE(w.HasTimer(CDrawerSetupDlg::kStatusTimer));
    EXPECT_EQ(w.Timer(CDrawerSetupDlg::kStatusTimer)->periodMs, 2000u);

    page.reset();
    EXPECT_EQ(hid.OpenHandles(), 0u);
    EXPECT_EQ(hid.BadCloses(), 0);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(DrawerPageTest, PollsFirstAfterTwoSecondsThenEveryHalfSecond)
{
    AddController(controller);
    // A read takes time, as a USB transfer does; the period is counted from
    // before it, so it does not stretch.
    CreatePage();
    device->readTakesMs = 30;

    RunUntil(1999);
    EXPECT_THAT(device->reports, IsEmpty());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Voltage(), "");

    RunUntil(3600);
    EXPECT_THAT(device->TimesOf(Report::Input), ElementsAre(2000u, 2500u, 3000u, 3500u));
    EXPECT_EQ(W().Timer(CDrawerSetupDlg::kStatusTimer)->periodMs, 500u);
    EXPECT_EQ(Status(), "CLOSED-Ready");
    EXPECT_EQ(Voltage(), "12V");
}

// A poll that reads what the labels show already leaves them alone: each
// set lays the page out again.
TEST_F(DrawerPageTest, ALabelIsSetOnlyWhenItsTextChanges)
{
    AddController(controller);
    CreatePage();
    RunUntil(7100);  // ten polls, the same status each time
    EXPECT_EQ(Status(), "CLOSED-Ready");
    EXPECT_EQ(C(IDC_DRAWER_STATUS).textSets, 1);
    EXPECT_EQ(C(IDC_DRAWER_VOLTAGE).textSets, 1);
    controller.OpenByHand(2);
    RunUntil(9100);
    EXPECT_EQ(Status(), "OPEN-Ready");
    EXPECT_EQ(C(IDC_DRAWER_STATUS).textSets, 2);
    EXPECT_EQ(C(IDC_DRAWER_VOLTAGE).textSets, 1);
}

TEST_F(DrawerPageTest, StatusAndVoltageTextsGoByTheExactValue)
{
    struct Row {
        uint8_t status, supply;
        const char* statusText;
        const char* voltageText;
    };
    const Row rows[] = {
        {0x00, 0x01, "CLOSED-Ready", "12V"},
        {0x01, 0x00, "OPEN-Ready", "24V"},
        {0x02, 0x02, "CLOSED-Charging", "24V"},
        {0x03, 0x12, "OPEN-Charging", "24V"},
        {0x04, 0x24, "CLOSED-Ready", "24V"},
        // The charging bit outside 0x02 and 0x03 has no text of its own.
        {0x06, 0xFF, "CLOSED-Ready", "24V"},
        {0xFF, 0x01, "CLOSED-Ready", "12V"},
    };
    ScriptedHidDevice scripted;
    for (const Row& r : rows)
        scripted.QueueInputReport({0x00, r.status, r.supply});
    AddController(scripted);
    CreatePage();

    uint64_t t = 2000;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(r.status) << ", supply 0x" << int(r.supply));
        RunUntil(t);
        EXPECT_EQ(Status(), r.statusText);
        EXPECT_EQ(Voltage(), r.voltageText);
        t += 500;
    }
}

TEST_F(DrawerPageTest, AFailedPollKeepsTheTextsOfTheLastGoodOne)
{
    AddController(controller);
    CreatePage();
    controller.faults.refuseInput = true;
    RunUntil(2600);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Voltage(), "");

    controller.faults.refuseInput = false;
    controller.OpenByHand(2);
    RunUntil(3000);
    EXPECT_EQ(Status(), "OPEN-Ready");

    controller.faults.refuseInput = true;
    controller.Close(2);
    controller.SetSupplyVolts(24);
    RunUntil(4000);
    EXPECT_EQ(Status(), "OPEN-Ready");
    EXPECT_EQ(Voltage(), "12V");
    // The poll went on all the while.
    EXPECT_EQ(device->Of(Report::Input).size(), 5u);
}

TEST_F(DrawerPageTest, AnOpenWhileChargingGoesOutRightAfterTheFirstReadyStatus)
{
    AddController(controller);
    CreatePage();
    RunUntil(2100);
    device->reports.clear();
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    // Not charging: one read, then the open at once.
    ASSERT_EQ(device->reports.size(), 2u);
    EXPECT_EQ(device->reports[1].kind, Report::Output);
    EXPECT_EQ(device->reports[1].bytes, (Bytes{0x00, 0x01, 0x01}));
    EXPECT_EQ(device->reports[1].at, 2100u);

    RunUntil(2500);
    EXPECT_EQ(Status(), "OPEN-Charging");

    // The charge started at 2100 ends at 3600; until then the page reads
    // every 5 ms and sends nothing.
    RunUntil(2600);
    const size_t before = device->reports.size();
    const size_t logBefore = ui.Log().size();
    ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
    EXPECT_EQ(ui.Now(), 3600u);
    const std::vector<Report> wait(device->reports.begin() + static_cast<long>(before), device->reports.end());
    ASSERT_EQ(wait.size(), 202u);
    for (size_t i = 0; i + 1 < wait.size(); ++i) {
        EXPECT_EQ(wait[i].kind, Report::Input) << i;
        EXPECT_EQ(wait[i].at, 2600u + 5 * i) << i;
        EXPECT_TRUE(wait[i].ok);
        EXPECT_EQ(wait[i].bytes[1] & 0x02, i + 2 < wait.size() ? 0x02 : 0x00) << i;
    }
    EXPECT_EQ(wait.back().kind, Report::Output);
    EXPECT_EQ(wait.back().at, 3600u);
    EXPECT_EQ(wait.back().bytes, (Bytes{0x00, 0x02, 0x01}));
    EXPECT_TRUE(controller.IsOpen(2));
    EXPECT_EQ(controller.IgnoredOpens(), 0);

    // No poll ran during the wait; the ticks that fell due meanwhile come
    // as one, once the window thread is back.
    RunUntil(3700);
    const std::vector<std::string> log(ui.Log().begin() + static_cast<long>(logBefore), ui.Log().end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.find("timer page 133") != std::string::npos; }),
              1);
    EXPECT_THAT(log, Contains("3600 timer page 133 1"));
    EXPECT_EQ(Status(), "OPEN-Charging");
}

TEST_F(DrawerPageTest, TheChargingBitAloneHoldsAnOpenBack)
{
    // 0x06 reads "CLOSED-Ready" but still holds the open; 0x04 lets it go.
    ScriptedHidDevice scripted;
    scripted.QueueInputReport({0x00, 0x06, 0x01});
    scripted.QueueInputReport({0x00, 0x06, 0x01});
    scripted.QueueInputReport({0x00, 0x04, 0x01});
    AddController(scripted);
    CreatePage();
    RunUntil(100);

    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    EXPECT_THAT(device->TimesOf(Report::Input), ElementsAre(100u, 105u, 110u));
    EXPECT_THAT(device->TimesOf(Report::Output), ElementsAre(110u));
    EXPECT_THAT(scripted.outputReports, ElementsAre(Bytes{0x00, 0x01, 0x01}));
}

TEST_F(DrawerPageTest, SupplyCommandsGoOutAtOnceEvenWhileCharging)
{
    AddController(controller);
    CreatePage();
    RunUntil(2100);
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    ASSERT_TRUE(controller.Charging());
    device->reports.clear();

    ASSERT_TRUE(Click(IDC_DRAWER_SET_24V));
    ASSERT_TRUE(Click(IDC_DRAWER_SET_12V));
    ASSERT_TRUE(Click(IDC_DRAWER_SET_24V));
    ASSERT_EQ(device->reports.size(), 3u);
    EXPECT_THAT(device->TimesOf(Report::Output), ElementsAre(2100u, 2100u, 2100u));
    EXPECT_EQ(device->reports[0].bytes, (Bytes{0x00, 0x01, 0x24}));
    EXPECT_EQ(device->reports[1].bytes, (Bytes{0x00, 0x01, 0x12}));
    EXPECT_EQ(device->reports[2].bytes, (Bytes{0x00, 0x01, 0x24}));
    // The supply label follows at the next poll.
    EXPECT_EQ(Voltage(), "12V");
    RunUntil(2500);
    EXPECT_EQ(Voltage(), "24V");
}

TEST_F(DrawerPageTest, AFailedReadDuringTheWaitSendsTheOpenAtOnce)
{
    AddController(controller);
    CreatePage();
    RunUntil(2100);
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    device->reports.clear();

    // The third read of the next wait fails, while the controller charges.
    device->failReads = {device->reads + 3};
    ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
    ASSERT_EQ(device->reports.size(), 4u);
    EXPECT_THAT(device->TimesOf(Report::Input), ElementsAre(2100u, 2105u, 2110u));
    EXPECT_FALSE(device->reports[2].ok);
    EXPECT_EQ(device->reports[3].kind, Report::Output);
    EXPECT_EQ(device->reports[3].at, 2110u);
    EXPECT_EQ(device->reports[3].bytes, (Bytes{0x00, 0x02, 0x01}));
    // The controller, still charging, does not act on it; the page says
    // nothing either way.
    EXPECT_EQ(controller.IgnoredOpens(), 1);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

// Another program's sequence on the controller: the page's tick passes
// over it, keeping its texts; an open or a supply write waits for it within
// the open's bound from the click; every report the page moves, it moves
// holding the lock, which it lets go between its sequences.
TEST_F(DrawerPageTest, AnotherProgramsTurnOnTheControllerIsWaitedForOrPassedOver)
{
    AddController(controller);
    CreatePage();
    RunUntil(2100);
    ASSERT_EQ(Status(), "CLOSED-Ready");
    EXPECT_FALSE(locks.Held("drawer"));

    // Ticks at 2500 and 3000 fall in another program's turn.
    locks.HeldByAnotherUntil("drawer", 3200);
    device->reports.clear();
    controller.OpenByHand(1);
    RunUntil(3400);
    EXPECT_THAT(device->reports, IsEmpty());
    EXPECT_EQ(Status(), "CLOSED-Ready");
    RunUntil(3600);
    EXPECT_THAT(device->TimesOf(Report::Input), ElementsAre(3500u));
    EXPECT_EQ(Status(), "OPEN-Ready");
    controller.Close(1);

    struct Case {
        const char* name;
        int button;
        uint64_t otherFor;  // the other program's turn, from the click
        uint32_t charging;  // a charge begun at the click lasts this long
        std::vector<uint64_t> sent;  // output reports, in ms from the click
        const char* err;
    };
    const std::vector<Case> cases = {
        {"open after the other's turn", IDC_DRAWER2_OPEN, 1000, 0, {1000}, ""},
        {"open dropped: the other's turn outlasts the bound", IDC_DRAWER2_OPEN, 6000, 0, {},
         "DuvidSetup: drawer 2: another program used the drawer controller for 5 s; the open was dropped\n"},
        {"open dropped: the bound runs from the click, not from the turn", IDC_DRAWER2_OPEN, 3000, 5500, {},
         "DuvidSetup: drawer 2: the controller still charged after 5 s; the open was dropped\n"},
        {"supply after the other's turn", IDC_DRAWER_SET_24V, 1000, 0, {1000}, ""},
        {"supply not set", IDC_DRAWER_SET_24V, 6000, 0, {},
         "DuvidSetup: another program used the drawer controller for 5 s; the supply voltage was not set\n"},
    };
    uint64_t click = 4100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunUntil(click);
        if (c.charging) {
            // The other program's open of drawer 1.
            controller.chargingMs = c.charging;
            const uint8_t open1[] = {0x00, 0x01, 0x01};
            ASSERT_TRUE(controller.SetOutputReport(open1, sizeof open1));
        }
        locks.HeldByAnotherUntil("drawer", click + c.otherFor);
        device->reports.clear();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Click(c.button));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        std::vector<uint64_t> expected;
        for (const uint64_t t : c.sent)
            expected.push_back(click + t);
        EXPECT_EQ(device->TimesOf(Report::Output), expected);
        EXPECT_LE(ui.Now(), click + 5000);
        EXPECT_FALSE(locks.Held("drawer"));
        controller.chargingMs = duvid::sim::UsbDrawer::kDefaultChargingMs;
        controller.StopCharging();
        controller.Close(1);
        controller.Close(2);
        click = ui.Now() + 600;
    }

    locks.HeldByAnotherUntil("drawer", 0);
    device->reports.clear();
    RunUntil(click + 1000);
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    ASSERT_TRUE(Click(IDC_DRAWER_SET_12V));
    RunUntil(ui.Now() + 1000);
    ASSERT_FALSE(device->reports.empty());
    for (const Report& r : device->reports)
        EXPECT_TRUE(r.locked) << r.at;
    EXPECT_FALSE(locks.Held("drawer"));
}

TEST_F(DrawerPageTest, ChargingThatNeverEndsDropsTheOpenAtTheWaitsBound)
{
    AddController(controller);
    CreatePage();
    RunUntil(2100);
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    controller.SetChargingForever(true);
    controller.Close(1);
    device->reports.clear();

    RunUntil(2200);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DuvidSetup: drawer 2: the controller still charged after 5 s; the open was dropped\n");
    // 1000 pauses of 5 ms, a read before each and one after the last; then
    // the window thread is back and nothing was sent.
    EXPECT_EQ(ui.Now(), 7200u);
    const std::vector<Report> reads = device->Of(Report::Input);
    ASSERT_EQ(reads.size(), 1001u);
    EXPECT_EQ(reads.front().at, 2200u);
    EXPECT_EQ(reads.back().at, 7200u);
    EXPECT_THAT(device->Of(Report::Output), IsEmpty());
    EXPECT_FALSE(controller.IsOpen(2));

    // The page keeps no state of it: once the charge ends, the next click opens.
    RunUntil(7300);
    EXPECT_EQ(Status(), "CLOSED-Charging");
    controller.SetChargingForever(false);
    controller.StopCharging();
    ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
    EXPECT_THAT(device->TimesOf(Report::Output), ElementsAre(7300u));
    EXPECT_TRUE(controller.IsOpen(2));
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(DrawerPageTest, SlowAnswersCannotStretchTheWaitPastFiveSeconds)
{
    // The charge starts with the open of drawer 1 at 2100; the open of
    // drawer 2 is clicked at once, and its wait begins then. Each status
    // read takes its time at the controller, which reads the status when
    // the read begins.
    struct Row {
        const char* what;
        uint32_t chargingMs;
        uint32_t readTakesMs;
        size_t reads;
        uint64_t backAt;                   // when the window thread is back
        std::optional<uint64_t> openAt;    // when the open went out
    };
    const Row rows[] = {
        // Read 91 begins at 7050 and ends at the deadline, still charging.
        {"50 ms answers, 20 s charge", 20000, 50, 91, 7100, std::nullopt},
        // The second read is still running at the deadline: it is the last.
        {"4.9 s answers, 20 s charge", 20000, 4900, 2, 11905, std::nullopt},
        // The second read sees the charge over, but answers only after the
        // deadline: too late to act on.
        {"4.9 s answers, 4 s charge", 4000, 4900, 2, 11905, std::nullopt},
        // Slow answers within the time: the open follows the first ready one.
        {"50 ms answers, 1 s charge", 1000, 50, 20, 3195, 3195},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        duvid::sim::UsbDrawer model{[this] { return ui.Now(); }};
        model.chargingMs = r.chargingMs;
        hid = FakeHidPlatform{};
        page.reset();
        AddController(model);
        CreatePage();
        RunUntil(ui.Now() < 2100 ? 2100 : ui.Now());
        const uint64_t t0 = ui.Now();
        ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
        ASSERT_TRUE(model.Charging());
        device->reports.clear();
        device->readTakesMs = r.readTakesMs;

        ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
        EXPECT_EQ(ui.Now() - t0, r.backAt - 2100);
        EXPECT_EQ(device->Of(Report::Input).size(), r.reads);
        if (r.openAt) {
            EXPECT_THAT(device->TimesOf(Report::Output), ElementsAre(t0 + *r.openAt - 2100));
            EXPECT_TRUE(model.IsOpen(2));
        } else {
            EXPECT_THAT(device->Of(Report::Output), IsEmpty());
            EXPECT_FALSE(model.IsOpen(2));
        }
        EXPECT_THAT(ui.Boxes(), IsEmpty());
        page.reset();
    }
}

TEST_F(DrawerPageTest, AClickQueuedDuringTheWaitStartsNoOpen)
{
    AddController(controller);
    controller.chargingMs = 9000;
    CreatePage();
    RunUntil(2100);
    ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
    RunUntil(2200);

    // Two clicks 1.1 s apart while the controller charges until 11100: the
    // first waits 5 s and gives up; the second was made during that wait
    // and reaches the page only after it, as the toolkit hands over what it
    // queued meanwhile.
    device->reports.clear();
    ASSERT_TRUE(Click(IDC_DRAWER2_OPEN));
    EXPECT_EQ(ui.Now(), 7200u);
    const size_t reads = device->Of(Report::Input).size();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ui.ClickMadeAt(*page, IDC_DRAWER2_OPEN, 3300));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DuvidSetup: drawer 2: a click on Open made while the page waited was dropped\n");
    EXPECT_EQ(ui.Now(), 7200u);
    EXPECT_EQ(device->Of(Report::Input).size(), reads);
    ASSERT_TRUE(ui.ClickMadeAt(*page, IDC_DRAWER1_OPEN, 7199));
    EXPECT_EQ(device->Of(Report::Input).size(), reads);

    // The charge goes on, and nothing is sent, ever.
    RunUntil(12000);
    EXPECT_THAT(device->Of(Report::Output), IsEmpty());
    EXPECT_FALSE(controller.IsOpen(2));

    // A click made after the wait ended is the user's new wish: it opens.
    ASSERT_TRUE(ui.ClickMadeAt(*page, IDC_DRAWER2_OPEN, 11990));
    EXPECT_THAT(device->TimesOf(Report::Output), ElementsAre(12000u));
    EXPECT_TRUE(controller.IsOpen(2));
    // The supply commands are not the wait's business: they go out as queued.
    ASSERT_TRUE(ui.ClickMadeAt(*page, IDC_DRAWER_SET_24V, 11000));
    EXPECT_EQ(controller.SupplyVolts(), 24);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST_F(DrawerPageTest, AnOpenWithoutAnAnswerOrRefusedShowsNothing)
{
    for (const bool unanswered : {true, false}) {
        SCOPED_TRACE(unanswered ? "no answer" : "refused");
        duvid::sim::UsbDrawer model{[this] { return ui.Now(); }};
        model.faults.refuseOutput = !unanswered;
        outputUnanswered = unanswered;
        hid = FakeHidPlatform{};
        page.reset();
        AddController(model);
        CreatePage();
        RunUntil(ui.Now() + 2100);
        const std::string status = Status();
        ASSERT_TRUE(Click(IDC_DRAWER1_OPEN));
        EXPECT_EQ(device->Of(Report::Output).size(), 1u);
        EXPECT_EQ(Status(), status);
        EXPECT_THAT(ui.Boxes(), IsEmpty());
        page.reset();
    }
}

TEST_F(DrawerPageTest, WithoutAControllerTheCommandsAreDisabledAndTheLabelSaysUnkonwn)
{
    // Only the card reader and another vendor's 0x0202 are present.
    ScriptedHidDevice cardReader;
    FakeHidPlatform::Interface card;
    card.path = "card-reader";
    card.attributes = {duvid::drawer::kDrawerMatch.vendorId, 0x0201, 0x0100};
    card.device = &cardReader;
    hid.AddInterface(card);
    FakeHidPlatform::Interface other;
    other.path = "other-vendor";
    other.attributes = {0x046D, 0x0202, 0x0100};
    hid.AddInterface(other);

    Window& w = CreatePage();
    EXPECT_EQ(C(IDC_DRAWER_VERSION).text, "Unkonwn");
    for (int id : CommandButtons()) {
        EXPECT_FALSE(C(id).enabled) << id;
        EXPECT_FALSE(Click(id)) << id;
    }
    EXPECT_FALSE(C(IDC_DRAWER_READ_START).enabled);
    EXPECT_FALSE(C(IDC_DRAWER_READ_START).visible);
    EXPECT_THAT(hid.Opened(), IsEmpty());

    // The poll keeps running, on a handle that never reaches a device.
    RunUntil(5000);
    ASSERT_TRUE(w.HasTimer(CDrawerSetupDlg::kStatusTimer));
    EXPECT_EQ(w.Timer(CDrawerSetupDlg::kStatusTimer)->periodMs, 500u);
    EXPECT_THAT(ui.Log(), Contains("5000 timer page 133 1"));
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Voltage(), "");
    EXPECT_THAT(hid.Transfers(), IsEmpty());
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_THAT(ui.Errors(), IsEmpty());
}

TEST_F(DrawerPageTest, AControllerThatCannotBeOpenedLeavesTheButtonsUsableAndSilent)
{
    openFails = true;
    AddController(controller);
    CreatePage();
    EXPECT_EQ(C(IDC_DRAWER_VERSION).text, "USB 0.105");
    for (int id : CommandButtons())
        EXPECT_TRUE(C(id).enabled) << id;
    EXPECT_FALSE(C(IDC_DRAWER_READ_START).visible);

    RunUntil(3000);
    for (int id : CommandButtons())
        EXPECT_TRUE(Click(id)) << id;
    // Every transfer fails on the invalid handle, at once and unseen.
    EXPECT_EQ(ui.Now(), 3000u);
    EXPECT_THAT(device->reports, IsEmpty());
    EXPECT_THAT(controller.OutputReports(), IsEmpty());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Voltage(), "");
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

} // namespace
} // namespace drawer_page_test
