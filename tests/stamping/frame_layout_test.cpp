// Frame layouts from media types: planes, strides and row order by format, the picture from rcSource, and the
// frames that do not fit their buffer or their format's blocks.
#include "stamping/formats/frame_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A video media type with a VIDEOINFOHEADER (or VIDEOINFOHEADER2) block holding rcSource, biWidth and biHeight.
class VideoType {
public:
    // The block is exactly as long as its header needs: 88 bytes are the 48 before the bitmap
    // header plus its 40, 112 are 72 plus 40. The vector starts zeroed, so every header field not
    // written below reads as 0, and a default source gives an empty rcSource.
    VideoType(const GUID& subtype, LONG width, LONG height, RECT source = {}, bool videoInfo2 = false)
        : block_(videoInfo2 ? 112 : 88) {
        std::memset(&type_, 0, sizeof(type_));
        type_.majortype = MEDIATYPE_Video;
        type_.subtype = subtype;
        type_.formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        type_.cbFormat = static_cast<ULONG>(block_.size());
        // Points into this object's own block_, so a copied VideoType would still refer to the
        // block of the one it was copied from.
        type_.pbFormat = block_.data();
        // Offset of the BITMAPINFOHEADER in the block; biWidth lies 4 bytes into it and biHeight
        // 8, so they land at 52 and 56, or at 76 and 80 with VIDEOINFOHEADER2.
        const std::size_t header = videoInfo2 ? 72 : 48;
        // rcSource is the first member of both headers, hence offset 0 for either.
        std::memcpy(block_.data(), &source, sizeof(source));
        std::memcpy(block_.data() + header + 4, &width, 4);
        std::memcpy(block_.data() + header + 8, &height, 4);
    }
    const AM_MEDIA_TYPE& get() const { return type_; }
    // Lets a test spoil a single field of an otherwise valid type.
    AM_MEDIA_TYPE& get() { return type_; }

private:
    std::vector<BYTE> block_;
    AM_MEDIA_TYPE type_;
};

// A plane as the offset of its first picture byte from the buffer's start, and its stride.
struct ExpectedPlane {
    std::int64_t offset;
    // Negative when the rows run upwards in memory; the offset is then that of the picture's top
    // row, not of the lowest address.
    std::int32_t stride;
};

struct LayoutCase {
    const char* what;
    GUID subtype;
    LONG width, height;
    RECT source;
    bool videoInfo2;
    // Both the size allocated and the size passed on. Cases refused for another reason get more
    // than their frame needs, so that a short buffer cannot be what refuses them.
    std::int64_t bufferBytes;
    bool laidOut;
    // The fields from here on are left out of the refused cases and not read for them. The aligned
    // size is the picture rounded up to whole blocks: 37 x 23 in I420 becomes 38 x 24.
    std::int32_t pictureWidth, pictureHeight, alignedWidth, alignedHeight;
    std::vector<ExpectedPlane> planes;
};

