// The text and the dot draw once into a layer and composite it while their settings stay: the composited frames
// must hold the very bytes that drawing directly gives. Checked over busy random backgrounds of 32-bit and 24-bit
// frames for every rendering hint, alignment, some styles and colours: with the real GDI+ under Wine and with the
// replacement on host. A setting for which compositing would differ is drawn directly, so the bytes agree
// whatever the library does; which settings were composited is printed.
#include "stamps/dot_stamp.h"
#include "stamps/text_stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace {

class StampLayerTest : public DrawingTest {};

constexpr int kWidth = 200, kHeight = 64;

// A frame of random bytes (alpha opaque for 32 bits, as the work surface is) with a surface over it: 32-bit top
// row first, or a 24-bit DIB bottom-up with rows padded to four bytes.
class BusyFrame {
public:
    BusyFrame(bool argb, unsigned seed, int width = kWidth, int height = kHeight)
        : argb_(argb),
          width_(width),
          height_(height),
          stride_(argb ? 4 * width : (3 * width + 3) & ~3),
          bytes_(static_cast<std::size_t>(stride_) * height) {
        std::mt19937 random(seed);
        for (BYTE& byte : bytes_) byte = static_cast<BYTE>(random());
        if (argb_) {
            for (std::size_t i = 3; i < bytes_.size(); i += 4) bytes_[i] = 0xFF;
        }
    }
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    void Draw(Stamp& stamp) {
        if (argb_) {
            DrawingSurface surface(width_, height_, stride_, kPixelFormat32bppARGB, bytes_.data());
            stamp.DrawWithBlink(width_, height_, surface);
        } else {
            DrawingSurface surface(width_, height_, -stride_, kPixelFormat24bppRGB,
                                   bytes_.data() + static_cast<std::size_t>(stride_) * (height_ - 1));
            stamp.DrawWithBlink(width_, height_, surface);
        }
    }

private:
    bool argb_;
    int width_, height_;
    int stride_;
    std::vector<BYTE> bytes_;
};

struct Look {
    LONG style;
    float size;
    DWORD colour;
    LONG hint;
    LONG alignment;
    StampPosition position;
};

void Apply(TextStamp& stamp, const Look& look) {
    const StampFontInfo info = FontRecord(u"Arial", look.style, look.size, look.colour, look.hint, look.alignment);
    ASSERT_EQ(stamp.SetFont(&info), S_OK);
    ASSERT_EQ(stamp.SetPosition(&look.position), S_OK);
    stamp.SetEnabled(true);
}

// An enabled dot of that appearance at that position.
void ShowDot(DotStamp& dot, const DotAppearance& appearance, const StampPosition& position) {
    dot.SetEnabled(true);
    dot.SetAppearance(&appearance);
    dot.SetPosition(&position);
}

// The bytes a dot filling for the first time (directly) leaves on a frame of that seed.
std::vector<BYTE> FilledDirectly(const DotAppearance& appearance, const StampPosition& position, bool argb,
                                 unsigned seed) {
    DotStamp direct;
    ShowDot(direct, appearance, position);
    BusyFrame frame(argb, seed);
    frame.Draw(direct);
    return frame.Bytes();
}

// The bytes a stamp drawing for the first time (directly) leaves on a frame of that seed.
std::vector<BYTE> DrawnDirectly(const Look& look, const char16_t* text, bool argb, unsigned seed) {
    TextStamp direct;
    Apply(direct, look);
    EXPECT_EQ(direct.SetText(text), S_OK);
    BusyFrame frame(argb, seed);
    frame.Draw(direct);
    return frame.Bytes();
}

