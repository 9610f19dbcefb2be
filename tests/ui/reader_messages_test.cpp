// Message boxes asked for by another thread (the serial reader thread):
// handed over without waiting, shown when the window thread runs its loop.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "serial/line.h"
#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;

class ReaderMessageTest : public UiTest {
protected:
    ~ReaderMessageTest() override { DiscardPendingReaderMessages(); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ui.Boxes())
            texts.push_back(box.text);
        return texts;
    }
};

TEST_F(ReaderMessageTest, TheWindowThreadMayWaitForTheThreadThatPosts)
{
    // As CPorts::Close waits for the reader thread: the handler joins the
    // thread that asks for a box. Waiting for the window thread there would
    // hang both.
    TestPage page;
    CPropertySheet sheet("s");
    sheet.AddPage(&page);
    ScopedInstall<&serial::SetReaderMessageSink> sink(PostReaderMessage);  // as the shell does
    size_t boxesInHandler = 99;
    page.onClick = [&](TestPage&, int) {
        std::thread reader([] { serial::ShowReaderMessage("Receive Queue FULL!"); });
        reader.join();
        boxesInHandler = ui.Boxes().size();
    };
    Window* sheetWindow = nullptr;
    ui.OnShown([&](Window& w) {
        sheetWindow = &w;
        ui.Click(page, kGo);
        ui.After(100, [&] { ui.PressOK(); });
    });
    sheet.DoModal();

    EXPECT_EQ(boxesInHandler, 0u);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    const auto& box = ui.Boxes()[0];
    EXPECT_EQ(box.text, "Receive Queue FULL!");
    EXPECT_EQ(box.caption, "DuvidSetup");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(box.owner, sheetWindow);
    EXPECT_EQ(box.at, 0u);  // at the loop's first turn after the handler
    EXPECT_GE(ui.Wakes(), 1);
}

TEST_F(ReaderMessageTest, NothingIsShownOutsideALoop)
{
    std::thread([] { PostReaderMessage("Error while creating ThreadReadComm(5)"); }).join();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(PendingReaderMessageCount(), 1u);
    ui.RunFor(0);
    EXPECT_THAT(BoxTexts(), ElementsAre("Error while creating ThreadReadComm(5)"));
    EXPECT_EQ(PendingReaderMessageCount(), 0u);
}

TEST_F(ReaderMessageTest, RepeatsWhileOneIsPendingAreCoalesced)
{
    PostReaderMessage("Receive Queue FULL!");
    PostReaderMessage("Receive Queue FULL!");
    PostReaderMessage("Error while creating ThreadReadComm(5)");
    PostReaderMessage("Receive Queue FULL!");
    EXPECT_EQ(PendingReaderMessageCount(), 2u);
    ui.RunFor(0);
    EXPECT_THAT(BoxTexts(), ElementsAre("Receive Queue FULL!", "Error while creating ThreadReadComm(5)"));

    // Once shown, the same text makes a new box.
    PostReaderMessage("Receive Queue FULL!");
    ui.RunFor(0);
    EXPECT_EQ(ui.Boxes().size(), 3u);
}

TEST_F(ReaderMessageTest, ARepeatWhileTheBoxIsUpIsDropped)
{
    ui.onBox = [](const headless::BoxRecord&) -> std::optional<int> {
        std::thread([] { PostReaderMessage("Receive Queue FULL!"); }).join();
        return std::nullopt;
    };
    PostReaderMessage("Receive Queue FULL!");
    ui.RunFor(0);
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(PendingReaderMessageCount(), 0u);
}

TEST_F(ReaderMessageTest, ManyThreadsPostWhileTheLoopRuns)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([t, &go] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 300; ++i)
                PostReaderMessage("message " + std::to_string((t + i) % 3));
        });
    go = true;
    for (int turn = 0; turn < 200; ++turn)
        ui.RunFor(1);
    for (auto& p : posters)
        p.join();
    ui.RunFor(0);
    EXPECT_EQ(PendingReaderMessageCount(), 0u);
    ASSERT_FALSE(ui.Boxes().empty());
    for (const auto& box : ui.Boxes())
        EXPECT_THAT(box.text, ::testing::AnyOf("message 0", "message 1", "message 2"));
}

} // namespace
} // namespace duvid::ui::test
