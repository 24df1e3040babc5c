// The row functions behind the pixel conversions, for the frame functions, their tests and the benchmark.
//
// Each conversion has a reference row in plain C++ (`_C`) and SIMD rows (`_SSE2`, `_AVX2`) that give the same bytes.
// A YUV row converts width / 2 pixel pairs (4:2:2) or 2 x 2 blocks (4:2:0, two picture rows at once), leaving an odd
// last column alone; a SIMD row runs its vector step over the largest multiple of its step and hands the rest to the
// reference row, so every variant takes any width. A SIMD row may only be called when the
// processor (and for AVX2 the operating system) supports its instruction set: see SupportedPixelRowVariants().
#pragma once

#include <cstdint>
#include <span>

// BT.601 studio range in fixed point, every factor scaled by 4096 and rounded to the nearest integer.
//
// YUY2 -> ARGB: with L = kYToRgb * (Y - kLumaOffset) + kYuvToRgbRound, u = U - kChromaOffset, v = V - kChromaOffset:
//   R = clamp((L + kVToR * v) >> 12), G = clamp((L + kUToG * u + kVToG * v) >> 12), B = clamp((L + kUToB * u) >> 12),
//   each clamped to 0..255 by itself; the rounding half 2048 enters every channel once, through L.
inline constexpr std::int32_t kYToRgb = 4768;  // 1.1641 = 255 / 219
inline constexpr std::int32_t kVToR = 6537;    // 1.5959
inline constexpr std::int32_t kUToG = -1602;   // -0.3911
inline constexpr std::int32_t kVToG = -3330;   // -0.8130
inline constexpr std::int32_t kUToB = 8265;    // 2.0178
inline constexpr std::int32_t kLumaOffset = 16;
inline constexpr std::int32_t kChromaOffset = 128;
inline constexpr std::int32_t kYuvToRgbRound = 2048;  // half of 4096
inline constexpr int kYuvToRgbShift = 12;
// The same sums over the raw bytes Y, U, V, for kernels that multiply bytes as they lie: every offset and the rounding
// folded into one bias per channel (B has no V term, R no U term).
inline constexpr std::int32_t kYuvBiasB = kYuvToRgbRound - kYToRgb * kLumaOffset - kUToB * kChromaOffset;
inline constexpr std::int32_t kYuvBiasG =
    kYuvToRgbRound - kYToRgb * kLumaOffset - (kUToG + kVToG) * kChromaOffset;
inline constexpr std::int32_t kYuvBiasR = kYuvToRgbRound - kYToRgb * kLumaOffset - kVToR * kChromaOffset;

// ARGB -> YUY2: per pixel Y = (kRToY * R + kGToY * G + kBToY * B + kYBias) >> 12; per pair, from the sums Rs, Gs, Bs of
// its two pixels, U = (kRToU * Rs + kGToU * Gs + kBToU * Bs + kUvBias) >> 13 and V likewise: weighting the sums with
// the 1/4096 factors and shifting by 13 averages the pair. Alpha takes no part. For bytes the results lie in 16..235
// and 16..240; they are saturated to 0..255 all the same.
inline constexpr std::int32_t kRToY = 1053;    // 0.2571
inline constexpr std::int32_t kGToY = 2064;    // 0.5039
inline constexpr std::int32_t kBToY = 401;     // 0.0979
inline constexpr std::int32_t kRToU = -606;    // -0.1479
inline constexpr std::int32_t kGToU = -1192;   // -0.2910
inline constexpr std::int32_t kBToU = 1798;    // 0.4390
inline constexpr std::int32_t kRToV = 1798;    // 0.4390
inline constexpr std::int32_t kGToV = -1507;   // -0.3679
inline constexpr std::int32_t kBToV = -291;    // -0.0710
inline constexpr std::int32_t kYBias = 16 * 4096 + 2048;     // luma offset 16 and the rounding half at scale 4096
inline constexpr std::int32_t kUvBias = 128 * 8192 + 4096;   // chroma offset 128 and the rounding half at scale 8192
inline constexpr int kLumaShift = 12;
inline constexpr int kChromaShift = 13;
static_assert(kYBias == 67584 && kUvBias == 1052672);
// ARGB -> 4:2:0: the same factors over the sums of the four pixels of a 2 x 2 block, shifted by 14, average the block.
inline constexpr std::int32_t kUv420Bias = 128 * 16384 + 8192;  // chroma offset 128 and the rounding half at 16384
inline constexpr int kChroma420Shift = 14;

