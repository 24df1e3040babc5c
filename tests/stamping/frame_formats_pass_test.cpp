// Every frame format through the pass: the stamps' pixels are those of the same stamps drawn on an RGB24 picture and
// brought into the format by its own conversion, and every other byte keeps its value (a block of a converted
// format the drawing did not change included), padding included: on odd sizes, padded strides, pictures in rcSource,
// and both row orders where the format has two. The real GDI+ draws on win32, the recording replacement on host.
#include "stamping/frame_pass.h"

#include "stamps/dot_stamp.h"
#include "support/drawing_test_support.h"
#include "support/test_sample.h"

#include "support/video_info_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    const char* name;
    GUID subtype;
    LONG width, height;  // biWidth, biHeight
    RECT source;
};

std::vector<FormatCase> AllFormatCases() {
    struct Format {
        const char* name;
        GUID subtype;
        bool rgb;
    };
    const Format formats[] = {
        {"RGB24", MEDIASUBTYPE_RGB24, true}, {"RGB32", MEDIASUBTYPE_RGB32, true}, {"ARGB32", MEDIASUBTYPE_ARGB32, true},
        {"YUY2", MEDIASUBTYPE_YUY2, false},  {"UYVY", MEDIASUBTYPE_UYVY, false},  {"NV12", MEDIASUBTYPE_NV12, false},
        {"I420", MEDIASUBTYPE_I420, false},  {"IYUV", MEDIASUBTYPE_IYUV, false},  {"YV12", MEDIASUBTYPE_YV12, false},
    };
    std::vector<FormatCase> cases;
    for (const Format& f : formats) {
        const std::string name = f.name;
        cases.push_back({f.name, f.subtype, 64, 48, {}});
        // An odd picture within a frame of padded rows: 37 x 23 pixels in rows of 48.
        cases.push_back({f.name, f.subtype, 48, 24, {0, 0, 37, 23}});
        // A picture that starts inside the frame.
        cases.push_back({f.name, f.subtype, 48, 30, {4, 2, 40, 26}});
        if (f.rgb) {
            cases.push_back({f.name, f.subtype, 64, -48, {}});  // top-down
            cases.push_back({f.name, f.subtype, 37, 23, {}});   // odd, RGB24 rows padded to four bytes
            cases.push_back({f.name, f.subtype, 48, -24, {0, 0, 37, 23}});
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<FormatCase>& info) {
    const FormatCase& c = info.param;
    std::string name = std::string(c.name) + "_" + std::to_string(c.width) + "x" +
                       (c.height < 0 ? "TopDown" + std::to_string(-c.height) : std::to_string(c.height));
    if (c.source.right > c.source.left) {
        name += "_Source" + std::to_string(c.source.left) + "_" + std::to_string(c.source.top) + "_" +
                std::to_string(c.source.right) + "_" + std::to_string(c.source.bottom);
    }
    return name;
}

// Two dots: one inside the picture at an odd place, one over its bottom-right corner, so that rectangles are widened
// to blocks and cut at the picture's edge.
void Configure(DotStamp& dot, float x, float y, std::int32_t size, GpArgb colour) {
    const StampPosition position = {x, y};
    const DotAppearance appearance = {colour, size, size};
    ASSERT_EQ(dot.SetPosition(&position), S_OK);
    ASSERT_EQ(dot.SetAppearance(&appearance), S_OK);
    dot.SetEnabled(true);
}

void ConfigureBoth(DotStamp& inside, DotStamp& corner) {
    Configure(inside, 0.31f, 0.27f, 9, 0xFFE06010);
    Configure(corner, 0.93f, 0.91f, 7, 0xFF10C0F0);
}

// The picture as 32-bit pixels (B, G, R, A) over the block-aligned picture, top row first.
struct Picture {
    std::int32_t width, height;  // block-aligned
    std::vector<BYTE> pixels;
    PlaneView View() { return {pixels.data(), 4 * width}; }
    BYTE* At(std::int32_t x, std::int32_t y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const BYTE* At(std::int32_t x, std::int32_t y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Bytes B, G, R of the pixels of a frame a layout draws on where it lies.
BYTE* InPlacePixel(const FrameGeometry& geometry, const FramePlanes& planes, std::int32_t x, std::int32_t y) {
    const PixelLayout& layout = *geometry.entry->layout;
    return planes.plane[0].top + static_cast<std::ptrdiff_t>(y) * planes.plane[0].stride +
           static_cast<std::ptrdiff_t>(x) * layout.planes[0].sampleBytes;
}

// The frame's picture through the layout's own conversion (a layout drawn in place is its own picture).
Picture PictureOf(const FrameGeometry& geometry, const FramePlanes& planes) {
    const PixelLayout& layout = *geometry.entry->layout;
    Picture picture{geometry.alignedWidth, geometry.alignedHeight,
                    std::vector<BYTE>(4 * static_cast<std::size_t>(geometry.alignedWidth) * geometry.alignedHeight)};
    if (layout.toSurface != nullptr) {
        layout.toSurface(planes, {0, 0, geometry.alignedWidth, geometry.alignedHeight}, picture.View());
        return picture;
    }
    for (std::int32_t y = 0; y < geometry.height; ++y) {
        for (std::int32_t x = 0; x < geometry.width; ++x) {
            std::memcpy(picture.At(x, y), InPlacePixel(geometry, planes, x, y), 3);
            picture.At(x, y)[3] = 255;
        }
    }
    return picture;
}

// The reference drawing: the stamps drawn on an RGB24 copy of the picture, as today's RGB24 frames are drawn on.
void DrawOnRgb24(Picture& picture, std::int32_t width, std::int32_t height, std::initializer_list<DotStamp*> dots) {
    const std::int32_t stride = (3 * picture.width + 3) & ~3;
    std::vector<BYTE> rgb(static_cast<std::size_t>(stride) * picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) std::memcpy(&rgb[y * stride + 3 * x], picture.At(x, y), 3);
    }
    {
        DrawingSurface surface(width, height, stride, kPixelFormat24bppRGB, rgb.data());
        for (DotStamp* dot : dots) dot->Draw(width, height, surface);
        surface.Flush();
    }
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) std::memcpy(picture.At(x, y), &rgb[y * stride + 3 * x], 3);
    }
}

class FrameFormatPassTest : public DrawingTest, public testing::WithParamInterface<FormatCase> {
protected:
    void TearDown() override {
        state_.surfaces.Clear();
        DrawingTest::TearDown();
    }
    FramePassState state_;
};

INSTANTIATE_TEST_SUITE_P(EveryFormat, FrameFormatPassTest, testing::ValuesIn(AllFormatCases()), CaseName);

TEST_P(FrameFormatPassTest, StampsAsOnRgb24AndNothingElseChanges) {
    const FormatCase& c = GetParam();
    const VideoInfoType type(c.subtype, c.width, c.height, c.source);
    FrameGeometry geometry;
    ASSERT_EQ(DescribeFrame(&type.get(), &geometry), S_OK);
    ASSERT_TRUE(geometry.CanStamp());
    const PixelLayout& layout = *geometry.entry->layout;

    // A random frame; ARGB32 opaque, so that its pixels composite as RGB24's do.
    TestSample sample(static_cast<std::size_t>(geometry.frameBytes) + 16);
    std::mt19937 random(12);
    for (std::size_t i = 0; i < sample.Size(); ++i) sample.Data()[i] = static_cast<BYTE>(random() >> 24);
    if (c.subtype == MEDIASUBTYPE_ARGB32) {
        for (std::int64_t i = 3; i < geometry.frameBytes; i += 4) sample.Data()[i] = 255;
    }

    // Expected: the picture through the layout's conversion, the dots drawn on it as RGB24, and the layout's
    // conversion back over the dots' rectangles only.
    const std::vector<BYTE> original = sample.Bytes();
    std::vector<BYTE> expected = original;
    const FramePlanes expectedPlanes = geometry.PlanesIn(expected.data());
    Picture picture = PictureOf(geometry, expectedPlanes);
    DotStamp inside, corner, insideReference, cornerReference;
    ConfigureBoth(inside, corner);
    ConfigureBoth(insideReference, cornerReference);
    const Picture undrawn = picture;
    DrawOnRgb24(picture, geometry.width, geometry.height, {&insideReference, &cornerReference});
    for (DotStamp* dot : {&insideReference, &cornerReference}) {
        PixelRect bounds;
        ASSERT_TRUE(dot->FrameBounds(geometry.width, geometry.height, &bounds));
        const PixelRect rect = AlignedToBlocks(bounds, layout.BlockWidth(), layout.BlockHeight(), geometry.alignedWidth,
                                               geometry.alignedHeight);
        if (layout.fromSurface != nullptr) {
            // Block by block: only a block in which the drawing changed a pixel is converted back.
            const std::int32_t bw = layout.BlockWidth(), bh = layout.BlockHeight();
            for (std::int32_t y = rect.top; y < rect.bottom; y += bh) {
                for (std::int32_t x = rect.left; x < rect.right; x += bw) {
                    bool changed = false;
                    for (std::int32_t row = y; row < y + bh; ++row) {
                        changed = changed || std::memcmp(picture.At(x, row), undrawn.At(x, row), 4 * bw) != 0;
                    }
                    if (changed) layout.fromSurface(picture.View(), {x, y, x + bw, y + bh}, expectedPlanes);
                }
            }
            continue;
        }
        for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
            for (std::int32_t x = rect.left; x < rect.right; ++x) {
                std::memcpy(InPlacePixel(geometry, expectedPlanes, x, y), picture.At(x, y), 3);
            }
        }
    }

    state_.bypass = false;
    state_.drawList = {&inside, &corner};
    // The first frame of the stamps' settings, and a second one with the same settings, which the stamps may draw
    // from what they kept of the first.
    for (const char* frame : {"first frame", "second frame"}) {
        SCOPED_TRACE(frame);
        std::copy(original.begin(), original.end(), sample.Data());
        ASSERT_EQ(StampFrame(state_, &sample, geometry), S_OK);
        const std::vector<BYTE> after = sample.Bytes();
        ASSERT_EQ(after.size(), expected.size());
        std::size_t differing = 0, first = after.size();
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == expected[i]) continue;
            ++differing;
            first = std::min(first, i);
        }
        EXPECT_EQ(differing, 0u) << "first at byte " << first << " of " << after.size();
        EXPECT_NE(after, original) << "nothing was stamped";
    }
}

