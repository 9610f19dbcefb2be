// The program's start-up on the headless window backend: the splash, the
// page sheet half a second later, and the end half a second after the sheet
// closes, on the backend's virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "drawer/sequences.h"
#include "hid/hid.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "shell/DuvidSetupDlg.h"
#include "shell/StartupOptions.h"
#include "shell/VendrelApp.h"
#include "ui/app.h"
#include "ui/headless/headless.h"

using namespace duvid::ui;
using namespace duvid::ui::headless;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A machine without serial ports.
class NoPortDriver : public duvid::serial::ISerialDriver {
public:
    std::unique_ptr<duvid::serial::ISerialLine> Open(const std::string&, const std::string&, duvid::serial::OpenFailure& failure) override
    {
        failure.reason = duvid::serial::OpenFailureReason::NoSuchDevice;
        return nullptr;
    }
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override { duvid::res::RegisterProgramResources(); }

    // Runs the application's start-up; sheetShown runs once the sheet is on
    // screen, with the splash window and the sheet's window.
    void Run(std::function<void(Window& splash, Window& sheet)> sheetShown)
    {
        ui.OnShown([&, sheetShown](Window& w) {
            if (w.kind == WindowKind::Dialog && w.templateId == 130)
                splashAtShow = w;
            if (w.kind == WindowKind::Sheet) {
                sheetsShown++;
                Window* splash = nullptr;
                for (auto& x : ui.Windows())
                    if (x->templateId == 130 && x->alive)
                        splash = x.get();
                ASSERT_NE(splash, nullptr);
                splashDuringSheet = *splash;
                sheetShown(*splash, w);
            }
        });
        EXPECT_EQ(app.InitInstance(), FALSE);
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_THAT(ui.Errors(), IsEmpty());
        EXPECT_FALSE(ui.Stalled());
    }

    const Window* Only(WindowKind kind, int templateId = 0) const
    {
        const Window* found = nullptr;
        for (auto& w : ui.Windows())
            if (w->kind == kind && (templateId == 0 || w->templateId == templateId)) {
                EXPECT_EQ(found, nullptr) << "more than one " << w->Name();
                found = w.get();
            }
        return found;
    }

    NoPortDriver noPort;
    // The Dallas page gets no serial device in these tests.
    duvid::ScopedInstall<&duvid::serial::SetSerialDriver> noPortInstalled{&noPort};
    duvid::ScopedInstall<&SetProgramName> programName{"DuvidSetup"};
    HeadlessBackend ui;
    ScopedBackend installed{&ui};
    // No HID device here unless a test adds one: nothing reaches hidapi.
    duvid::hid::FakeHidPlatform hid;
    duvid::hid::ScopedHidPlatform hidInstalled{&hid};
    CVendrelApp app;
    Window splashAtShow;
    Window splashDuringSheet;
    int sheetsShown = 0;
};

TEST_F(Startup, SplashAloneForHalfASecondThenTheSheetWithTheVersionTitle)
{
    Run([&](Window&, Window&) { ui.After(100, [&] { ui.PressOK(); }); });

    EXPECT_EQ(app.RegistryKey(), "Local AppWizard-Generated Applications");

    // The splash: shown at once, with its title, icons and the first timer.
    EXPECT_EQ(splashAtShow.shownAt, 0u);
    EXPECT_EQ(splashAtShow.title, "Vexo Duvid Setup");
    EXPECT_EQ(splashAtShow.bigIcon, HICON{128});
    EXPECT_EQ(splashAtShow.smallIcon, HICON{128});
    ASSERT_TRUE(splashAtShow.HasTimer(1));
    EXPECT_EQ(splashAtShow.Timer(1)->periodMs, 500u);
    EXPECT_FALSE(splashAtShow.HasTimer(2));

    // The sheet, 500 ms later: one tab, OK and Cancel, no help anywhere.
    ASSERT_EQ(sheetsShown, 1);
    const Window* sheet = Only(WindowKind::Sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->shownAt, 500u);
    EXPECT_EQ(sheet->title, "Tarvik Serial Dallas Setup Utility V2.3.0.6");
    EXPECT_THAT(sheet->tabs, ElementsAre("Dallas"));
    EXPECT_THAT(sheet->buttons, ElementsAre("OK", "Cancel"));
    EXPECT_EQ(sheet->sheetFlags & PSH_HASHELP, 0u);
    EXPECT_NE(sheet->sheetFlags & PSH_NOAPPLYNOW, 0u);
    ASSERT_EQ(sheet->pageFlags.size(), 1u);
    EXPECT_EQ(sheet->pageFlags[0] & PSP_HASHELP, 0u);
    const Window* page = Only(WindowKind::Page, 106);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Dallas");

    // Behind the sheet the splash stays, disabled, with timer 1 stopped.
    EXPECT_TRUE(splashDuringSheet.alive);
    EXPECT_TRUE(splashDuringSheet.shown);
    EXPECT_FALSE(splashDuringSheet.enabled);
    EXPECT_FALSE(splashDuringSheet.HasTimer(1));

    // The card reader and drawer pages were built and destroyed unseen.
    EXPECT_EQ(Only(WindowKind::Page, 102), nullptr);
    EXPECT_EQ(Only(WindowKind::Page, 133), nullptr);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(hid.LiveSets(), 0);
    EXPECT_THAT(hid.Probed(), IsEmpty());
}

