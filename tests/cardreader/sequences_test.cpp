// The result records of the card reader's sequences, on both links against
// the simulated reader: what a reading that stops short names, and what a
// write that stops reports as acknowledged. (What the page shows is the
// page tests' business; here the view only answers the questions.)
#include "cardreader/sequences.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/pause.h"
#include "serial/Ports.h"
#include "settings_print.h"
#include "sim/cardreader.h"
#include "sim/cardreader_usb.h"
#include "sim/virtual_terminal.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace duvid::cardreader;
using duvid::sim::CardReaderFunction;
using duvid::sim::CardReaderState;
using duvid::sim::Faults;
using duvid::sim::UsbCardReader;
using duvid::sim::VirtualTerminal;

// Answers Yes to every question, and keeps which were asked.
class AnsweringView final : public ICardReaderView {
public:
    void Message(const std::string&) override {}
    bool Ask(Question question, const std::string&) override
    {
        asked.push_back(question);
        // True stands for Yes, so a sequence goes on past its question and the test sees what
        // follows it.
        return true;
    }
    void SetVersionLabel(const std::string&) override {}
    void DisableAll() override {}
    void DisableSet() override {}
    void LockButtons(bool) override {}
    void Enable(const Enabling&) override {}
    void Focus(Item) override {}
    void RequestCancel() override {}
    void ShowValues(const Settings&) override {}
    void ClearTestText() override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}

    // The list grows over the whole test, so it gives the order of questions across several
    // sequences.
    std::vector<Question> asked;
};

std::vector<uint8_t> Codes(const std::vector<Command>& commands)
{
    std::vector<uint8_t> codes;
    for (const Command& c : commands)
        codes.push_back(c.code);
    return codes;
}

class SerialSequences : public testing::Test {
protected:
    // This is a reference into the simulated reader's own state; a test changes it to decide what
    // the next reading finds.
    CardReaderState& Sim() { return term.GetController().Function<CardReaderFunction>().State(); }
    // A Connection has a place for both links. On the serial one the HID handle is the invalid
    // value, and the port is the fixture's own.
    Connection Link() { return {duvid::cardreader::Link::Serial, port, duvid::hid::kInvalidHidHandle}; }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    AnsweringView view;
};

TEST_F(SerialSequences, AReadingThatStopsShortNamesTheStepAndKeepsWhatCameBefore)
{
    struct Case {
        const char* name;
        std::function<void(Faults&)> fault;
        ReadOutcome outcome;
        ReadStep failedStep;
        bool versionRead;
        bool settingsRead;
    };
    // The version is read first, so it survives a failure of either later query. The settings are
    // present only when both the error code and the settings query were answered: losing the error
    // code alone already leaves them empty.
    const Case cases[] = {
        {"all answered", [](Faults&) {}, ReadOutcome::Ready, ReadStep::None, true, true},
        {"silent controller", [](Faults& f) { f.silence = true; }, ReadOutcome::NoReader, ReadStep::Version, false,
         false},
        {"error report code query silent", [](Faults& f) { f.noAckCode = kCmdQueryErrorCode; }, ReadOutcome::NoReader,
         ReadStep::ErrorCode, true, false},
        {"settings query silent", [](Faults& f) { f.noAckCode = kCmdQuerySettings; }, ReadOutcome::NoReader,
         ReadStep::Settings, true, false},
    };
    term.GetController().SetVersionText("STD 1.10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault function only sets its own field, so everything left from the case before has to
        // go first.
        term.GetController().ClearFaults();
        c.fault(term.GetController().GetFaults());
        Settings values;
        const ReadResult r = ReadCardReader(Link(), values, view);
        // Before a double colon only types and namespaces are looked up, so this names the type
        // although the fixture has a method called Link.
        EXPECT_EQ(r.link, Link::Serial);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.failedStep, c.failedStep);
        EXPECT_FALSE(r.portFailed);
        EXPECT_FALSE(r.firmwareTooOld);
        // The recorded text lacks the leading space that SerialVersionText puts in front.
        EXPECT_EQ(r.versionText, c.versionRead ? "STD 1.10" : "");
        EXPECT_EQ(r.versionNumber, c.versionRead ? std::optional<int>(110) : std::nullopt);
        EXPECT_EQ(r.settings.has_value(), c.settingsRead);
        term.GetController().ClearFaults();
        // Virtual time moves only in a pause. This second delivers whatever falls due on the line
        // within it, so that it does not reach the next case.
        duvid::Pause(1000);
    }
}

TEST_F(SerialSequences, TooOldFirmwareIsReportedAndTheReaderIsReadAllTheSame)
{
    term.GetController().SetVersionText("STD 1.09");
    Sim().errorCode = {'X', 0xE9};
    Settings values;
    const ReadResult r = ReadCardReader(Link(), values, view);
    // The outcome alone does not tell that the firmware is too old; a caller has to look at
    // firmwareTooOld as well.
    EXPECT_EQ(r.outcome, ReadOutcome::Ready);
    EXPECT_TRUE(r.firmwareTooOld);
    EXPECT_EQ(r.versionText, "STD 1.09");
    EXPECT_EQ(r.versionNumber, 109);
    ASSERT_TRUE(r.settings.has_value());
    // The record holds the reader's bytes; the page's values their
    // characters.
    EXPECT_EQ(r.settings->errorCode, std::string("X\xE9"));
    // The byte 0xE9 stays one byte in the record and becomes the character U+00E9 in the values,
    // so the two strings are not interchangeable.
    EXPECT_EQ(values.errorCode, "X\u00E9");
}

