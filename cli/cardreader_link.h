#pragma once
// The card reader reached as its page reaches it, through the page's own
// sequences (cardreader/sequences.h): found on USB when present, else asked
// through the controller on COM5; read, written with SET, set to the
// factory settings. The sequences' result records are turned into outcomes
// here.
#include <optional>
#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "cardreader/sequences.h"
#include "cli/context.h"
#include "cli/device_lock.h"
#include "cli/report.h"
#include "cli/verified_write.h"
#include "hid/platform.h"
#include "serial/Ports.h"

namespace duvid::cli {

struct CardReaderReading {
    Outcome outcome;
    cardreader::Link link = cardreader::Link::Usb;
    // "USB 0.110", or the firmware's text without its leading space.
    std::string version;
    bool settingsRead = false;
    // The reader's bytes, one char each.
    cardreader::Settings settings;
    std::vector<std::string> messages;  // the page's messages, in order
};

class CardReaderAccess {
public:
    // portPath: the device COM5's port opens (--port); empty: COM5's own.
    explicit CardReaderAccess(const std::string& portPath) : m_port(portPath) {}
    ~CardReaderAccess();
    CardReaderAccess(const CardReaderAccess&) = delete;
    CardReaderAccess& operator=(const CardReaderAccess&) = delete;

    // Chooses the link, once, and reads the reader's version and settings.
    // Through the controller, a wait of more than a second is said on the
    // context's terminal.
    CardReaderReading Read(Context& ctx);
    // SET on the link Read chose, with its progress on the context's line.
    // noTracksMeant answers the page's question before card reading is
    // switched off; messages gets the page's messages.
    // only, when given: the setting commands to send (see
    // cardreader::SetCardReader).
    Written<cardreader::Command> Write(Context& ctx, const cardreader::Settings& settings, bool noTracksMeant,
                            std::vector<std::string>& messages,
                            const std::vector<cardreader::Command>* only = nullptr);
    // Reads the settings again on the link Read chose, after a write.
    CardReaderReading ReadBack(Context& ctx);

private:
    Outcome WriteOutcome(const cardreader::WriteResult& written);

    cardreader::Link m_link = cardreader::Link::Usb;
    CPorts m_port;
    std::string m_path;
    hid::HidHandle m_device = hid::kInvalidHidHandle;
    std::unique_ptr<hid::DeviceLock> m_lock;
};

// What SET DEFAULT puts in the page's fields for these settings.
cardreader::Settings FactorySettingsFor(const cardreader::Settings& current);

} // namespace duvid::cli
