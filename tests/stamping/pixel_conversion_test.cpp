#include "stamping/pixel_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <random>
#include <span>
#include <type_traits>
#include <vector>

#include "stamping/pixel_rows.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Memory that ends right where an inaccessible page begins, so that reading or writing one byte past the end
// faults at once instead of passing silently. A buffer of size 0 starts on that page: any access faults.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : size_(size) {
        const std::size_t page = PageSize();
        mappedSize_ = (size + page - 1) / page * page + page;
#if defined(_WIN32)
        base_ =
            static_cast<std::uint8_t*>(VirtualAlloc(nullptr, mappedSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (!base_ || !VirtualProtect(base_ + mappedSize_ - page, page, PAGE_NOACCESS, &previous))
            throw std::bad_alloc();
#else
        void* mapping = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<std::uint8_t*>(mapping);
        if (mprotect(base_ + mappedSize_ - page, page, PROT_NONE) != 0) throw std::bad_alloc();
#endif
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, mappedSize_);
#endif
    }

    std::uint8_t* data() const { return base_ + mappedSize_ - PageSize() - size_; }
    std::size_t size() const { return size_; }
    std::vector<std::uint8_t> Bytes() const { return std::vector<std::uint8_t>(data(), data() + size_); }

private:
    static std::size_t PageSize() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    std::size_t size_;
    std::size_t mappedSize_ = 0;
    std::uint8_t* base_ = nullptr;
};

using FrameFunction = void (*)(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t*,
                               std::int32_t, std::int32_t, std::int32_t);
using RowFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);
static_assert(std::is_same_v<RowFunction, Yuy2ToArgbRowFunction> && std::is_same_v<RowFunction, ArgbToYuy2RowFunction>);

// One direction of conversion, so that a test body covers both.
struct Conversion {
    const char* name;
    std::int32_t sourcePixelBytes;
    std::int32_t destinationPixelBytes;
    FrameFunction frame;
    RowFunction PixelRowVariant::*row;
};

const Conversion kConversions[] = {
    {"Yuy2ToArgb", 2, 4, ConvertYuy2ToArgb, &PixelRowVariant::yuy2ToArgb},
    {"ArgbToYuy2", 4, 2, ConvertArgbToYuy2, &PixelRowVariant::argbToYuy2},
};

RowFunction ReferenceRow(const Conversion& conversion) { return SupportedPixelRowVariants().front().*conversion.row; }

std::mt19937& Random() {
    static std::mt19937 generator(20240611);
    return generator;
}

void FillRandom(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(Random()() >> 24);
}

// Bytes of a frame whose last row ends with its image data, so that a guarded frame ends at the guard page.
std::size_t FrameBytes(std::int32_t rowBytes, std::int32_t height, std::int32_t stride) {
    return static_cast<std::size_t>(height - 1) * stride + rowBytes;
}

class ConversionTest : public testing::TestWithParam<Conversion> {};

INSTANTIATE_TEST_SUITE_P(BothDirections, ConversionTest, testing::ValuesIn(kConversions),
                         [](const testing::TestParamInfo<Conversion>& info) { return info.param.name; });

// One macropixel and the 32-bit pixel pair it stands for, with the directions in which the pair holds. Alpha is
// 255 towards 32 bits; towards YUY2 it is whatever the table says and takes no part.
struct KnownValue {
    const char* what;
    std::array<std::uint8_t, 4> yuy2;  // Y0, U, Y1, V
    std::array<std::uint8_t, 8> argb;  // B, G, R, A of the left pixel, then of the right one
    bool toArgb;
    bool toYuy2;
};

const KnownValue kKnownValues[] = {
    {"black then white, both ways", {16, 128, 235, 128}, {0, 0, 0, 255, 255, 255, 255, 255}, true, true},
    {"studio red", {81, 90, 81, 240}, {0, 0, 254, 255, 0, 0, 254, 255}, true, false},
    {"studio green", {145, 54, 145, 34}, {1, 255, 0, 255, 1, 255, 0, 255}, true, false},
    {"blue clamps alone", {0, 8, 7, 224}, {0, 0, 135, 255, 0, 0, 143, 255}, true, false},
    {"white then black", {235, 128, 16, 128}, {255, 255, 255, 0, 0, 0, 0, 77}, false, true},
    {"pure red", {82, 90, 82, 240}, {0, 0, 255, 0, 0, 0, 255, 255}, false, true},
    {"pure green", {144, 54, 144, 34}, {0, 255, 0, 200, 0, 255, 0, 13}, false, true},
    {"black then pure blue", {16, 184, 41, 119}, {0, 0, 0, 255, 255, 0, 0, 1}, false, true},
};

