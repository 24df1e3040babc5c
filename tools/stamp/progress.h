// The progress line of tessmark-stamp on standard error: rewritten in place on a terminal, plain lines (at most
// one a second) when standard error goes to a file or a pipe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// "120/300 frames, 85.3 fps, 2 s left"; the total may be unknown (0).
std::string FormatProgress(std::uint32_t done, std::uint32_t total, double elapsedSeconds);

class ProgressLine {
public:
    ProgressLine(std::FILE* stream, bool terminal, bool quiet);
    void Update(std::uint32_t done, std::uint32_t total, double elapsedSeconds);
    // The last figures, then a line end on a terminal.
    void Finish(std::uint32_t done, std::uint32_t total, double elapsedSeconds);

private:
    std::FILE* stream_;
    bool terminal_;
    bool quiet_;
    double lastShown_ = -1.0;
    std::size_t lastWidth_ = 0;
    void Show(const std::string& line);
};
