// SET and SET DEFAULT on the card reader page, on both links: the frames
// and reports written, the progress bar at each, the questions and
// messages, and the buttons afterwards.
#include "page_fixture.h"

namespace cardreader_page_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The serial frames of SET for what kSettingsPayload and the error report
// code "E" put on the page: pair 1/2, tracks 1 and 2, everything on.
const std::vector<Bytes> kReadSettingsFrames = {
    CommandFrame(0x07, 0xFF), CommandFrame(0x01, 0x01), CommandFrame(0x02, 0x03), CommandFrame(0x03, 0x03), CommandFrame(0x04, 0x01),
    CommandFrame(0x05, 0x01), CommandFrame(0x0B, '%'),  CommandFrame(0x0C, ';'),  CommandFrame(0x08, '?'),  CommandFrame(0x09, '?'),
    CommandFrame(0x0E, 0x01, Text("E")),
};
// The bar at each of those writes.
const std::vector<int> kReadSettingsPositions = {1, 1, 4, 7, 10, 13, 16, 19, 25, 28, 29};

// The controller acknowledges each setting command unless a test says otherwise. Changes to what
// the reading finds belong before Ready(), and a `script` aimed at SET's writes belongs after it,
// or it would meet the three queries too.
class SerialSet : public CardPageTest {
protected:
    // The page read from the controller, with its events forgotten.
    void Ready()
    {
        // Boxes pile up over the pages of one test, so the count is compared with the one before.
        // NoTrackAsksBeforeSwitchingTheReaderOff calls this twice, and the first round's question
        // is still in the list.
        const size_t boxesBefore = ui.Boxes().size();
        CreatePage();
        ASSERT_EQ(ui.Boxes().size(), boxesBefore);
        // Drops the three queries together with their bar positions, so Writes() and
        // progressAtWrite both start at SET's first frame and stay in step.
        ClearEvents();
    }

    // True only when all three buttons are off; a single enabled one makes it false.
    // WritesWhatThePageShows therefore also compares the whole set of enabled controls once SET is
    // done.
    bool Locked()
    {
        return !Enabled(IDC_CARD_SET) && !Enabled(IDC_CARD_SET_DEFAULT) && !Enabled(IDC_CARD_CLEAR_TEST);
    }
};

TEST_F(SerialSet, WritesWhatThePageShows)
{
    Ready();
    // Gives the test window some content, so that finding it empty after SET means something.
    ASSERT_TRUE(ui.Type(*page, IDC_CARD_TEST_TEXT, "%B1234?\r\n"));
    std::vector<bool> lockedAtWrite;
    // Sampled at each write because the buttons are on again by the time Click returns. Returning
    // nullopt leaves the answer to the fixture, which acknowledges; an empty Bytes would mean
    // silence instead.
    script = [&](const Bytes&) -> std::optional<Bytes> {
        lockedAtWrite.push_back(Locked());
        return std::nullopt;
    };
    int progressAtBox = -1;
    // The bar is back at 0 once Click returns, so its full position can only be seen while the
    // closing message is up.
    ui.onBox = [&](const BoxRecord&) -> std::optional<int> {
        progressAtBox = Progress();
        return std::nullopt;
    };
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(Writes(), ElementsAreArray(kReadSettingsFrames));
    // Each sentinel has its own step of three, sent or not: 0x0D is left out because track 3 is
    // off, yet the bar goes from 19 at 0x0C to 25 at 0x08, passing 22.
    EXPECT_THAT(progressAtWrite, ElementsAreArray(kReadSettingsPositions));
    EXPECT_EQ(C(IDC_CARD_PROGRESS).rangeLower, 0);
    EXPECT_EQ(C(IDC_CARD_PROGRESS).rangeUpper, 34);
    EXPECT_THAT(lockedAtWrite, testing::Each(true));
    // The port is opened once for the whole sequence.
    const auto events = term.Events();
    EXPECT_EQ(events.front().kind, LineEvent::Kind::Open);
    EXPECT_EQ(events.back().kind, LineEvent::Kind::Close);
    EXPECT_FALSE(term.IsOpen());

    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
    EXPECT_EQ(progressAtBox, 34);
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(C(IDC_CARD_TEST_TEXT).text, "");
    EXPECT_EQ(W().focus, IDC_CARD_TEST_TEXT);
    EXPECT_FALSE(Locked());
    EXPECT_EQ(EnabledControls(), AllBut({IDC_CARD_TRACK3, IDC_CARD_CR3}));
}

