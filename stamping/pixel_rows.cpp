// The reference rows, written straight from the fixed-point formulas, and the choice of variants from the
// processor's features.
#include "stamping/pixel_rows.h"

#include <cpuid.h>

namespace {

// Without the limits the cast would wrap: 260 would become 4 and -3 would become 253.
std::uint8_t Clamp255(std::int32_t value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One pixel of a YUY2 pair, with the pair's shared u and v.
void StoreArgbPixel(std::int32_t y, std::int32_t u, std::int32_t v, std::uint8_t* argb) {
    // Expects u and v already centred on zero. The luma term and the rounding are common to the
    // three channels, so they are computed once. A y below kLumaOffset is accepted; the clamp
    // catches sums that leave the byte range.
    const std::int32_t luma = kYToRgb * (y - kLumaOffset) + kYuvToRgbRound;
    argb[0] = Clamp255((luma + kUToB * u) >> kYuvToRgbShift);
    argb[1] = Clamp255((luma + kUToG * u + kVToG * v) >> kYuvToRgbShift);
    argb[2] = Clamp255((luma + kVToR * v) >> kYuvToRgbShift);
    argb[3] = 255;
}

// The weights go to bytes 2, 1 and 0 because pixels lie in memory as B, G, R, A; the alpha byte is
// not read.
std::uint8_t Luma(const std::uint8_t* argb) {
    return Clamp255((kRToY * argb[2] + kGToY * argb[1] + kBToY * argb[0] + kYBias) >> kLumaShift);
}

// xgetbv with ecx = 0: which register states the operating system saves on a context switch.
std::uint64_t ReadXcr0() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // The instruction returns its result in two 32-bit halves. The high one is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    return low | static_cast<std::uint64_t>(high) << 32;
}

// 1 (reference only), 2 (with SSE2) or 3 (with AVX2 as well).
std::size_t CountSupportedVariants() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 reports SSE2 in edx and, in ecx, the bits tested next. __get_cpuid returns 0 when the
    // processor does not have the leaf.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & bit_SSE2)) return 1;
    // AVX2 needs the processor's AVX and AVX2 and an operating system that saves the XMM and YMM halves (XCR0 bits 1
    // and 2); without OSXSAVE xgetbv itself would fault.
    constexpr std::uint64_t kXmmYmmState = 0x6;
    // The order matters: OSXSAVE is tested first, so ReadXcr0 does not run without it. An XCR0 of
    // 7 passes (7 & 6 = 6); 3 fails (3 & 6 = 2), as the YMM halves would not be saved. The result
    // is kept because the leaf 7 query overwrites ecx.
    const bool osSavesYmm = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (ReadXcr0() & kXmmYmmState) == kXmmYmmState;
    if (!osSavesYmm || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) || !(ebx & bit_AVX2)) return 2;
    return 3;
}

// The byte offsets of a macropixel's Y0, U, Y1 and V.
struct MacropixelOffsets {
    int y0, u, y1, v;
};
// UYVY stores U, Y0, V, Y1, hence 1, 0, 3, 2. Any order other than kYuy2 is taken as UYVY, so a
// further order needs its own case here.
constexpr MacropixelOffsets OffsetsOf(Packed422 order) {
    return order == Packed422::kYuy2 ? MacropixelOffsets{0, 1, 2, 3} : MacropixelOffsets{1, 0, 3, 2};
}

// One body serves both byte orders, with the offsets fixed at compile time. A width of 5 gives two
// pairs: 8 bytes read, 16 written, the fifth pixel untouched.
template <Packed422 kOrder>
void Packed422ToArgbRow(const std::uint8_t* packed, std::uint8_t* argb, std::int32_t width) {
    constexpr MacropixelOffsets at = OffsetsOf(kOrder);
    for (std::int32_t pairs = width / 2; pairs > 0; --pairs) {
        // The chroma is centred once and used for both pixels of the pair.
        const std::int32_t u = packed[at.u] - kChromaOffset;
        const std::int32_t v = packed[at.v] - kChromaOffset;
        StoreArgbPixel(packed[at.y0], u, v, argb);
        StoreArgbPixel(packed[at.y1], u, v, argb + 4);
        packed += 4;
        argb += 8;
    }
}