TEST_F(SerialSequences, ASetThatStopsReportsTheCommandAndOnlyTheEarlierOnesAsAcknowledged)
{
    Settings written = FactorySettings({});
    term.GetController().GetFaults().noAckCode = kCmdCarriageReturn;
    // SetCardReader takes the page's form of the settings, which ShownSettings makes from a
    // record, whereas WriteSteps below takes the record itself.
    const WriteResult r = SetCardReader(Link(), ShownSettings(written), view);
    EXPECT_EQ(r.outcome, SetOutcome::NotAcknowledged);
    ASSERT_TRUE(r.stoppedAt.has_value());
    EXPECT_EQ(r.stoppedAt->code, kCmdCarriageReturn);
    // The refused command is only in stoppedAt. With 0x03 refused, the list holds the three steps
    // before it: 0x07, 0x01 and 0x02.
    EXPECT_EQ(Codes(r.acknowledged), (std::vector<uint8_t>{kCmdTrackPair, kCmdStartSentinelOnOff, kCmdTracks}));
    term.GetController().ClearFaults();
    duvid::Pause(1000);

    // Written whole: every step, in order, and no stop.
    const WriteResult whole = SetCardReader(Link(), ShownSettings(written), view);
    EXPECT_EQ(whole.outcome, SetOutcome::Completed);
    EXPECT_FALSE(whole.stoppedAt.has_value());
    std::vector<Command> steps;
    for (const WriteStep& step : WriteSteps(written))
        steps.push_back(step.command);
    // Whole commands are compared here, arguments and text included, so this also shows that going
    // to the page's form and back changes nothing that is sent.
    EXPECT_EQ(whole.acknowledged, steps);
}

TEST_F(SerialSequences, QuestionsAreTyped)
{
    Settings none = FactorySettings({});
    none.track1 = none.track2 = none.track3 = false;
    // Only the question matters here: writing with all three tracks off raises NoTrackSelected,
    // which the view answers with Yes.
    SetCardReader(Link(), ShownSettings(none), view);
    Settings values = ShownSettings(none);
    const FactoryChoice choice = ChooseFactorySettings(values, view);
    EXPECT_EQ(view.asked, (std::vector<Question>{Question::NoTrackSelected, Question::FactorySettings}));
    EXPECT_TRUE(choice.chosen);
    // The choice comes back in the record's form, not the page's, and equals the factory settings
    // made from the current record.
    EXPECT_EQ(choice.settings, FactorySettings(none));
}

class UsbSequences : public testing::Test {
protected:
    void SetUp() override
    {
        duvid::hid::FakeHidPlatform::Interface i;
        i.path = "card";
        // The version word 0x0110 is read digit by digit in hexadecimal: the text is "USB 0.110",
        // while the number stays 0x0110, which is 272 and not 110.
        i.attributes = {UsbCardReader::kVendorId, UsbCardReader::kProductId, 0x0110};
        i.device = &reader;
        fake.AddInterface(i);
        // The find fills in the path and the handle that Link passes on to the sequences; the
        // handle is closed in TearDown.
        const FindResult found = FindCardReader(path, handle, view);
        ASSERT_EQ(found.outcome, FindOutcome::Found);
        EXPECT_EQ(found.versionText, "USB 0.110");
        EXPECT_EQ(found.versionNumber, 0x0110);
    }
    void TearDown() override { duvid::hid::CloseHidDevice(handle); }
    Connection Link() { return {duvid::cardreader::Link::Usb, port, handle}; }

    UsbCardReader reader;
    duvid::hid::FakeHidPlatform fake;
    // The order of these members matters: they go in reverse, so the platform is uninstalled
    // before the fake it points to, and the fake goes before the reader whose address it was
    // given.
    duvid::hid::ScopedHidPlatform installed{&fake};
    std::string path;
    duvid::hid::HidHandle handle;
    CPorts port;
    AnsweringView view;
};

TEST_F(UsbSequences, AFailedReportReadNamesTheReportAndGivesNoSettings)
{
    reader.faults.refuseRead = true;
    Settings values;
    const ReadResult r = ReadCardReader(Link(), values, view);
    EXPECT_EQ(r.link, Link::Usb);
    // Unlike a silent serial reader, a refused report still gives Ready. The failure shows only in
    // failedStep and in the missing settings.
    EXPECT_EQ(r.outcome, ReadOutcome::Ready);
    EXPECT_EQ(r.failedStep, ReadStep::UsbReport);
    EXPECT_FALSE(r.settings.has_value());
}

TEST_F(UsbSequences, ARefusedBracketIsTheStop)
{
    const Settings written = FactorySettings({});
    std::vector<Command> steps;
    for (const WriteStep& step : WriteSteps(written))
        steps.push_back(step.command);

    reader.faults.refuseSetupStart = true;
    WriteResult r = SetCardReader(Link(), ShownSettings(written), view);
    EXPECT_EQ(r.outcome, SetOutcome::BracketRefused);
    EXPECT_EQ(r.stoppedAt, BracketStart());
    // The start of the bracket goes out before any setting, so its refusal leaves nothing
    // acknowledged.
    EXPECT_TRUE(r.acknowledged.empty());

    // Every setting went in before the end of the bracket was refused.
    reader.faults = {};
    reader.faults.refuseSetupEnd = true;
    r = SetCardReader(Link(), ShownSettings(written), view);
    EXPECT_EQ(r.outcome, SetOutcome::BracketRefused);
    EXPECT_EQ(r.stoppedAt, BracketEnd());
    // The list holds setting commands only: the start of the bracket was accepted here but does
    // not appear in it.
    EXPECT_EQ(r.acknowledged, steps);
}

} // namespace
