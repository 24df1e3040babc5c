// Every stamp draws only inside the rectangle it reports for the frame: the frame pass converts no more than that,
// so a pixel drawn outside it would be lost. Checked for the dot's sizes and the text's and clock's alignments,
// styles, rendering hints and sizes, at positions near and past the frame's edges and with text larger than the
// frame: with the recording replacement on host and with the real GDI+ under Wine.
#include "stamps/clock_stamp.h"
#include "stamps/dot_stamp.h"
#include "stamps/text_stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

class StampBoundsTest : public DrawingTest {};

constexpr int kFrameWidth = 160, kFrameHeight = 90;

// Positions as fractions of the frame: inside, at the edges and partly or wholly past them.
const StampPosition kPositions[] = {{0.0f, 0.0f},  {0.5f, 0.5f},   {0.97f, 0.95f}, {-0.1f, -0.15f},
                                    {1.02f, 0.5f}, {0.3f, 1.001f}, {0.99f, 0.0f},  {0.013f, 0.71f}};

// Draws the stamp on a black frame and checks that every pixel it changed lies in the bounds it reported first.
void ExpectDrawsWithinBounds(Stamp& stamp, const std::string& what) {
    PixelRect bounds;
    const bool draws = stamp.FrameBounds(kFrameWidth, kFrameHeight, &bounds);
    ArgbFrame frame(kFrameWidth, kFrameHeight);
    stamp.DrawWithBlink(kFrameWidth, kFrameHeight, frame.Surface());
    const PixelBox changed = frame.Changed();
    if (changed.empty()) return;
    ASSERT_TRUE(draws) << what << ": drew " << changed << " outside empty bounds";
    EXPECT_TRUE(changed.left >= bounds.left && changed.top >= bounds.top && changed.right <= bounds.right &&
                changed.bottom <= bounds.bottom)
        << what << ": drew " << changed << ", reported [" << bounds.left << ", " << bounds.right << ") x ["
        << bounds.top << ", " << bounds.bottom << ")";
}

StampFontInfo FontRecord(const char16_t* face, LONG style, float size, DWORD colour, LONG hint, LONG alignment) {
    StampFontInfo info = {};
    for (std::size_t i = 0; face[i] != 0; ++i) info.faceName[i] = static_cast<TessmarkChar>(face[i]);
    info.style = style;
    info.size = size;
    info.colour = colour;
    info.renderingHint = hint;
    info.alignment = alignment;
    return info;
}

TEST_F(StampBoundsTest, DotDrawsWithinItsBounds) {
    const DotAppearance appearances[] = {{0xFFFFFFFFu, 8, 8},   {0xFF00FF00u, 1, 1},   {0x80FF8000u, 33, 7},
                                         {0xFFFFFFFFu, 0, 5},   {0xFFFFFFFFu, -8, -6}, {0xFFFFFFFFu, 400, 300},
                                         {0xFFFFFFFFu, 3, 120}, {0xFF0000FFu, -40, 9}};
    for (const DotAppearance& appearance : appearances) {
        for (const StampPosition& position : kPositions) {
            DotStamp dot;
            dot.SetEnabled(true);
            ASSERT_EQ(dot.SetAppearance(&appearance), S_OK);
            ASSERT_EQ(dot.SetPosition(&position), S_OK);
            std::ostringstream what;
            what << "dot " << appearance.width << " x " << appearance.height << " at " << position.x << ", "
                 << position.y;
            ExpectDrawsWithinBounds(dot, what.str());
        }
    }
}

// Bright green on black: any coverage at all changes the pixel.
TEST_F(StampBoundsTest, TextDrawsWithinItsBoundsForEveryAlignmentStyleHintAndSize) {
    const char16_t* const texts[] = {u"Orvensoft", u"Wj|g\u00C5_ fy@", u"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"};
    const float sizes[] = {6.0f, 12.0f, 30.0f, 120.0f};  // points; the last is taller than the frame
    const LONG styles[] = {0, 1, 2, 3, 4, 8, 15};
    for (const char16_t* text : texts) {
        for (const float size : sizes) {
            for (const LONG style : styles) {
                for (LONG hint = 0; hint <= 5; ++hint) {
                    for (LONG alignment = 0; alignment <= 2; ++alignment) {
                        TextStamp stamp;
                        stamp.SetEnabled(true);
                        ASSERT_EQ(stamp.SetText(text), S_OK);
                        const StampFontInfo font = FontRecord(u"Arial", style, size, 0xFF00FF00u, hint, alignment);
                        ASSERT_EQ(stamp.SetFont(&font), S_OK);
                        for (const StampPosition& position : kPositions) {
                            ASSERT_EQ(stamp.SetPosition(&position), S_OK);
                            std::ostringstream what;
                            what << "text of " << std::char_traits<char16_t>::length(text) << " units, " << size
                                 << " pt, style " << style << ", hint " << hint << ", alignment " << alignment << " at "
                                 << position.x << ", " << position.y;
                            ExpectDrawsWithinBounds(stamp, what.str());
                        }
                    }
                }
            }
        }
    }
}