// Track 1 off turns the track bits 0x03 into 0x02 and drops its sentinel frame 0x0B. Carriage
// returns off send 0xF0 in place of their bits, and end sentinels off send 0xFF and drop 0x08 and
// 0x09.
TEST_F(SerialSet, ChangesMadeOnThePageGoOut)
{
    Ready();
    ASSERT_TRUE(Click(IDC_CARD_TRACK1));            // off
    ASSERT_TRUE(Click(IDC_CARD_USE_END_SENTINEL));  // off
    ASSERT_TRUE(Click(IDC_CARD_USE_CR));            // off
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_START_SENTINEL2, "*"));
    // Four characters as typed: X, #, a backslash and n. The page sends them unconverted, hence
    // the length 0x04 in the last frame.
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_ERROR_CODE, "X#\\n"));
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(Writes(), ElementsAre(CommandFrame(0x07, 0xFF), CommandFrame(0x01, 0x01), CommandFrame(0x02, 0x02), CommandFrame(0x03, 0xF0),
                                      CommandFrame(0x04, 0xFF), CommandFrame(0x05, 0x01), CommandFrame(0x0C, '*'),
                                      CommandFrame(0x0E, 0x04, Text("X#\\n"))));
    // The start sentinel left out for track 1 still moves the bar, from 13 to 19. The end
    // sentinels, switched off as a group, do not: the code goes out at 20 instead of 29.
    EXPECT_THAT(progressAtWrite, ElementsAre(1, 1, 4, 7, 10, 13, 19, 20));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
}

TEST_F(SerialSet, NoTrackAsksBeforeSwitchingTheReaderOff)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Ready();
        for (int id : {IDC_CARD_TRACK1, IDC_CARD_TRACK2})
            ASSERT_TRUE(Click(id));
        // Queued before the click, since the question is asked and answered inside it.
        ui.QueueAnswer(answer);
        const size_t boxesBefore = ui.Boxes().size();
        ASSERT_TRUE(Click(IDC_CARD_SET));

        // The index is the count before the click, so this is the first box SET raised, whatever
        // earlier rounds left in the list.
        const BoxRecord& question = ui.Boxes().at(boxesBefore);
        EXPECT_EQ(question.text, "Not selected track number.\r\nDo you want disable MCR function?");
        EXPECT_EQ(question.type, static_cast<unsigned>(MB_YESNO));
        if (answer == IDNO) {
            EXPECT_EQ(ui.Boxes().size(), boxesBefore + 1);
            // "No" comes back before the port is touched for writing and puts the focus on the
            // first track box, with the buttons still usable.
            EXPECT_THAT(Writes(), IsEmpty());
            EXPECT_EQ(W().focus, IDC_CARD_TRACK1);
            EXPECT_FALSE(Locked());
        } else {
            // Stops the test before the index below could run past the end of a shorter list.
            ASSERT_GE(Writes().size(), 3u);
            // The tracks command is the third frame. With no track it carries 0x80 rather than an
            // empty bit mask.
            EXPECT_EQ(Writes()[2], CommandFrame(0x02, 0x80));
            EXPECT_EQ(ui.Boxes().back().text, "Setup complete!");
        }
        page.reset();
    }
    EXPECT_THAT(ui.Errors(), IsEmpty());
}

TEST_F(SerialSet, UnacknowledgedCommandLocksTheButtons)
{
    Ready();
    // The tracks command goes unanswered.
    int writes = 0;
    // Byte 3 of a frame is the command. The empty answer for 0x02 holds back the acknowledgement,
    // while nullopt lets the other commands be acknowledged as usual.
    script = [&](const Bytes& w) -> std::optional<Bytes> {
        ++writes;
        if (w[3] == 0x02)
            return Bytes{};
        return std::nullopt;
    };
    ASSERT_TRUE(Click(IDC_CARD_SET));

    // The first try and three more of the same frame, then SET gives up; none of the later
    // commands is sent.
    EXPECT_THAT(Writes(), ElementsAre(CommandFrame(0x07, 0xFF), CommandFrame(0x01, 0x01), CommandFrame(0x02, 0x03), CommandFrame(0x02, 0x03),
                                      CommandFrame(0x02, 0x03), CommandFrame(0x02, 0x03)));
    EXPECT_THAT(BoxTexts(), ElementsAre("Error communication"));
    // A failed SET leaves the bar where it stopped, at the tracks command's position; only a
    // completed one returns it to 0.
    EXPECT_EQ(Progress(), 4);
    EXPECT_FALSE(term.IsOpen());
    EXPECT_TRUE(Locked());
    EXPECT_FALSE(Click(IDC_CARD_SET));
    EXPECT_FALSE(Click(IDC_CARD_SET_DEFAULT));
    EXPECT_FALSE(Click(IDC_CARD_CLEAR_TEST));
    // The settings themselves can still be changed.
    EXPECT_TRUE(Click(IDC_CARD_USE_START_SENTINEL));
    // The switch was on after the reading, so the one click turned it off, and its handler still
    // disables the fields while the buttons are locked.
    EXPECT_FALSE(Enabled(IDC_CARD_START_SENTINEL1));
    EXPECT_TRUE(ui.ReplaceText(*page, IDC_CARD_ERROR_CODE, "Q"));
}

