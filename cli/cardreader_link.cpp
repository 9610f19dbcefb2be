#include "cli/cardreader_link.h"

#include "cardreader/sequences.h"
#include "cli/dallas.h"
#include "hid/hid.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;

namespace {

// Records what the sequences show; answers their questions as the command
// line was told to.
class CliCardView final : public cr::ICardReaderView {
public:
    // The defaults suit a sequence that only reads: no progress line, and a refusal if it should
    // ask about writing no track. Write passes both arguments.
    explicit CliCardView(ProgressLine* progress = nullptr, bool yesToNoTracks = false)
        : m_progress(progress), m_yesToNoTracks(yesToNoTracks)
    {
    }

    void Message(const std::string& text) override { messages.push_back(text); }
    bool Ask(cr::Question question, const std::string&) override
    {
        // Card reading switched off only when asked for; the factory
        // settings only ever when the command is run.
        switch (question) {
        case cr::Question::NoTrackSelected:
            return m_yesToNoTracks;
        case cr::Question::FactorySettings:
            break;
        }
        return true;
    }
    void SetVersionLabel(const std::string&) override {}
    void DisableAll() override {}
    void DisableSet() override {}
    void LockButtons(bool) override {}
    void Enable(const cr::Enabling&) override {}
    void Focus(cr::Item) override {}
    void RequestCancel() override {}
    void ShowValues(const cr::Settings&) override {}
    void ClearTestText() override {}
    void SetProgressRange(int lower, int upper) override
    {
        if (m_progress)
            m_progress->Range(lower, upper);
    }
    void SetProgressPos(int pos) override
    {
        if (m_progress)
            m_progress->Set(pos);
    }

    std::vector<std::string> messages;

private:
    ProgressLine* m_progress;
    bool m_yesToNoTracks;
};

// The reading on the link chosen. Through the controller each query may be
// tried for seconds, which a terminal is told of; the USB reader's report
// is one transfer.
cr::ReadResult ReadOnLink(Context& ctx, const cr::Connection& link, cr::Settings& shown,
                          CliCardView& view)
{
    if (link.link == cr::Link::Usb)
        return cr::ReadCardReader(link, shown, view);
    WaitNote note(ctx, ControllerWaitText("the card reader's settings"), WaitNote::When::OnRetry);
    return cr::ReadCardReader(link, shown, view);
}

} // namespace

// The object owns the handle that Read obtained. Copying is deleted in the class, so two objects
// can't close the same handle.
CardReaderAccess::~CardReaderAccess()
{
    hid::CloseHidDevice(m_device);
}

CardReaderReading CardReaderAccess::Read(Context& ctx)
{
    CardReaderReading r;
    CliCardView view;
    const cr::FindResult found = cr::FindCardReader(m_path, m_device, view);
    m_link = found.outcome == cr::FindOutcome::NotFound ? cr::Link::Serial : cr::Link::Usb;
    r.link = m_link;
    if (found.outcome == cr::FindOutcome::OpenFailed) {
        // The page goes on silently with every transfer failing; a script
        // is told.
        r.version = found.versionText;
        r.outcome = Outcome::Fail(ExitStatus::NotFound, HidOpenFailureText("the USB card reader", m_path));
        return r;
    }
    // Held from the reading to the read-back: two runs at once would mix
    // their settings inside one setup bracket. (COM5 is held alone anyway.)
    if (m_link == cr::Link::Usb) {
        if (Outcome o = LockDevice(ctx, "the USB card reader", m_path, m_lock); !o.ok()) {
            r.version = found.versionText;
            r.outcome = o;
            return r;
        }
    }

    cr::Settings shown;
    const cr::Connection link{m_link, m_port, m_device};
    const cr::ReadResult read = ReadOnLink(ctx, link, shown, view);
    r.messages = view.messages;
    r.version = m_link == cr::Link::Serial ? read.versionText : found.versionText;
    if (read.settings) {
        r.settings = *read.settings;
        r.settingsRead = true;
    }
    if (read.portFailed)
        r.outcome = PortFailure(m_port);
    else if (!r.settingsRead && m_link == cr::Link::Usb)
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the USB card reader's settings report could not be read");
    else if (!r.settingsRead && r.version.empty())
        r.outcome = Outcome::Fail(ExitStatus::NoReply,
                                  "no USB card reader is present and " + NoAnswerText("the version query"));
    else if (!r.settingsRead)
        r.outcome = Outcome::Fail(ExitStatus::NoReply, NoAnswerText("the card reader's queries"));
    else if (read.firmwareTooOld)
        r.outcome = Outcome::Fail(ExitStatus::FirmwareTooOld,
                                  "the controller's firmware (" + r.version +
                                      ") is older than STD 1.10, which the card reader needs");
    return r;
}

