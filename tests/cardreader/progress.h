#pragma once
// Progress sinks for the card reader's write sequences: one that keeps every
// position it is given, in order, and one that ignores them.

#include <vector>

#include "cardreader/protocol.h"

namespace duvid::testsupport {

class RecordingProgress final : public cardreader::IWriteProgress {
public:
    void SetProgressPos(int pos) override { positions.push_back(pos); }
    std::vector<int> positions;
};

class NoProgress final : public cardreader::IWriteProgress {
public:
    void SetProgressPos(int) override {}
};

} // namespace duvid::testsupport