// ARGB32 is drawn where it lies on a 32bpp ARGB bitmap: each stamp is composited over the frame's own alpha, the
// result's alpha As + Ad x (1 - As); the real GDI+ weighs the colours by their alphas (straight alpha). Pixels the
// stamps do not reach keep all four bytes.
TEST_F(FrameFormatPassTest, Argb32CompositesOverTheFramesAlpha) {
    constexpr LONG kWidth = 32, kHeight = 16;
    const VideoInfoType type(MEDIASUBTYPE_ARGB32, kWidth, -kHeight, {});
    FrameGeometry geometry;
    ASSERT_EQ(DescribeFrame(&type.get(), &geometry), S_OK);
    constexpr BYTE kFrame[4] = {40, 80, 120, 100};
    TestSample sample(4 * kWidth * kHeight);
    for (std::size_t i = 0; i < sample.Size(); ++i) sample.Data()[i] = kFrame[i % 4];
    const std::vector<BYTE> before = sample.Bytes();
    DotStamp opaque, translucent;
    Configure(opaque, 0.1f, 0.25f, 8, 0xFFE06010);
    Configure(translucent, 0.6f, 0.25f, 8, 0x80FFFFFF);
    state_.bypass = false;
    state_.drawList = {&opaque, &translucent};
    // A first frame, then the one checked: the second may be drawn from what the stamps kept of the first.
    ASSERT_EQ(StampFrame(state_, &sample, geometry), S_OK);
    std::copy(before.begin(), before.end(), sample.Data());
    ASSERT_EQ(StampFrame(state_, &sample, geometry), S_OK);

    auto pixel = [&](std::int32_t x, std::int32_t y) { return sample.Data() + 4 * (y * kWidth + x); };
    PixelRect opaqueBounds, translucentBounds;
    ASSERT_TRUE(opaque.FrameBounds(kWidth, kHeight, &opaqueBounds));
    ASSERT_TRUE(translucent.FrameBounds(kWidth, kHeight, &translucentBounds));
    auto centre = [&](const PixelRect& r) { return pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    EXPECT_EQ(std::vector<BYTE>(centre(opaqueBounds), centre(opaqueBounds) + 4),
              (std::vector<BYTE>{0x10, 0x60, 0xE0, 255}));
    const BYTE* mixed = centre(translucentBounds);
    const double as = 128 / 255.0, ad = kFrame[3] / 255.0, alpha = as + ad * (1 - as);
    EXPECT_NEAR(mixed[3], 255 * alpha, 1.0);
#if defined(_WIN32)
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(mixed[channel], (255 * as + kFrame[channel] * ad * (1 - as)) / alpha, 1.0) << "channel " << channel;
    }
#endif
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const auto inside = [&](const PixelRect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            };
            if (inside(opaqueBounds) || inside(translucentBounds)) continue;
            ASSERT_EQ(std::memcmp(pixel(x, y), kFrame, 4), 0) << x << ", " << y;
        }
    }
    EXPECT_NE(sample.Bytes(), before);
}

}  // namespace
