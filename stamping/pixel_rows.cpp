// The reference rows, written straight from the fixed-point formulas, and the choice of variants from the
// processor's features.
#include "stamping/pixel_rows.h"

#include <cpuid.h>

namespace {

std::uint8_t Clamp255(std::int32_t value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// One pixel of a YUY2 pair, with the pair's shared u and v.
void StoreArgbPixel(std::int32_t y, std::int32_t u, std::int32_t v, std::uint8_t* argb) {
    const std::int32_t luma = kYToRgb * (y - kLumaOffset) + kYuvToRgbRound;
    argb[0] = Clamp255((luma + kUToB * u) >> kYuvToRgbShift);
    argb[1] = Clamp255((luma + kUToG * u + kVToG * v) >> kYuvToRgbShift);
    argb[2] = Clamp255((luma + kVToR * v) >> kYuvToRgbShift);
    argb[3] = 255;
}

std::uint8_t Luma(const std::uint8_t* argb) {
    return Clamp255((kRToY * argb[2] + kGToY * argb[1] + kBToY * argb[0] + kYBias) >> kLumaShift);
}

// xgetbv with ecx = 0: which register states the operating system saves on a context switch.
std::uint64_t ReadXcr0() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low | static_cast<std::uint64_t>(high) << 32;
}

// 1 (reference only), 2 (with SSE2) or 3 (with AVX2 as well).
std::size_t CountSupportedVariants() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & bit_SSE2)) return 1;
    // AVX2 needs the processor's AVX and AVX2 and an operating system that saves the XMM and YMM halves (XCR0 bits 1
    // and 2); without OSXSAVE xgetbv itself would fault.
    constexpr std::uint64_t kXmmYmmState = 0x6;
    const bool osSavesYmm = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (ReadXcr0() & kXmmYmmState) == kXmmYmmState;
    if (!osSavesYmm || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) || !(ebx & bit_AVX2)) return 2;
    return 3;
}

constexpr PixelRowVariant kVariants[] = {
    {"C", Yuy2ToArgbRow_C, ArgbToYuy2Row_C},
    {"SSE2", Yuy2ToArgbRow_SSE2, ArgbToYuy2Row_SSE2},
    {"AVX2", Yuy2ToArgbRow_AVX2, ArgbToYuy2Row_AVX2},
};

}  // namespace

void Yuy2ToArgbRow_C(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    for (std::int32_t pairs = width / 2; pairs > 0; --pairs) {
        const std::int32_t u = yuy2[1] - kChromaOffset;
        const std::int32_t v = yuy2[3] - kChromaOffset;
        StoreArgbPixel(yuy2[0], u, v, argb);
        StoreArgbPixel(yuy2[2], u, v, argb + 4);
        yuy2 += 4;
        argb += 8;
    }
}

void ArgbToYuy2Row_C(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    for (std::int32_t pairs = width / 2; pairs > 0; --pairs) {
        const std::int32_t bs = argb[0] + argb[4];
        const std::int32_t gs = argb[1] + argb[5];
        const std::int32_t rs = argb[2] + argb[6];
        yuy2[0] = Luma(argb);
        yuy2[1] = Clamp255((kRToU * rs + kGToU * gs + kBToU * bs + kUvBias) >> kChromaShift);
        yuy2[2] = Luma(argb + 4);
        yuy2[3] = Clamp255((kRToV * rs + kGToV * gs + kBToV * bs + kUvBias) >> kChromaShift);
        argb += 8;
        yuy2 += 4;
    }
}

std::span<const PixelRowVariant> SupportedPixelRowVariants() {
    static const std::size_t count = CountSupportedVariants();
    return std::span<const PixelRowVariant>(kVariants, count);
}
