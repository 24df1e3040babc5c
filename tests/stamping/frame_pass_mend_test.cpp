// What the pass changes in a frame: the pixels the stamps draw on get exactly the bytes the whole-frame path gave
// (both conversions over the whole frame around the drawing, kept here as the reference), and every other pixel
// keeps its bytes, which that path did not do. Over busy random frames, for every rendering hint and alignment,
// with stamps near and past the frame's edges; the real GDI+ draws on win32, the replacement on host.
#include "stamping/frame_pass.h"

#include "stamping/pixel_conversion.h"
#include "stamps/clock_stamp.h"
#include "stamps/dot_stamp.h"
#include "stamps/text_stamp.h"
#include "support/drawing_test_support.h"
#include "support/test_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The three stamps as a host configures them; two sets made alike draw alike.
struct StampSet {
    // The position is a fraction of the frame, and the clock and dot positions are derived from
    // it, so one placement moves all three stamps. Equal arguments must give equal sets, because
    // the tests draw one set through the reference path and the other through the pass.
    StampSet(LONG hint, LONG alignment, float x, float y) {
        StampFontInfo font = {};
        const char16_t face[] = u"Arial";
        // The loop stops before the terminator; the zeroed font leaves a zero after the name.
        // Copying element by element avoids assuming that TessmarkChar and char16_t are the same
        // type.
        for (std::size_t i = 0; face[i] != 0; ++i) font.faceName[i] = static_cast<TessmarkChar>(face[i]);
        font.size = 11.0f;
        font.colour = 0xC0FFE040u;  // translucent, so the background shows through the blend
        font.renderingHint = hint;
        font.alignment = alignment;
        text.SetFont(&font);
        text.SetText(u"Orvensoft Wj|g");
        const StampPosition textAt = {x, y};
        text.SetPosition(&textAt);
        text.SetEnabled(true);

        font.colour = 0xFFFFFFFFu;
        font.style = 1;
        clock.SetFont(&font);
        clock.SetEnabledMode(true, 4);  // a mode that shows the text last written: the label
        clock.SetLabel(u"12:34:56", false);
        // Mirrored across the frame from the text: a placement of 0.1, 0.2 puts the text there,
        // the clock at 0.9, 0.26 and the dot at 0.15, 0.8.
        const StampPosition clockAt = {1.0f - x, 0.8f * y + 0.1f};
        clock.SetPosition(&clockAt);

        const DotAppearance appearance = {0xFFFF2020u, 9, 7};
        dot.SetAppearance(&appearance);
        const StampPosition dotAt = {x + 0.05f, 1.0f - y};
        dot.SetPosition(&dotAt);
        dot.SetEnabled(true);
    }
    // The pointers lead into this object, so the set must outlive every use of the list. The order
    // is the drawing order, and it must be the same for both sets or overlapping stamps would
    // blend differently.
    std::vector<Stamp*> List() { return {&dot, &text, &clock}; }

    DotStamp dot;
    TextStamp text;
    ClockStamp clock;
};

// The same seed gives the same bytes on each run, so a reported mismatch can be reproduced.
std::vector<BYTE> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

// The whole-frame path: the frame into a 32-bit copy, the stamps drawn there, and the copy back over the frame.
std::vector<BYTE> WholeFrameYuy2(const std::vector<BYTE>& frame, int width, int height,
                                 const std::vector<Stamp*>& stamps) {
    std::vector<BYTE> argb(static_cast<std::size_t>(4) * width * height);
    ConvertYuy2ToArgb(frame.data(), width, height, 2 * width, argb.data(), width, height, 4 * width);
    {
        // The inner block ends the surface's life before argb is converted back, so no surface
        // still refers to the buffer when it is read.
        DrawingSurface surface(width, height, 4 * width, kPixelFormat32bppARGB, argb.data());
        for (Stamp* stamp : stamps) stamp->DrawWithBlink(width, height, surface);
    }
    std::vector<BYTE> result(frame.size());
    ConvertArgbToYuy2(argb.data(), width, height, 4 * width, result.data(), width, height, 2 * width);
    return result;
}

std::vector<BYTE> DrawnInPlaceRgb24(const std::vector<BYTE>& frame, int width, int height,
                                    const std::vector<Stamp*>& stamps) {
    std::vector<BYTE> result = frame;
    // Rows are padded to a multiple of 4 bytes: width 322 needs 966 and takes 968, while width 64
    // needs exactly 192.
    const int rowBytes = (3 * width + 3) & ~3;
    {
        // RGB24 frames lie bottom row first, so the surface starts at the last row in memory and
        // steps backwards. At 64 x 36 that start is 192 * 35 = 6720 bytes in.
        DrawingSurface surface(width, height, -rowBytes, kPixelFormat24bppRGB,
                               result.data() + static_cast<std::size_t>(rowBytes) * (height - 1));
        for (Stamp* stamp : stamps) stamp->DrawWithBlink(width, height, surface);
    }
    return result;
}

// Right and bottom are exclusive: a rectangle from 4 to 8 holds columns 4 to 7.
bool InAny(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& rect : rects) {
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) return true;
    }
    return false;
}

// The returned type points into block, which the caller must keep alive and unresized while the
// type is in use. Width and height go at offsets 52 and 56 of the 88 bytes, and the rest stays
// zero.
AM_MEDIA_TYPE VideoInfoType(const GUID& subtype, std::vector<BYTE>& block, LONG width, LONG height) {
    block.assign(88, 0);
    std::memcpy(block.data() + 52, &width, 4);
    std::memcpy(block.data() + 56, &height, 4);
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = 88;
    type.pbFormat = block.data();
    return type;
}

