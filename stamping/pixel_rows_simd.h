// The vector kernels of both conversions, written once over a set of vector operations. Only the SIMD row files
// include this: each compiles it for its own instruction set with its own operation set `S`, a struct in an unnamed
// namespace, so the instantiations for different instruction sets have internal linkage and can never be mixed up
// at link time. (For the same reason nothing here is an ordinary inline function.)
//
// S provides `Vector`, `kPixels` (pixels a step: a vector holds kPixels YUY2 pixels or kPixels / 2 ARGB pixels) and
// static operations named after the intrinsics they stand for (madd_epi16 is _mm_madd_epi16 or _mm256_madd_epi16),
// which work within each 128-bit lane, plus composite steps that each instruction set does its own way:
//   ScaledLowBytes(v), ScaledHighBytes(v)  the low, the high byte of every 16-bit word times 8, as words
//   ScaledBytes(p)                   kPixels bytes times 8 as words, in the lane order of a YUY2 load's words
//   ScaledBytePairs(u, v)            kPixels / 2 bytes of each, interleaved U, V, likewise
//   GreenPairs(v)                    for every 32-bit pixel B, G, R, A the words (G, G)
//   HighWords(a, b)                  in every 32-bit lane the words (high word of a, high word of b)
//   LoadArgb(p, &first, &second)     kPixels ARGB pixels as two vectors, in the lane order that StoreYuy2 undoes
//   StoreYuy2(p, a, b), StoreArgb(p, first, second)
//   StoreBytes(p, words)             words in the lane order of HighWords over LoadArgb's halves, saturated to
//                                    kPixels bytes
//   StoreHighWordBytes(u, v, a, b)   the high words of a and of b, saturated to kPixels / 2 bytes each
//   kArgbPixels, loadu, storeu, or_si, andnot_si   plain 32-bit pixel copies, kArgbPixels pixels a vector
//
// 4:2:0 rows take their words straight from the planes: luma words (Y0, Y1) and chroma words (U, V) of each pair
// in one 32-bit lane, as a YUY2 macropixel gives them, so both share the step that makes ARGB pixels.
//
// Every sum is formed exactly in 32-bit lanes and scaled so that the reference's shifted result is the lane's high
// word: 16 * x / 65536 is x / 4096 and 8 * x / 65536 is x / 8192, so the high word is the reference's arithmetic
// shift of x, with no shift at all; the shifted results lie within -277..535, so the high word holds them whole.
// Narrowing words to bytes with unsigned saturation is the reference's clamp to 0..255: the results are the same
// bytes.
#pragma once

#include "stamping/pixel_rows.h"

// Two 16-bit multipliers side by side in a 32-bit lane, as madd_epi16 pairs them with two 16-bit values. A scaled
// factor that does not fit a signed word stops the build where the pair initialises a constant. (Not consteval:
// clang 14 refuses consteval calls whose arguments depend on a template parameter.)
constexpr std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    if (low < -32768 || low > 32767 || high < -32768 || high > 32767) throw "a multiplier does not fit 16 bits";
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(low) | static_cast<std::uint32_t>(high) << 16);
}

// The factors and biases of YUV -> ARGB as packed words, and the step that turns luma and chroma words into kPixels
// ARGB pixels. The bytes come in times 8 and the factors times 2, so each channel's 32-bit sum is 16 times the
// reference's (Y, U and V weighed as raw bytes, the offsets and the rounding folded into one bias per channel).
template <class S>
struct ArgbFromYuv {
    using V = typename S::Vector;
    static constexpr std::int32_t kByteScale = 8;
    static constexpr std::int32_t kSumScale = 16;
    static constexpr std::int32_t kFactorScale = kSumScale / kByteScale;
    static_assert(kSumScale == 1 << (16 - kYuvToRgbShift));

    // Each channel's chroma part of a pair, bias included.
    struct ChromaTerms {
        V b, g, r;
    };

