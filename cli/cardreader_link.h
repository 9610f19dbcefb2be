#pragma once
// The card reader reached the way its page reaches it: on USB when the
// device is present, else through the controller on COM5. Reading and
// writing go through the card reader protocol's procedures
// (cardreader/protocol.h) in the order of the page's reading sequence;
// this is the one place that knows that order, so that it can hand over
// to the page's own sequence functions as they come.
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cli/report.h"
#include "serial/Ports.h"

namespace duvid::cli {

enum class CardLink { Usb, Serial };

struct CardReaderReading {
    Outcome outcome;
    CardLink link = CardLink::Usb;
    // "USB 0.110", or the firmware's text without its leading space.
    std::string version;
    bool settingsRead = false;
    cardreader::CardReaderSettings settings;
    std::vector<std::string> messages;  // the page's messages, in order
};

class CardReaderLink {
public:
    CardReaderLink() = default;
    ~CardReaderLink() { hid::CloseHidDevice(m_device); }
    CardReaderLink(const CardReaderLink&) = delete;
    CardReaderLink& operator=(const CardReaderLink&) = delete;

    // Chooses the link, once, and reads the reader's version and settings.
    CardReaderReading Read();
    // The write sequence on the link Read chose.
    Outcome Write(const cardreader::CardReaderSettings& settings, cardreader::IWriteProgress& progress);

private:
    CardReaderReading ReadSerial();
    CardReaderReading ReadUsb();

    CardLink m_link = CardLink::Usb;
    CPorts m_port;
    std::string m_path;
    hid::HidHandle m_device = hid::kInvalidHidHandle;
};

} // namespace duvid::cli
