// The AVX2 rows: 256-bit vectors, 16 pixels a step. Built with -mavx2; called only when the processor reports AVX2
// and the operating system saves the YMM registers. The shared kernels work within 128-bit lanes, so each lane
// holds its own run of pixels; the loads and stores arrange the lanes so that nothing crosses them but the 128-bit
// swap before the ARGB stores (a 64-bit permute, vpermq, made a whole row a third slower where it was measured).
#include <immintrin.h>

#include "stamping/pixel_rows_simd.h"

namespace {

constexpr std::int32_t BytePattern(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t b3) {
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

struct Avx2 {
    using Vector = __m256i;
    static constexpr std::int32_t kPixels = 16;

    static Vector loadu(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vector set1_epi16(std::int16_t value) { return _mm256_set1_epi16(value); }
    static Vector set1_epi32(std::int32_t value) { return _mm256_set1_epi32(value); }
    static Vector and_si(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector add_epi16(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
    static Vector sub_epi16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector add_epi32(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    static Vector madd_epi16(Vector a, Vector b) { return _mm256_madd_epi16(a, b); }
    static Vector packus_epi16(Vector a, Vector b) { return _mm256_packus_epi16(a, b); }
    static Vector unpacklo_epi8(Vector a, Vector b) { return _mm256_unpacklo_epi8(a, b); }
    static Vector unpackhi_epi8(Vector a, Vector b) { return _mm256_unpackhi_epi8(a, b); }
    template <int kSelect>
    static Vector shuffle_ps(Vector a, Vector b) {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), kSelect));
    }

    static constexpr std::int32_t kArgbPixels = 8;
    static void storeu(std::uint8_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vector or_si(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector andnot_si(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }

    // pmaddubsw with 8 and 0: unsigned bytes times small factors cannot saturate.
    static Vector ScaledLowBytes(Vector v) {
        return _mm256_maddubs_epi16(v, _mm256_set1_epi32(BytePattern(8, 0, 8, 0)));
    }
    static Vector ScaledHighBytes(Vector v) {
        return _mm256_maddubs_epi16(v, _mm256_set1_epi32(BytePattern(0, 8, 0, 8)));
    }
    // Bytes 0..7 into the low lane, 8..15 into the high one, as a YUY2 load holds pixels 0..7 and 8..15.
    static Vector ScaledBytes(const std::uint8_t* p) {
        return _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 3);
    }
    static Vector ScaledBytePairs(const std::uint8_t* u, const std::uint8_t* v) {
        const __m128i pairs = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
        return _mm256_slli_epi16(_mm256_cvtepu8_epi16(pairs), 3);
    }
    // Byte 1 of each pixel into both words; an index with the top bit set gives a zero byte.
    static Vector GreenPairs(Vector v) {
        const __m256i green = _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1,  //
                                               1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
        return _mm256_shuffle_epi8(v, green);
    }
    static Vector HighWords(Vector a, Vector b) { return _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA); }
    // first: pixels 0..3 | 8..11, second: 4..7 | 12..15, so that the even and odd pixels of each lane are 8
    // neighbours and StoreYuy2 writes both lanes as they are. Broadcast loads and a blend cost less than a permute.
    static void LoadArgb(const std::uint8_t* argb, Vector* first, Vector* second) {
        *first = _mm256_blend_epi32(Broadcast(argb), Broadcast(argb + 32), 0xF0);
        *second = _mm256_blend_epi32(Broadcast(argb + 16), Broadcast(argb + 48), 0xF0);
    }
    // Per lane a holds (Y0, U) of pairs 0..3, b (Y1, V); after packing, one byte shuffle interleaves them.
    static void StoreYuy2(std::uint8_t* yuy2, Vector a, Vector b) {
        const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                                    0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yuy2),
                            _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), interleave));
    }
    // Words 0..7 | 8..15; packed, the bytes of each lane are doubled, and the 64-bit halves 0 and 2 hold them all.
    static void StoreBytes(std::uint8_t* p, Vector words) {
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
    }
    // Per lane words U0..3 V0..3 (signed, so that a negative high word saturates to 0), their bytes, then U0..7 and
    // V0..7 gathered from both lanes.
    static void StoreHighWordBytes(std::uint8_t* u, std::uint8_t* v, Vector a, Vector b) {
        const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i gathered =
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u), gathered);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_srli_si128(gathered, 8));
    }
    // first holds pixels 0..3 | 8..11, second 4..7 | 12..15.
    static void StoreArgb(std::uint8_t* argb, Vector first, Vector second) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(argb), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(argb + 32), _mm256_permute2x128_si256(first, second, 0x31));
    }

private:
    static Vector Broadcast(const std::uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

}  // namespace

TESSMARK_DEFINE_PIXEL_ROWS(Avx2, AVX2)
