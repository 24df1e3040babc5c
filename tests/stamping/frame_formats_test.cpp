// The format table and frame geometries from media types: planes, strides and row order by format, the picture
// from rcSource, and the frames that do not fit their format's blocks.
#include "stamping/formats/frame_formats.h"

#include "support/video_info_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A plane as the offset of its first picture byte from the buffer's start, and its stride.
struct ExpectedPlane {
    std::int64_t offset;
    std::int32_t stride;
};

struct LayoutCase {
    const char* what;
    GUID subtype;
    LONG width, height;
    RECT source;
    bool videoInfo2;
    std::int64_t frameBytes;  // 0: the frames cannot be stamped

    std::int32_t pictureWidth, pictureHeight, alignedWidth, alignedHeight;
    std::vector<ExpectedPlane> planes;
};

// clang-format off
const LayoutCase kCases[] = {
    // RGB rows are padded to four bytes; a positive biHeight is bottom-up, so the picture's top row is the last.
    {"RGB24 bottom-up", MEDIASUBTYPE_RGB24, 6, 2, {}, false, 40, 6, 2, 6, 2, {{20, -20}}},
    {"RGB24 top-down", MEDIASUBTYPE_RGB24, 6, -2, {}, false, 40, 6, 2, 6, 2, {{0, 20}}},
    {"RGB32 bottom-up, odd width", MEDIASUBTYPE_RGB32, 3, 2, {}, false, 24, 3, 2, 3, 2, {{12, -12}}},
    {"ARGB32 top-down", MEDIASUBTYPE_ARGB32, 3, -2, {}, true, 24, 3, 2, 3, 2, {{0, 12}}},
    // YUV is top-down whatever biHeight's sign.
    {"YUY2", MEDIASUBTYPE_YUY2, 4, 2, {}, false, 16, 4, 2, 4, 2, {{0, 8}}},
    {"YUY2 with a negative height", MEDIASUBTYPE_YUY2, 4, -2, {}, false, 16, 4, 2, 4, 2, {{0, 8}}},
    {"YUY2 of odd width", MEDIASUBTYPE_YUY2, 5, 2, {}, false, 0},
    {"UYVY", MEDIASUBTYPE_UYVY, 4, 3, {}, true, 24, 4, 3, 4, 3, {{0, 8}}},
    {"NV12", MEDIASUBTYPE_NV12, 4, 4, {}, false, 24, 4, 4, 4, 4, {{0, 4}, {16, 4}}},
    {"NV12 of odd height", MEDIASUBTYPE_NV12, 4, 3, {}, false, 0},
    {"I420", MEDIASUBTYPE_I420, 4, 4, {}, false, 24, 4, 4, 4, 4, {{0, 4}, {16, 2}, {20, 2}}},
    {"IYUV", MEDIASUBTYPE_IYUV, 4, 4, {}, true, 24, 4, 4, 4, 4, {{0, 4}, {16, 2}, {20, 2}}},
    {"YV12, planes in memory order", MEDIASUBTYPE_YV12, 4, 4, {}, false, 24, 4, 4, 4, 4, {{0, 4}, {16, 2}, {20, 2}}},
    // rcSource: the picture inside a wider and taller frame, the stride still from biWidth.
    {"NV12 picture in rcSource", MEDIASUBTYPE_NV12, 8, 4, {2, 2, 6, 4}, false, 48, 4, 2, 4, 2,
     {{2 * 8 + 2, 8}, {32 + 8 + 2, 8}}},
    {"I420 odd picture in rcSource", MEDIASUBTYPE_I420, 38, 24, {0, 0, 37, 23}, false, 38 * 24 * 3 / 2, 37, 23, 38, 24,
     {{0, 38}, {38 * 24, 19}, {38 * 24 + 19 * 12, 19}}},
    {"RGB24 bottom-up picture in rcSource", MEDIASUBTYPE_RGB24, 4, 4, {1, 1, 3, 2}, false, 48, 2, 1, 2, 1,
     {{2 * 12 + 3, -12}}},
    {"rcSource past the frame", MEDIASUBTYPE_RGB24, 4, 4, {0, 0, 5, 4}, false, 0},
    {"rcSource on an odd column of YUY2", MEDIASUBTYPE_YUY2, 8, 2, {1, 0, 5, 2}, false, 0},
    {"rcSource on an odd row of NV12", MEDIASUBTYPE_NV12, 8, 4, {0, 1, 8, 3}, false, 0},
    {"zero width", MEDIASUBTYPE_RGB24, 0, 2, {}, false, 0},
    {"negative width", MEDIASUBTYPE_RGB32, -2, 2, {}, false, 0},
    {"zero height", MEDIASUBTYPE_RGB32, 2, 0, {}, false, 0},
};
// clang-format on