    // chroma: the words (U, V) of each pair, scaled.
    ChromaTerms Chroma(V chroma) const {
        return {S::add_epi32(S::madd_epi16(chroma, chromaB), biasB),
                S::add_epi32(S::madd_epi16(chroma, chromaG), biasG),
                S::add_epi32(S::madd_epi16(chroma, chromaR), biasR)};
    }

    // luma: the words (Y0, Y1) of each pair, scaled, beside the pair's chroma terms.
    void Store(V luma, const ChromaTerms& chroma, std::uint8_t* argb) const {
        const V left = S::madd_epi16(luma, leftLuma);
        const V right = S::madd_epi16(luma, rightLuma);
        // Per channel the words (left pixel, right pixel) of each pair: pixels 0..7 of each lane in order.
        const V bs = S::HighWords(S::add_epi32(left, chroma.b), S::add_epi32(right, chroma.b));
        const V gs = S::HighWords(S::add_epi32(left, chroma.g), S::add_epi32(right, chroma.g));
        const V rs = S::HighWords(S::add_epi32(left, chroma.r), S::add_epi32(right, chroma.r));
        // Per lane, bytes B0..7 G0..7 and R0..7 A0..7, then B R pairs and G A pairs, then B G R A for pixels 0..3
        // and 4..7.
        const V bg = S::packus_epi16(bs, gs);
        const V ra = S::packus_epi16(rs, opaque);
        const V br = S::unpacklo_epi8(bg, ra);
        const V ga = S::unpackhi_epi8(bg, ra);
        S::StoreArgb(argb, S::unpacklo_epi8(br, ga), S::unpackhi_epi8(br, ga));
    }

    // The words (Y0, Y1) of each pair then the words (U, V).
    const V leftLuma = S::set1_epi32(WordPair(kFactorScale * kYToRgb, 0));
    const V rightLuma = S::set1_epi32(WordPair(0, kFactorScale* kYToRgb));
    const V chromaB = S::set1_epi32(WordPair(kFactorScale * kUToB, 0));
    const V chromaG = S::set1_epi32(WordPair(kFactorScale * kUToG, kFactorScale* kVToG));
    const V chromaR = S::set1_epi32(WordPair(0, kFactorScale* kVToR));
    const V biasB = S::set1_epi32(kSumScale * kYuvBiasB);
    const V biasG = S::set1_epi32(kSumScale * kYuvBiasG);
    const V biasR = S::set1_epi32(kSumScale * kYuvBiasR);
    const V opaque = S::set1_epi16(255);
};

// Each step: kPixels / 2 macropixels in, kPixels pixels out. The luma bytes are the low bytes of the macropixel's
// words in YUY2 and the high ones in UYVY.
template <class S, Packed422 kOrder, auto kReferenceRow>
void Packed422ToArgbRowSimd(const std::uint8_t* packed, std::uint8_t* argb, std::int32_t width) {
    const ArgbFromYuv<S> convert;
    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const typename S::Vector macropixels = S::loadu(packed + 2 * x);
        constexpr bool lumaLow = kOrder == Packed422::kYuy2;
        const auto luma = lumaLow ? S::ScaledLowBytes(macropixels) : S::ScaledHighBytes(macropixels);
        const auto chroma = lumaLow ? S::ScaledHighBytes(macropixels) : S::ScaledLowBytes(macropixels);
        convert.Store(luma, convert.Chroma(chroma), argb + 4 * x);
    }
    kReferenceRow(packed + 2 * vectorWidth, argb + 4 * vectorWidth, width - vectorWidth);
}

