// The vector kernels of both conversions, written once over a set of vector operations. Only the SIMD row files
// include this: each compiles it for its own instruction set with its own operation set `S`, a struct in an unnamed
// namespace, so the instantiations for different instruction sets have internal linkage and can never be mixed up
// at link time. (For the same reason nothing here is an ordinary inline function.)
//
// S provides `Vector`, `kPixels` (pixels a step: a vector holds kPixels YUY2 pixels or kPixels / 2 ARGB pixels) and
// static operations named after the intrinsics they stand for (madd_epi16 is _mm_madd_epi16 or _mm256_madd_epi16),
// which work within each 128-bit lane, plus composite steps that each instruction set does its own way:
//   ScaledLuma(v), ScaledChroma(v)  the low, the high byte of every 16-bit word times 8, as words
//   GreenPairs(v)                   for every 32-bit pixel B, G, R, A the words (G, G)
//   HighWords(a, b)                 in every 32-bit lane the words (high word of a, high word of b)
//   LoadArgb(p, &first, &second)    kPixels ARGB pixels as two vectors, in the lane order that StoreYuy2 undoes
//   StoreYuy2(p, a, b), StoreArgb(p, first, second)
//
// Every sum is formed exactly in 32-bit lanes and scaled so that the reference's shifted result is the lane's high
// word: 16 * x / 65536 is x / 4096 and 8 * x / 65536 is x / 8192, so the high word is the reference's arithmetic
// shift of x, with no shift at all; the shifted results lie within -277..535, so the high word holds them whole.
// Narrowing words to bytes with unsigned saturation is the reference's clamp to 0..255: the results are the same
// bytes.
#pragma once

#include "stamping/pixel_rows.h"

// Two 16-bit multipliers side by side in a 32-bit lane, as madd_epi16 pairs them with two 16-bit values. A scaled
// factor that does not fit a signed word stops the build.
consteval std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    if (low < -32768 || low > 32767 || high < -32768 || high > 32767) throw "a multiplier does not fit 16 bits";
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(low) | static_cast<std::uint32_t>(high) << 16);
}

// Each step: kPixels / 2 macropixels in, kPixels pixels out.
template <class S>
void Yuy2ToArgbRowSimd(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    using V = typename S::Vector;
    // The bytes come in times 8 and the factors times 2, so each channel's 32-bit sum is 16 times the reference's
    // (Y, U and V weighed as raw bytes, the offsets and the rounding folded into one bias per channel).
    constexpr std::int32_t kByteScale = 8;
    constexpr std::int32_t kSumScale = 16;
    constexpr std::int32_t kFactorScale = kSumScale / kByteScale;
    static_assert(kSumScale == 1 << (16 - kYuvToRgbShift));
    // Scaled, a macropixel gives the luma words (Y0, Y1) and the chroma words (U, V).
    const V leftLuma = S::set1_epi32(WordPair(kFactorScale * kYToRgb, 0));
    const V rightLuma = S::set1_epi32(WordPair(0, kFactorScale * kYToRgb));
    const V chromaB = S::set1_epi32(WordPair(kFactorScale * kUToB, 0));
    const V chromaG = S::set1_epi32(WordPair(kFactorScale * kUToG, kFactorScale * kVToG));
    const V chromaR = S::set1_epi32(WordPair(0, kFactorScale * kVToR));
    const V biasB = S::set1_epi32(kSumScale * kYuvBiasB);
    const V biasG = S::set1_epi32(kSumScale * kYuvBiasG);
    const V biasR = S::set1_epi32(kSumScale * kYuvBiasR);
    const V opaque = S::set1_epi16(255);

    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const V macropixels = S::loadu(yuy2 + 2 * x);
        const V luma = S::ScaledLuma(macropixels);
        const V chroma = S::ScaledChroma(macropixels);
        const V left = S::madd_epi16(luma, leftLuma);
        const V right = S::madd_epi16(luma, rightLuma);
        const V b = S::add_epi32(S::madd_epi16(chroma, chromaB), biasB);
        const V g = S::add_epi32(S::madd_epi16(chroma, chromaG), biasG);
        const V r = S::add_epi32(S::madd_epi16(chroma, chromaR), biasR);
        // Per channel the words (left pixel, right pixel) of each macropixel: pixels 0..7 of each lane in order.
        const V bs = S::HighWords(S::add_epi32(left, b), S::add_epi32(right, b));
        const V gs = S::HighWords(S::add_epi32(left, g), S::add_epi32(right, g));
        const V rs = S::HighWords(S::add_epi32(left, r), S::add_epi32(right, r));
        // Per lane, bytes B0..7 G0..7 and R0..7 A0..7, then B R pairs and G A pairs, then B G R A for pixels 0..3
        // and 4..7.
        const V bg = S::packus_epi16(bs, gs);
        const V ra = S::packus_epi16(rs, opaque);
        const V br = S::unpacklo_epi8(bg, ra);
        const V ga = S::unpackhi_epi8(bg, ra);
        S::StoreArgb(argb + 4 * x, S::unpacklo_epi8(br, ga), S::unpackhi_epi8(br, ga));
    }
    Yuy2ToArgbRow_C(yuy2 + 2 * vectorWidth, argb + 4 * vectorWidth, width - vectorWidth);
}