// Where the bytes of a packed 4:2:2 macropixel lie: YUY2 is Y0, U, Y1, V and UYVY is U, Y0, V, Y1. Both share one
// kernel with the byte order as its parameter.
enum class Packed422 { kYuy2, kUyvy };

// yuy2 (or uyvy): width / 2 macropixels; argb: width pixels B, G, R, A.
using Yuy2ToArgbRowFunction = void (*)(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width);
// argb: width pixels B, G, R, A; yuy2 (or uyvy): width / 2 macropixels.
using ArgbToYuy2RowFunction = void (*)(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width);

// Two picture rows of a 4:2:0 frame and the chroma row they share: y0 and y1 hold width luma bytes each; for NV12 u
// holds width / 2 pairs U, V and v is unused, for I420 u and v hold width / 2 bytes each (YV12 is I420 with the two
// chroma planes swapped). A row function reads from the side it converts from and writes the other.
struct Yuv420Rows {
    std::uint8_t* y0;
    std::uint8_t* y1;
    std::uint8_t* u;
    std::uint8_t* v;
};
// The same two picture rows in 32-bit B, G, R, A.
struct ArgbRows {
    std::uint8_t* row0;
    std::uint8_t* row1;
};
using Yuv420ToArgbRowFunction = void (*)(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);
using ArgbToYuv420RowFunction = void (*)(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);

// 32-bit B, G, R, X rows to the drawing surface (alpha 255) and back (B, G, R only: X keeps its byte).
using XrgbRowFunction = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width);

void Yuy2ToArgbRow_C(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width);
void Yuy2ToArgbRow_SSE2(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width);  // 8 pixels a step
void Yuy2ToArgbRow_AVX2(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width);  // 16 pixels a step

void ArgbToYuy2Row_C(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width);
void ArgbToYuy2Row_SSE2(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width);  // 8 pixels a step
void ArgbToYuy2Row_AVX2(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width);  // 16 pixels a step

void UyvyToArgbRow_C(const std::uint8_t* uyvy, std::uint8_t* argb, std::int32_t width);
void UyvyToArgbRow_SSE2(const std::uint8_t* uyvy, std::uint8_t* argb, std::int32_t width);
void UyvyToArgbRow_AVX2(const std::uint8_t* uyvy, std::uint8_t* argb, std::int32_t width);

void ArgbToUyvyRow_C(const std::uint8_t* argb, std::uint8_t* uyvy, std::int32_t width);
void ArgbToUyvyRow_SSE2(const std::uint8_t* argb, std::uint8_t* uyvy, std::int32_t width);
void ArgbToUyvyRow_AVX2(const std::uint8_t* argb, std::uint8_t* uyvy, std::int32_t width);

void Nv12ToArgbRow_C(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);
void Nv12ToArgbRow_SSE2(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);  // 8 pixels a step
void Nv12ToArgbRow_AVX2(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);  // 16 pixels a step

void ArgbToNv12Row_C(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);
void ArgbToNv12Row_SSE2(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);
void ArgbToNv12Row_AVX2(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);

void I420ToArgbRow_C(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);
void I420ToArgbRow_SSE2(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);
void I420ToArgbRow_AVX2(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width);

void ArgbToI420Row_C(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);
void ArgbToI420Row_SSE2(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);
void ArgbToI420Row_AVX2(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width);

void XrgbToArgbRow_C(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width);
void XrgbToArgbRow_SSE2(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width);  // 4 pixels a step
void XrgbToArgbRow_AVX2(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width);  // 8 pixels a step

void ArgbToXrgbRow_C(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width);
void ArgbToXrgbRow_SSE2(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width);
void ArgbToXrgbRow_AVX2(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width);

struct PixelRowVariant {
    const char* name;  // "C", "SSE2", "AVX2"
    Yuy2ToArgbRowFunction yuy2ToArgb;
    ArgbToYuy2RowFunction argbToYuy2;
    Yuy2ToArgbRowFunction uyvyToArgb;
    ArgbToYuy2RowFunction argbToUyvy;
    Yuv420ToArgbRowFunction nv12ToArgb;
    ArgbToYuv420RowFunction argbToNv12;
    Yuv420ToArgbRowFunction i420ToArgb;
    ArgbToYuv420RowFunction argbToI420;
    XrgbRowFunction xrgbToArgb;
    XrgbRowFunction argbToXrgb;
};

// The variants this processor can run, the reference first and the widest last. The features are read once.
std::span<const PixelRowVariant> SupportedPixelRowVariants();