// Each step: two rows of kPixels luma bytes and their kPixels / 2 chroma pairs in, two rows of kPixels pixels out;
// the chroma terms of a step serve both rows.
template <class S, bool kInterleaved, auto kReferenceRow>
void Yuv420ToArgbRowSimd(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {
    const ArgbFromYuv<S> convert;
    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const auto chroma =
            convert.Chroma(kInterleaved ? S::ScaledBytes(yuv.u + x) : S::ScaledBytePairs(yuv.u + x / 2, yuv.v + x / 2));
        convert.Store(S::ScaledBytes(yuv.y0 + x), chroma, argb.row0 + 4 * x);
        convert.Store(S::ScaledBytes(yuv.y1 + x), chroma, argb.row1 + 4 * x);
    }
    const std::int32_t chromaStart = kInterleaved ? vectorWidth : vectorWidth / 2;
    kReferenceRow(Yuv420Rows{yuv.y0 + vectorWidth, yuv.y1 + vectorWidth, yuv.u + chromaStart,
                             kInterleaved ? nullptr : yuv.v + chromaStart},
                  ArgbRows{argb.row0 + 4 * vectorWidth, argb.row1 + 4 * vectorWidth}, width - vectorWidth);
}

// The luma of 32-bit pixels, and the chroma of their sums, at the scale `kChromaScale` that makes the chroma's
// shift a high word.
//
// The pixels are split into even and odd ones, so that one vector holds the left pixel of every pair and another the
// right one in the same lanes, and a pair's (or block's) sums are plain additions. Each pixel becomes the words
// (B - G, R - G) and (G, G): luma weighs them with the luma factors,
// kBToY * (B - G) + kRToY * (R - G) + (kBToY + kGToY + kRToY) * G, and the chroma needs only the sum of the pixels'
// differences, because each row of chroma factors adds up to zero:
// kBToU * Bs + kGToU * Gs + kRToU * Rs = kBToU * (Bs - Gs) + kRToU * (Rs - Gs), and likewise for V. So a single
// multiply-add gives each of U and V.
template <class S, std::int32_t kChromaScale, std::int32_t kChromaBias>
struct YuvFromArgb {
    using V = typename S::Vector;
    static_assert(kRToU + kGToU + kBToU == 0 && kRToV + kGToV + kBToV == 0);
    static constexpr std::int32_t kLumaScale = 1 << (16 - kLumaShift);  // 16
    static constexpr std::int32_t kGreyToY = kBToY + kGToY + kRToY;
    static_assert(kGreyToY % 2 == 0);  // split evenly over the two green words

    struct Pixels {
        V differences;  // B - G, R - G, within -255..255
        V luma;         // the luma in the high word
    };
    // kPixels pixels: the even ones and the odd ones.
    struct Split {
        Pixels even, odd;
        V LumaWords() const { return S::HighWords(even.luma, odd.luma); }
    };

    Pixels Convert(V pixels) const {
        const V greens = S::GreenPairs(pixels);
        const V differences = S::sub_epi16(S::and_si(pixels, lowBytes), greens);
        const V luma = S::add_epi32(
            S::add_epi32(S::madd_epi16(differences, lumaDifferences), S::madd_epi16(greens, lumaGreens)), lumaBias);
        return Pixels{differences, luma};
    }
    Split Load(const std::uint8_t* argb) const {
        V first, second;
        S::LoadArgb(argb, &first, &second);
        return {Convert(S::template shuffle_ps<0x88>(first, second)),   // 32-bit lanes 0, 2 of each
                Convert(S::template shuffle_ps<0xDD>(first, second))};  // lanes 1, 3
    }
    // differences: the words Bs - Gs, Rs - Gs of a sum of pixels; the chroma in the high word.
    V ChromaU(V differences) const { return S::add_epi32(S::madd_epi16(differences, uFactors), chromaBias); }
    V ChromaV(V differences) const { return S::add_epi32(S::madd_epi16(differences, vFactors), chromaBias); }

    const V lowBytes = S::set1_epi32(0x00FF00FF);
    const V lumaDifferences = S::set1_epi32(WordPair(kLumaScale * kBToY, kLumaScale* kRToY));
    const V lumaGreens = S::set1_epi32(WordPair(kLumaScale * kGreyToY / 2, kLumaScale* kGreyToY / 2));
    const V lumaBias = S::set1_epi32(kLumaScale * kYBias);
    static constexpr std::int32_t kUFactors = WordPair(kChromaScale * kBToU, kChromaScale * kRToU);
    static constexpr std::int32_t kVFactors = WordPair(kChromaScale * kBToV, kChromaScale * kRToV);
    const V uFactors = S::set1_epi32(kUFactors);
    const V vFactors = S::set1_epi32(kVFactors);
    const V chromaBias = S::set1_epi32(kChromaScale * kChromaBias);
};

