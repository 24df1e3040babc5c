// The dot: its settings, where its rectangle lands, and what it leaves alone. The pixel tests run against the real
// GDI+ on win32 and the replacement's inscribed ellipse on host.
#include "stamps/dot_stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class DotStampTest : public DrawingTest {};

// An aliased ellipse may leave out the outermost row or column of its rectangle (the library's rasteriser decides),
// so a fill is checked to lie inside the rectangle and to reach within one pixel of each of its edges, both as far
// as the frame shows them.
void ExpectEllipseFills(const ArgbFrame& frame, int left, int top, int width, int height) {
    const PixelBox changed = frame.Changed();
    const int right = std::min(left + width, frame.Width()), bottom = std::min(top + height, frame.Height());
    left = std::max(left, 0);
    top = std::max(top, 0);
    EXPECT_GE(changed.left, left);
    EXPECT_LE(changed.left, left + 1);
    EXPECT_GE(changed.top, top);
    EXPECT_LE(changed.top, top + 1);
    EXPECT_LE(changed.right, right);
    EXPECT_GE(changed.right, right - 1);
    EXPECT_LE(changed.bottom, bottom);
    EXPECT_GE(changed.bottom, bottom - 1);
}

void Place(Stamp& stamp, float x, float y) {
    const StampPosition position = {x, y};
    ASSERT_EQ(stamp.SetPosition(&position), S_OK);
}

TEST_F(DotStampTest, NewDotIsAnEightByEightOpaqueRedDotThatDrawsNothingUntilEnabled) {
    DotStamp dot;
    DotAppearance appearance = {};
    EXPECT_EQ(dot.GetAppearance(&appearance), S_OK);
    EXPECT_EQ(appearance.colour, 0xFFFF0000u);
    EXPECT_EQ(appearance.width, 8);
    EXPECT_EQ(appearance.height, 8);

    ArgbFrame frame(64, 64);
    dot.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
    EXPECT_TRUE(frame.Changed().empty());
    dot.SetEnabled(true);
    dot.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
    EXPECT_EQ(frame.At(4, 4), 0xFFFF0000u);
}

TEST_F(DotStampTest, PositionIsTheTopLeftCornerOfTheDotsRectangle) {
    ArgbFrame frame(720, 576);
    DotStamp dot;
    dot.SetEnabled(true);
    Place(dot, 0.5f, 0.5f);
    dot.DrawWithBlink(720, 576, frame.Surface());
    ExpectEllipseFills(frame, 360, 288, 8, 8);
    EXPECT_EQ(frame.At(364, 292), 0xFFFF0000u);  // the middle is filled, the corner is not
    EXPECT_EQ(frame.At(360, 288), 0xFF000000u);
}

struct OffsetCase {
    float x, y;
    int left, top;
};

class DotOffsetTest : public DotStampTest, public testing::WithParamInterface<OffsetCase> {};

// 57.6 truncates to 57, and -7.2 toward zero to -7.
TEST_P(DotOffsetTest, OffsetIsTheProductTruncatedTowardZero) {
    ArgbFrame frame(720, 576);
    DotStamp dot;
    dot.SetEnabled(true);
    const DotAppearance big = {0xFF00FF00u, 20, 20};
    ASSERT_EQ(dot.SetAppearance(&big), S_OK);
    Place(dot, GetParam().x, GetParam().y);
    dot.DrawWithBlink(720, 576, frame.Surface());
    ExpectEllipseFills(frame, GetParam().left, GetParam().top, 20, 20);
}

INSTANTIATE_TEST_SUITE_P(Positions, DotOffsetTest,
                         testing::Values(OffsetCase{0.1f, 0.1f, 72, 57}, OffsetCase{0.0f, 0.0f, 0, 0},
                                         OffsetCase{-0.01f, 0.5f, -7, 288}));

