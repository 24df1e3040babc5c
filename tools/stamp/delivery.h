// What a stream delivered, judged by the frames' own times and against every count the file announces. The
// splitter's own duration comes from the same index it reads, so a damaged index would go unnoticed by it alone.
#pragma once

#include "tools/stamp/avi_probe.h"

#include <cstdint>
#include <string>
#include <vector>

class DeliveryLog {
public:
    // False for a frame that comes again with the time of the frame before: it is not written a second time.
    bool Accept(bool timeValid, std::int64_t start);
    std::uint32_t Repeated() const { return repeated_; }
    // Frames from the first time to the last, at `frameDuration` (100 ns units) each; 0 without times.
    std::uint64_t TimeSpan(std::int64_t frameDuration) const;

private:
    std::uint32_t repeated_ = 0;
    bool timed_ = false;
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
};

// One warning for every count that differs from the frames written ("in.avi: 4 frames were stamped where its
// stream header announces 16"), for repeated frames, and for what the probe noted. `splitterFrames` and
// `timeSpan` are left out when 0.
std::vector<std::string> CountWarnings(const std::string& input, const AviProbe& probe, std::uint64_t written,
                                       std::uint64_t splitterFrames, std::uint64_t timeSpan, std::uint32_t repeated);
