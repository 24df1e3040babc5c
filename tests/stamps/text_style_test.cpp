// Box, outline and shadow of text stamps: off they leave the text exactly as a plain draw makes it, on they make
// text legible over any picture, and every pixel they touch lies inside the bounds the stamp reports. The real
// GDI+ draws on win32, the recording replacement on host.
#include "stamps/text_stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class TextStyleTest : public DrawingTest {};

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A white caption in 24-pixel Arial at a tenth of a 200 x 80 frame.
void MakeCaption(TextStamp& stamp, std::int32_t alignment = kStringAlignmentNear, float x = 0.1f) {
    StampFontInfo font = {};
    const char16_t face[] = u"Arial";
    for (int i = 0; face[i] != 0; ++i) font.faceName[i] = static_cast<TessmarkChar>(face[i]);
    font.size = 18.0f;  // points: 24 pixels
    font.colour = kWhite;
    font.renderingHint = kTextRenderingHintAntiAlias;
    font.alignment = alignment;
    ASSERT_EQ(stamp.SetFont(&font), S_OK);
    ASSERT_EQ(stamp.SetText(u"Wall 42"), S_OK);
    const StampPosition position = {x, 0.3f};
    ASSERT_EQ(stamp.SetPosition(&position), S_OK);
    stamp.SetEnabled(true);
}

std::vector<std::uint32_t> Pixels(const ArgbFrame& frame) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) pixels.push_back(frame.At(x, y));
    }
    return pixels;
}

int Luma(std::uint32_t pixel) { return (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3; }

// The plain text as a text stamp has always drawn it: hint, a fresh aligned format, the string at a point.
void DrawPlainReference(ArgbFrame& frame, const char16_t* text, const GpRectF& layout) {
    FontFamilyHolder family;
    ASSERT_EQ(CreateFontFamily(u"Arial", family), kGpOk);
    FontHolder font;
    ASSERT_EQ(GdipCreateFont(family.get(), 18.0f, kFontStyleRegular, kUnitPoint, font.put()), kGpOk);
    BrushHolder brush;
    ASSERT_EQ(GdipCreateSolidFill(kWhite, brush.put()), kGpOk);
    GpGraphics* graphics = frame.Surface().Graphics();
    GdipSetTextRenderingHint(graphics, kTextRenderingHintAntiAlias);
    StringFormatHolder format;
    ASSERT_EQ(GdipCreateStringFormat(0, 0, format.put()), kGpOk);
    GdipSetStringFormatAlign(format.get(), kStringAlignmentNear);
    DrawText(graphics, text, font.get(), layout, format.get(), brush.get());
}

TEST_F(TextStyleTest, StylesOffDrawTheTextByteForByteAsAPlainDrawDoes) {
    ArgbFrame reference(200, 80, 0xFF204060);
    DrawPlainReference(reference, u"Wall 42", {20.0f, 24.0f, 0.0f, 0.0f});
    // Off by a zero alpha, whatever the sizes say: the same pixels as a new stamp's.
    const StampTextStyle styles[] = {{}, {0x00FF0000, 12, 0x00000000, 5, 0x00000000, 3, 3}};
    for (const StampTextStyle& style : styles) {
        TextStamp stamp;
        MakeCaption(stamp);
        ASSERT_EQ(stamp.SetStyle(style), S_OK);
        ArgbFrame frame(200, 80, 0xFF204060);
        stamp.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
        EXPECT_EQ(Pixels(frame), Pixels(reference));
    }
}

TEST_F(TextStyleTest, OutlinedWhiteTextOverWhiteHasDarkPixelsAroundItsGlyphs) {
    for (const bool outlined : {false, true}) {
        TextStamp stamp;
        MakeCaption(stamp);
        ASSERT_EQ(stamp.SetStyle({0, 0, 0xFF000000, 2, 0, 0, 0}), S_OK);
        if (!outlined) {
            ASSERT_EQ(stamp.SetStyle({}), S_OK);
        }
        ArgbFrame frame(200, 80, kWhite);
        stamp.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
        int dark = 0;
        for (std::uint32_t pixel : Pixels(frame)) dark += Luma(pixel) < 96 ? 1 : 0;
        if (outlined) {
            EXPECT_GT(dark, 100) << "the outline should show";
        } else {
            EXPECT_EQ(dark, 0) << "white on white shows nothing";
        }
    }
}

TEST_F(TextStyleTest, TranslucentBoxBlendsByItsAlpha) {
    TextStamp stamp;
    MakeCaption(stamp);  // at (20, 24)
    // Black at alpha 0x80 over white leaves 0x7F of every channel (255 x 127 / 255).
    ASSERT_EQ(stamp.SetStyle({0x80000000, 6, 0, 0, 0, 0, 0}), S_OK);
    ArgbFrame frame(200, 80, kWhite);
    stamp.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
    // Inside the padding, up and left of the text's origin, only the box is drawn.
    const std::uint32_t pixel = frame.At(17, 21);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), 0x7F, 2) << std::hex << pixel;
    // Beyond the padding the picture stays.
    EXPECT_EQ(frame.At(11, 21), kWhite);
    EXPECT_EQ(frame.At(17, 15), kWhite);
}