TEST_F(StampLayerTest, CompositedTextIsTheBytesOfDrawingDirectlyOverBusyBackgrounds) {
    const StampPosition positions[] = {{0.1f, 0.2f}, {0.613f, 0.37f}, {0.9f, 0.85f}, {-0.05f, 0.0f}};
    const DWORD colours[] = {0xFFFF0000u, 0xB0FFE040u};
    const char16_t text[] = u"Orvensoft Wj|g";
    unsigned seed = 1;
    std::ostringstream composited;
    for (const bool argb : {true, false}) {
        for (LONG hint = 0; hint <= 5; ++hint) {
            int layered = 0, looks = 0;
            for (LONG alignment = 0; alignment <= 2; ++alignment) {
                for (const LONG style : {0, 3}) {
                    for (const DWORD colour : colours) {
                        for (const StampPosition& position : positions) {
                            const Look look = {style, 12.0f, colour, hint, alignment, position};
                            TextStamp stamp;
                            Apply(stamp, look);
                            ASSERT_EQ(stamp.SetText(text), S_OK);
                            BusyFrame first(argb, seed++);
                            first.Draw(stamp);
                            ++looks;
                            layered += stamp.DrawsFromLayer() ? 1 : 0;
                            for (int frame = 0; frame < 3; ++frame) {
                                BusyFrame busy(argb, seed);
                                busy.Draw(stamp);
                                EXPECT_EQ(busy.Bytes(), DrawnDirectly(look, text, argb, seed))
                                    << (argb ? "32-bit" : "24-bit") << ", hint " << hint << ", alignment " << alignment
                                    << ", style " << style << ", colour " << std::hex << colour << std::dec << " at "
                                    << position.x << ", " << position.y;
                                ++seed;
                            }
                        }
                    }
                }
            }
            composited << (argb ? " 32-bit" : " 24-bit") << " hint " << hint << ": " << layered << "/" << looks;
        }
    }
    std::printf("composited from the layer:%s\n", composited.str().c_str());
}

// A layer holds only what the frame shows of the drawing: a text far larger than the frame, or mostly outside it,
// is layered too, and its bytes are still those of drawing directly.
TEST_F(StampLayerTest, TextLargerThanTheFrameIsLayeredWhereTheFrameShowsIt) {
    const char16_t text[] = u"Orvensoft Orvensoft Orvensoft";
    const Look looks[] = {
        {0, 48.0f, 0xFFFFFFFFu, 4, 0, {0.0f, 0.0f}},    // wider and taller than the frame
        {1, 40.0f, 0xFFFFE040u, 4, 1, {0.5f, -0.2f}},   // centred on the frame, its top cut off
        {0, 20.0f, 0xFF20FF20u, 4, 2, {0.05f, 0.95f}},  // far-aligned: mostly left of the frame, its bottom cut off
    };
    unsigned seed = 300;
    for (const bool argb : {true, false}) {
        for (const Look& look : looks) {
            TextStamp stamp;
            Apply(stamp, look);
            ASSERT_EQ(stamp.SetText(text), S_OK);
            BusyFrame first(argb, seed++);
            first.Draw(stamp);
            EXPECT_TRUE(stamp.DrawsFromLayer()) << (argb ? "32-bit" : "24-bit") << ", size " << look.size;
            BusyFrame busy(argb, seed);
            busy.Draw(stamp);
            EXPECT_EQ(busy.Bytes(), DrawnDirectly(look, text, argb, seed))
                << (argb ? "32-bit" : "24-bit") << ", size " << look.size;
            ++seed;
        }
    }
}

// A layer cut to one frame is never composited onto a frame of other dimensions, where more of the drawing shows.
TEST_F(StampLayerTest, FrameOfOtherDimensionsShowsTheWholeDot) {
    const DotAppearance appearance = {0xFFFF0000u, 40, 30};
    const StampPosition at = {0.5f, 0.5f};
    for (const bool argb : {true, false}) {
        DotStamp dot;
        ShowDot(dot, appearance, at);
        BusyFrame small(argb, 40, 60, 40);
        small.Draw(dot);
        BusyFrame large(argb, 41);
        large.Draw(dot);
        EXPECT_EQ(large.Bytes(), FilledDirectly(appearance, at, argb, 41)) << (argb ? "32-bit" : "24-bit");
    }
}