template <Packed422 kOrder>
void ArgbToPacked422Row(const std::uint8_t* argb, std::uint8_t* packed, std::int32_t width) {
    constexpr MacropixelOffsets at = OffsetsOf(kOrder);
    for (std::int32_t pairs = width / 2; pairs > 0; --pairs) {
        // Sums, not averages: the halving is left to the final shift, so the chroma is rounded
        // once. Blues of 10 and 13 stay 23 here, where an early integer average would already have
        // dropped to 11.
        const std::int32_t bs = argb[0] + argb[4];
        const std::int32_t gs = argb[1] + argb[5];
        const std::int32_t rs = argb[2] + argb[6];
        // Luma is taken from each pixel alone, so detail within a pair survives in brightness even
        // though its colour is shared.
        packed[at.y0] = Luma(argb);
        packed[at.u] = Clamp255((kRToU * rs + kGToU * gs + kBToU * bs + kUvBias) >> kChromaShift);
        packed[at.y1] = Luma(argb + 4);
        packed[at.v] = Clamp255((kRToV * rs + kGToV * gs + kBToV * bs + kUvBias) >> kChromaShift);
        argb += 8;
        packed += 4;
    }
}

// The chroma of block `block`: interleaved U, V pairs in u for NV12, one byte each in u and v for I420.
template <bool kInterleaved>
std::uint8_t* ChromaU(const Yuv420Rows& yuv, std::int32_t block) {
    // Block 3 has its U at byte 6 and V at byte 7 of an interleaved row, or at byte 3 of each
    // separate row.
    return kInterleaved ? yuv.u + 2 * block : yuv.u + block;
}
template <bool kInterleaved>
std::uint8_t* ChromaV(const Yuv420Rows& yuv, std::int32_t block) {
    // The interleaved case must not touch yuv.v, which is null for NV12.
    return kInterleaved ? yuv.u + 2 * block + 1 : yuv.v + block;
}

