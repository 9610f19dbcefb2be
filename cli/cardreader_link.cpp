#include "cli/cardreader_link.h"

#include "cli/dallas_cli.h"
#include "common/pause.h"
#include "common/utf8.h"

namespace duvid::cli {

namespace cr = duvid::cardreader;
using controller::QueryResult;

namespace {

// Between the serial queries of the reading sequence.
constexpr uint32_t kBetweenQueriesMs = 100;

std::string WithoutLeadingSpace(const std::string& text)
{
    return text.rfind(' ', 0) == 0 ? text.substr(1) : text;
}

} // namespace

CardReaderReading CardReaderLink::Read()
{
    const hid::HidSearchResult found = hid::FindHidDevice(hid::kCardReaderMatch, m_path, m_device);
    if (found.result != 0) {
        m_link = CardLink::Serial;
        return ReadSerial();
    }
    m_link = CardLink::Usb;
    CardReaderReading r;
    r.link = CardLink::Usb;
    r.version = found.versionLabel.value_or(hid::HidVersionText(found.versionNumber));
    m_device = hid::OpenHidDevice(m_path);
    if (!hid::IsValid(m_device)) {
        r.outcome = Outcome::Fail(ExitStatus::NotFound, "the USB card reader " + m_path +
                                                            " cannot be opened (this user needs read and write access to it)");
        return r;
    }
    if (!cr::ReadUsbSettings(m_device, r.settings)) {
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the USB card reader's settings report could not be read");
        return r;
    }
    r.settingsRead = true;
    return r;
}

CardReaderReading CardReaderLink::ReadSerial()
{
    CardReaderReading r;
    r.link = CardLink::Serial;

    const cr::SerialQueryResult version = cr::SerialQuery(m_port, cr::Query::Version);
    if (version.result == QueryResult::PortFailed) {
        r.outcome = PortFailure(m_port);
        return r;
    }
    if (version.result == QueryResult::NoReply) {
        r.messages.push_back("Communication ERROR!\nPlease check your device.");
        r.outcome = Outcome::Fail(ExitStatus::NoReply,
                                  "no USB card reader is present and the controller did not answer the version query");
        return r;
    }
    const std::string text = cr::SerialVersionText(version.payload);
    r.version = utf8::FromLatin1(WithoutLeadingSpace(text));
    bool tooOld = false;
    if (!cr::VersionAccepted(controller::VersionNumber(text))) {
        // The page says so and reads on all the same.
        r.messages.push_back("Firmware Version ERROR(" + utf8::FromLatin1(text) +
                             " ).\nThis utility need the firmware version STD 1.10 or higher.\n"
                             "Please update your device firmware.");
        tooOld = true;
    }

    duvid::Pause(kBetweenQueriesMs);
    const cr::SerialQueryResult code = cr::SerialQuery(m_port, cr::Query::ErrorCode);
    if (code.result == QueryResult::PortFailed) {
        r.outcome = PortFailure(m_port);
        return r;
    }
    if (code.result == QueryResult::NoReply) {
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the controller did not answer the error report code query");
        return r;
    }
    cr::CardReaderSettings settings;
    settings.errorCode = cr::ErrorCodeFromPayload(code.payload);

    duvid::Pause(kBetweenQueriesMs);
    const cr::SerialQueryResult reply = cr::SerialQuery(m_port, cr::Query::Settings);
    if (reply.result == QueryResult::PortFailed) {
        r.outcome = PortFailure(m_port);
        return r;
    }
    if (reply.result == QueryResult::NoReply || !cr::ApplySettingsPayload(reply.payload, settings)) {
        r.outcome = Outcome::Fail(ExitStatus::NoReply, "the controller did not answer the card reader settings query");
        return r;
    }
    r.settings = settings;
    r.settingsRead = true;
    if (tooOld)
        r.outcome = Outcome::Fail(ExitStatus::FirmwareTooOld,
                                  "the controller's firmware (" + r.version +
                                      ") is older than STD 1.10, which the card reader needs");
    return r;
}

Outcome CardReaderLink::Write(const cr::CardReaderSettings& settings, cr::IWriteProgress& progress)
{
    const cr::WriteResult result = m_link == CardLink::Usb ? cr::WriteSettings(m_device, settings, progress)
                                                           : cr::WriteSettings(m_port, settings, progress);
    switch (result) {
    case cr::WriteResult::Completed:
        return {};
    case cr::WriteResult::PortFailed:
        return PortFailure(m_port);
    case cr::WriteResult::BracketRefused:
        return Outcome::Fail(ExitStatus::NotAcknowledged, "the USB card reader refused the setup bracket");
    case cr::WriteResult::NotAcknowledged:
        break;
    }
    return Outcome::Fail(ExitStatus::NotAcknowledged,
                         "a setting command was not accepted after 4 tries (Error communication)");
}

} // namespace duvid::cli
