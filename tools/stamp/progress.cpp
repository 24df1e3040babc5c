/*
 * Progress figures become one line of text, which is either redrawn in place or appended to a log.
 * Update drops calls that come too soon after the last line it showed, while Finish skips that
 * check, so the closing figures appear even right after an update. Both end in Show, which keeps
 * quiet mode silent and flushes after each line.
 */
#include "tools/stamp/progress.h"

#include <cmath>

std::string FormatProgress(std::uint32_t done, std::uint32_t total, double elapsedSeconds) {
    char line[128];
    double fps = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;
    if (total == 0) {
        std::snprintf(line, sizeof(line), "%u frames, %.1f fps", done, fps);
    } else if (fps > 0.0 && done < total) {
        // Rounded up, so unfinished work shows at least 1 s: 100 of 250 frames in 2 s is 50 fps,
        // leaving 150 / 50 = 3 s.
        double left = std::ceil((total - done) / fps);
        std::snprintf(line, sizeof(line), "%u/%u frames, %.1f fps, %.0f s left", done, total, fps, left);
    } else {
        std::snprintf(line, sizeof(line), "%u/%u frames, %.1f fps", done, total, fps);
    }
    return line;
}

ProgressLine::ProgressLine(std::FILE* stream, bool terminal, bool quiet)
    : stream_(stream), terminal_(terminal), quiet_(quiet) {}

void ProgressLine::Update(std::uint32_t done, std::uint32_t total, double elapsedSeconds) {
    // A terminal line is cheap to redraw; a log gets a line a second.
    double interval = terminal_ ? 0.1 : 1.0;
    // The initial -1 lets the first call through at once.
    if (lastShown_ >= 0.0 && elapsedSeconds - lastShown_ < interval) return;
    lastShown_ = elapsedSeconds;
    Show(FormatProgress(done, total, elapsedSeconds));
}

void ProgressLine::Finish(std::uint32_t done, std::uint32_t total, double elapsedSeconds) {
    Show(FormatProgress(done, total, elapsedSeconds));
    if (!quiet_ && terminal_) std::fputc('\n', stream_);
}

void ProgressLine::Show(const std::string& line) {
    if (quiet_) return;
    if (terminal_) {
        // Blanks over the tail of a longer previous line.
        std::string padded = line;
        if (padded.size() < lastWidth_) padded.resize(lastWidth_, ' ');
        // The unpadded width is enough, because the blanks have already wiped the older tail.
        lastWidth_ = line.size();
        std::fprintf(stream_, "\r%s", padded.c_str());
    } else {
        std::fprintf(stream_, "%s\n", line.c_str());
    }
    std::fflush(stream_);
}
