/*
 * Keeps its own copy of each grabbed frame so that another thread can wait for frames and examine
 * them later. One mutex guards the list, and Record wakes the waiters.
 */
#include "tools/graph/frame_recorder.h"

#include <chrono>

namespace graph {

void FrameRecorder::Record(const GrabbedFrame& frame) {
    RecordedFrame copy;
    copy.bytes.assign(frame.data, frame.data + frame.length);
    copy.sample = frame.sample;
    copy.timeValid = frame.timeValid;
    copy.start = frame.start;
    copy.stop = frame.stop;
    copy.discontinuity = frame.discontinuity;
    {
        // The bytes were copied before locking, so readers are held up only for the move.
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(copy));
    }
    recorded_.notify_all();
}

FrameHandler FrameRecorder::Handler() {
    // The handler holds a bare pointer to this recorder, which must outlive it.
    return [this](const GrabbedFrame& frame) { Record(frame); };
}

std::vector<RecordedFrame> FrameRecorder::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t FrameRecorder::Count() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

bool FrameRecorder::WaitForCount(std::size_t count, DWORD timeoutMs) const {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= count; });
}

void FrameRecorder::Clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

}  // namespace graph
