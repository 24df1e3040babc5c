// The vector kernels of both conversions, written once over a set of vector operations. Only the SIMD row files
// include this: each compiles it for its own instruction set with its own operation set `S`, a struct in an unnamed
// namespace, so the instantiations for different instruction sets have internal linkage and can never be mixed up
// at link time. (For the same reason nothing here is an ordinary inline function.)
//
// S provides `Vector`, `kPixels` (pixels a step: the vector holds kPixels YUY2 or kPixels / 2 ARGB pixels) and
// static operations named after the intrinsics they stand for (madd_epi16 is _mm_madd_epi16 or _mm256_madd_epi16),
// which work within each 128-bit lane; StoreArgb and StoreYuy2 put the lanes' results back in pixel order.
//
// Every sum is formed in 32-bit lanes exactly as the reference rows form it, shifted arithmetically and narrowed with
// signed then unsigned saturation, which is the reference's clamp to 0..255: the results are the same bytes.
#pragma once

#include "stamping/pixel_rows.h"

// Two 16-bit multipliers side by side in a 32-bit lane, as madd_epi16 pairs them with two 16-bit values.
consteval std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(low) | static_cast<std::uint32_t>(high) << 16);
}
consteval std::int64_t DwordPair(std::int32_t low, std::int32_t high) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(low) | static_cast<std::uint64_t>(high) << 32);
}

// Each step: kPixels / 2 macropixels in, kPixels pixels out.
template <class S>
void Yuy2ToArgbRowSimd(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    using V = typename S::Vector;
    // As 16-bit words, a macropixel is (Y0 | U << 8), (Y1 | V << 8): the low bytes are the pixels' Y, the high
    // bytes the pair's U and V, and 32-bit lane k holds macropixel k.
    const V lowBytes = S::set1_epi16(0x00FF);
    const V leftLuma = S::set1_epi32(WordPair(kYToRgb, 0));  // picks Y0 of each macropixel
    const V rightLuma = S::set1_epi32(WordPair(0, kYToRgb));  // picks Y1
    const V chromaB = S::set1_epi32(WordPair(kUToB, 0));
    const V chromaG = S::set1_epi32(WordPair(kUToG, kVToG));
    const V chromaR = S::set1_epi32(WordPair(0, kVToR));
    const V biasB = S::set1_epi32(kYuvBiasB);
    const V biasG = S::set1_epi32(kYuvBiasG);
    const V biasR = S::set1_epi32(kYuvBiasR);
    const V opaque = S::set1_epi32(255);

    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const V macropixels = S::loadu(yuy2 + 2 * x);
        const V luma = S::and_si(macropixels, lowBytes);
        const V chroma = S::srli_epi16(macropixels, 8);
        const V left = S::madd_epi16(luma, leftLuma);
        const V right = S::madd_epi16(luma, rightLuma);
        const V b = S::add_epi32(S::madd_epi16(chroma, chromaB), biasB);
        const V g = S::add_epi32(S::madd_epi16(chroma, chromaG), biasG);
        const V r = S::add_epi32(S::madd_epi16(chroma, chromaR), biasR);
        // Per lane, bytes B0..3, G0..3, R0..3, A0..3 of the left pixels (macropixels 0..3), then of the right ones.
        const V lefts = S::packus_epi16(
            S::packs_epi32(S::srai_epi32(S::add_epi32(left, b), kYuvToRgbShift),
                           S::srai_epi32(S::add_epi32(left, g), kYuvToRgbShift)),
            S::packs_epi32(S::srai_epi32(S::add_epi32(left, r), kYuvToRgbShift), opaque));
        const V rights = S::packus_epi16(
            S::packs_epi32(S::srai_epi32(S::add_epi32(right, b), kYuvToRgbShift),
                           S::srai_epi32(S::add_epi32(right, g), kYuvToRgbShift)),
            S::packs_epi32(S::srai_epi32(S::add_epi32(right, r), kYuvToRgbShift), opaque));
        // Transpose to pixel order (p0 = left 0, p1 = right 0, ...): B0..7 G0..7 and R0..7 A0..7, then B R pairs and
        // G A pairs, then B G R A for pixels 0..3 and 4..7.
        const V bg = S::unpacklo_epi8(lefts, rights);
        const V ra = S::unpackhi_epi8(lefts, rights);
        const V br = S::unpacklo_epi8(bg, ra);
        const V ga = S::unpackhi_epi8(bg, ra);
        S::StoreArgb(argb + 4 * x, S::unpacklo_epi8(br, ga), S::unpackhi_epi8(br, ga));
    }
    Yuy2ToArgbRow_C(yuy2 + 2 * vectorWidth, argb + 4 * vectorWidth, width - vectorWidth);
}

// Each step: kPixels pixels (two vectors) in, kPixels / 2 macropixels out.
template <class S>
void ArgbToYuy2RowSimd(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    using V = typename S::Vector;
    // As 16-bit words, a pixel is (B | G << 8), (R | A << 8): its low bytes give the words B, R, its high bytes G, A,
    // and 32-bit lane k holds pixel k; alpha is weighed with 0.
    const V lowBytes = S::set1_epi16(0x00FF);
    const V lumaBR = S::set1_epi32(WordPair(kBToY, kRToY));
    const V lumaGA = S::set1_epi32(WordPair(kGToY, 0));
    // Once both lanes of a pair hold the pair's sums, the even lane weighs them for U and the odd lane for V.
    const V chromaBR = S::set1_epi64x(DwordPair(WordPair(kBToU, kRToU), WordPair(kBToV, kRToV)));
    const V chromaGA = S::set1_epi64x(DwordPair(WordPair(kGToU, 0), WordPair(kGToV, 0)));
    const V lumaBias = S::set1_epi32(kYBias);
    const V chromaBias = S::set1_epi32(kUvBias);

    struct LumaAndChroma {
        V luma;    // Y of each pixel
        V chroma;  // U, V of each pair
    };
    auto convert = [&](V pixels) {
        const V br = S::and_si(pixels, lowBytes);
        const V ga = S::srli_epi16(pixels, 8);
        const V luma = S::add_epi32(S::add_epi32(S::madd_epi16(br, lumaBR), S::madd_epi16(ga, lumaGA)), lumaBias);
        const V brSums = S::add_epi16(br, S::SwapPairLanes(br));
        const V gaSums = S::add_epi16(ga, S::SwapPairLanes(ga));
        const V chroma =
            S::add_epi32(S::add_epi32(S::madd_epi16(brSums, chromaBR), S::madd_epi16(gaSums, chromaGA)), chromaBias);
        return LumaAndChroma{S::srai_epi32(luma, kLumaShift), S::srai_epi32(chroma, kChromaShift)};
    };

    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const LumaAndChroma first = convert(S::loadu(argb + 4 * x));
        const LumaAndChroma second = convert(S::loadu(argb + 4 * x + 2 * S::kPixels));
        // Per lane, words Y0..7 and U0 V0 .. U3 V3, interleaved to Y0 U0 Y1 V0 ...
        const V luma = S::packs_epi32(first.luma, second.luma);
        const V chroma = S::packs_epi32(first.chroma, second.chroma);
        S::StoreYuy2(yuy2 + 2 * x, S::packus_epi16(S::unpacklo_epi16(luma, chroma), S::unpackhi_epi16(luma, chroma)));
    }
    ArgbToYuy2Row_C(argb + 4 * vectorWidth, yuy2 + 2 * vectorWidth, width - vectorWidth);
}