// Each step: kPixels pixels (two vectors) in, kPixels / 2 macropixels out; chroma from the sums of each pair.
template <class S, Packed422 kOrder, auto kReferenceRow>
void ArgbToPacked422RowSimd(const std::uint8_t* argb, std::uint8_t* packed, std::int32_t width) {
    const YuvFromArgb<S, 1 << (16 - kChromaShift), kUvBias> convert;
    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const auto pixels = convert.Load(argb + 4 * x);
        // Words Bs - Gs, Rs - Gs of each pair, within -510..510.
        const auto pairDifferences = S::add_epi16(pixels.even.differences, pixels.odd.differences);
        const auto u = convert.ChromaU(pairDifferences);
        const auto v = convert.ChromaV(pairDifferences);
        // Per pair the words (Y0, U) and (Y1, V) for YUY2, (U, Y0) and (V, Y1) for UYVY.
        if constexpr (kOrder == Packed422::kYuy2) {
            S::StoreYuy2(packed + 2 * x, S::HighWords(pixels.even.luma, u), S::HighWords(pixels.odd.luma, v));
        } else {
            S::StoreYuy2(packed + 2 * x, S::HighWords(u, pixels.even.luma), S::HighWords(v, pixels.odd.luma));
        }
    }
    kReferenceRow(argb + 4 * vectorWidth, packed + 2 * vectorWidth, width - vectorWidth);
}

// Each step: two rows of kPixels pixels in, two rows of kPixels luma bytes and kPixels / 2 chroma pairs out; chroma
// from the sums of each 2 x 2 block.
template <class S, bool kInterleaved, auto kReferenceRow>
void ArgbToYuv420RowSimd(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {
    const YuvFromArgb<S, 1 << (16 - kChroma420Shift), kUv420Bias> convert;
    const std::int32_t vectorWidth = width / S::kPixels * S::kPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kPixels) {
        const auto top = convert.Load(argb.row0 + 4 * x);
        const auto bottom = convert.Load(argb.row1 + 4 * x);
        // Words Bs - Gs, Rs - Gs of each block, within -1020..1020.
        const auto blockDifferences = S::add_epi16(S::add_epi16(top.even.differences, top.odd.differences),
                                                   S::add_epi16(bottom.even.differences, bottom.odd.differences));
        const auto u = convert.ChromaU(blockDifferences);
        const auto v = convert.ChromaV(blockDifferences);
        S::StoreBytes(yuv.y0 + x, top.LumaWords());
        S::StoreBytes(yuv.y1 + x, bottom.LumaWords());
        if constexpr (kInterleaved) {
            S::StoreBytes(yuv.u + x, S::HighWords(u, v));
        } else {
            S::StoreHighWordBytes(yuv.u + x / 2, yuv.v + x / 2, u, v);
        }
    }
    const std::int32_t chromaStart = kInterleaved ? vectorWidth : vectorWidth / 2;
    kReferenceRow(ArgbRows{argb.row0 + 4 * vectorWidth, argb.row1 + 4 * vectorWidth},
                  Yuv420Rows{yuv.y0 + vectorWidth, yuv.y1 + vectorWidth, yuv.u + chromaStart,
                             kInterleaved ? nullptr : yuv.v + chromaStart},
                  width - vectorWidth);
}

