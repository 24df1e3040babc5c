/*
 * Drops repeated frames by their start time while keeping the first and last times, from which it
 * derives how many frames the stream should hold. CountWarnings sets such counts against the
 * frames written.
 */
#include "tools/stamp/delivery.h"

bool DeliveryLog::Accept(bool timeValid, std::int64_t start) {
    if (!timeValid) return true;
    // Only the latest timed frame is compared; a frame without a time passes and leaves last_ as
    // it was.
    if (timed_ && start == last_) {
        ++repeated_;
        return false;
    }
    if (!timed_) first_ = start;
    timed_ = true;
    last_ = start;
    return true;
}

std::uint64_t DeliveryLog::TimeSpan(std::int64_t frameDuration) const {
    if (!timed_ || frameDuration <= 0 || last_ < first_) return 0;
    // Half a duration is added to round to the nearest step: times from 0 to 999998 at 333333 each
    // give 3 steps, so 4 frames, where plain division would give 2 steps.
    return static_cast<std::uint64_t>((last_ - first_ + frameDuration / 2) / frameDuration) + 1;
}

std::vector<std::string> CountWarnings(const std::string& input, const AviProbe& probe, std::uint64_t written,
                                       std::uint64_t splitterFrames, std::uint64_t timeSpan, std::uint32_t repeated) {
    std::vector<std::string> warnings;
    auto compare = [&](const std::string& source, std::uint64_t frames) {
        if (frames == written) return;
        warnings.push_back(input + ": " + std::to_string(written) + " frames were stamped where " + source + " " +
                           std::to_string(frames));
    };
    for (const AviProbe::Count& count : probe.counts) compare(count.source, count.frames);
    if (splitterFrames > 0) compare("the splitter's duration gives", splitterFrames);
    if (timeSpan > 0) compare("their times span", timeSpan);
    if (repeated > 0) {
        warnings.push_back(input + ": " + std::to_string(repeated) +
                           " frame(s) came again with the time of the frame before and were written once");
    }
    for (const std::string& note : probe.notes) warnings.push_back(input + ": " + note);
    return warnings;
}
