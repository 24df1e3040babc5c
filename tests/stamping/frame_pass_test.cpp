// The frame stamping pass: which frames it takes, where stamps land in their bytes, what it leaves alone, and how
// it keeps its work buffer. The real GDI+ draws on win32, the recording replacement on host.
#include "stamping/frame_pass.h"

#include "framework/platform/task_memory.h"
#include "stamps/dot_stamp.h"
#include "support/drawing_test_support.h"
#include "support/test_sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A subtype no frame format takes: compressed video.
constexpr GUID kMjpgSubtype = MakeGuid(0x47504a4d, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);

// A video media type whose format block, `blockLength` bytes long, carries width and height where its format
// type puts them. The pass copies the type, so the block needs to live only as long as the call.
class VideoType {
public:
    VideoType(const GUID& subtype, const GUID& formatType, LONG width, LONG height, ULONG blockLength = 0)
        : block_(blockLength != 0 ? blockLength : (formatType == FORMAT_VideoInfo2 ? 112 : 88)) {
        std::memset(&type_, 0, sizeof(type_));
        type_.majortype = MEDIATYPE_Video;
        type_.subtype = subtype;
        type_.formattype = formatType;
        type_.cbFormat = static_cast<ULONG>(block_.size());
        type_.pbFormat = block_.data();
        const std::size_t offset = formatType == FORMAT_VideoInfo2 ? 76 : 52;
        if (block_.size() >= offset + 8) {
            std::memcpy(block_.data() + offset, &width, 4);
            std::memcpy(block_.data() + offset + 4, &height, 4);
        }
    }
    AM_MEDIA_TYPE& get() { return type_; }

private:
    std::vector<BYTE> block_;
    AM_MEDIA_TYPE type_;
};

int Rgb24RowBytes(int width) { return (3 * width + 3) & ~3; }

// Counts its draws and notes whether a surface was there to draw on.
class CountingStamp : public Stamp {
public:
    CountingStamp() { SetEnabled(true); }
    void Draw(std::int32_t width, std::int32_t height, DrawingSurface& surface) override {
        ++draws;
        lastWidth = width;
        lastHeight = height;
        hadGraphics = surface.Graphics() != nullptr;
    }
    int draws = 0;
    std::int32_t lastWidth = 0, lastHeight = 0;
    bool hadGraphics = false;
};

// A dot of one colour filling the rectangle at pixel (left, top) of a frame of that size.
void Configure(DotStamp& dot, int frameWidth, int frameHeight, int left, int top, int width, int height,
               GpArgb colour) {
    const StampPosition position = {static_cast<float>(left) / frameWidth, static_cast<float>(top) / frameHeight};
    const DotAppearance appearance = {colour, width, height};
    ASSERT_EQ(dot.SetPosition(&position), S_OK);
    ASSERT_EQ(dot.SetAppearance(&appearance), S_OK);
    dot.SetEnabled(true);
}

// The rows and columns of an RGB24 frame, in memory order, whose pixel bytes differ from the original's.
PixelBox ChangedRgb24(const std::vector<BYTE>& before, const std::vector<BYTE>& after, int width, int height) {
    PixelBox box{width, height, 0, 0};
    const int rowBytes = Rgb24RowBytes(width);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(row) * rowBytes + 3 * x;
            if (std::memcmp(&before[at], &after[at], 3) == 0) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, row);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, row + 1);
        }
    }
    return box.empty() ? PixelBox{} : box;
}

class FramePassTest : public DrawingTest {
protected:
    FramePassTest() { state_.bypass = false; }
    // The surfaces the pass keeps go before the drawing layer's checks.
    void TearDown() override {
        state_.surfaces.Clear();
        DrawingTest::TearDown();
    }

    FramePassState state_;
};

struct ClassifyCase {
    const char* what;
    GUID major;
    GUID subtype;
    GUID formatType;
    ULONG blockLength;
    bool blockPresent;
    FrameFormat expected;
};

void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.what; }

class ClassifyFrameFormatTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyFrameFormatTest, TakesVideoOfATableFormatWithAWholeVideoInfoBlock) {
    const ClassifyCase& c = GetParam();
    std::vector<BYTE> block(c.blockLength);
    AM_MEDIA_TYPE type = {};
    type.majortype = c.major;
    type.subtype = c.subtype;
    type.formattype = c.formatType;
    type.cbFormat = c.blockLength;
    type.pbFormat = c.blockPresent ? block.data() : nullptr;
    FrameFormat format = 7;
    const HRESULT result = ClassifyFrameFormat(&type, &format);
    EXPECT_EQ(format, c.expected);
    EXPECT_EQ(result, c.expected == kFrameFormatNone ? VFW_E_TYPE_NOT_ACCEPTED : S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    MediaTypes, ClassifyFrameFormatTest,
    testing::Values(
        ClassifyCase{"Rgb24VideoInfo", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88, true, 1},
        ClassifyCase{"Rgb24VideoInfo2", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 112, true, 2},
        ClassifyCase{"Yuy2VideoInfo", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 88, true, 3},
        ClassifyCase{"Yuy2VideoInfo2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 112, true, 4},
        ClassifyCase{"LongerBlock", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 1064, true, 3},
        ClassifyCase{"ShortVideoInfo", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 87, true, 0},
        ClassifyCase{"Rgb24VideoInfo2Of100", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 100, true, 0},
        ClassifyCase{"Yuy2VideoInfo2Of100", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 100, true, 0},
        ClassifyCase{"AnnouncedBlockMissing", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88, false, 0},
        ClassifyCase{"Nv12VideoInfo2", MEDIATYPE_Video, MEDIASUBTYPE_NV12, FORMAT_VideoInfo2, 112, true, 12},
        ClassifyCase{"Mjpg", MEDIATYPE_Video, kMjpgSubtype, FORMAT_VideoInfo, 88, true, 0},
        ClassifyCase{"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88, true, 0},
        ClassifyCase{"NoFormatType", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, GUID_NULL, 88, true, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ClassifyFrameFormatNullTest, NullTypeIsRefusedAndNullOutIsAPointerError) {
    FrameFormat format = 3;
    EXPECT_EQ(ClassifyFrameFormat(nullptr, &format), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(format, 0);
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 4);
    EXPECT_EQ(ClassifyFrameFormat(&type.get(), nullptr), E_POINTER);
}

TEST_F(FramePassTest, BypassPassesEvenAnUnacceptedTypeWithoutLookingAtIt) {
    state_.bypass = true;
    state_.frameFormat = kFrameFormatYuy2VideoInfo;
    CountingStamp stamp;
    state_.drawList = {&stamp};
    VideoType type(kMjpgSubtype, FORMAT_VideoInfo, 4, 4);
    TestSample sample(64, 0x33);
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(sample.GetPointerCalls(), 0);
    EXPECT_EQ(state_.frameFormat.load(), kFrameFormatYuy2VideoInfo);
    EXPECT_EQ(stamp.draws, 0);
    EXPECT_EQ(sample.References(), 1);
}

TEST_F(FramePassTest, FailingGetPointerIsReportedAndANullSampleRefused) {
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 4);
    TestSample sample(64);
    sample.FailGetPointer(E_UNEXPECTED);
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), E_UNEXPECTED);
    EXPECT_EQ(StampFrame(state_, nullptr, type.get()), E_POINTER);
}

struct RefusedTypeCase {
    const char* what;
    GUID major;
    GUID subtype;
    GUID formatType;
    ULONG blockLength;
    bool blockPresent;
};

void PrintTo(const RefusedTypeCase& c, std::ostream* out) { *out << c.what; }

class RefusedTypeTest : public FramePassTest, public testing::WithParamInterface<RefusedTypeCase> {};

TEST_P(RefusedTypeTest, FrameOfAnUnacceptedTypeIsDeliveredUntouched) {
    const RefusedTypeCase& c = GetParam();
    VideoType made(c.subtype, c.formatType, 16, 16, c.blockLength);
    AM_MEDIA_TYPE type = made.get();
    type.majortype = c.major;
    if (!c.blockPresent) type.pbFormat = nullptr;
    state_.frameFormat = kFrameFormatYuy2VideoInfo;
    CountingStamp stamp;
    state_.drawList = {&stamp};
    TestSample sample(16 * 16 * 4, 0x5A);
    const std::vector<BYTE> before = sample.Bytes();
    EXPECT_EQ(StampFrame(state_, &sample, type), S_OK);
    EXPECT_EQ(state_.frameFormat.load(), kFrameFormatNone);
    EXPECT_EQ(sample.Bytes(), before);
    EXPECT_EQ(stamp.draws, 0);
}

INSTANTIATE_TEST_SUITE_P(
    MediaTypes, RefusedTypeTest,
    testing::Values(
        RefusedTypeCase{"Rgb24VideoInfo2Of100", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 100, true},
        RefusedTypeCase{"Yuy2VideoInfo2Of100", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 100, true},
        RefusedTypeCase{"Mjpg", MEDIATYPE_Video, kMjpgSubtype, FORMAT_VideoInfo, 88, true},
        RefusedTypeCase{"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88, true},
        RefusedTypeCase{"AnnouncedBlockMissing", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 88, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The connection's type is read where it lies: no copy of it is made for a frame.
TEST_F(FramePassTest, FrameTakesNoTaskMemory) {
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 4);
    CountingStamp stamp;
    state_.drawList = {&stamp};
    TestSample sample(64, 0x5A);
    task_memory_testing::FailAllocations(-1);
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    task_memory_testing::Reset();
    EXPECT_EQ(state_.frameFormat.load(), kFrameFormatRgb24VideoInfo);
    EXPECT_EQ(stamp.draws, 1);
}

struct UntouchedFrameCase {
    const char* what;
    GUID subtype;
    LONG width;
    LONG height;
    std::size_t bufferBytes;
    LONG reportedSize;  // what GetSize answers
};

void PrintTo(const UntouchedFrameCase& c, std::ostream* out) { *out << c.what; }

class UntouchedFrameTest : public FramePassTest, public testing::WithParamInterface<UntouchedFrameCase> {};

// Frames the pass cannot lay out inside their sample are classified but not drawn on, and no byte of the sample,
// nor any past it, changes.
TEST_P(UntouchedFrameTest, FrameThatDoesNotFitItsSampleIsDeliveredUntouched) {
    const UntouchedFrameCase& c = GetParam();
    VideoType type(c.subtype, FORMAT_VideoInfo, c.width, c.height);
    DotStamp dot;
    Configure(dot, 8, 8, 0, 0, 64, 64, 0xFFFFFFFFu);
    CountingStamp counting;
    state_.drawList = {&dot, &counting};
    TestSample sample(c.bufferBytes, 0x5A);
    sample.SetReportedSize(c.reportedSize);
    const std::vector<BYTE> before = sample.Bytes();
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(sample.Bytes(), before);
    EXPECT_TRUE(sample.GuardIntact());
    EXPECT_EQ(counting.draws, 0);
    FrameFormat classified = kFrameFormatNone;
    ASSERT_EQ(ClassifyFrameFormat(&type.get(), &classified), S_OK);
    EXPECT_EQ(state_.frameFormat.load(), classified);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, UntouchedFrameTest,
    testing::Values(
        // One byte short of 4 rows of 12 bytes.
        UntouchedFrameCase{"Rgb24SampleTooSmall", MEDIASUBTYPE_RGB24, 4, 4, 47, 47},
        UntouchedFrameCase{"Yuy2SampleTooSmall", MEDIASUBTYPE_YUY2, 4, 4, 31, 31},
        // The Y plane of 16 bytes and the U, V plane of 8, one byte short.
        UntouchedFrameCase{"Nv12SampleTooSmall", MEDIASUBTYPE_NV12, 4, 4, 23, 23},
        UntouchedFrameCase{"Rgb32TopDownSampleTooSmall", MEDIASUBTYPE_RGB32, 4, -4, 63, 63},
        UntouchedFrameCase{"SizeReportedNegative", MEDIASUBTYPE_RGB24, 4, 4, 64, -1},
        UntouchedFrameCase{"Yuy2OddWidth", MEDIASUBTYPE_YUY2, 5, 2, 64, 64},
        // 2 x 65536 x 32768 is 2^32 bytes: 0 in 32-bit arithmetic.
        UntouchedFrameCase{"Yuy2BytesWrapTo0", MEDIASUBTYPE_YUY2, 65536, 32768, 4096, 4096},
        // 3 x 0x55555556 wraps to 2: rows of 4 bytes in 32-bit arithmetic.
        UntouchedFrameCase{"Rgb24RowWrapsToFourBytes", MEDIASUBTYPE_RGB24, 0x55555556, 1, 4096, 4096},
        UntouchedFrameCase{"Rgb24BytesPast32Bits", MEDIASUBTYPE_RGB24, 1 << 20, 1 << 12, 4096, 4096},
        // Rows of 3 x (2^31 - 1) bytes times 2^31 - 1 rows: past 64 bits as well.
        UntouchedFrameCase{"Rgb24BytesPast64Bits", MEDIASUBTYPE_RGB24, 0x7FFFFFFF, 0x7FFFFFFF, 4096, 4096},
        // The frame fits 31 bits but its work buffer does not.
        UntouchedFrameCase{"Yuy2WorkBufferPast31Bits", MEDIASUBTYPE_YUY2, 1 << 15, 1 << 14, 4096, 0x7FFFFFFF}),
    [](const auto& info) { return std::string(info.param.what); });

// A negative RGB height is a top-down frame, not an empty one.
TEST_F(FramePassTest, ZeroOrNegativeDimensionsCallNoStamp) {
    const LONG dimensions[][2] = {{0, 4}, {4, 0}, {-4, 4}, {-4, -4}};
    for (const auto& size : dimensions) {
        VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, size[0], size[1]);
        CountingStamp stamp;
        state_.drawList = {&stamp};
        TestSample sample(256, 0x5A);
        EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
        EXPECT_EQ(stamp.draws, 0) << size[0] << " x " << size[1];
        EXPECT_EQ(state_.frameFormat.load(), kFrameFormatRgb24VideoInfo);
    }
}

class Rgb24OrientationTest : public FramePassTest, public testing::WithParamInterface<GUID> {};

// The frame is a bottom-up DIB: the picture's top-left corner is the start of the last row in memory.
TEST_P(Rgb24OrientationTest, StampAtTheTopLeftLandsInTheLastRowsInMemory) {
    constexpr int kWidth = 640, kHeight = 480;
    VideoType type(MEDIASUBTYPE_RGB24, GetParam(), kWidth, kHeight);
    DotStamp dot;
    Configure(dot, kWidth, kHeight, 0, 0, 8, 8, 0xFF00FF00u);
    CountingStamp counting;
    state_.drawList = {&dot, &counting};
    TestSample sample(static_cast<std::size_t>(Rgb24RowBytes(kWidth)) * kHeight, 0x10);
    const std::vector<BYTE> before = sample.Bytes();
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(state_.frameFormat.load(),
              GetParam() == FORMAT_VideoInfo ? kFrameFormatRgb24VideoInfo : kFrameFormatRgb24VideoInfo2);
    EXPECT_EQ(counting.lastWidth, kWidth);
    EXPECT_EQ(counting.lastHeight, kHeight);

    const PixelBox changed = ChangedRgb24(before, sample.Bytes(), kWidth, kHeight);
    EXPECT_GE(changed.top, kHeight - 8);
    EXPECT_EQ(changed.left, 0);
    EXPECT_LE(changed.right, 8);
    // Picture row 4, column 4 is the middle of the dot.
    const BYTE* middle = sample.Data() + static_cast<std::size_t>(kHeight - 1 - 4) * Rgb24RowBytes(kWidth) + 3 * 4;
    EXPECT_EQ(middle[0], 0x00);
    EXPECT_EQ(middle[1], 0xFF);
    EXPECT_EQ(middle[2], 0x00);
    EXPECT_TRUE(sample.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(FormatBlocks, Rgb24OrientationTest, testing::Values(FORMAT_VideoInfo, FORMAT_VideoInfo2),
                         [](const auto& info) { return info.param == FORMAT_VideoInfo ? "VideoInfo" : "VideoInfo2"; });

// 6 pixels of 3 bytes fill 18 bytes of each 20-byte row; the 2 filler bytes are the frame's and stay as they are.
TEST_F(FramePassTest, SixByTwoRgb24FrameKeepsItsFillerBytes) {
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 6, 2);
    DotStamp dot;
    // An ellipse large enough to cover every pixel of the frame.
    Configure(dot, 6, 2, -60, -20, 200, 200, 0xFF203040u);
    state_.drawList = {&dot};
    TestSample sample(40, 0x11);
    for (int row = 0; row < 2; ++row) {
        sample.Data()[row * 20 + 18] = 0x77;
        sample.Data()[row * 20 + 19] = 0x78;
    }
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    for (int row = 0; row < 2; ++row) {
        const BYTE* bytes = sample.Data() + row * 20;
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(bytes[3 * x], 0x40) << row << ", " << x;
            EXPECT_EQ(bytes[3 * x + 1], 0x30) << row << ", " << x;
            EXPECT_EQ(bytes[3 * x + 2], 0x20) << row << ", " << x;
        }
        EXPECT_EQ(bytes[18], 0x77);
        EXPECT_EQ(bytes[19], 0x78);
    }
    EXPECT_TRUE(sample.GuardIntact());
}

TEST_F(FramePassTest, SixByTwoRgb24StampOnThePicturesTopRowLandsInTheLastRowInMemory) {
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 6, 2);
    DotStamp dot;
    // A wide flat ellipse whose lower edge is the bottom of picture row 0.
    Configure(dot, 6, 2, -12, -7, 30, 8, 0xFF203040u);
    state_.drawList = {&dot};
    TestSample sample(40, 0x11);
    const std::vector<BYTE> before = sample.Bytes();
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(ChangedRgb24(before, sample.Bytes(), 6, 2), (PixelBox{0, 1, 6, 2}));
    EXPECT_EQ(sample.Data()[38], 0x11);
    EXPECT_EQ(sample.Data()[39], 0x11);
}

TEST_F(FramePassTest, TwoStampsDrawInCreationOrderSoTheSecondOverlapsTheFirst) {
    constexpr int kSize = 64;
    VideoType type(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, kSize, kSize);
    DotStamp first, second;
    Configure(first, kSize, kSize, 0, 0, 20, 20, 0xFFFF0000u);
    Configure(second, kSize, kSize, 10, 10, 20, 20, 0xFF0000FFu);
    state_.drawList = {&first, &second};
    TestSample sample(static_cast<std::size_t>(Rgb24RowBytes(kSize)) * kSize, 0);
    ASSERT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    auto pixel = [&](int x, int y) {
        const BYTE* at = sample.Data() + static_cast<std::size_t>(kSize - 1 - y) * Rgb24RowBytes(kSize) + 3 * x;
        return (GpArgb{at[2]} << 16) | (GpArgb{at[1]} << 8) | at[0];
    };
    EXPECT_EQ(pixel(5, 5), 0xFF0000u);    // the first only
    EXPECT_EQ(pixel(15, 15), 0x0000FFu);  // both: the second on top
    EXPECT_EQ(pixel(25, 25), 0x0000FFu);  // the second only
}

// A YUY2 colour outside the RGB range would come back changed from the two conversions: with no stamp showing,
// disabled or in its hidden phase, the frame is neither converted nor drawn on, and the hidden stamp still counts
// the frame.
TEST_F(FramePassTest, Yuy2FrameOnWhichNoStampShowsIsNotConverted) {
    VideoType type(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 4, 2);
    DotStamp disabled, hidden;
    hidden.SetEnabled(true);
    hidden.SetBlink(true);
    hidden.SetBlinkPeriods(0, 0);
    state_.drawList = {&disabled, &hidden};
    TestSample sample(16, 0x80);
    const BYTE outOfRange[] = {0, 8, 7, 224};
    std::memcpy(sample.Data(), outOfRange, 4);
    const std::vector<BYTE> before = sample.Bytes();
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(state_.frameFormat.load(), kFrameFormatYuy2VideoInfo);
    EXPECT_EQ(sample.Bytes(), before);
    EXPECT_EQ(state_.workBuffer.AlignedStart(), nullptr);
#if !defined(_WIN32)
    EXPECT_EQ(host_gdiplus::LiveObjects(host_gdiplus::Kind::Graphics), 0);
#endif
    // The hidden phase of one frame is over: the next frame shows the dot.
    EXPECT_TRUE(hidden.ShowsOnThisFrame());
}

TEST_F(FramePassTest, Yuy2StampsDrawThroughTheWorkBufferTopRowFirst) {
    constexpr int kWidth = 64, kHeight = 32;
    VideoType type(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, kWidth, kHeight);
    DotStamp dot;
    Configure(dot, kWidth, kHeight, 0, 0, 8, 8, 0xFFFFFFFFu);
    state_.drawList = {&dot};
    TestSample sample(static_cast<std::size_t>(2 * kWidth) * kHeight, 0x80);
    EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
    EXPECT_EQ(state_.frameFormat.load(), kFrameFormatYuy2VideoInfo2);
    auto luma = [&](int x, int y) { return sample.Data()[static_cast<std::size_t>(y) * 2 * kWidth + 2 * x]; };
    EXPECT_EQ(luma(4, 4), 235);  // white
    EXPECT_EQ(luma(40, 20), 0x80);
    EXPECT_EQ(luma(4, kHeight - 5), 0x80);
    EXPECT_TRUE(sample.GuardIntact());
}

TEST_F(FramePassTest, WorkBufferIsKeptWhileTheSizeStaysAndRemadeWhenItChanges) {
    VideoType large(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 64, 32), small(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 32, 16);
    CountingStamp stamp;
    state_.drawList = {&stamp};
    TestSample sample(64 * 32 * 2, 0x80);
#if !defined(_WIN32)
    const long allocations = host_platform::VirtualAllocCount();
#endif
    ASSERT_EQ(StampFrame(state_, &sample, large.get()), S_OK);
    BYTE* first = state_.workBuffer.AlignedStart();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 32, 0u);
    EXPECT_EQ(state_.workBuffer.Size(), 4u * 64 * 32);

    ASSERT_EQ(StampFrame(state_, &sample, large.get()), S_OK);
    EXPECT_EQ(state_.workBuffer.AlignedStart(), first);
#if !defined(_WIN32)
    EXPECT_EQ(host_platform::VirtualAllocCount(), allocations + 1);
#endif

    ASSERT_EQ(StampFrame(state_, &sample, small.get()), S_OK);
    EXPECT_EQ(state_.workBuffer.Size(), 4u * 32 * 16);
    EXPECT_EQ(state_.workBuffer.Width(), 32);
    EXPECT_EQ(state_.workBuffer.Height(), 16);
    EXPECT_EQ(state_.workBuffer.PixelFormat(), kPixelFormat32bppARGB);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(state_.workBuffer.AlignedStart()) % 32, 0u);
#if !defined(_WIN32)
    EXPECT_EQ(host_platform::VirtualAllocCount(), allocations + 2);
    EXPECT_EQ(host_platform::LastVirtualAllocSize(), 4u * 32 * 16 + 32);
#endif
}

TEST_F(FramePassTest, WorkBufferOfASizePast31BitsFailsWithoutAnAllocation) {
    WorkBuffer buffer;
#if !defined(_WIN32)
    const long allocations = host_platform::VirtualAllocCount();
#endif
    EXPECT_FALSE(EnsureWorkBuffer(buffer, 30000, 30000, kPixelFormat32bppARGB));
    EXPECT_EQ(buffer.AlignedStart(), nullptr);
    EXPECT_EQ(buffer.Width(), 0);
    EXPECT_TRUE(EnsureWorkBuffer(buffer, 2, 2, kPixelFormat32bppARGB));
#if !defined(_WIN32)
    EXPECT_EQ(host_platform::VirtualAllocCount(), allocations + 1);
#endif
}

#if !defined(_WIN32)
TEST_F(FramePassTest, WorkBufferAllocationIsTriedSixTimesAndAgainOnTheNextFrame) {
    VideoType type(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 16, 16);
    DotStamp dot;
    Configure(dot, 16, 16, 0, 0, 8, 8, 0xFFFFFFFFu);
    CountingStamp counting;
    state_.drawList = {&dot, &counting};

    host_platform::FailVirtualAllocs(5);
    long allocations = host_platform::VirtualAllocCount();
    TestSample stamped(16 * 16 * 2, 0x80);
    ASSERT_EQ(StampFrame(state_, &stamped, type.get()), S_OK);
    EXPECT_EQ(host_platform::VirtualAllocCount(), allocations + 6);
    EXPECT_EQ(stamped.Data()[4 * 32 + 8], 235);
    EXPECT_EQ(counting.draws, 1);

    state_.workBuffer.Release();
    host_platform::FailVirtualAllocs(6);
    allocations = host_platform::VirtualAllocCount();
    TestSample untouched(16 * 16 * 2, 0x80);
    ASSERT_EQ(StampFrame(state_, &untouched, type.get()), S_OK);
    EXPECT_EQ(host_platform::VirtualAllocCount(), allocations + 6);
    EXPECT_EQ(untouched.Bytes(), std::vector<BYTE>(16 * 16 * 2, 0x80));
    EXPECT_EQ(counting.draws, 1);  // no blink cycle moves on this frame
    EXPECT_EQ(state_.workBuffer.Width(), 0);

    ASSERT_EQ(StampFrame(state_, &untouched, type.get()), S_OK);
    EXPECT_EQ(untouched.Data()[4 * 32 + 8], 235);
    EXPECT_EQ(counting.draws, 2);
}

// Without a surface every stamp's blink cycle still moves on; nothing is drawn and the pass succeeds.
TEST_F(FramePassTest, SurfaceThatCannotBeMadeStillRunsEveryStamp) {
    for (const GUID& subtype : {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}) {
        VideoType type(subtype, FORMAT_VideoInfo, 8, 8);
        CountingStamp first, second;
        state_.drawList = {&first, &second};
        TestSample sample(8 * 8 * 3, 0x80);
        host_gdiplus::FailCreations(host_gdiplus::Kind::Bitmap, 1);
        EXPECT_EQ(StampFrame(state_, &sample, type.get()), S_OK);
        EXPECT_EQ(first.draws, 1);
        EXPECT_EQ(second.draws, 1);
        EXPECT_FALSE(first.hadGraphics);
    }
}

// A surface is made once for each frame buffer the pass draws on (the work buffer, or an RGB24 sample's bytes),
// flushed after every frame, and released graphics first.
TEST_F(FramePassTest, SurfacesAreKeptForEachFrameBufferAndReleasedGraphicsFirst) {
    for (const GUID& subtype : {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}) {
        VideoType type(subtype, FORMAT_VideoInfo, 8, 8);
        DotStamp dot;
        Configure(dot, 8, 8, 0, 0, 4, 4, 0xFFFFFFFFu);
        state_.drawList = {&dot};
        TestSample first(8 * 8 * 3, 0), second(8 * 8 * 3, 0);
        for (TestSample* sample : {&first, &second, &first, &second}) {
            ASSERT_EQ(StampFrame(state_, sample, type.get()), S_OK);
            EXPECT_EQ(host_gdiplus::Calls().back(), "GdipFlush");
        }
        // Two more of each for the dot's layer and its probe.
        const long bitmaps = subtype == MEDIASUBTYPE_RGB24 ? 4 : 3;
        EXPECT_EQ(host_gdiplus::LiveObjects(host_gdiplus::Kind::Bitmap), bitmaps);
        EXPECT_EQ(host_gdiplus::LiveObjects(host_gdiplus::Kind::Graphics), bitmaps);
        state_.surfaces.Clear();
        const auto calls = host_gdiplus::Calls();
        EXPECT_EQ(calls[calls.size() - 2], "GdipDeleteGraphics");
        EXPECT_EQ(calls.back(), "GdipDisposeImage");
        EXPECT_EQ(host_gdiplus::LiveObjects(), 5);  // the dot's brush, layer and probe
    }
}
#endif

}  // namespace
