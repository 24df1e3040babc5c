#include "stamping/pixel_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string>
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

// The packed 4:2:2 rows in both byte orders.
struct PackedRow {
    const char* name;
    std::int32_t sourcePixelBytes;
    std::int32_t destinationPixelBytes;
    RowFunction PixelRowVariant::*row;
};

const PackedRow kPackedRows[] = {
    {"Yuy2ToArgb", 2, 4, &PixelRowVariant::yuy2ToArgb},
    {"ArgbToYuy2", 4, 2, &PixelRowVariant::argbToYuy2},
    {"UyvyToArgb", 2, 4, &PixelRowVariant::uyvyToArgb},
    {"ArgbToUyvy", 4, 2, &PixelRowVariant::argbToUyvy},
};

class PackedRowTest : public testing::TestWithParam<PackedRow> {};

INSTANTIATE_TEST_SUITE_P(BothOrders, PackedRowTest, testing::ValuesIn(kPackedRows),
                         [](const testing::TestParamInfo<PackedRow>& info) { return info.param.name; });

// The arithmetic's limits lie at the byte extremes, which random frames almost never combine: a pair's channel sums
// differing by 510, luma of white, chroma of pure colours, blue clamped below 0 and above 255. Every combination of
// the bytes 0, 1, 254 and 255 over the bytes of a pixel pair (8 towards YUY2, 4 towards 32 bits), through every
// SIMD row and the reference, for both byte orders.
TEST_P(PackedRowTest, EveryVariantMatchesTheReferenceOnExtremeBytes) {
    const PackedRow& conversion = GetParam();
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
            (variants.front().*conversion.row)(row, expected.data(), rowWidth);
            (variant.*conversion.row)(row, converted.data(), rowWidth);
            ASSERT_EQ(converted, expected) << "pairs from " << first;
        }
    }
}

// A row conversion of any format for the variant tests: the bytes per pixel pair of each plane row it reads and of
// each it writes (a 4:2:0 row takes two luma rows and two 32-bit rows: each counts as a plane), and how a variant's
// row is called over them.
struct AnyRow {
    const char* name;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
    void (*run)(const PixelRowVariant& variant, std::uint8_t* const* in, std::uint8_t* const* out, std::int32_t width);
};

// An odd width has a last pixel of its own in every plane but the 4:2:0 chroma, which has a sample for it too.
std::size_t PlaneRowBytes(std::int32_t pairBytes, std::int32_t width) {
    return static_cast<std::size_t>(pairBytes * width + 1) / 2;
}

const AnyRow kAnyRows[] = {
    {"Yuy2ToArgb",
     {4},
     {8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.yuy2ToArgb(in[0], out[0], w); }},
    {"ArgbToYuy2",
     {8},
     {4},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.argbToYuy2(in[0], out[0], w); }},
    {"UyvyToArgb",
     {4},
     {8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.uyvyToArgb(in[0], out[0], w); }},
    {"ArgbToUyvy",
     {8},
     {4},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.argbToUyvy(in[0], out[0], w); }},
    {"Nv12ToArgb",
     {2, 2, 2},
     {8, 8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) {
         v.nv12ToArgb({in[0], in[1], in[2], nullptr}, {out[0], out[1]}, w);
     }},
    {"ArgbToNv12",
     {8, 8},
     {2, 2, 2},
     [](const PixelRowVariant& v, auto in, auto out, auto w) {
         v.argbToNv12({in[0], in[1]}, {out[0], out[1], out[2], nullptr}, w);
     }},
    {"I420ToArgb",
     {2, 2, 1, 1},
     {8, 8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) {
         v.i420ToArgb({in[0], in[1], in[2], in[3]}, {out[0], out[1]}, w);
     }},
    {"ArgbToI420",
     {8, 8},
     {2, 2, 1, 1},
     [](const PixelRowVariant& v, auto in, auto out, auto w) {
         v.argbToI420({in[0], in[1]}, {out[0], out[1], out[2], out[3]}, w);
     }},
    {"XrgbToArgb",
     {8},
     {8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.xrgbToArgb(in[0], out[0], w); }},
    {"ArgbToXrgb",
     {8},
     {8},
     [](const PixelRowVariant& v, auto in, auto out, auto w) { v.argbToXrgb(in[0], out[0], w); }},
};

