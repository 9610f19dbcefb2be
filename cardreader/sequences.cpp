#include "cardreader/sequences.h"

#include <optional>

#include "cardreader/track_rules.h"
#include "common/pause.h"
#include "common/utf8.h"
#include "controller/frames.h"
#include "hid/hid.h"
#include "serial/Ports.h"

namespace duvid::cardreader {
namespace {

using controller::QueryResult;

// Between two of the serial link's queries.
constexpr uint32_t kBetweenQueriesPauseMs = 100;

// The two lists must be different objects, because vector::insert does not allow a range taken
// from the vector it grows. Order is kept, so entries of to stay ahead of those of from.
void Append(Enabling& to, const Enabling& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// The serial port could not be opened: as on every failed opening, SET is
// switched off.
void PortOpenFailed(ICardReaderView& view)
{
    view.DisableSet();
}

ReadResult ReadOverSerial(CPorts& port, Settings& values, ICardReaderView& view)
{
    ReadResult r;
    r.link = Link::Serial;
    auto noReader = [&](ReadStep step, bool portFailed) {
        r.outcome = ReadOutcome::NoReader;
        r.failedStep = step;
        r.portFailed = portFailed;
        return r;
    };

    const SerialQueryResult version = SerialQuery(port, Query::Version);
    if (version.result == QueryResult::PortFailed) {
        PortOpenFailed(view);
        view.SetVersionLabel("Unknown version");
        view.DisableAll();
        return noReader(ReadStep::Version, true);
    }
    if (version.result == QueryResult::NoReply) {
        view.SetVersionLabel("Failed get version");
        view.Message("Communication ERROR!\nPlease check your device.");
        view.DisableAll();
        return noReader(ReadStep::Version, false);
    }
    const std::string text = SerialVersionText(version.payload);
    // Shown byte for byte: a byte above 0x7F is no UTF-8 on its own.
    const std::string shownText = utf8::FromLatin1(text);
    r.versionText = utf8::FromLatin1(text.substr(1));
    r.versionNumber = controller::VersionNumber(text);
    r.firmwareTooOld = !VersionAccepted(*r.versionNumber);
    if (!r.firmwareTooOld) {
        view.SetVersionLabel(shownText);
    } else {
        view.Message("Firmware Version ERROR(" + shownText +
                     " ).\nThis utility need the firmware version STD 1.10 or higher.\n"
                     "Please update your device firmware.");
        // Takes effect once the sequence has run to its end; the reader is
        // read all the same.
        view.RequestCancel();
    }

    duvid::Pause(kBetweenQueriesPauseMs);
    const SerialQueryResult code = SerialQuery(port, Query::ErrorCode);
    if (code.result != QueryResult::Passed) {
        const bool portFailed = code.result == QueryResult::PortFailed;
        if (portFailed)
            PortOpenFailed(view);
        view.DisableAll();
        return noReader(ReadStep::ErrorCode, portFailed);
    }
    values.errorCode = utf8::FromLatin1(ErrorCodeFromPayload(code.payload));

    duvid::Pause(kBetweenQueriesPauseMs);
    const SerialQueryResult settings = SerialQuery(port, Query::Settings);
    if (settings.result == QueryResult::NoReply) {
        view.DisableAll();
        return noReader(ReadStep::Settings, false);
    }
    if (settings.result == QueryResult::PortFailed) {
        // The page keeps what it has and stays usable, but for SET.
        PortOpenFailed(view);
        r.failedStep = ReadStep::Settings;
        r.portFailed = true;
    } else {
        // The payload carries no error report code (that came with its own
        // query), and its sentinels are printable ASCII, the same bytes
        // and characters: it fills the shown record as it stands.
        ApplySettingsPayload(settings.payload, values);
        r.settings = ReaderSettings(values);
        view.Enable(EnablingAfterSerialRead(values));
        view.ShowValues(values);
    }
    view.ShowValues(values);
    return r;
}

ReadResult ReadOverUsb(hid::HidHandle device, Settings& values, ICardReaderView& view)
{
    ReadResult r;
    r.link = Link::Usb;
    Settings read;
    if (ReadUsbSettings(device, read)) {
        r.settings = read;
        values = ShownSettings(read);
        view.Enable(EnablingAfterUsbRead(values));
        view.ShowValues(values);
    } else {
        r.failedStep = ReadStep::UsbReport;
    }
    view.ShowValues(values);
    return r;
}

// The progress of the write sequence, on the view's bar.
class ViewProgress final : public IWriteProgress {
public:
    // Keeps only a reference, so the view has to outlive this object; SetCardReader creates it on
    // its own stack for one write.
    explicit ViewProgress(ICardReaderView& view) : m_view(view) {}
    void SetProgressPos(int pos) override { m_view.SetProgressPos(pos); }

private:
    ICardReaderView& m_view;
};

} // namespace

Enabling PairEnabling(int trackPair)
{
    return {{Item::Track1, PairReadsTrack(trackPair, 1)},
            {Item::Track2, PairReadsTrack(trackPair, 2)},
            {Item::Track3, PairReadsTrack(trackPair, 3)}};
}

Enabling StartSentinelEnabling(bool on)
{
    return {{Item::StartSentinel1, on}, {Item::StartSentinel2, on}, {Item::StartSentinel3, on}};
}

Enabling EndSentinelEnabling(bool on)
{
    return {{Item::EndSentinel1, on}, {Item::EndSentinel2, on}, {Item::EndSentinel3, on}};
}

Enabling ErrorCodeEnabling(bool on)
{
    return {{Item::ErrorCode, on}};
}

// A box is on only if the switch is on and the pair carries its track. With useCR true and
// trackPair 0 (tracks 1 and 2), Cr1 and Cr2 are on and Cr3 is off; with useCR false all three are
// off.
Enabling CarriageReturnEnabling(bool useCR, int trackPair)
{
    return {{Item::Cr1, useCR && CarriageReturnApplies(trackPair, 1)},
            {Item::Cr2, useCR && CarriageReturnApplies(trackPair, 2)},
            {Item::Cr3, useCR && CarriageReturnApplies(trackPair, 3)}};
}

namespace {

// What both reads do with the pair and the three switches.
Enabling EnablingAfterRead(const Settings& s)
{
    Enabling e = PairEnabling(s.trackPair);
    if (!s.useStartSentinel)
        Append(e, StartSentinelEnabling(false));
    if (!s.useEndSentinel)
        Append(e, EndSentinelEnabling(false));
    if (!s.useErrorCode)
        Append(e, ErrorCodeEnabling(false));
    return e;
}

} // namespace

Enabling EnablingAfterSerialRead(const Settings& s)
{
    Enabling e = EnablingAfterRead(s);
    Append(e, CarriageReturnEnabling(s.useCR, s.trackPair));
    return e;
}

Enabling EnablingAfterUsbRead(const Settings& s)
{
    Enabling e = EnablingAfterRead(s);
    // The report has no carriage return switch: the boxes follow the pair.
    Append(e, CarriageReturnEnabling(true, s.trackPair));
    return e;
}

Settings ShownSettings(const Settings& reader)
{
    Settings s = reader;
    for (std::string* text : {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3, &s.endSentinel1,
                              &s.endSentinel2, &s.endSentinel3, &s.errorCode})
        *text = utf8::FromLatin1(*text);
    return s;
}

std::optional<Settings> ReaderSettings(const Settings& shown)
{
    Settings s = shown;
    for (std::string* text : {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3, &s.endSentinel1,
                              &s.endSentinel2, &s.endSentinel3})
        *text = utf8::ToLatin1(*text).value_or(std::string());
    const auto code = utf8::ToLatin1(shown.errorCode);
    if (!code)
        return std::nullopt;
    s.errorCode = *code;
    return s;
}

FindResult FindCardReader(std::string& devicePath, hid::HidHandle& device, ICardReaderView& view)
{
    FindResult r;
    const hid::HidSearchResult found = hid::FindHidDevice(kCardReaderMatch, devicePath, device);
    if (found.result != 0)
        return r;
    view.SetVersionLabel(found.versionText);
    r.outcome = FindOutcome::Found;
    r.versionText = found.versionText;
    r.versionNumber = found.versionNumber;
    device = hid::OpenHidDevice(devicePath);
    if (!hid::IsValid(device))
        r.outcome = FindOutcome::OpenFailed;
    return r;
}

ReadResult ReadCardReader(const Connection& link, Settings& values, ICardReaderView& view)
{
    if (link.link == Link::Serial)
        return ReadOverSerial(link.port, values, view);
    return ReadOverUsb(link.device, values, view);
}

WriteResult SetCardReader(const Connection& link, const Settings& values, ICardReaderView& view,
                        const std::vector<Command>* only)
{
    WriteResult r;
    r.link = link.link;
    const std::optional<Settings> reader = ReaderSettings(values);
    if (!reader) {
        // The reader would get bytes the field does not show.
        view.Message("The Error Report Code has a character out of range.(MAX \\xFF)");
        view.Focus(Item::ErrorCode);
        r.outcome = SetOutcome::BadErrorCode;
        return r;
    }
    if (!values.track1 && !values.track2 && !values.track3) {
        // With no track on the reader's card reading goes off.
        if (!view.Ask(Question::NoTrackSelected, "Not selected track number.\r\nDo you want disable MCR function?")) {
            view.Focus(Item::Track1);
            r.outcome = SetOutcome::Declined;
            return r;
        }
    }
    view.LockButtons(true);
    view.SetProgressRange(kProgressLower, kProgressUpper);

    ViewProgress progress(view);
    WriteLog log;
    const SendOutcome result = link.link == Link::Serial ? WriteSettings(link.port, *reader, progress, &log, only)
                                              : WriteSettings(link.device, *reader, progress, &log, only);
    r.acknowledged = std::move(log.acknowledged);
    r.stoppedAt = std::move(log.stoppedAt);
    switch (result) {
    case SendOutcome::Completed:
        view.Message("Setup complete!");
        view.SetProgressPos(kProgressLower);
        view.ClearTestText();
        view.Focus(Item::TestWindow);
        view.ShowValues(values);
        view.LockButtons(false);
        r.outcome = SetOutcome::Completed;
        return r;
    case SendOutcome::NotAcknowledged:
        // The bar keeps the position where the sequence stopped.
        view.Message("Error communication");
        r.outcome = SetOutcome::NotAcknowledged;
        return r;
    case SendOutcome::PortFailed:
        PortOpenFailed(view);
        r.outcome = SetOutcome::PortFailed;
        r.portFailed = true;
        return r;
    case SendOutcome::BracketRefused:
        break;
    }
    r.outcome = SetOutcome::BracketRefused;
    return r;
}

FactoryChoice ChooseFactorySettings(Settings& values, ICardReaderView& view)
{
    FactoryChoice choice;
    if (!view.Ask(Question::FactorySettings, "All setting will change to factory setting.\nAre you agree?"))
        return choice;
    // Only the track pair is taken from the shown values.
    choice.settings = FactorySettings(values);
    choice.chosen = true;
    values = ShownSettings(choice.settings);
    view.ShowValues(values);
    return choice;
}

} // namespace duvid::cardreader