TEST_F(SerialSet, PortThatCannotBeOpenedLocksTheButtonsSilently)
{
    Ready();
    // Openings are counted from this call, so 1 is SET's own and not one of the reading's. The
    // count below shows that a failed opening is not tried again.
    FailOpens({1});
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_EQ(failingOpens->opens, 1);
    EXPECT_THAT(Writes(), IsEmpty());
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_TRUE(Locked());
    EXPECT_EQ(Progress(), 0);
}

TEST_F(SerialSet, OverlongErrorCodeIsNamedAndSetGoesOn)
{
    // A code longer than the field takes can only come from the reader.
    errorCodeReply = ReplyFrame('E', Text("ABCDEFGHIJKL"));
    Ready();
    // The serial reading shows all twelve characters: the field's limit of 9 holds for typing, not
    // for text the page puts there.
    ASSERT_EQ(C(IDC_CARD_ERROR_CODE).text, "ABCDEFGHIJKL");
    // Not taken: the members after the code keep their values.
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_END_SENTINEL1, "!"));
    // Recorded during the writes because a completed SET moves the focus on to the test window.
    std::vector<int> focusAtWrite;
    script = [&](const Bytes&) -> std::optional<Bytes> {
        focusAtWrite.push_back(W().focus);
        return std::nullopt;
    };
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(BoxTexts(), ElementsAre("Enter no more than 9 characters.", "Setup complete!"));
    // The field was focused, and SET went on.
    ASSERT_FALSE(focusAtWrite.empty());
    EXPECT_EQ(focusAtWrite.front(), IDC_CARD_ERROR_CODE);
    const auto w = Writes();
    // The old '?' goes out although the field shows "!": taking the controls stopped at the
    // overlong code, before it reached the end sentinels.
    EXPECT_NE(std::find(w.begin(), w.end(), CommandFrame(0x08, '?')), w.end());
    // The twelve characters are cut to the first nine, and the length byte counts what is sent.
    EXPECT_EQ(w.back(), CommandFrame(0x0E, 0x09, Text("ABCDEFGHI")));
}

TEST_F(SerialSet, ErrorCodeBytesGoBackAsTheyCame)
{
    // Bytes above 0x7F are one character each on the page and must return as one byte each. The
    // length stays 4; sending the UTF-8 form of 0xE9 alone would make it longer.
    errorCodeReply = ReplyFrame('E', {'E', 0xE9, 0x80, 0xFF});
    Ready();
    ASSERT_TRUE(Click(IDC_CARD_SET));
    EXPECT_EQ(Writes().back(), CommandFrame(0x0E, 0x04, {'E', 0xE9, 0x80, 0xFF}));
}

TEST_F(SerialSet, CharacterThatIsNoByteStopsSetBeforeAnythingIsWritten)
{
    Ready();
    // The euro sign is U+20AC, above the 0xFF that one byte can hold.
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_ERROR_CODE, "E\xE2\x82\xAC"));  // E€
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(BoxTexts(), ElementsAre("The Error Report Code has a character out of range.(MAX \\xFF)"));
    // Stricter than having no writes: the port is not even opened, so the check comes before the
    // link is used.
    EXPECT_THAT(term.Events(), IsEmpty());
    EXPECT_EQ(W().focus, IDC_CARD_ERROR_CODE);
    EXPECT_FALSE(Locked());
}

TEST_F(SerialSet, SetDefaultAsksFirst)
{
    Ready();
    ui.QueueAnswer(IDNO);
    ASSERT_TRUE(Click(IDC_CARD_SET_DEFAULT));
    EXPECT_THAT(BoxTexts(), ElementsAre("All setting will change to factory setting.\nAre you agree?"));
    EXPECT_EQ(ui.Boxes()[0].type, static_cast<unsigned>(MB_YESNO));
    EXPECT_THAT(term.Events(), IsEmpty());
    // The factory settings switch all three tracks on, so an unticked track 3 shows that "No" left
    // the page alone as well.
    EXPECT_EQ(C(IDC_CARD_TRACK3).check, 0);
}