// From the second frame on a text is composited from the layer its first frame kept: styles included, the bytes
// stay those the library drew.
TEST_F(TextStyleTest, StyledTextLooksTheSameOnEveryFrame) {
    TextStamp stamp;
    MakeCaption(stamp, kStringAlignmentCenter, 0.5f);
    ASSERT_EQ(stamp.SetStyle({0x80000040, 5, 0xFF000000, 2, 0x80202020, 3, 3}), S_OK);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 3; ++i) {
        ArgbFrame frame(200, 80, 0xFFC0A080);
        PixelRect bounds;
        ASSERT_TRUE(stamp.FrameBounds(frame.Width(), frame.Height(), &bounds));
        stamp.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
        if (i == 0) {
            first = Pixels(frame);
        } else {
            EXPECT_EQ(Pixels(frame), first) << "frame " << i;
        }
    }
}

struct BoundsCase {
    const char* what;
    StampTextStyle style;
    std::int32_t alignment;
};
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.what; }

class StyledBoundsTest : public TextStyleTest, public testing::WithParamInterface<BoundsCase> {};

// Each style, and all at once, with each alignment: every pixel changed lies in the reported bounds, and the
// style moves with the text.
// Each style, and all at once, with each alignment: every pixel changed lies in the bounds the stamp reports to
// the frame pass, and the style moves with the text. The styles reach further than the bounds' own margin.
TEST_P(StyledBoundsTest, EveryChangedPixelLiesInsideTheReportedBounds) {
    const BoundsCase& c = GetParam();
    TextStamp stamp;
    MakeCaption(stamp, c.alignment, 0.5f);
    ASSERT_EQ(stamp.SetStyle(c.style), S_OK);
    ArgbFrame frame(320, 160, 0xFF808080);
    PixelRect bounds;
    ASSERT_TRUE(stamp.FrameBounds(frame.Width(), frame.Height(), &bounds));
    stamp.DrawWithBlink(frame.Width(), frame.Height(), frame.Surface());
    const PixelBox changed = frame.Changed();
    ASSERT_FALSE(changed.empty());
    const PixelBox reported = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    EXPECT_GE(changed.left, reported.left) << changed << " in " << reported;
    EXPECT_GE(changed.top, reported.top) << changed << " in " << reported;
    EXPECT_LE(changed.right, reported.right) << changed << " in " << reported;
    EXPECT_LE(changed.bottom, reported.bottom) << changed << " in " << reported;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, StyledBoundsTest,
    testing::Values(BoundsCase{"none", {}, kStringAlignmentNear},
                    BoundsCase{"box", {0xC0000000, 40, 0, 0, 0, 0, 0}, kStringAlignmentCenter},
                    BoundsCase{"outline", {0, 0, 0xFF000000, 24, 0, 0, 0}, kStringAlignmentFar},
                    BoundsCase{"shadow down right", {0, 0, 0, 0, 0xFF000000, 50, 30}, kStringAlignmentNear},
                    BoundsCase{
                        "outlined shadow up left", {0, 0, 0xFF000000, 8, 0xFF000000, -40, -30}, kStringAlignmentCenter},
                    BoundsCase{"all", {0x80000080, 30, 0xFF000000, 12, 0xFF202020, 40, 40}, kStringAlignmentFar}));

TEST_F(TextStyleTest, OutOfRangeStylesAreRefusedAndChangeNothing) {
    TextStamp stamp;
    const StampTextStyle kept = {0x80000000, 4, 0, 0, 0, 0, 0};
    ASSERT_EQ(stamp.SetStyle(kept), S_OK);
    const StampTextStyle refused[] = {{0, -1, 0, 0, 0, 0, 0}, {0, 257, 0, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0},
                                      {0, 0, 0, 65, 0, 0, 0}, {0, 0, 0, 0, 0, 65, 0},  {0, 0, 0, 0, 0, 0, -65}};
    for (const StampTextStyle& style : refused) {
        EXPECT_EQ(stamp.SetStyle(style), E_INVALIDARG);
        EXPECT_EQ(std::memcmp(&stamp.Style(), &kept, sizeof(kept)), 0);
    }
    EXPECT_EQ(stamp.SetStyle({0xFF000000, 256, 0xFF000000, 64, 0xFF000000, -64, 64}), S_OK);
}

TEST(TextStyleExtentTest, ReachesAsFarAsTheWidestPartOnEachSide) {
    const struct {
        StampTextStyle style;
        StyleExtent extent;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{0x00000000, 9, 0, 9, 0, 9, 9}, {0, 0, 0, 0}},  // every part off by its alpha
        {{0xFF000000, 6, 0, 0, 0, 0, 0}, {6, 6, 6, 6}},
        {{0, 0, 0xFF000000, 3, 0, 0, 0}, {4, 4, 4, 4}},  // the outline's reach and an anti-aliased pixel
        {{0, 0, 0, 0, 0xFF000000, 5, -2}, {0, 3, 6, 0}},
        {{0xFF000000, 2, 0xFF000000, 1, 0xFF000000, -4, 6}, {6, 2, 2, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtentAroundText(c.style), c.extent);
}

}  // namespace
