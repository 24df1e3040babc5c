// The AVX2 rows: 256-bit vectors, 16 pixels a step. Built with -mavx2; called only when the processor reports AVX2
// and the operating system saves the YMM registers. The shared kernels work within 128-bit lanes, so each lane
// holds its own run of pixels and the stores put the two lanes' results back in pixel order.
#include <immintrin.h>

#include "stamping/pixel_rows_simd.h"

namespace {

struct Avx2 {
    using Vector = __m256i;
    static constexpr std::int32_t kPixels = 16;

    static Vector loadu(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vector set1_epi16(std::int16_t value) { return _mm256_set1_epi16(value); }
    static Vector set1_epi32(std::int32_t value) { return _mm256_set1_epi32(value); }
    static Vector set1_epi64x(std::int64_t value) { return _mm256_set1_epi64x(value); }
    static Vector and_si(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector srli_epi16(Vector a, int count) { return _mm256_srli_epi16(a, count); }
    static Vector srai_epi32(Vector a, int count) { return _mm256_srai_epi32(a, count); }
    static Vector add_epi16(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
    static Vector add_epi32(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    static Vector madd_epi16(Vector a, Vector b) { return _mm256_madd_epi16(a, b); }
    static Vector packs_epi32(Vector a, Vector b) { return _mm256_packs_epi32(a, b); }
    static Vector packus_epi16(Vector a, Vector b) { return _mm256_packus_epi16(a, b); }
    static Vector unpacklo_epi8(Vector a, Vector b) { return _mm256_unpacklo_epi8(a, b); }
    static Vector unpackhi_epi8(Vector a, Vector b) { return _mm256_unpackhi_epi8(a, b); }
    static Vector unpacklo_epi16(Vector a, Vector b) { return _mm256_unpacklo_epi16(a, b); }
    static Vector unpackhi_epi16(Vector a, Vector b) { return _mm256_unpackhi_epi16(a, b); }
    // 32-bit lanes 0 1 2 3 -> 1 0 3 2 in each half.
    static Vector SwapPairLanes(Vector a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // first holds pixels 0..3 | 8..11, second 4..7 | 12..15.
    static void StoreArgb(std::uint8_t* argb, Vector first, Vector second) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(argb), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(argb + 32), _mm256_permute2x128_si256(first, second, 0x31));
    }
    // 64-bit quarters hold macropixels 0..1, 4..5, 2..3, 6..7.
    static void StoreYuy2(std::uint8_t* yuy2, Vector macropixels) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yuy2),
                            _mm256_permute4x64_epi64(macropixels, _MM_SHUFFLE(3, 1, 2, 0)));
    }
};

}  // namespace

void Yuy2ToArgbRow_AVX2(const std::uint8_t* yuy2, std::uint8_t* argb, std::int32_t width) {
    Yuy2ToArgbRowSimd<Avx2>(yuy2, argb, width);
}

void ArgbToYuy2Row_AVX2(const std::uint8_t* argb, std::uint8_t* yuy2, std::int32_t width) {
    ArgbToYuy2RowSimd<Avx2>(argb, yuy2, width);
}