TEST_F(SerialSet, SetDefaultWritesTheFactorySettingsForThePair)
{
    // Pair 2/3, end sentinels and the error report code off.
    settingsReply = ReplyFrame('S', {0x01, 1, 0, 0, 1, 1, 0, 0, 0x02, '%', ';', ';', '?', '?', '?'});
    Ready();
    // Makes sure the fields start disabled, as the check after SET DEFAULT depends on it.
    ASSERT_FALSE(Enabled(IDC_CARD_END_SENTINEL2));
    ui.QueueAnswer(IDYES);
    ASSERT_TRUE(Click(IDC_CARD_SET_DEFAULT));

    EXPECT_THAT(BoxTexts(), ElementsAre("All setting will change to factory setting.\nAre you agree?",
                                        "Setup complete!"));
    // The pair is kept (0x07 with 0x01) and the rest is replaced: all tracks, 0x07, even track 1
    // whose box is disabled; carriage returns for the pair's tracks 2 and 3, 0x06; and, with three
    // tracks on, all six sentinels.
    EXPECT_THAT(Writes(),
                ElementsAre(CommandFrame(0x07, 0x01), CommandFrame(0x01, 0x01), CommandFrame(0x02, 0x07), CommandFrame(0x03, 0x06),
                            CommandFrame(0x04, 0x01), CommandFrame(0x05, 0x01), CommandFrame(0x0B, '%'), CommandFrame(0x0C, ';'),
                            CommandFrame(0x0D, ';'), CommandFrame(0x08, '?'), CommandFrame(0x09, '?'), CommandFrame(0x0A, '?'),
                            CommandFrame(0x0E, 0x01, Text("E"))));
    // Shown on the page, but no control's enabling changed.
    EXPECT_EQ(C(IDC_CARD_USE_END_SENTINEL).check, 1);
    EXPECT_EQ(C(IDC_CARD_END_SENTINEL2).text, "?");
    EXPECT_FALSE(Enabled(IDC_CARD_END_SENTINEL2));
    EXPECT_FALSE(Enabled(IDC_CARD_ERROR_CODE));
    EXPECT_FALSE(Enabled(IDC_CARD_TRACK1));
}

// ---- The USB link -------------------------------------------------------------

class UsbSet : public CardPageTest {
protected:
    // Nothing needs clearing here: the reading fetches its report with GetFeature, so usb.sent is
    // still empty when a test clicks SET. It plugs in a reader on every call, so it is meant for
    // one call per test.
    void Ready()
    {
        PlugUsbReader();
        CreatePage();
        ASSERT_FALSE(page->m_useSerial);
        ASSERT_THAT(ui.Boxes(), IsEmpty());
    }

    bool Locked()
    {
        return !Enabled(IDC_CARD_SET) && !Enabled(IDC_CARD_SET_DEFAULT) && !Enabled(IDC_CARD_CLEAR_TEST);
    }
};

TEST_F(UsbSet, CommandsGoOutInsideTheBracket)
{
    Ready();
    ASSERT_TRUE(Click(IDC_CARD_SET));

    std::vector<Bytes> expected{CommandReport('S', 'I')};
    for (const Bytes& f : kReadSettingsFrames) {
        // The serial frame goes unchanged behind report id 1, so both links are checked against
        // the same list of commands.
        Bytes r{0x01};
        r.insert(r.end(), f.begin(), f.end());
        expected.push_back(FeatureReport(r));
    }
    expected.push_back(CommandReport('S', 'O'));
    EXPECT_THAT(usb.sent, ElementsAreArray(expected));
    // The bar as it stood at each report: before SET's range was set, then
    // along the steps, 34 at the bracket's end.
    std::vector<int> positions{0};
    positions.insert(positions.end(), kReadSettingsPositions.begin(), kReadSettingsPositions.end());
    positions.push_back(34);
    EXPECT_THAT(usb.progressAtSet, ElementsAreArray(positions));
    EXPECT_THAT(term.Events(), IsEmpty());
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
    EXPECT_FALSE(Locked());
    EXPECT_EQ(Progress(), 0);
}

