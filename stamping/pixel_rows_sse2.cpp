// The SSE2 rows: 128-bit vectors, 8 pixels a step. Built with -msse2 (the 32-bit toolchain does not assume it);
// called only when the processor reports SSE2.
#include <immintrin.h>

#include "stamping/pixel_rows_simd.h"

namespace {

struct Sse2 {
    using Vector = __m128i;
    static constexpr std::int32_t kPixels = 8;

    static Vector loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vector set1_epi16(std::int16_t value) { return _mm_set1_epi16(value); }
    static Vector set1_epi32(std::int32_t value) { return _mm_set1_epi32(value); }
    static Vector set1_epi64x(std::int64_t value) { return _mm_set1_epi64x(value); }
    static Vector and_si(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector srli_epi16(Vector a, int count) { return _mm_srli_epi16(a, count); }
    static Vector srai_epi32(Vector a, int count) { return _mm_srai_epi32(a, count); }
    static Vector add_epi16(Vector a, Vector b) { return _mm_add_epi16(a, b); }
    static Vector add_epi32(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    static Vector madd_epi16(Vector a, Vector b) { return _mm_madd_epi16(a, b); }
    static Vector packs_epi32(Vector a, Vector b) { return _mm_packs_epi32(a, b); }
    static Vector packus_epi16(Vector a, Vector b) { return _mm_packus_epi16(a, b); }
    static Vector unpacklo_epi8(Vector a, Vector b) { return _mm_unpacklo_epi8(a, b); }
    static Vector unpackhi_epi8(Vector a, Vector b) { return _mm_unpackhi_epi8(a, b); }
    static Vector unpacklo_epi16(Vector a, Vector b) { return _mm_unpacklo_epi16(a, b); }
    static Vector unpackhi_epi16(Vector a, Vector b) { return _mm_unpackhi_epi16(a, b); }
    // 32-bit lanes 0 1 2 3 -> 1 0 3 2.
    static Vector SwapPairLanes(Vector a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // Pixels 0..3 and 4..7: already in order.
    static void StoreArgb(std::uint8_t* argb, Vector first, Vector second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb + 16), second);
    }
    static void StoreYuy2(std::uint8_t* yuy2, Vector macropixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yuy2), macropixels);
    }
};

}  // namespace

void Yuy2ToArgbRow_SSE2(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    Yuy2ToArgbRowSimd<Sse2>(yuy2, argb, width);
}

void ArgbToYuy2Row_SSE2(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    ArgbToYuy2RowSimd<Sse2>(argb, yuy2, width);
}