template <bool kInterleaved>
void Yuv420ToArgbRow(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {
    for (std::int32_t block = 0; block < width / 2; ++block) {
        const std::int32_t u = *ChromaU<kInterleaved>(yuv, block) - kChromaOffset;
        const std::int32_t v = *ChromaV<kInterleaved>(yuv, block) - kChromaOffset;
        // The pixel column is also the luma byte offset. Block 3 starts at x = 6: luma bytes 6 and
        // 7, surface bytes 24 and 28, in both rows.
        const std::int32_t x = 2 * block;
        StoreArgbPixel(yuv.y0[x], u, v, argb.row0 + 4 * x);
        StoreArgbPixel(yuv.y0[x + 1], u, v, argb.row0 + 4 * x + 4);
        StoreArgbPixel(yuv.y1[x], u, v, argb.row1 + 4 * x);
        StoreArgbPixel(yuv.y1[x + 1], u, v, argb.row1 + 4 * x + 4);
    }
}

template <bool kInterleaved>
void ArgbToYuv420Row(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {
    for (std::int32_t block = 0; block < width / 2; ++block) {
        const std::int32_t x = 2 * block;
        const std::uint8_t* top = argb.row0 + 4 * x;
        const std::uint8_t* bottom = argb.row1 + 4 * x;
        // Offsets 0 and 4 are the left and right pixel of each row. Four pixels are summed, up to
        // 1020 a channel, which is why the bias and the shift differ from those of the 4:2:2 rows;
        // the shift does the averaging here too.
        const std::int32_t bs = top[0] + top[4] + bottom[0] + bottom[4];
        const std::int32_t gs = top[1] + top[5] + bottom[1] + bottom[5];
        const std::int32_t rs = top[2] + top[6] + bottom[2] + bottom[6];
        yuv.y0[x] = Luma(top);
        yuv.y0[x + 1] = Luma(top + 4);
        yuv.y1[x] = Luma(bottom);
        yuv.y1[x + 1] = Luma(bottom + 4);
        *ChromaU<kInterleaved>(yuv, block) =
            Clamp255((kRToU * rs + kGToU * gs + kBToU * bs + kUv420Bias) >> kChroma420Shift);
        *ChromaV<kInterleaved>(yuv, block) =
            Clamp255((kRToV * rs + kGToV * gs + kBToV * bs + kUv420Bias) >> kChroma420Shift);
    }
}

// Ordered from least to most demanding, because CountSupportedVariants returns the length of a
// usable prefix; a new entry needs its place here and a matching count there. The functions are
// matched to members by position, and several share a signature, so two swapped names would still
// compile.
constexpr PixelRowVariant kVariants[] = {
    {"C", Yuy2ToArgbRow_C, ArgbToYuy2Row_C, UyvyToArgbRow_C, ArgbToUyvyRow_C, Nv12ToArgbRow_C, ArgbToNv12Row_C,
     I420ToArgbRow_C, ArgbToI420Row_C, XrgbToArgbRow_C, ArgbToXrgbRow_C},
    {"SSE2", Yuy2ToArgbRow_SSE2, ArgbToYuy2Row_SSE2, UyvyToArgbRow_SSE2, ArgbToUyvyRow_SSE2, Nv12ToArgbRow_SSE2,
     ArgbToNv12Row_SSE2, I420ToArgbRow_SSE2, ArgbToI420Row_SSE2, XrgbToArgbRow_SSE2, ArgbToXrgbRow_SSE2},
    {"AVX2", Yuy2ToArgbRow_AVX2, ArgbToYuy2Row_AVX2, UyvyToArgbRow_AVX2, ArgbToUyvyRow_AVX2, Nv12ToArgbRow_AVX2,
     ArgbToNv12Row_AVX2, I420ToArgbRow_AVX2, ArgbToI420Row_AVX2, XrgbToArgbRow_AVX2, ArgbToXrgbRow_AVX2},
};

}  // namespace

// The table takes the addresses of these wrappers, each of which fixes the template argument for
// one format.
void Yuy2ToArgbRow_C(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    Packed422ToArgbRow<Packed422::kYuy2>(yuy2, argb, width);
}

void ArgbToYuy2Row_C(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    ArgbToPacked422Row<Packed422::kYuy2>(argb, yuy2, width);
}

void UyvyToArgbRow_C(const std::uint8_t* uyvy, std::uint8_t* argb, std::int32_t width) {
    Packed422ToArgbRow<Packed422::kUyvy>(uyvy, argb, width);
}

void ArgbToUyvyRow_C(const std::uint8_t* argb, std::uint8_t* uyvy, std::int32_t width) {
    ArgbToPacked422Row<Packed422::kUyvy>(argb, uyvy, width);
}

// True selects interleaved chroma, read from yuv.u alone.
void Nv12ToArgbRow_C(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {
    Yuv420ToArgbRow<true>(yuv, argb, width);
}

void ArgbToNv12Row_C(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {
    ArgbToYuv420Row<true>(argb, yuv, width);
}

// False takes U and V from their own rows, so both pointers must be valid.
void I420ToArgbRow_C(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {
    Yuv420ToArgbRow<false>(yuv, argb, width);
}

void ArgbToI420Row_C(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {
    ArgbToYuv420Row<false>(argb, yuv, width);
}

// No chroma is shared, so the loop counts single pixels and an odd width is converted to its last
// column.
void XrgbToArgbRow_C(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, xrgb += 4, argb += 4) {
        argb[0] = xrgb[0];
        argb[1] = xrgb[1];
        argb[2] = xrgb[2];
        argb[3] = 255;
    }
}

// Three separate stores: copying all four bytes would put the surface's alpha over the frame's own
// fourth byte.
void ArgbToXrgbRow_C(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, argb += 4, xrgb += 4) {
        xrgb[0] = argb[0];
        xrgb[1] = argb[1];
        xrgb[2] = argb[2];
    }
}

// The processor is queried once, on the first call. The span views a constant table with static
// lifetime, so callers may keep it.
std::span<const PixelRowVariant> SupportedPixelRowVariants() {
    static const std::size_t count = CountSupportedVariants();
    return std::span<const PixelRowVariant>(kVariants, count);
}