// A worked row: the RGB24 picture in rcSource {1, 1, 3, 2} has rows of 4 * 3 = 12 bytes. Picture
// row 1 of 4, stored bottom-up, is memory row 2, and column 1 adds 3 bytes, so the plane starts at
// 2 * 12 + 3 = 27 with stride -12.
const LayoutCase kCases[] = {
    // RGB rows are padded to four bytes; a positive biHeight is bottom-up, so the picture's top row is the last.
    {"RGB24 bottom-up", MEDIASUBTYPE_RGB24, 6, 2, {}, false, 40, true, 6, 2, 6, 2, {{20, -20}}},
    {"RGB24 top-down", MEDIASUBTYPE_RGB24, 6, -2, {}, false, 40, true, 6, 2, 6, 2, {{0, 20}}},
    {"RGB24 one byte short", MEDIASUBTYPE_RGB24, 6, 2, {}, false, 39, false},
    {"RGB32 bottom-up, odd width", MEDIASUBTYPE_RGB32, 3, 2, {}, false, 24, true, 3, 2, 3, 2, {{12, -12}}},
    {"ARGB32 top-down", MEDIASUBTYPE_ARGB32, 3, -2, {}, true, 24, true, 3, 2, 3, 2, {{0, 12}}},
    // YUV is top-down whatever biHeight's sign.
    {"YUY2", MEDIASUBTYPE_YUY2, 4, 2, {}, false, 16, true, 4, 2, 4, 2, {{0, 8}}},
    {"YUY2 with a negative height", MEDIASUBTYPE_YUY2, 4, -2, {}, false, 16, true, 4, 2, 4, 2, {{0, 8}}},
    {"YUY2 of odd width", MEDIASUBTYPE_YUY2, 5, 2, {}, false, 100, false},
    {"UYVY", MEDIASUBTYPE_UYVY, 4, 3, {}, true, 24, true, 4, 3, 4, 3, {{0, 8}}},
    {"NV12", MEDIASUBTYPE_NV12, 4, 4, {}, false, 24, true, 4, 4, 4, 4, {{0, 4}, {16, 4}}},
    {"NV12 one byte short", MEDIASUBTYPE_NV12, 4, 4, {}, false, 23, false},
    {"NV12 of odd height", MEDIASUBTYPE_NV12, 4, 3, {}, false, 100, false},
    {"I420", MEDIASUBTYPE_I420, 4, 4, {}, false, 24, true, 4, 4, 4, 4, {{0, 4}, {16, 2}, {20, 2}}},
    {"IYUV", MEDIASUBTYPE_IYUV, 4, 4, {}, true, 24, true, 4, 4, 4, 4, {{0, 4}, {16, 2}, {20, 2}}},
    {"YV12 (planes in memory order)",
     MEDIASUBTYPE_YV12,
     4,
     4,
     {},
     false,
     24,
     true,
     4,
     4,
     4,
     4,
     {{0, 4}, {16, 2}, {20, 2}}},
    // rcSource: the picture inside a wider and taller frame, the stride still from biWidth.
    {"NV12 picture in rcSource",
     MEDIASUBTYPE_NV12,
     8,
     4,
     {2, 2, 6, 4},
     false,
     48,
     true,
     4,
     2,
     4,
     2,
     {{2 * 8 + 2, 8}, {32 + 8 + 2, 8}}},
    {"I420 odd picture in rcSource",
     MEDIASUBTYPE_I420,
     38,
     24,
     {0, 0, 37, 23},
     false,
     38 * 24 * 3 / 2,
     true,
     37,
     23,
     38,
     24,
     {{0, 38}, {38 * 24, 19}, {38 * 24 + 19 * 12, 19}}},
    {"RGB24 bottom-up picture in rcSource",
     MEDIASUBTYPE_RGB24,
     4,
     4,
     {1, 1, 3, 2},
     false,
     48,
     true,
     2,
     1,
     2,
     1,
     {{2 * 12 + 3, -12}}},
    {"rcSource past the frame", MEDIASUBTYPE_RGB24, 4, 4, {0, 0, 5, 4}, false, 1000, false},
    {"rcSource on an odd column of YUY2", MEDIASUBTYPE_YUY2, 8, 2, {1, 0, 5, 2}, false, 1000, false},
    {"rcSource on an odd row of NV12", MEDIASUBTYPE_NV12, 8, 4, {0, 1, 8, 3}, false, 1000, false},
    {"zero width", MEDIASUBTYPE_RGB24, 0, 2, {}, false, 1000, false},
    {"negative width", MEDIASUBTYPE_RGB32, -2, 2, {}, false, 1000, false},
    {"zero height", MEDIASUBTYPE_RGB32, 2, 0, {}, false, 1000, false},
    {"a subtype of no format", MEDIATYPE_Audio, 2, 2, {}, false, 1000, false},
};