// 32-bit B, G, R, X to the surface with alpha 255, and back with X kept: whole vectors of pixels, the rest through
// the reference row.
template <class S>
void XrgbToArgbRowSimd(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width) {
    const typename S::Vector opaque = S::set1_epi32(static_cast<std::int32_t>(0xFF000000));
    const std::int32_t vectorWidth = width / S::kArgbPixels * S::kArgbPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kArgbPixels) {
        S::storeu(argb + 4 * x, S::or_si(S::loadu(xrgb + 4 * x), opaque));
    }
    XrgbToArgbRow_C(xrgb + 4 * vectorWidth, argb + 4 * vectorWidth, width - vectorWidth);
}

template <class S>
void ArgbToXrgbRowSimd(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width) {
    const typename S::Vector fourthBytes = S::set1_epi32(static_cast<std::int32_t>(0xFF000000));
    const std::int32_t vectorWidth = width / S::kArgbPixels * S::kArgbPixels;
    for (std::int32_t x = 0; x < vectorWidth; x += S::kArgbPixels) {
        const typename S::Vector kept = S::and_si(S::loadu(xrgb + 4 * x), fourthBytes);
        S::storeu(xrgb + 4 * x, S::or_si(S::andnot_si(fourthBytes, S::loadu(argb + 4 * x)), kept));
    }
    ArgbToXrgbRow_C(argb + 4 * vectorWidth, xrgb + 4 * vectorWidth, width - vectorWidth);
}

// The row functions of one instruction set S, each its kernel with the reference row for the tail.
#define TESSMARK_DEFINE_PIXEL_ROWS(S, SUFFIX)                                                       \
    void Yuy2ToArgbRow_##SUFFIX(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) { \
        Packed422ToArgbRowSimd<S, Packed422::kYuy2, Yuy2ToArgbRow_C>(yuy2, argb, width);            \
    }                                                                                               \
    void UyvyToArgbRow_##SUFFIX(const std::uint8_t* uyvy, std::uint8_t* argb, std::int32_t width) { \
        Packed422ToArgbRowSimd<S, Packed422::kUyvy, UyvyToArgbRow_C>(uyvy, argb, width);            \
    }                                                                                               \
    void ArgbToYuy2Row_##SUFFIX(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) { \
        ArgbToPacked422RowSimd<S, Packed422::kYuy2, ArgbToYuy2Row_C>(argb, yuy2, width);            \
    }                                                                                               \
    void ArgbToUyvyRow_##SUFFIX(const std::uint8_t* argb, std::uint8_t* uyvy, std::int32_t width) { \
        ArgbToPacked422RowSimd<S, Packed422::kUyvy, ArgbToUyvyRow_C>(argb, uyvy, width);            \
    }                                                                                               \
    void Nv12ToArgbRow_##SUFFIX(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {  \
        Yuv420ToArgbRowSimd<S, true, Nv12ToArgbRow_C>(yuv, argb, width);                            \
    }                                                                                               \
    void I420ToArgbRow_##SUFFIX(const Yuv420Rows& yuv, const ArgbRows& argb, std::int32_t width) {  \
        Yuv420ToArgbRowSimd<S, false, I420ToArgbRow_C>(yuv, argb, width);                           \
    }                                                                                               \
    void ArgbToNv12Row_##SUFFIX(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {  \
        ArgbToYuv420RowSimd<S, true, ArgbToNv12Row_C>(argb, yuv, width);                            \
    }                                                                                               \
    void ArgbToI420Row_##SUFFIX(const ArgbRows& argb, const Yuv420Rows& yuv, std::int32_t width) {  \
        ArgbToYuv420RowSimd<S, false, ArgbToI420Row_C>(argb, yuv, width);                           \
    }                                                                                               \
    void XrgbToArgbRow_##SUFFIX(const std::uint8_t* xrgb, std::uint8_t* argb, std::int32_t width) { \
        XrgbToArgbRowSimd<S>(xrgb, argb, width);                                                    \
    }                                                                                               \
    void ArgbToXrgbRow_##SUFFIX(const std::uint8_t* argb, std::uint8_t* xrgb, std::int32_t width) { \
        ArgbToXrgbRowSimd<S>(argb, xrgb, width);                                                    \
    }