TEST_F(Startup, AllPagesShowsEveryTabInConstructionOrderTheDallasPageFirst)
{
    // A drawer controller is present: the drawer page finds it, but only
    // once its tab is chosen.
    duvid::hid::FakeHidPlatform::Interface drawer;
    drawer.path = "drawer";
    drawer.attributes = {duvid::drawer::kDrawerMatch.vendorId, 0x0202, 0x0100};
    hid.AddInterface(drawer);
    duvid::shell::StartupOptions options;
    options.allPages = true;
    app.SetStartupOptions(options);

    std::vector<std::string> probedBeforeDrawerTab;
    bool drawerWindowBeforeItsTab = true;
    bool cardReaderWindowBeforeItsTab = true;
    Run([&](Window&, Window& sheet) {
        ui.After(1000, [&] {
            drawerWindowBeforeItsTab = sheet.pages[2] != nullptr;
            probedBeforeDrawerTab = hid.Probed();
            EXPECT_TRUE(ui.SelectPage(2));
        });
        ui.After(1500, [&] {
            cardReaderWindowBeforeItsTab = sheet.pages[0] != nullptr;
            EXPECT_TRUE(ui.SelectPage(0));
        });
        ui.After(2000, [&] { ui.PressOK(); });
    });

    const Window* sheet = Only(WindowKind::Sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Tarvik Serial Dallas Setup Utility V2.3.0.6");
    EXPECT_THAT(sheet->tabs, ElementsAre("MCR/MSR", "Dallas", "USB Drawer"));
    EXPECT_THAT(sheet->buttons, ElementsAre("OK", "Cancel"));
    EXPECT_EQ(sheet->sheetFlags & PSH_HASHELP, 0u);
    EXPECT_NE(sheet->sheetFlags & PSH_NOAPPLYNOW, 0u);
    ASSERT_EQ(sheet->pageFlags.size(), 3u);
    for (uint32_t flags : sheet->pageFlags)
        EXPECT_EQ(flags & PSP_HASHELP, 0u);

    // The Dallas page came up with the sheet; the others when chosen.
    const Window* dallas = Only(WindowKind::Page, 106);
    const Window* drawerPage = Only(WindowKind::Page, 133);
    const Window* cardReader = Only(WindowKind::Page, 102);
    ASSERT_NE(dallas, nullptr);
    ASSERT_NE(drawerPage, nullptr);
    ASSERT_NE(cardReader, nullptr);
    EXPECT_EQ(dallas->createdAt, 500u);
    EXPECT_FALSE(drawerWindowBeforeItsTab);
    EXPECT_FALSE(cardReaderWindowBeforeItsTab);
    EXPECT_EQ(drawerPage->createdAt, 1500u);
    EXPECT_EQ(cardReader->createdAt, 2000u);

    // The drawer's search ran once, when its tab was first chosen; the card
    // reader's, when its tab was, passed the drawer over and opened nothing.
    EXPECT_THAT(probedBeforeDrawerTab, IsEmpty());
    EXPECT_THAT(hid.Probed(), ElementsAre("drawer", "drawer"));
    EXPECT_THAT(hid.Opened(), ElementsAre("drawer"));
    EXPECT_EQ(drawerPage->Control(duvid::res::IDC_DRAWER_VERSION).text, "USB 0.100");
    // Without a reader on USB the card reader page turned to COM5, which
    // cannot be opened here.
    EXPECT_EQ(cardReader->Control(duvid::res::IDC_CARD_VERSION).text, "Unknown version");
    // Its handle closed with the page, after the sheet.
    EXPECT_EQ(hid.OpenHandles(), 0u);
    EXPECT_EQ(hid.BadCloses(), 0);
    EXPECT_THAT(ui.Boxes(), IsEmpty());
}

TEST(StartupOptions, ArgumentsAreTakenOrRefused)
{
    struct Case {
        std::vector<const char*> args;
        bool allPages;
        bool help;
        bool refused;
        bool version = false;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"--version"}, false, false, false, true},
        {{"-V"}, false, false, false, true},
        {{"--all-pages"}, true, false, false},
        {{"--help"}, false, true, false},
        {{"-h"}, false, true, false},
        {{"--all-pages", "--help"}, true, true, false},
        // A mistyped option does not start another program than the one asked for.
        {{"--all-page"}, false, false, true},
        {{"--all-pages", "COM5"}, true, false, true},
        {{""}, false, false, true},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"DuvidSetup"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        const duvid::shell::StartupOptions o =
            duvid::shell::ParseStartupOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.error.empty(), !c.refused) << o.error;
        if (!c.refused) {
            EXPECT_EQ(o.allPages, c.allPages);
            EXPECT_EQ(o.help, c.help);
            EXPECT_EQ(o.version, c.version);
        }
    }
    EXPECT_THAT(duvid::shell::StartupUsage("DuvidSetup"), testing::HasSubstr("--all-pages"));
}

