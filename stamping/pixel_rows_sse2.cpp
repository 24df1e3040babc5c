// The SSE2 rows: 128-bit vectors, 8 pixels a step. Built with -msse2 (the 32-bit toolchain does not assume it);
// called only when the processor reports SSE2, which has no byte shuffle, no multiply of bytes and no word blend:
// the composite steps are made of shifts, masks and word shuffles.
#include <immintrin.h>

#include "stamping/pixel_rows_simd.h"

namespace {

struct Sse2 {
    using Vector = __m128i;
    static constexpr std::int32_t kPixels = 8;

    static Vector loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vector set1_epi16(std::int16_t value) { return _mm_set1_epi16(value); }
    static Vector set1_epi32(std::int32_t value) { return _mm_set1_epi32(value); }
    static Vector and_si(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector add_epi16(Vector a, Vector b) { return _mm_add_epi16(a, b); }
    static Vector sub_epi16(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
    static Vector add_epi32(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    static Vector madd_epi16(Vector a, Vector b) { return _mm_madd_epi16(a, b); }
    static Vector packus_epi16(Vector a, Vector b) { return _mm_packus_epi16(a, b); }
    static Vector unpacklo_epi8(Vector a, Vector b) { return _mm_unpacklo_epi8(a, b); }
    static Vector unpackhi_epi8(Vector a, Vector b) { return _mm_unpackhi_epi8(a, b); }
    template <int kSelect>
    static Vector shuffle_ps(Vector a, Vector b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), kSelect));
    }

    static Vector ScaledLuma(Vector v) { return _mm_and_si128(_mm_slli_epi16(v, 3), _mm_set1_epi16(0x07F8)); }
    static Vector ScaledChroma(Vector v) { return _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x07F8)); }
    // Words (G, A) of each pixel, then the first of each pair copied over the second.
    static Vector GreenPairs(Vector v) {
        const __m128i greenAlpha = _mm_srli_epi16(v, 8);
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(greenAlpha, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    }
    static Vector HighWords(Vector a, Vector b) {
        return _mm_or_si128(_mm_srli_epi32(a, 16), _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(0xFFFF0000))));
    }
    static void LoadArgb(const std::uint8_t* argb, Vector* first, Vector* second) {
        *first = loadu(argb);
        *second = loadu(argb + 16);
    }
    // a holds (Y0, U) of pairs 0..3, b (Y1, V): interleaved by 32-bit lanes they are the macropixels.
    static void StoreYuy2(std::uint8_t* yuy2, Vector a, Vector b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yuy2),
                         _mm_packus_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)));
    }
    // Pixels 0..3 and 4..7: already in order.
    static void StoreArgb(std::uint8_t* argb, Vector first, Vector second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb + 16), second);
    }
};

}  // namespace

void Yuy2ToArgbRow_SSE2(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    Yuy2ToArgbRowSimd<Sse2>(yuy2, argb, width);
}

void ArgbToYuy2Row_SSE2(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    ArgbToYuy2RowSimd<Sse2>(argb, yuy2, width);
}
