#pragma once
// The settings record as test failures print it.
#include <ostream>

#include "cardreader/protocol.h"

namespace duvid::cardreader {

inline std::ostream& operator<<(std::ostream& os, const CardReaderSettings& s)
{
    return os << "pair " << s.trackPair << ", tracks " << s.track1 << s.track2 << s.track3 << ", start "
              << s.useStartSentinel << " '" << s.startSentinel1 << s.startSentinel2 << s.startSentinel3
              << "', end " << s.useEndSentinel << " '" << s.endSentinel1 << s.endSentinel2 << s.endSentinel3
              << "', cr " << s.useCR << " " << s.cr1 << s.cr2 << s.cr3 << ", code " << s.useErrorCode << " '"
              << s.errorCode << "'";
}

} // namespace duvid::cardreader