// Another program's turn on the reader: SET waits for it, 10 s at most,
// and then says so and sends nothing; its bracket goes out whole, holding
// the lock, which the page lets go once SET is done.
TEST_F(UsbSet, AnotherProgramsTurnIsWaitedForOrToldAndNothingGoesOut)
{
    Ready();
    const uint64_t click = term.NowUs() / 1000;
    // An absolute time on the terminal's clock, not a duration. The other program lets go 3 s
    // after the click, well within the page's wait.
    locks.HeldByAnotherUntil("card-reader", click + 3000);
    ASSERT_TRUE(Click(IDC_CARD_SET));
    EXPECT_GE(term.NowUs() / 1000, click + 3000);
    ASSERT_EQ(usb.sent.size(), kReadSettingsFrames.size() + 2);
    EXPECT_THAT(usb.lockedAtSet, testing::Each(true));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
    EXPECT_FALSE(locks.Held("card-reader"));

    // Only the reports are cleared, so that the second click can be shown to send none, not even
    // the bracket's start.
    usb.sent.clear();
    const size_t boxes = ui.Boxes().size();
    const uint64_t again = term.NowUs() / 1000;
    // 60 s outlasts the wait, so the page gives up exactly kLockWaitMs after the click.
    locks.HeldByAnotherUntil("card-reader", again + 60000);
    ASSERT_TRUE(Click(IDC_CARD_SET));
    EXPECT_EQ(term.NowUs() / 1000, again + duvid::hid::kLockWaitMs);
    EXPECT_THAT(usb.sent, IsEmpty());
    ASSERT_EQ(ui.Boxes().size(), boxes + 1);
    EXPECT_EQ(ui.Boxes().back().text, "The USB card reader is in use by another program.\nPress SET again once it is done.");
    // Unlike a failed command, a busy reader leaves the buttons on, so SET can be pressed again as
    // the message asks.
    EXPECT_FALSE(Locked());
    EXPECT_FALSE(locks.Held("card-reader"));
}

TEST_F(UsbSet, SetDefaultWithPair23)
{
    Ready();
    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_23));
    ui.QueueAnswer(IDYES);
    ASSERT_TRUE(Click(IDC_CARD_SET_DEFAULT));

    // Thirteen commands and the two ends of the bracket. The start takes index 0, so sent[n] is
    // the nth command and sent[13] the error report code.
    ASSERT_EQ(usb.sent.size(), 15u);
    EXPECT_EQ(usb.sent.front(), CommandReport('S', 'I'));
    EXPECT_EQ(usb.sent[1], CommandReport(0x07, 0x01));
    EXPECT_EQ(usb.sent[3], CommandReport(0x02, 0x07));
    EXPECT_EQ(usb.sent[4], CommandReport(0x03, 0x06));
    EXPECT_EQ(usb.sent[13], CommandReport(0x0E, 0x01, Text("E")));
    EXPECT_EQ(usb.sent.back(), CommandReport('S', 'O'));
}

TEST_F(UsbSet, RefusedReports)
{
    struct Case {
        const char* name;
        std::set<int> refuse;  // SetFeature calls, counted from 1
        size_t sent;
        std::vector<std::string> boxes;
    };
    // Refused reports count as sent. Call 1 is the bracket's start, so the tracks command, third
    // in order, is call 4. Refused four times, it ends SET at 7 reports without the bracket's end;
    // refused three times, it passes on the fourth try and the usual 13 become 16. Either end of
    // the bracket is tried once and fails without a message.
    const Case cases[] = {
        {"bracket start", {1}, 1, {}},
        {"bracket end", {13}, 13, {}},
        {"a command four times", {4, 5, 6, 7}, 7, {"Error communication"}},
        {"a command three times", {4, 5, 6}, 16, {"Setup complete!"}},
    };
    // Plugged in once for all cases; each case only creates a new page on the same reader.
    PlugUsbReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usb.sent.clear();
        // The refusals go by this counter, which runs on across pages, so it must start again for
        // each case.
        usb.sets = 0;
        usb.refuse = c.refuse;
        const size_t boxesBefore = ui.Boxes().size();
        CreatePage();
        ASSERT_TRUE(Click(IDC_CARD_SET));
        EXPECT_EQ(usb.sent.size(), c.sent);
        const std::vector<std::string> all = BoxTexts();
        // Only the boxes of this case, as the list also holds those of the cases before.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(boxesBefore), all.end()),
                  c.boxes);
        // Anything short of "Setup complete!" locks the buttons, the two silent bracket failures
        // included. The empty() test comes first so that boxes[0] is read only when there is one.
        EXPECT_EQ(Locked(), c.boxes.empty() || c.boxes[0] != "Setup complete!");
        page.reset();
    }
}

} // namespace
} // namespace cardreader_page_test