class FramePassMendTest : public DrawingTest {
protected:
    FramePassMendTest() { state_.bypass = false; }
    // The fixture's members outlive TearDown, so the kept surfaces are cleared by hand before the
    // base class finishes.
    void TearDown() override {
        state_.surfaces.Clear();
        DrawingTest::TearDown();
    }
    FramePassState state_;
};

struct Placement {
    float x, y;
};
// Besides ordinary spots these reach the edges: -0.05 starts the text about 16 pixels left of a
// 322-pixel frame and puts the clock at 1.05, past its right edge.
const Placement kPlacements[] = {{0.1f, 0.2f}, {0.0f, 0.0f}, {0.93f, 0.9f}, {-0.05f, 0.97f}, {0.5f, 0.45f}};
// Both widths are even, as YUY2 pixel pairs need, and 322 also gives RGB24 rows with filler bytes.
const struct { int width, height; } kSizes[] = {{64, 36}, {322, 180}};

TEST_F(FramePassMendTest, Yuy2StampsGetTheWholeFramePathsBytesAndNothingElseChanges) {
    unsigned seed = 1;
    // Counts pairs away from the stamps that the reference path altered. If it stayed 0, the
    // frames could not tell the pass from that path outside the stamps.
    long changedOutsideByWholeFrame = 0;
    for (const auto& size : kSizes) {
        const int width = size.width, height = size.height;
        std::vector<BYTE> block;
        const AM_MEDIA_TYPE type = VideoInfoType(MEDIASUBTYPE_YUY2, block, width, height);
        for (LONG hint = 0; hint <= 5; ++hint) {
            for (LONG alignment = 0; alignment <= 2; ++alignment) {
                for (const Placement& placement : kPlacements) {
                    const std::vector<BYTE> original =
                        RandomBytes(static_cast<std::size_t>(2) * width * height, seed++);
                    // Each path gets its own set, since drawing moves a stamp's blink cycle on and
                    // a shared set would reach the second path in another state.
                    StampSet reference(hint, alignment, placement.x, placement.y);
                    StampSet passed(hint, alignment, placement.x, placement.y);
                    std::vector<PixelRect> rects;
                    for (Stamp* stamp : passed.List()) {
                        PixelRect bounds;
                        // A stamp that reports no bounds adds no rectangle, so any pixel it
                        // changed would count as a mismatch.
                        if (stamp->FrameBounds(width, height, &bounds)) rects.push_back(bounds);
                    }
                    const std::vector<BYTE> whole = WholeFrameYuy2(original, width, height, reference.List());

                    state_.drawList = passed.List();
                    TestSample sample(original.size());
                    std::memcpy(sample.Data(), original.data(), original.size());
                    ASSERT_EQ(StampFrame(state_, &sample, type), S_OK);
                    const std::vector<BYTE> result = sample.Bytes();
                    std::ostringstream what;
                    what << width << " x " << height << ", hint " << hint << ", alignment " << alignment << " at "
                         << placement.x << ", " << placement.y;
                    long mismatches = 0;
                    for (int y = 0; y < height; ++y) {
                        // Two neighbouring YUY2 pixels share their colour bytes, so the smallest
                        // unit to compare is a pair of 4 bytes.
                        for (int x = 0; x < width; x += 2) {
                            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
                            // One covered pixel puts the whole pair inside: with a left edge at 5,
                            // the pair at 4 must match the whole-frame result in all 4 bytes.
                            const bool inside = InAny(rects, x, y) || InAny(rects, x + 1, y);
                            const std::vector<BYTE>& expected = inside ? whole : original;
                            if (!inside && std::memcmp(&whole[at], &original[at], 4) != 0) ++changedOutsideByWholeFrame;
                            // The count rises only when the bytes differ, and only the first
                            // difference is reported by position, which keeps a badly wrong frame
                            // from flooding the output.
                            if (std::memcmp(&result[at], &expected[at], 4) != 0 && mismatches++ == 0) {
                                ADD_FAILURE() << what.str() << ": pair at " << x << ", " << y
                                              << (inside ? " inside" : " outside");
                            }
                        }
                    }
                    EXPECT_EQ(mismatches, 0) << what.str();
                    EXPECT_TRUE(sample.GuardIntact());
                }
            }
        }
    }
    // The whole-frame path rewrote the random frames far from any stamp.
    EXPECT_GT(changedOutsideByWholeFrame, 0);
}

TEST_F(FramePassMendTest, Rgb24StampsDrawInPlaceAsTheyAlwaysDid) {
    unsigned seed = 1000;
    for (const auto& size : kSizes) {
        const int width = size.width, height = size.height;
        std::vector<BYTE> block;
        const AM_MEDIA_TYPE type = VideoInfoType(MEDIASUBTYPE_RGB24, block, width, height);
        for (LONG hint = 0; hint <= 5; ++hint) {
            for (const Placement& placement : kPlacements) {
                const std::size_t bytes = static_cast<std::size_t>((3 * width + 3) & ~3) * height;
                const std::vector<BYTE> original = RandomBytes(bytes, seed++);
                StampSet reference(hint, 1, placement.x, placement.y);
                StampSet passed(hint, 1, placement.x, placement.y);
                state_.drawList = passed.List();
                TestSample sample(bytes);
                std::memcpy(sample.Data(), original.data(), bytes);
                ASSERT_EQ(StampFrame(state_, &sample, type), S_OK);
                // No conversion takes place for RGB24, so the whole buffer must match, filler
                // bytes and pixels outside the stamps included, and no bounds are needed.
                EXPECT_EQ(sample.Bytes(), DrawnInPlaceRgb24(original, width, height, reference.List()))
                    << width << " x " << height << ", hint " << hint << " at " << placement.x << ", " << placement.y;
            }
        }
    }
}

}  // namespace
