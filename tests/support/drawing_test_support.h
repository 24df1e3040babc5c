// For tests that draw through the GDI+ layer: the real GDI+ on win32 (one session per test), the recording
// replacement on host (fresh for every test and checked afterwards for misuse and for objects left behind).
#pragma once

#include "stamps/drawing/drawing_surface.h"
#include "stamps/drawing/gdiplus_session.h"
#include "stamps/stamp_records.h"

#if !defined(_WIN32)
#include "stamps/drawing/host/host_gdiplus.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class DrawingTest : public testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        host_gdiplus::Reset();
#endif
    }
    // Whatever a test made must be gone by now: keep stamps and surfaces local to the test body.
    void TearDown() override {
#if !defined(_WIN32)
        EXPECT_EQ(host_gdiplus::Violations(), std::vector<std::string>{});
        EXPECT_EQ(host_gdiplus::LiveObjects(), 0);
#endif
    }

private:
#if defined(_WIN32)
    GdiplusSession session_;
#endif
};

// A font record as a host fills it in.
inline StampFontInfo FontRecord(const std::u16string& face, LONG style, float size, DWORD colour, LONG hint,
                                LONG alignment) {
    StampFontInfo info = {};
    for (std::size_t i = 0; i < face.size(); ++i) info.faceName[i] = static_cast<TessmarkChar>(face[i]);
    info.style = style;
    info.size = size;
    info.colour = colour;
    info.renderingHint = hint;
    info.alignment = alignment;
    return info;
}

// A rectangle of pixels, right and bottom exclusive.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PixelBox& box) {
    if (box.empty()) return out << "(nothing)";
    return out << "[" << box.left << ", " << box.right << ") x [" << box.top << ", " << box.bottom << ")";
}

// A 32-bit ARGB frame of one colour, top row first, with a drawing surface over it.
class ArgbFrame {
public:
    ArgbFrame(int width, int height, std::uint32_t background = 0xFF000000u)
        : width_(width),
          height_(height),
          background_(background),
          pixels_(static_cast<std::size_t>(width) * height, background),
          surface_(width, height, width * 4, kPixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels_.data())) {}

    DrawingSurface& Surface() { return surface_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // The smallest box around every pixel that differs from the background.
    PixelBox Changed() const {
        PixelBox box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) == background_) continue;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
        return box.empty() ? PixelBox{} : box;
    }

private:
    int width_;
    int height_;
    std::uint32_t background_;
    std::vector<std::uint32_t> pixels_;  // before the surface: made first, released last
    DrawingSurface surface_;
};