Written<cr::Command> CardReaderAccess::Write(Context& ctx, const cr::Settings& settings, bool noTracksMeant,
                                          std::vector<std::string>& messages, const std::vector<cr::Command>* only)
{
    // Through the controller a setting may wait seconds for its ACK; the
    // USB reader takes each in one transfer.
    ProgressLine progress(ctx, "msr set", m_link == cr::Link::Serial ? ControllerStepWaitText() : std::string());
    CliCardView view(&progress, noTracksMeant);
    const cr::Connection link{m_link, m_port, m_device};
    const cr::WriteResult written = cr::SetCardReader(link, cr::ShownSettings(settings), view, only);
    progress.End();
    messages.insert(messages.end(), view.messages.begin(), view.messages.end());
    Written<cr::Command> w{WriteOutcome(written), written.acknowledged, written.stoppedAt};
    return w;
}

Outcome CardReaderAccess::WriteOutcome(const cr::WriteResult& written)
{
    switch (written.outcome) {
    case cr::SetOutcome::Completed:
        return {};
    case cr::SetOutcome::Declined:
        return Outcome::Fail(ExitStatus::BadInput,
                             "no track would be passed on, which switches the reader's card reading off; nothing written");
    case cr::SetOutcome::BadErrorCode:
        return Outcome::Fail(ExitStatus::BadInput, "the error report code has a character that is no single byte");
    case cr::SetOutcome::PortFailed:
        return PortFailure(m_port);
    case cr::SetOutcome::BracketRefused:
    case cr::SetOutcome::NotAcknowledged:
        break;
    }
    // A feature report that fails says no more than that: a reader that is
    // no longer there gave no answer, as a drawer that is pulled out does
    // not, and is not said to have refused.
    if (m_link == cr::Link::Usb) {
        std::string path;
        hid::HidHandle none = hid::kInvalidHidHandle;
        if (hid::FindHidDevice(cr::kCardReaderMatch, path, none).result != 0)
            return Outcome::Fail(ExitStatus::NoReply, "no answer: the USB card reader went away during the write "
                                                      "(Error communication)");
    }
    if (written.outcome == cr::SetOutcome::BracketRefused)
        return Outcome::Fail(ExitStatus::NotAcknowledged, "the USB card reader refused the setup bracket");
    return Outcome::Fail(ExitStatus::NotAcknowledged,
                         "a setting command was not accepted after 4 tries (Error communication)");
}

CardReaderReading CardReaderAccess::ReadBack(Context& ctx)
{
    CardReaderReading r;
    CliCardView view;
    r.link = m_link;
    cr::Settings shown;
    const cr::Connection link{m_link, m_port, m_device};
    const cr::ReadResult read = ReadOnLink(ctx, link, shown, view);
    if (read.settings) {
        r.settings = *read.settings;
        r.settingsRead = true;
    }
    if (read.portFailed)
        r.outcome = PortFailure(m_port);
    else if (!r.settingsRead)
        r.outcome = Outcome::Fail(ExitStatus::NoReply, m_link == cr::Link::Serial
                                                           ? "the controller did not answer the card reader's queries"
                                                           : "the USB card reader's settings report could not be read");
    return r;
}

cr::Settings FactorySettingsFor(const cr::Settings& current)
{
    CliCardView view;
    cr::Settings shown = cr::ShownSettings(current);
    return cr::ChooseFactorySettings(shown, view).settings;
}

} // namespace duvid::cli