class AnyRowTest : public testing::TestWithParam<AnyRow> {
protected:
    // Planes of one row each that end at a guard page: the inputs filled by `fill`, the outputs with random bytes.
    struct Planes {
        std::vector<std::unique_ptr<GuardedBuffer>> inputs, outputs;
        std::vector<std::uint8_t*> In() const { return Pointers(inputs); }
        std::vector<std::uint8_t*> Out() const { return Pointers(outputs); }
        static std::vector<std::uint8_t*> Pointers(const std::vector<std::unique_ptr<GuardedBuffer>>& buffers) {
            std::vector<std::uint8_t*> pointers;
            for (const auto& buffer : buffers) pointers.push_back(buffer->data());
            return pointers;
        }
    };
    template <class Fill>
    static Planes MakePlanes(const AnyRow& row, std::int32_t width, Fill fill) {
        Planes planes;
        for (std::int32_t pairBytes : row.inputs) {
            planes.inputs.push_back(std::make_unique<GuardedBuffer>(PlaneRowBytes(pairBytes, width)));
            fill(planes.inputs.back()->data(), planes.inputs.back()->size());
        }
        for (std::int32_t pairBytes : row.outputs) {
            planes.outputs.push_back(std::make_unique<GuardedBuffer>(PlaneRowBytes(pairBytes, width)));
            FillRandom(planes.outputs.back()->data(), planes.outputs.back()->size());
        }
        return planes;
    }
    // Every output plane after the reference row ran over copies of them, and after `variant` ran in place.
    static void ExpectSameBytes(const AnyRow& row, const PixelRowVariant& variant, const Planes& planes,
                                std::int32_t width) {
        std::vector<std::vector<std::uint8_t>> expected;
        std::vector<std::uint8_t*> expectedPointers;
        for (const auto& output : planes.outputs) expected.push_back(output->Bytes());
        for (auto& bytes : expected) expectedPointers.push_back(bytes.data());
        row.run(SupportedPixelRowVariants().front(), planes.In().data(), expectedPointers.data(), width);
        row.run(variant, planes.In().data(), planes.Out().data(), width);
        for (std::size_t plane = 0; plane < expected.size(); ++plane) {
            ASSERT_EQ(planes.outputs[plane]->Bytes(), expected[plane]) << "width " << width << " plane " << plane;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(EveryFormat, AnyRowTest, testing::ValuesIn(kAnyRows),
                         [](const testing::TestParamInfo<AnyRow>& info) { return info.param.name; });

// Every SIMD row against the reference, byte for byte, on random rows of every width up to a few hundred pixels
// (each vector step with every tail) that end at a guard page, so that an overrun faults; output bytes the row must
// not write (an odd last column) keep their random values.
TEST_P(AnyRowTest, EveryVariantMatchesTheReference) {
    const std::span<const PixelRowVariant> variants = SupportedPixelRowVariants();
    if (variants.size() < 2) GTEST_SKIP() << "this processor runs the reference rows only";
    for (const PixelRowVariant& variant : variants.subspan(1)) {
        SCOPED_TRACE(variant.name);
        for (std::int32_t width = 1; width <= 300; ++width) {
            const Planes planes = MakePlanes(GetParam(), width, FillRandom);
            ExpectSameBytes(GetParam(), variant, planes, width);
        }
    }
}

// The bytes 0, 1, 254 and 255 in random combinations: the arithmetic's limits (sums of four pixels differing by
// 1020, blue clamped below 0 and above 255, luma of white) that random bytes almost never reach.
TEST_P(AnyRowTest, EveryVariantMatchesTheReferenceOnExtremeBytes) {
    const std::span<const PixelRowVariant> variants = SupportedPixelRowVariants();
    if (variants.size() < 2) GTEST_SKIP() << "this processor runs the reference rows only";
    auto fillExtremes = [](std::uint8_t* bytes, std::size_t count) {
        constexpr std::uint8_t kExtremes[] = {0, 1, 254, 255};
        for (std::size_t i = 0; i < count; ++i) bytes[i] = kExtremes[Random()() >> 30];
    };
    constexpr std::int32_t kWidth = 263;
    for (const PixelRowVariant& variant : variants.subspan(1)) {
        SCOPED_TRACE(variant.name);
        for (int repetition = 0; repetition < 200; ++repetition) {
            const Planes planes = MakePlanes(GetParam(), kWidth, fillExtremes);
            ExpectSameBytes(GetParam(), variant, planes, kWidth);
        }
    }
}

// A plane of a test frame: a buffer of `rows` rows of `stride` bytes (padding included) ending at a guard page, seen
// top-down or bottom-up.
class TestPlane {
public:
    TestPlane(std::int32_t rowBytes, std::int32_t rows, std::int32_t padding, bool bottomUp)
        : stride_(rowBytes + padding),
          rows_(rows),
          bottomUp_(bottomUp),
          buffer_(static_cast<std::size_t>(rows) * stride_) {
        FillRandom(buffer_.data(), buffer_.size());
    }
    PlaneView View() const {
        return bottomUp_ ? PlaneView{buffer_.data() + static_cast<std::size_t>(rows_ - 1) * stride_, -stride_}
                         : PlaneView{buffer_.data(), stride_};
    }
    std::vector<std::uint8_t> Bytes() const { return buffer_.Bytes(); }
    void Assign(const std::vector<std::uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), buffer_.data()); }
    // The byte at column `offset` of picture row `row`.
    std::size_t Index(std::int32_t row, std::int32_t offset) const {
        return static_cast<std::size_t>(bottomUp_ ? rows_ - 1 - row : row) * stride_ + offset;
    }

private:
    std::int32_t stride_;
    std::int32_t rows_;
    bool bottomUp_;
    GuardedBuffer buffer_;
};

// How a frame format's planes sample the picture: bytes per sample, and the log2 of the pixels a sample covers
// across and down.
struct PlaneShape {
    std::int32_t sampleBytes, xShift, yShift;
};

using PlaneViews = std::vector<PlaneView>;

// The rectangle conversions of one format, over its planes in the order of `planes`.
struct RectangleFormat {
    const char* name;
    std::vector<PlaneShape> planes;
    void (*toArgb)(const PlaneViews& frame, const PixelRect& rectangle, PlaneView surface);
    void (*fromArgb)(PlaneView surface, const PixelRect& rectangle, const PlaneViews& frame);
};

Yuv420Planes Nv12Planes(const PlaneViews& frame) { return {frame[0], frame[1], {}}; }
Yuv420Planes I420Planes(const PlaneViews& frame) { return {frame[0], frame[1], frame[2]}; }
// YV12 lays out V before U.
Yuv420Planes Yv12Planes(const PlaneViews& frame) { return {frame[0], frame[2], frame[1]}; }

const RectangleFormat kRectangleFormats[] = {
    {"YUY2",
     {{2, 0, 0}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertYuy2RectangleToArgb(f[0], r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToYuy2(s, r, f[0]); }},
    {"UYVY",
     {{2, 0, 0}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertUyvyRectangleToArgb(f[0], r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToUyvy(s, r, f[0]); }},
    {"NV12",
     {{1, 0, 0}, {2, 1, 1}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertNv12RectangleToArgb(Nv12Planes(f), r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToNv12(s, r, Nv12Planes(f)); }},
    {"I420",
     {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertI420RectangleToArgb(I420Planes(f), r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToI420(s, r, I420Planes(f)); }},
    {"YV12",
     {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertI420RectangleToArgb(Yv12Planes(f), r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToI420(s, r, Yv12Planes(f)); }},
    {"RGB32",
     {{4, 0, 0}},
     [](const PlaneViews& f, const PixelRect& r, PlaneView s) { ConvertXrgbRectangleToArgb(f[0], r, s); },
     [](PlaneView s, const PixelRect& r, const PlaneViews& f) { ConvertArgbRectangleToXrgb(s, r, f[0]); }},
};

// A frame of a format with random bytes, each plane padded and top-down or bottom-up, and a 32-bit surface over the
// same picture.
struct TestFrame {
    TestFrame(const RectangleFormat& format, std::int32_t width, std::int32_t height, bool bottomUp)
        : shapes(format.planes), surface(4 * width, height, 12, bottomUp) {
        std::int32_t padding = 3;
        for (const PlaneShape& shape : format.planes) {
            const std::int32_t samples = (width + (1 << shape.xShift) - 1) >> shape.xShift;
            const std::int32_t rows = (height + (1 << shape.yShift) - 1) >> shape.yShift;
            planes.push_back(std::make_unique<TestPlane>(shape.sampleBytes * samples, rows, padding++, bottomUp));
        }
    }
    PlaneViews Views() const {
        PlaneViews views;
        for (const auto& plane : planes) views.push_back(plane->View());
        return views;
    }

    std::vector<PlaneShape> shapes;
    std::vector<std::unique_ptr<TestPlane>> planes;
    TestPlane surface;
};

bool Covers(const PixelRect& rectangle, std::int32_t x, std::int32_t y) {
    return x >= rectangle.left && x < rectangle.right && y >= rectangle.top && y < rectangle.bottom;
}

// Every byte of `plane` as it should be after a conversion of `rectangle`: `whole` (the plane after converting the
// whole picture) where a sample lies in the rectangle, `before` everywhere else, padding included.
std::vector<std::uint8_t> ExpectedPlane(const TestPlane& plane, const PlaneShape& shape, std::int32_t rowBytes,
                                        std::int32_t rows, const PixelRect& rectangle,
                                        const std::vector<std::uint8_t>& before,
                                        const std::vector<std::uint8_t>& whole) {
    std::vector<std::uint8_t> expected = before;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t offset = 0; offset < rowBytes; ++offset) {
            const std::int32_t x = offset / shape.sampleBytes << shape.xShift;
            if (Covers(rectangle, x, row << shape.yShift)) {
                expected[plane.Index(row, offset)] = whole[plane.Index(row, offset)];
            }
        }
    }
    return expected;
}

struct RectangleCase {
    const RectangleFormat* format;
    bool bottomUp;
};

std::vector<RectangleCase> AllRectangleCases() {
    std::vector<RectangleCase> cases;
    for (const RectangleFormat& format : kRectangleFormats) {
        cases.push_back({&format, false});
        cases.push_back({&format, true});
    }
    return cases;
}

class RectangleConversionTest : public testing::TestWithParam<RectangleCase> {};

INSTANTIATE_TEST_SUITE_P(EveryFormat, RectangleConversionTest, testing::ValuesIn(AllRectangleCases()),
                         [](const testing::TestParamInfo<RectangleCase>& info) {
                             return std::string(info.param.format->name) +
                                    (info.param.bottomUp ? "BottomUp" : "TopDown");
                         });

// On an odd-sized picture with padded planes: a rectangle converts exactly what converting the whole (even part of
// the) picture gives inside it, in both directions, and leaves every other byte of the destination as it was.
TEST_P(RectangleConversionTest, ConvertsInsideTheRectangleOnly) {
    const RectangleFormat& format = *GetParam().format;
    constexpr std::int32_t kWidth = 37;
    constexpr std::int32_t kHeight = 23;
    const PixelRect whole{0, 0, kWidth / 2 * 2, kHeight / 2 * 2};
    const PixelRect kRectangles[] = {{4, 2, 22, 12}, {0, 0, 2, 2}, {30, 16, 36, 22}, {2, 4, 36, 22}, {6, 6, 6, 10}};
    for (const PixelRect& rectangle : kRectangles) {
        SCOPED_TRACE(testing::Message() << "rectangle " << rectangle.left << ", " << rectangle.top << " to "
                                        << rectangle.right << ", " << rectangle.bottom);
        TestFrame frame(format, kWidth, kHeight, GetParam().bottomUp);
        const PlaneViews views = frame.Views();

        // Towards the surface.
        const std::vector<std::uint8_t> surfaceBefore = frame.surface.Bytes();
        format.toArgb(views, whole, frame.surface.View());
        const std::vector<std::uint8_t> surfaceWhole = frame.surface.Bytes();
        frame.surface.Assign(surfaceBefore);
        format.toArgb(views, rectangle, frame.surface.View());
        EXPECT_EQ(frame.surface.Bytes(),
                  ExpectedPlane(frame.surface, {4, 0, 0}, 4 * kWidth, kHeight, rectangle, surfaceBefore, surfaceWhole));

        // Back into the frame, from a surface of random pixels.
        std::vector<std::vector<std::uint8_t>> before, converted;
        for (const auto& plane : frame.planes) before.push_back(plane->Bytes());
        format.fromArgb(frame.surface.View(), whole, views);
        for (const auto& plane : frame.planes) converted.push_back(plane->Bytes());
        for (std::size_t i = 0; i < frame.planes.size(); ++i) frame.planes[i]->Assign(before[i]);
        format.fromArgb(frame.surface.View(), rectangle, views);
        for (std::size_t i = 0; i < frame.planes.size(); ++i) {
            const PlaneShape& shape = frame.shapes[i];
            const std::int32_t samples = (kWidth + (1 << shape.xShift) - 1) >> shape.xShift;
            const std::int32_t rows = (kHeight + (1 << shape.yShift) - 1) >> shape.yShift;
            EXPECT_EQ(frame.planes[i]->Bytes(), ExpectedPlane(*frame.planes[i], shape, shape.sampleBytes * samples,
                                                              rows, rectangle, before[i], converted[i]))
                << "plane " << i;
        }
    }
}

// A 2 x 2 block of a 4:2:0 frame and the four 32-bit pixels it stands for, with the directions in which they hold.
struct KnownBlock {
    const char* what;
    std::array<std::uint8_t, 4> y;  // top left, top right, bottom left, bottom right
    std::uint8_t u, v;
    std::array<std::uint8_t, 16> argb;  // B, G, R, A of the same four pixels
    bool toArgb;
    bool toYuv;
};

// clang-format off
const KnownBlock kKnownBlocks[] = {
    {"black", {16, 16, 16, 16}, 128, 128, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, true, true},
    {"white and black crosswise", {235, 16, 16, 235}, 128, 128,
     {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}, true, true},
    {"studio red", {81, 81, 81, 81}, 90, 240, {0, 0, 254, 255, 0, 0, 254, 255, 0, 0, 254, 255, 0, 0, 254, 255}, true,
     false},
    {"blue clamps alone", {0, 7, 0, 7}, 8, 224, {0, 0, 135, 255, 0, 0, 143, 255, 0, 0, 135, 255, 0, 0, 143, 255}, true,
     false},
    {"white, black over pure red, pure blue", {235, 16, 82, 41}, 147, 151,
     {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}, false, true},
    // Averaged pair by pair and then the pairs, U would be 110: the block's sum is shifted once.
    {"one green pixel among black ones", {144, 16, 16, 16}, 109, 105,
     {0, 255, 0, 9, 0, 0, 0, 80, 0, 0, 0, 255, 0, 0, 0, 1}, false, true},
};
// clang-format on

class Yuv420KnownValueTest : public testing::TestWithParam<const RectangleFormat*> {};

INSTANTIATE_TEST_SUITE_P(EveryFormat, Yuv420KnownValueTest,
                         testing::Values(&kRectangleFormats[2], &kRectangleFormats[3], &kRectangleFormats[4]),
                         [](const testing::TestParamInfo<const RectangleFormat*>& info) { return info.param->name; });

// A frame 21 blocks wide (the widest vector step and a tail) and 3 blocks high, each block a value of the table in
// turn, so that a block in the wrong place shows.
TEST_P(Yuv420KnownValueTest, KnownBlocks) {
    const RectangleFormat& format = *GetParam();
    constexpr std::int32_t kBlocksAcross = 21;
    constexpr std::int32_t kBlocksDown = 3;
    constexpr std::int32_t kWidth = 2 * kBlocksAcross;
    constexpr std::int32_t kHeight = 2 * kBlocksDown;
    const PixelRect whole{0, 0, kWidth, kHeight};
    constexpr std::int32_t kCount = std::size(kKnownBlocks);
    auto blockAt = [](std::int32_t bx, std::int32_t by) -> const KnownBlock& {
        return kKnownBlocks[(bx + 5 * by) % kCount];
    };
    TestFrame frame(format, kWidth, kHeight, false);
    const PlaneViews views = frame.Views();
    const bool interleaved = format.planes.size() == 2;
    PlaneView surface = frame.surface.View();
    // A luma byte, the U or V of block (bx, by), and a surface pixel.
    auto luma = [&](std::int32_t x, std::int32_t y) { return views[0].top + y * views[0].stride + x; };
    const Yuv420Planes planes = interleaved                          ? Nv12Planes(views)
                                : format.name == std::string("YV12") ? Yv12Planes(views)
                                                                     : I420Planes(views);
    auto chroma = [&](std::int32_t bx, std::int32_t by, bool v) {
        if (interleaved) return planes.u.top + by * planes.u.stride + 2 * bx + (v ? 1 : 0);
        const PlaneView& plane = v ? planes.v : planes.u;
        return plane.top + by * plane.stride + bx;
    };
    auto pixel = [&](std::int32_t x, std::int32_t y) { return surface.top + y * surface.stride + 4 * x; };
    auto forEachPixel = [&](auto body) {
        for (std::int32_t by = 0; by < kBlocksDown; ++by) {
            for (std::int32_t bx = 0; bx < kBlocksAcross; ++bx) {
                for (std::int32_t i = 0; i < 4; ++i) body(blockAt(bx, by), bx, by, 2 * bx + i % 2, 2 * by + i / 2, i);
            }
        }
    };

    // Every block's values on both sides.
    auto fill = [&] {
        forEachPixel(
            [&](const KnownBlock& block, std::int32_t bx, std::int32_t by, std::int32_t x, std::int32_t y, int i) {
                *luma(x, y) = block.y[i];
                *chroma(bx, by, false) = block.u;
                *chroma(bx, by, true) = block.v;
                std::copy_n(&block.argb[4 * i], 4, pixel(x, y));
            });
    };

    fill();
    for (const auto& plane : frame.planes) plane->Assign(std::vector<std::uint8_t>(plane->Bytes().size(), 0));
    format.fromArgb(surface, whole, views);
    forEachPixel([&](const KnownBlock& block, std::int32_t bx, std::int32_t by, std::int32_t x, std::int32_t y, int i) {
        if (!block.toYuv) return;
        SCOPED_TRACE(testing::Message() << block.what << " at " << x << ", " << y);
        EXPECT_EQ(*luma(x, y), block.y[i]);
        EXPECT_EQ(*chroma(bx, by, false), block.u);
        EXPECT_EQ(*chroma(bx, by, true), block.v);
    });

    fill();
    frame.surface.Assign(std::vector<std::uint8_t>(frame.surface.Bytes().size(), 0));
    format.toArgb(views, whole, surface);
    forEachPixel([&](const KnownBlock& block, std::int32_t, std::int32_t, std::int32_t x, std::int32_t y, int i) {
        if (!block.toArgb) return;
        SCOPED_TRACE(testing::Message() << block.what << " at " << x << ", " << y);
        EXPECT_EQ(std::vector<std::uint8_t>(pixel(x, y), pixel(x, y) + 4),
                  std::vector<std::uint8_t>(&block.argb[4 * i], &block.argb[4 * i] + 4));
    });
}

// UYVY is YUY2 with the bytes of each macropixel swapped pairwise: the known values of YUY2, in UYVY order.
TEST(PixelConversionTest, UyvyKnownValues) {
    for (const KnownValue& value : kKnownValues) {
        SCOPED_TRACE(value.what);
        std::array<std::uint8_t, 4> uyvy{value.yuy2[1], value.yuy2[0], value.yuy2[3], value.yuy2[2]};
        std::array<std::uint8_t, 8> argb = value.argb;
        const PixelRect pair{0, 0, 2, 1};
        if (value.toArgb) {
            std::array<std::uint8_t, 8> converted{};
            ConvertUyvyRectangleToArgb({uyvy.data(), 4}, pair, {converted.data(), 8});
            EXPECT_EQ(converted, value.argb);
        }
        if (value.toYuy2) {
            std::array<std::uint8_t, 4> converted{};
            ConvertArgbRectangleToUyvy({argb.data(), 8}, pair, {converted.data(), 4});
            EXPECT_EQ(converted, uyvy);
        }
    }
}

// Towards the surface every pixel is opaque; back, only B, G, R are written and the fourth byte keeps its value.
TEST(PixelConversionTest, XrgbKeepsTheFourthByte) {
    std::array<std::uint8_t, 8> frame{10, 20, 30, 40, 50, 60, 70, 0};
    std::array<std::uint8_t, 8> surface{};
    const PixelRect both{0, 0, 2, 1};
    ConvertXrgbRectangleToArgb({frame.data(), 8}, both, {surface.data(), 8});
    EXPECT_EQ(surface, (std::array<std::uint8_t, 8>{10, 20, 30, 255, 50, 60, 70, 255}));
    surface = {1, 2, 3, 4, 5, 6, 7, 8};
    ConvertArgbRectangleToXrgb({surface.data(), 8}, both, {frame.data(), 8});
    EXPECT_EQ(frame, (std::array<std::uint8_t, 8>{1, 2, 3, 40, 5, 6, 7, 0}));
}

}  // namespace