// The default font (16 pixels) and faces other than the default, italic where overhang is largest.
TEST_F(StampBoundsTest, TextDrawsWithinItsBoundsInOtherFaces) {
    const char16_t* const faces[] = {u"Times New Roman", u"Courier New", u"Liberation Sans"};
    for (const char16_t* face : faces) {
        for (LONG hint = 0; hint <= 5; ++hint) {
            TextStamp stamp;
            stamp.SetEnabled(true);
            ASSERT_EQ(stamp.SetText(u"fff///jjj WAV"), S_OK);
            const StampFontInfo font = FontRecord(face, 3, 20.0f, 0xFFFFFFFFu, hint, 1);
            stamp.SetFont(&font);  // a face that is not installed falls back to Arial, which is checked all the same
            for (const StampPosition& position : kPositions) {
                ASSERT_EQ(stamp.SetPosition(&position), S_OK);
                ExpectDrawsWithinBounds(stamp, "face with hint " + std::to_string(hint));
            }
        }
    }
    TextStamp plain;
    plain.SetEnabled(true);
    for (const StampPosition& position : kPositions) {
        ASSERT_EQ(plain.SetPosition(&position), S_OK);
        ExpectDrawsWithinBounds(plain, "default text");
    }
}

// The clock measures the text it writes for the frame, and draws just that text on the frame.
TEST_F(StampBoundsTest, ClockDrawsWithinTheBoundsOfTheTextItWroteForTheFrame) {
    const std::int32_t modes[] = {ClockStamp::kElapsed, ClockStamp::kDate, ClockStamp::kTimeOfDay,
                                  ClockStamp::kDateAndTime};
    for (const std::int32_t mode : modes) {
        for (LONG alignment = 0; alignment <= 2; ++alignment) {
            ClockStamp clock;
            clock.SetEnabledMode(true, mode);
            ASSERT_EQ(clock.SetLabel(u"Camera 12 ", false), S_OK);
            const StampFontInfo font = FontRecord(u"Arial", 1, 14.0f, 0xFFFFFFFFu, 4, alignment);
            ASSERT_EQ(clock.SetFont(&font), S_OK);
            for (const StampPosition& position : kPositions) {
                ASSERT_EQ(clock.SetPosition(&position), S_OK);
                ExpectDrawsWithinBounds(clock, "clock in mode " + std::to_string(mode));
            }
        }
    }
}

// Bounds are measured anew when what they depend on changes, and only then.
TEST_F(StampBoundsTest, TextBoundsFollowTheTextPositionFontAndFrameSize) {
    TextStamp stamp;
    stamp.SetEnabled(true);
    const StampPosition left = {0.1f, 0.2f};
    ASSERT_EQ(stamp.SetPosition(&left), S_OK);
    PixelRect first, again;
    ASSERT_TRUE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &first));
    ASSERT_TRUE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &again));
    EXPECT_EQ(again, first);
#if !defined(_WIN32)
    const auto calls = host_gdiplus::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GdipMeasureString"), 1);
#endif
    PixelRect changed;
    ASSERT_EQ(stamp.SetText(u"Orvensoft Orvensoft"), S_OK);
    ASSERT_TRUE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &changed));
    EXPECT_GT(changed.right, first.right);
    const StampFontInfo larger = FontRecord(u"Arial", 0, 30.0f, 0xFFFFFFFFu, 4, 0);
    ASSERT_EQ(stamp.SetFont(&larger), S_OK);
    PixelRect taller;
    ASSERT_TRUE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &taller));
    EXPECT_GT(taller.bottom, changed.bottom);
    const StampPosition right = {0.5f, 0.2f};
    ASSERT_EQ(stamp.SetPosition(&right), S_OK);
    PixelRect moved;
    ASSERT_TRUE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &moved));
    EXPECT_GT(moved.left, taller.left);
    PixelRect smaller;
    ASSERT_TRUE(stamp.FrameBounds(80, 45, &smaller));
    EXPECT_LE(smaller.right, 80);
    EXPECT_LT(smaller.left, moved.left);
    // Disabled, or wholly off the frame: nothing.
    const StampPosition away = {3.0f, 3.0f};
    ASSERT_EQ(stamp.SetPosition(&away), S_OK);
    EXPECT_FALSE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &smaller));
    stamp.SetEnabled(false);
    ASSERT_EQ(stamp.SetPosition(&right), S_OK);
    EXPECT_FALSE(stamp.FrameBounds(kFrameWidth, kFrameHeight, &smaller));
}

}  // namespace