// Each value fills a frame wide enough for the widest vector step and a tail, two rows with padded strides.
TEST(PixelConversionTest, KnownValues) {
    constexpr std::int32_t kPairs = 21;
    constexpr std::int32_t kWidth = 2 * kPairs;
    constexpr std::int32_t kHeight = 2;
    constexpr std::int32_t kYuy2Stride = 2 * kWidth + 4;
    constexpr std::int32_t kArgbStride = 4 * kWidth + 8;
    for (const KnownValue& value : kKnownValues) {
        SCOPED_TRACE(value.what);
        std::vector<std::uint8_t> yuy2(kHeight * kYuy2Stride);
        std::vector<std::uint8_t> argb(kHeight * kArgbStride);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t pair = 0; pair < kPairs; ++pair) {
                std::copy(value.yuy2.begin(), value.yuy2.end(), &yuy2[y * kYuy2Stride + 4 * pair]);
                std::copy(value.argb.begin(), value.argb.end(), &argb[y * kArgbStride + 8 * pair]);
            }
        }
        std::vector<std::uint8_t> converted;
        if (value.toArgb) {
            converted.assign(argb.size(), 0);
            ConvertYuy2ToArgb(yuy2.data(), kWidth, kHeight, kYuy2Stride, converted.data(), kWidth, kHeight,
                              kArgbStride);
            for (std::int32_t y = 0; y < kHeight; ++y) {
                for (std::int32_t pair = 0; pair < kPairs; ++pair) {
                    const std::uint8_t* pixels = &converted[y * kArgbStride + 8 * pair];
                    ASSERT_EQ(std::vector<std::uint8_t>(pixels, pixels + 8),
                              std::vector<std::uint8_t>(value.argb.begin(), value.argb.end()))
                        << "row " << y << " pair " << pair;
                }
            }
        }
        if (value.toYuy2) {
            converted.assign(yuy2.size(), 0);
            ConvertArgbToYuy2(argb.data(), kWidth, kHeight, kArgbStride, converted.data(), kWidth, kHeight,
                              kYuy2Stride);
            for (std::int32_t y = 0; y < kHeight; ++y) {
                for (std::int32_t pair = 0; pair < kPairs; ++pair) {
                    const std::uint8_t* macropixel = &converted[y * kYuy2Stride + 4 * pair];
                    ASSERT_EQ(std::vector<std::uint8_t>(macropixel, macropixel + 4),
                              std::vector<std::uint8_t>(value.yuy2.begin(), value.yuy2.end()))
                        << "row " << y << " pair " << pair;
                }
            }
        }
    }
}

// Both frames lie on an inaccessible page: reading or writing a single byte would fault.
TEST_P(ConversionTest, MismatchedOrEmptySizeTouchesNothing) {
    struct Size {
        std::int32_t width, height, destinationWidth, destinationHeight;
    };
    const Size kSizes[] = {
        {4, 2, 2, 2}, {2, 2, 2, 3}, {2, 3, 2, 2}, {0, 2, 0, 2}, {2, 0, 2, 0}, {-2, 2, -2, 2}, {2, -1, 2, -1},
    };
    const GuardedBuffer source(0);
    const GuardedBuffer destination(0);
    for (const Size& size : kSizes) {
        GetParam().frame(source.data(), size.width, size.height, 64, destination.data(), size.destinationWidth,
                         size.destinationHeight, 64);
    }
}

// The destination's row padding and, for an odd width, its last column keep their bytes; the rest is what the
// reference row makes of the even part. Both frames end at a guard page.
TEST_P(ConversionTest, PaddingAndOddLastColumnKeepTheirBytes) {
    const Conversion& conversion = GetParam();
    constexpr std::int32_t kHeight = 3;
    constexpr std::uint8_t kUntouched = 0xA5;
    for (std::int32_t width : {1, 2, 3, 7, 16, 17, 42, 67}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const std::int32_t sourceRow = conversion.sourcePixelBytes * width;
        const std::int32_t destinationRow = conversion.destinationPixelBytes * width;
        const std::int32_t sourceStride = sourceRow + 12;
        const std::int32_t destinationStride = destinationRow + 6;
        const GuardedBuffer source(FrameBytes(sourceRow, kHeight, sourceStride));
        const GuardedBuffer destination(FrameBytes(destinationRow, kHeight, destinationStride));
        FillRandom(source.data(), source.size());
        std::fill_n(destination.data(), destination.size(), kUntouched);

        conversion.frame(source.data(), width, kHeight, sourceStride, destination.data(), width, kHeight,
                         destinationStride);

        const std::int32_t evenWidth = width / 2 * 2;
        const std::int32_t converted = conversion.destinationPixelBytes * evenWidth;
        std::vector<std::uint8_t> expected(converted);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            ReferenceRow(conversion)(source.data() + y * sourceStride, expected.data(), evenWidth);
            const std::uint8_t* row = destination.data() + y * destinationStride;
            const std::size_t rowEnd = y + 1 < kHeight ? destinationStride : destinationRow;
            EXPECT_EQ(std::vector<std::uint8_t>(row, row + converted), expected) << "row " << y;
            EXPECT_EQ(std::vector<std::uint8_t>(row + converted, row + rowEnd),
                      std::vector<std::uint8_t>(rowEnd - converted, kUntouched))
                << "row " << y;
        }
    }
}