// Each step: kPixels pixels (two vectors) in, kPixels / 2 macropixels out.
//
// The pixels are split into even and odd ones, so that one vector holds the left pixel of every pair and another the
// right one in the same lanes, and a pair's sums are plain additions. Each pixel becomes the words (B - G, R - G) and
// (G, G): luma weighs them with the luma factors, kBToY * (B - G) + kRToY * (R - G) + (kBToY + kGToY + kRToY) * G, and
// the pair's chroma needs only the sum of the two pixels' differences, because each row of chroma factors adds up to
// zero: kBToU * Bs + kGToU * Gs + kRToU * Rs = kBToU * (Bs - Gs) + kRToU * (Rs - Gs), and likewise for V. So a single
// multiply-add gives each of U and V.
template <class S>
void ArgbToYuy2RowSimd(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    using V = typename S::Vector;
    static_assert(kRToU + kGToU + kBToU == 0 && kRToV + kGToV + kBToV == 0);
    constexpr std::int32_t kLumaScale = 1 << (16 - kLumaShift);      // 16
    constexpr std::int32_t kChromaScale = 1 << (16 - kChromaShift);  // 8
    constexpr std::int32_t kGreyToY = kBToY + kGToY + kRToY;
    static_assert(kGreyToY % 2 == 0);  // split evenly over the two green words
    const V lowBytes = S::set1_epi32(0x00FF00FF);
    const V lumaDifferences = S::set1_epi32(WordPair(kLumaScale * kBToY, kLumaScale * kRToY));
    const V lumaGreens = S::set1_epi32(WordPair(kLumaScale * kGreyToY / 2, kLumaScale * kGreyToY / 2));
    const V lumaBias = S::set1_epi32(kLumaScale * kYBias);
    const V chromaU = S::set1_epi32(WordPair(kChromaScale * kBToU, kChromaScale * kRToU));
    const V chromaV = S::set1_epi32(WordPair(kChromaScale * kBToV, kChromaScale * kRToV));
    const V chromaBias = S::set1_epi32(kChromaScale * kUvBias);

    struct Pixels {
        V differences;  // B - G, R - G, within -255..255
        V luma;
    };
    auto convert = [&](V pixels) {
        const V greens = S::GreenPairs(pixels);
        const V differences = S::sub_epi16(S::and_si(pixels, lowBytes), greens);
        const V luma = S::add_epi32(
            S::add_epi32(S::madd_epi16(differences, lumaDifferences), S::madd_epi16(greens, lumaGreens)), lumaBias);
        return Pixels{differences, luma};
    };

    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        V first, second;
        S::LoadArgb(argb + 4 * x, &first, &second);
        const Pixels even = convert(S::template shuffle_ps<0x88>(first, second));  // 32-bit lanes 0, 2 of each
        const Pixels odd = convert(S::template shuffle_ps<0xDD>(first, second));   // lanes 1, 3
        // Words Bs - Gs, Rs - Gs of each pair, within -510..510.
        const V pairDifferences = S::add_epi16(even.differences, odd.differences);
        const V u = S::add_epi32(S::madd_epi16(pairDifferences, chromaU), chromaBias);
        const V v = S::add_epi32(S::madd_epi16(pairDifferences, chromaV), chromaBias);
        // Per pair the words (Y0, U) and (Y1, V).
        S::StoreYuy2(yuy2 + 2 * x, S::HighWords(even.luma, u), S::HighWords(odd.luma, v));
    }
    ArgbToYuy2Row_C(argb + 4 * vectorWidth, yuy2 + 2 * vectorWidth, width - vectorWidth);
}
