// Keeps a copy of every frame a StreamGraph hands over, for checks after (or while) the stream runs.
#pragma once

#include "tools/graph/stream_graph.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace graph {

struct RecordedFrame {
    std::vector<BYTE> bytes;
    const void* sample = nullptr;  // identity only: the sample may be gone
    bool timeValid = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
};

// Thread-safe: the streaming thread records while the test thread reads.
class FrameRecorder {
public:
    void Record(const GrabbedFrame& frame);
    // A handler that records into this recorder, which must outlive the graph's streaming.
    FrameHandler Handler();

    std::vector<RecordedFrame> Frames() const;
    std::size_t Count() const;
    // Waits until at least `count` frames are recorded; false after the timeout.
    bool WaitForCount(std::size_t count, DWORD timeoutMs) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<RecordedFrame> frames_;
};

}  // namespace graph