TEST(PixelConversionTest, AlphaTakesNoPart) {
    constexpr std::int32_t kWidth = 50;
    constexpr std::int32_t kHeight = 3;
    std::vector<std::uint8_t> argb(4 * kWidth * kHeight);
    FillRandom(argb.data(), argb.size());
    std::vector<std::uint8_t> before(2 * kWidth * kHeight);
    ConvertArgbToYuy2(argb.data(), kWidth, kHeight, 4 * kWidth, before.data(), kWidth, kHeight, 2 * kWidth);
    for (std::size_t alpha = 3; alpha < argb.size(); alpha += 4) argb[alpha] = static_cast<std::uint8_t>(~argb[alpha]);
    std::vector<std::uint8_t> after(before.size());
    ConvertArgbToYuy2(argb.data(), kWidth, kHeight, 4 * kWidth, after.data(), kWidth, kHeight, 2 * kWidth);
    EXPECT_EQ(after, before);
}

// Every SIMD row against the reference, byte for byte, on random frames: every width up to a few hundred pixels
// (each vector step with every tail), padded strides whose padding must stay as it was, and frames that end at a
// guard page so that an overrun faults.
TEST_P(ConversionTest, EveryVariantMatchesTheReference) {
    const Conversion& conversion = GetParam();
    const std::span<const PixelRowVariant> variants = SupportedPixelRowVariants();
    if (variants.size() < 2) GTEST_SKIP() << "this processor runs the reference rows only";
    constexpr std::int32_t kHeight = 3;
    for (const PixelRowVariant& variant : variants.subspan(1)) {
        SCOPED_TRACE(variant.name);
        for (std::int32_t width = 1; width <= 300; ++width) {
            const std::int32_t sourceRow = conversion.sourcePixelBytes * width;
            const std::int32_t destinationRow = conversion.destinationPixelBytes * width;
            const std::int32_t sourceStride = sourceRow + 4 + width % 5;
            const std::int32_t destinationStride = destinationRow + 8;
            const GuardedBuffer source(FrameBytes(sourceRow, kHeight, sourceStride));
            const GuardedBuffer destination(FrameBytes(destinationRow, kHeight, destinationStride));
            FillRandom(source.data(), source.size());
            FillRandom(destination.data(), destination.size());
            std::vector<std::uint8_t> expected = destination.Bytes();
            for (std::int32_t y = 0; y < kHeight; ++y) {
                ReferenceRow(conversion)(source.data() + y * sourceStride, expected.data() + y * destinationStride,
                                         width);
                (variant.*conversion.row)(source.data() + y * sourceStride, destination.data() + y * destinationStride,
                                          width);
            }
            ASSERT_EQ(destination.Bytes(), expected) << "width " << width;
        }
    }
}

// The arithmetic's limits lie at the byte extremes, which random frames almost never combine: a pair's channel sums
// differing by 510, luma of white, chroma of pure colours, blue clamped below 0 and above 255. Every combination of
// the bytes 0, 1, 254 and 255 over the bytes of a pixel pair (8 towards YUY2, 4 towards 32 bits), through every
// SIMD row and the reference.
TEST_P(ConversionTest, EveryVariantMatchesTheReferenceOnExtremeBytes) {
    const Conversion& conversion = GetParam();
    const std::span<const PixelRowVariant> variants = SupportedPixelRowVariants();
    if (variants.size() < 2) GTEST_SKIP() << "this processor runs the reference rows only";
    constexpr std::uint8_t kExtremes[] = {0, 1, 254, 255};
    constexpr std::int32_t kPairsPerRow = 256;
    const std::int32_t pairBytes = 2 * conversion.sourcePixelBytes;
    const std::int32_t combinations = 1 << (2 * pairBytes);  // four values for each byte
    std::vector<std::uint8_t> source(static_cast<std::size_t>(combinations) * pairBytes);
    for (std::int32_t pair = 0; pair < combinations; ++pair) {
        for (std::int32_t byte = 0; byte < pairBytes; ++byte)
            source[pair * pairBytes + byte] = kExtremes[pair >> (2 * byte) & 3];
    }
    const std::int32_t rowPairs = std::min(kPairsPerRow, combinations);
    const std::int32_t rowWidth = 2 * rowPairs;
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(conversion.destinationPixelBytes) * rowWidth);
    std::vector<std::uint8_t> converted(expected.size());
    for (const PixelRowVariant& variant : variants.subspan(1)) {
        SCOPED_TRACE(variant.name);
        for (std::int32_t first = 0; first < combinations; first += rowPairs) {
            const std::uint8_t* row = &source[first * pairBytes];
            ReferenceRow(conversion)(row, expected.data(), rowWidth);
            (variant.*conversion.row)(row, converted.data(), rowWidth);
            ASSERT_EQ(converted, expected) << "pairs from " << first;
        }
    }
}

}  // namespace
