/*
 * Checks the progress text by itself, then what ProgressLine writes to a temporary file as a
 * terminal, as a log and when quiet. Times are passed in as seconds, so no test has to wait.
 */
#include "tools/stamp/progress.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ProgressTest, Figures) {
    // 120 frames in 2 s are 60 fps, and the 180 left take 3 s. Without elapsed time or a total,
    // the parts that need them are left out or zero.
    EXPECT_EQ(FormatProgress(120, 300, 2.0), "120/300 frames, 60.0 fps, 3 s left");
    EXPECT_EQ(FormatProgress(300, 300, 5.0), "300/300 frames, 60.0 fps");
    EXPECT_EQ(FormatProgress(0, 300, 0.0), "0/300 frames, 0.0 fps");
    EXPECT_EQ(FormatProgress(50, 0, 1.0), "50 frames, 50.0 fps");
}

std::string Captured(bool terminal, bool quiet) {
    std::FILE* file = std::tmpfile();
    ProgressLine line(file, terminal, quiet);
    line.Update(10, 100, 0.0);
    line.Update(11, 100, 0.05);  // too soon after the last one on either kind of output
    line.Update(100, 100, 1.5);
    line.Finish(100, 100, 1.6);
    // Switching a stream from writing to reading needs a reposition in between.
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

TEST(ProgressTest, TerminalRewritesOneLineLogsGetPlainLines) {
    EXPECT_EQ(Captured(false, false),
              "10/100 frames, 0.0 fps\n100/100 frames, 66.7 fps\n100/100 frames, 62.5 fps\n");
    std::string terminal = Captured(true, false);
    EXPECT_EQ(terminal.find('\n'), terminal.size() - 1);
    EXPECT_EQ(terminal.front(), '\r');
    EXPECT_EQ(Captured(true, true), "");
}

}  // namespace