TEST_F(Startup, EveryWayOfClosingTheSheetEndsTheProgramHalfASecondLater)
{
    struct Case {
        const char* name;
        std::function<bool(HeadlessBackend&)> close;
        int sheetResult;
    };
    const Case cases[] = {
        {"OK", [](HeadlessBackend& b) { return b.PressOK(); }, IDOK},
        {"Cancel", [](HeadlessBackend& b) { return b.PressCancel(); }, IDCANCEL},
        {"close box", [](HeadlessBackend& b) { return b.PressCloseBox(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessBackend backend;
        ScopedBackend use(&backend);
        bool closed = false;
        backend.OnShown([&](Window& w) {
            if (w.kind == WindowKind::Sheet)
                backend.After(1000, [&] { closed = c.close(backend); });
        });
        CVendrelApp localApp;
        EXPECT_EQ(localApp.InitInstance(), FALSE);
        EXPECT_TRUE(closed);
        EXPECT_THAT(backend.Errors(), IsEmpty());

        const Window* sheet = nullptr;
        const Window* splash = nullptr;
        for (auto& w : backend.Windows()) {
            if (w->kind == WindowKind::Sheet)
                sheet = w.get();
            if (w->templateId == 130)
                splash = w.get();
        }
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(sheet->destroyedAt, 1500u);
        ASSERT_TRUE(sheet->result.has_value());
        EXPECT_EQ(*sheet->result, c.sheetResult);
        // Timer 2 closes the splash with the cancel result 500 ms later.
        EXPECT_THAT(backend.Log(), Contains("2000 timer dialog 130 2"));
        EXPECT_FALSE(splash->alive);
        EXPECT_EQ(splash->destroyedAt, 2000u);
        ASSERT_TRUE(splash->result.has_value());
        EXPECT_EQ(*splash->result, IDCANCEL);
        EXPECT_TRUE(splash->timers.empty());
    }
}

TEST_F(Startup, HelpRequestsShowNotSupportYet)
{
    // Once on the splash alone, once while the sheet runs.
    ui.At(100, [&] { ui.RequestHelp(); });
    Run([&](Window&, Window&) {
        ui.After(100, [&] { ui.RequestHelp(); });
        ui.After(200, [&] { ui.PressCancel(); });
    });
    ASSERT_EQ(ui.Boxes().size(), 2u);
    for (const BoxRecord& box : ui.Boxes()) {
        EXPECT_EQ(box.text, "Not support yet");
        EXPECT_EQ(box.caption, "DuvidSetup");
        EXPECT_EQ(box.type, unsigned(MB_OK));
    }
    EXPECT_EQ(ui.Boxes()[0].at, 100u);
    EXPECT_EQ(ui.Boxes()[1].at, 600u);
    // The sheet still opened on time after the first box.
    EXPECT_EQ(sheetsShown, 1);
}

TEST_F(Startup, MinimisedSplashDrawsItsIconCentred)
{
    CDuvidSetupDlg dlg;
    EXPECT_EQ(dlg.OnQueryDragIcon(), HICON{128});
    Window& w = ui.Create(dlg);
    ui.Paint(dlg);
    EXPECT_THAT(w.iconDraws, IsEmpty());

    ui.SetIconic(dlg, true);
    ui.Paint(dlg);
    ASSERT_EQ(w.iconDraws.size(), 1u);
    RECT rc;
    dlg.GetClientRect(&rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    ASSERT_GT(width, 32);
    const IconDraw& d = w.iconDraws[0];
    EXPECT_EQ(d.icon, HICON{128});
    // Centred, an odd leftover pixel going to the right and bottom.
    EXPECT_EQ(d.x, (width - 32 + 1) / 2);
    EXPECT_EQ(d.y, (height - 32 + 1) / 2);
    ui.Destroy(dlg);
}

TEST_F(Startup, SplashThatCannotBeCreatedEndsTheProgramWithAFailure)
{
    UnregisterDialogTemplate(130);
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_NE(app.ExitInstance(), 0);
}

} // namespace
