// The SSE2 rows: 128-bit vectors, 8 pixels a step. Built with -msse2 (the 32-bit toolchain does not assume it);
// called only when the processor reports SSE2, which has no byte shuffle, no multiply of bytes and no word blend:
// the composite steps are made of shifts, masks and word shuffles.
#include <immintrin.h>

#include <cstring>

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

    static constexpr std::int32_t kArgbPixels = 4;
    static void storeu(std::uint8_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vector or_si(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector andnot_si(Vector a, Vector b) { return _mm_andnot_si128(a, b); }

    static Vector ScaledLowBytes(Vector v) { return _mm_and_si128(_mm_slli_epi16(v, 3), _mm_set1_epi16(0x07F8)); }
    static Vector ScaledHighBytes(Vector v) { return _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x07F8)); }
    static Vector ScaledBytes(const std::uint8_t* p) {
        return _mm_slli_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()), 3);
    }
    static Vector ScaledBytePairs(const std::uint8_t* u, const std::uint8_t* v) {
        const __m128i pairs = _mm_unpacklo_epi8(LoadFourBytes(u), LoadFourBytes(v));
        return _mm_slli_epi16(_mm_unpacklo_epi8(pairs, _mm_setzero_si128()), 3);
    }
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
    // Words 0..7 in order.
    static void StoreBytes(std::uint8_t* p, Vector words) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
    }
    // Words U0..3 V0..3 (signed, so that a negative high word saturates to 0), then their bytes.
    static void StoreHighWordBytes(std::uint8_t* u, std::uint8_t* v, Vector a, Vector b) {
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        const __m128i bytes = _mm_packus_epi16(words, words);
        StoreFourBytes(u, bytes);
        StoreFourBytes(v, _mm_srli_si128(bytes, 4));
    }
    // Pixels 0..3 and 4..7: already in order.
    static void StoreArgb(std::uint8_t* argb, Vector first, Vector second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(argb + 16), second);
    }

private:
    // Through memcpy: four bytes need not be aligned for an int.
    static Vector LoadFourBytes(const std::uint8_t* p) {
        std::int32_t value = 0;
        std::memcpy(&value, p, sizeof(value));
        return _mm_cvtsi32_si128(value);
    }
    static void StoreFourBytes(std::uint8_t* p, Vector v) {
        const std::int32_t value = _mm_cvtsi128_si32(v);
        std::memcpy(p, &value, sizeof(value));
    }
};

}  // namespace

TESSMARK_DEFINE_PIXEL_ROWS(Sse2, SSE2)