class FrameGeometryTest : public testing::TestWithParam<LayoutCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, FrameGeometryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// Every case is a type the filter takes; whether its frames can be stamped is the geometry's business.
TEST_P(FrameGeometryTest, PlanesAndPicture) {
    const LayoutCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const VideoInfoType type(c.subtype, c.width, c.height, c.source, c.videoInfo2);
    FrameGeometry geometry;
    ASSERT_EQ(DescribeFrame(&type.get(), &geometry), S_OK);
    ASSERT_NE(geometry.entry, nullptr);
    EXPECT_EQ(*geometry.entry->layout->subtype, c.subtype);
    EXPECT_EQ(*geometry.entry->formatType, c.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
    EXPECT_EQ(geometry.CanStamp(), c.frameBytes != 0);
    if (c.frameBytes == 0) return;
    EXPECT_EQ(geometry.frameBytes, c.frameBytes);
    EXPECT_EQ(geometry.width, c.pictureWidth);
    EXPECT_EQ(geometry.height, c.pictureHeight);
    EXPECT_EQ(geometry.alignedWidth, c.alignedWidth);
    EXPECT_EQ(geometry.alignedHeight, c.alignedHeight);
    ASSERT_EQ(static_cast<std::size_t>(geometry.entry->layout->planeCount), c.planes.size());
    for (std::size_t i = 0; i < c.planes.size(); ++i) {
        EXPECT_EQ(geometry.planeOffset[i], c.planes[i].offset) << "plane " << i;
        EXPECT_EQ(geometry.planeStride[i], c.planes[i].stride) << "plane " << i;
    }
}

// Both kinds of block for every layout, each pair once, the formats of today first and with their old values.
TEST(FrameFormatTableTest, EveryLayoutInBothBlocksTodaysFirst) {
    const auto table = FrameFormatTable();
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(*table[0].layout->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(*table[3].layout->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(table[3].value, kFrameFormatYuy2VideoInfo2);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].value, static_cast<FrameFormat>(i + 1));
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            EXPECT_FALSE(*table[i].layout->subtype == *table[j].layout->subtype &&
                         *table[i].formatType == *table[j].formatType);
        }
    }
    for (const GUID* subtype : {&MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_NV12,
                                &MEDIASUBTYPE_I420, &MEDIASUBTYPE_IYUV, &MEDIASUBTYPE_YV12}) {
        for (bool videoInfo2 : {false, true}) {
            const VideoInfoType type(*subtype, 4, 4, {}, videoInfo2);
            FrameGeometry geometry;
            EXPECT_EQ(DescribeFrame(&type.get(), &geometry), S_OK);
            EXPECT_TRUE(geometry.CanStamp());
        }
    }
}

// The block must be there and long enough for its format type; anything but video is no frame format.
TEST(FrameFormatTableTest, TypesWithoutAUsableBlockAreNotTaken) {
    VideoInfoType shortBlock(MEDIASUBTYPE_NV12, 4, 4, {}, true);
    shortBlock.get().cbFormat = 111;
    VideoInfoType noBlock(MEDIASUBTYPE_NV12, 4, 4);
    noBlock.get().pbFormat = nullptr;
    VideoInfoType audio(MEDIASUBTYPE_NV12, 4, 4);
    audio.get().majortype = MEDIATYPE_Audio;
    VideoInfoType otherSubtype(MEDIATYPE_Audio, 4, 4);
    for (const VideoInfoType* type : {&shortBlock, &noBlock, &audio, &otherSubtype}) {
        FrameGeometry geometry;
        EXPECT_EQ(DescribeFrame(&type->get(), &geometry), VFW_E_TYPE_NOT_ACCEPTED);
        EXPECT_EQ(geometry.entry, nullptr);
    }
}

}  // namespace
