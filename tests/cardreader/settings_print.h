#pragma once
// The settings record, and the simulated reader's settings, as test
// failures print them. Every test file of the executable that compares
// them includes it, so that they all print them the same way.
#include <ostream>

#include "cardreader/protocol.h"
#include "sim/cardreader_state.h"

namespace duvid::cardreader {

inline std::ostream& operator<<(std::ostream& os, const Settings& s)
{
    return os << "pair " << s.trackPair << ", tracks " << s.track1 << s.track2 << s.track3 << ", start "
              << s.useStartSentinel << " '" << s.startSentinel1 << s.startSentinel2 << s.startSentinel3
              << "', end " << s.useEndSentinel << " '" << s.endSentinel1 << s.endSentinel2 << s.endSentinel3
              << "', cr " << s.useCR << " " << s.cr1 << s.cr2 << s.cr3 << ", code " << s.useErrorCode << " '"
              << s.errorCode << "'";
}

} // namespace duvid::cardreader

namespace duvid::sim {

inline std::ostream& operator<<(std::ostream& os, const CardReaderState& s)
{
    for (const std::string& line : DescribeCardReader(s, "reader"))
        os << line << "; ";
    return os;
}

} // namespace duvid::sim