// What a host changes through the interface shows on the very next frame: every change makes the text anew.
TEST_F(StampLayerTest, ChangesShowOnTheNextFrame) {
    const Look look = {0, 12.0f, 0xFFFFFFFFu, 4, 0, {0.1f, 0.3f}};
    TextStamp stamp;
    Apply(stamp, look);
    unsigned seed = 77;
    for (int frame = 0; frame < 2; ++frame) {
        BusyFrame busy(true, seed++);
        busy.Draw(stamp);
    }
    ASSERT_EQ(stamp.SetText(u"Changed"), S_OK);
    BusyFrame afterText(true, seed);
    afterText.Draw(stamp);
    EXPECT_EQ(afterText.Bytes(), DrawnDirectly(look, u"Changed", true, seed++));

    Look moved = look;
    moved.position = {0.4f, 0.5f};
    moved.colour = 0xFF00FF00u;
    moved.alignment = 1;
    Apply(stamp, moved);
    BusyFrame afterFont(true, seed);
    afterFont.Draw(stamp);
    EXPECT_EQ(afterFont.Bytes(), DrawnDirectly(moved, u"Changed", true, seed++));
}

TEST_F(StampLayerTest, CompositedDotIsTheBytesOfFillingDirectlyOverBusyBackgrounds) {
    const DotAppearance appearances[] = {
        {0xFFFF0000u, 8, 8}, {0xB040FF80u, 33, 7}, {0xFFFFFFFFu, 1, 1}, {0x80FFFFFFu, -8, 6}};
    const StampPosition positions[] = {{0.5f, 0.5f}, {0.99f, 0.97f}, {-0.01f, 0.3f}};
    unsigned seed = 500;
    int layered = 0, looks = 0;
    for (const bool argb : {true, false}) {
        for (const DotAppearance& appearance : appearances) {
            for (const StampPosition& position : positions) {
                DotStamp dot;
                ShowDot(dot, appearance, position);
                BusyFrame first(argb, seed++);
                first.Draw(dot);
                ++looks;
                layered += dot.DrawsFromLayer() ? 1 : 0;
                for (int frame = 0; frame < 3; ++frame, ++seed) {
                    BusyFrame busy(argb, seed);
                    busy.Draw(dot);
                    EXPECT_EQ(busy.Bytes(), FilledDirectly(appearance, position, argb, seed))
                        << (argb ? "32-bit" : "24-bit") << ", " << appearance.width << " x " << appearance.height
                        << " at " << position.x << ", " << position.y;
                }
            }
        }
    }
    std::printf("dots composited from the layer: %d/%d\n", layered, looks);
}

// Whatever the first frame looks like (here one colour), a drawing whose blend is not the layer's (translucent fills
// under Wine) is drawn directly on the frames after it.
TEST_F(StampLayerTest, FirstFrameOfOneColourDoesNotDecideAlone) {
    const DotAppearance translucent = {0xB040FF80u, 33, 7};
    const StampPosition at = {0.3f, 0.4f};
    for (const bool argb : {true, false}) {
        DotStamp dot;
        ShowDot(dot, translucent, at);
        BusyFrame plain(argb, 0);
        std::vector<BYTE> black(plain.Bytes().size(), 0);
        DrawingSurface surface(kWidth, kHeight, argb ? 4 * kWidth : -((3 * kWidth + 3) & ~3),
                               argb ? kPixelFormat32bppARGB : kPixelFormat24bppRGB,
                               argb ? black.data() : black.data() + ((3 * kWidth + 3) & ~3) * (kHeight - 1));
        dot.DrawWithBlink(kWidth, kHeight, surface);
        for (unsigned seed = 900; seed < 903; ++seed) {
            BusyFrame busy(argb, seed);
            busy.Draw(dot);
            EXPECT_EQ(busy.Bytes(), FilledDirectly(translucent, at, argb, seed)) << (argb ? "32-bit" : "24-bit");
        }
    }
}

}  // namespace