// Positions that give no pixel offset an int can hold draw nothing, and never reach a conversion that is undefined.
TEST_F(DotStampTest, PositionWithoutAnIntPixelOffsetDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const StampPosition positions[] = {{nan, 0.5f},  {0.5f, nan},    {inf, 0.5f},
                                       {0.5f, -inf}, {3.0e6f, 0.5f}, {0.5f, -3.8e6f}};
    for (const StampPosition& position : positions) {
        ArgbFrame frame(720, 576);
        DotStamp dot;
        dot.SetEnabled(true);
        ASSERT_EQ(dot.SetPosition(&position), S_OK);
        dot.DrawWithBlink(720, 576, frame.Surface());
        EXPECT_TRUE(frame.Changed().empty()) << position.x << ", " << position.y;
    }
#if !defined(_WIN32)
    EXPECT_TRUE(host_gdiplus::Ellipses().empty());
    EXPECT_TRUE(host_gdiplus::BrushColours().empty());
#endif
}

// What the library makes of a negative size is its own affair; a zero size fills nothing.
TEST_F(DotStampTest, SizesOfZeroOrBelowReachTheFillUnchecked) {
    const DotAppearance sizes[] = {{0xFFFF0000u, 0, 8}, {0xFFFF0000u, 8, 0}, {0xFFFF0000u, -8, 8}};
    for (const DotAppearance& appearance : sizes) {
        ArgbFrame frame(64, 64);
        DotStamp dot;
        dot.SetEnabled(true);
        Place(dot, 0.5f, 0.5f);
        ASSERT_EQ(dot.SetAppearance(&appearance), S_OK);
        dot.DrawWithBlink(64, 64, frame.Surface());
        if (appearance.width == 0 || appearance.height == 0) {
            EXPECT_TRUE(frame.Changed().empty());
        }
    }
#if !defined(_WIN32)
    // Each dot fills its layer, then the frame.
    const auto ellipses = host_gdiplus::Ellipses();
    ASSERT_EQ(ellipses.size(), 6u);
    EXPECT_EQ(ellipses[5].x, 32);
    EXPECT_EQ(ellipses[5].width, -8);
    EXPECT_EQ(ellipses[5].height, 8);
#endif
}

TEST_F(DotStampTest, AppearanceAndReservedValueTravelAndNullRecordsAreRefused) {
    DotStamp dot;
    const DotAppearance set = {0x80112233u, 3, 5};
    EXPECT_EQ(dot.SetAppearance(&set), S_OK);
    dot.SetReserved(12345);
    DotAppearance got = {};
    EXPECT_EQ(dot.GetAppearance(&got), S_OK);
    EXPECT_EQ(got.colour, 0x80112233u);
    EXPECT_EQ(got.width, 3);
    EXPECT_EQ(got.height, 5);
    EXPECT_EQ(dot.SetAppearance(nullptr), E_POINTER);
    EXPECT_EQ(dot.GetAppearance(nullptr), E_POINTER);
    EXPECT_EQ(dot.GetAppearance(&got), S_OK);
    EXPECT_EQ(got.width, 3);
}

#if !defined(_WIN32)
// The brush is made by the first draw and kept until the colour changes; one that cannot be made is tried again
// on the next draw.
TEST_F(DotStampTest, BrushIsKeptUntilTheColourChanges) {
    ArgbFrame frame(64, 64);
    DotStamp dot;
    dot.SetEnabled(true);
    dot.DrawWithBlink(64, 64, frame.Surface());
    dot.DrawWithBlink(64, 64, frame.Surface());
    EXPECT_EQ(host_gdiplus::BrushColours(), (std::vector<GpArgb>{0xFFFF0000u}));
    EXPECT_EQ(host_gdiplus::LiveObjects(host_gdiplus::Kind::Brush), 1);

    const DotAppearance green = {0xFF00FF00u, 8, 8};
    ASSERT_EQ(dot.SetAppearance(&green), S_OK);
    host_gdiplus::FailCreations(host_gdiplus::Kind::Brush, 1);
    ArgbFrame clean(64, 64);
    dot.DrawWithBlink(64, 64, clean.Surface());
    EXPECT_TRUE(clean.Changed().empty());
    dot.DrawWithBlink(64, 64, clean.Surface());
    EXPECT_EQ(clean.At(4, 4), 0xFF00FF00u);
    EXPECT_EQ(host_gdiplus::BrushColours(), (std::vector<GpArgb>{0xFFFF0000u, 0xFF00FF00u}));
    EXPECT_EQ(host_gdiplus::LiveObjects(host_gdiplus::Kind::Brush), 1);
}
#endif

}  // namespace