class FrameLayoutTest : public testing::TestWithParam<LayoutCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, FrameLayoutTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // descriptions do not keep to; the trace in the test body shows the
                             // description instead.
                             return "Case" + std::to_string(info.index);
                         });

TEST_P(FrameLayoutTest, PlanesAndPicture) {
    const LayoutCase& c = GetParam();
    SCOPED_TRACE(c.what);
    VideoType type(c.subtype, c.width, c.height, c.source, c.videoInfo2);
    std::vector<BYTE> buffer(static_cast<std::size_t>(c.bufferBytes));
    FrameLayout layout;
    ASSERT_EQ(LayOutFrame(type.get(), buffer.data(), c.bufferBytes, &layout), c.laidOut);
    if (!c.laidOut) {
        // A refused frame must also leave the layout without a format, not only return false.
        EXPECT_EQ(layout.format, nullptr);
        return;
    }
    ASSERT_NE(layout.format, nullptr);
    EXPECT_EQ(*layout.format->subtype, c.subtype);
    EXPECT_EQ(layout.width, c.pictureWidth);
    EXPECT_EQ(layout.height, c.pictureHeight);
    EXPECT_EQ(layout.blockAlignedWidth, c.alignedWidth);
    EXPECT_EQ(layout.blockAlignedHeight, c.alignedHeight);
    // Has to stop the test on a mismatch, since the loop below indexes the layout's planes by the
    // expected count.
    ASSERT_EQ(static_cast<std::size_t>(layout.format->planeCount), c.planes.size());
    for (std::size_t i = 0; i < c.planes.size(); ++i) {
        // The layout holds pointers into the buffer, so subtracting its start gives the offset the
        // case lists.
        EXPECT_EQ(layout.planes.plane[i].top - buffer.data(), c.planes[i].offset) << "plane " << i;
        EXPECT_EQ(layout.planes.plane[i].stride, c.planes[i].stride) << "plane " << i;
    }
}

TEST(FrameFormatsTest, TodaysFormatsComeFirstAndEverySubtypeOnce) {
    const auto formats = FrameFormats();
    ASSERT_GE(formats.size(), 2u);
    EXPECT_EQ(*formats[0]->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(*formats[1]->subtype, MEDIASUBTYPE_YUY2);
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // Starting at i + 1 compares each pair once and no entry with itself.
        for (std::size_t j = i + 1; j < formats.size(); ++j) EXPECT_NE(*formats[i]->subtype, *formats[j]->subtype);
    }
}

// The block must be there and long enough for its format type; anything but video is no frame format.
TEST(FrameFormatsTest, TypesWithoutAUsableBlockFindNoFormat) {
    VideoType shortBlock(MEDIASUBTYPE_NV12, 4, 4, {}, true);
    // One byte less than the 112 this format type needs, yet more than the 88 that would do for
    // FORMAT_VideoInfo: the length has to be judged by the format type.
    shortBlock.get().cbFormat = 111;
    EXPECT_EQ(FindFrameFormat(shortBlock.get()), nullptr);
    VideoType noBlock(MEDIASUBTYPE_NV12, 4, 4);
    // cbFormat still says 88, so only the missing pointer can cause the refusal.
    noBlock.get().pbFormat = nullptr;
    EXPECT_EQ(FindFrameFormat(noBlock.get()), nullptr);
    VideoType audio(MEDIASUBTYPE_NV12, 4, 4);
    audio.get().majortype = MEDIATYPE_Audio;
    EXPECT_EQ(FindFrameFormat(audio.get()), nullptr);
    // The counterpart of the cases above: the same subtype and size with nothing spoiled, in a
    // block of exactly 88 bytes, is found. The check for null comes first because the name is read
    // through the result.
    VideoType exact(MEDIASUBTYPE_NV12, 4, 4);
    ASSERT_NE(FindFrameFormat(exact.get()), nullptr);
    EXPECT_STREQ(FindFrameFormat(exact.get())->name, "NV12");
}

}  // namespace
