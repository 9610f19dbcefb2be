#pragma once
// The card reader's serial side: a device function of the simulated
// controller, beside the Dallas reader, over the card reader's firmware
// model of sim/cardreader_state.h.
#include <string>
#include <vector>

#include "sim/cardreader_state.h"
#include "sim/controller.h"

namespace duvid::sim {

// The card reader behind the controller: its setting commands, each
// acknowledged when taken, the settings query ('S') and the error report
// code query ('E'). The firmware version query is the controller's own.
class CardReaderFunction : public DeviceFunction {
public:
    const char* Name() const override { return "card reader"; }
    void Register(Controller& controller) override;
    std::vector<std::string> Describe() const override;

    CardReaderState& State() { return m_state; }
    const CardReaderState& State() const { return m_state; }

private:
    CardReaderState m_state;
};

} // namespace duvid::sim
