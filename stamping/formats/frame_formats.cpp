/*
 * Matches a video media type to a table row and works out where its picture lies in a buffer.
 * DescribeFrame clears the result, looks for the row with the same subtype and format block, then
 * has the block's fields copied out and laid out plane by plane. A matched type succeeds even when
 * its frame cannot be laid out: the result then names its row but has no picture size. Offsets are
 * computed without a buffer, and PlanesIn turns them into pointers once there is one.
 */
#include "stamping/formats/frame_formats.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr ULONG kVideoInfoLength = 88;    // sizeof(VIDEOINFOHEADER)
constexpr ULONG kVideoInfo2Length = 112;  // sizeof(VIDEOINFOHEADER2)
constexpr std::size_t kVideoInfoHeaderOffset = 48;
constexpr std::size_t kVideoInfo2HeaderOffset = 72;
static_assert(sizeof(VIDEOINFOHEADER) == kVideoInfoLength && sizeof(VIDEOINFOHEADER2) == kVideoInfo2Length);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == kVideoInfoHeaderOffset);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == kVideoInfo2HeaderOffset);
// ReadVideoBlock copies rcSource from the very start of either block, so it must lie at offset 0
// in both.
static_assert(offsetof(VIDEOINFOHEADER, rcSource) == 0 && offsetof(VIDEOINFOHEADER2, rcSource) == 0);

// Picks format type, least length and header offset together, so a row cannot pair one block's
// GUID with the other's offsets.
constexpr FrameFormatEntry Row(FrameFormat value, const PixelLayout& layout, bool videoInfo2) {
    return videoInfo2 ? FrameFormatEntry{value, &layout, &FORMAT_VideoInfo2, kVideoInfo2Length, kVideoInfo2HeaderOffset}
                      : FrameFormatEntry{value, &layout, &FORMAT_VideoInfo, kVideoInfoLength, kVideoInfoHeaderOffset};
}

// Values run from 1 to 18 because 0 is kFrameFormatNone. DescribeFrame searches by subtype and
// format type, so a new layout needs one row for each block kind.
const FrameFormatEntry kTable[] = {
    Row(kFrameFormatRgb24VideoInfo, kRgb24Layout, false),
    Row(kFrameFormatRgb24VideoInfo2, kRgb24Layout, true),
    Row(kFrameFormatYuy2VideoInfo, kYuy2Layout, false),
    Row(kFrameFormatYuy2VideoInfo2, kYuy2Layout, true),
    Row(5, kUyvyLayout, false),
    Row(6, kUyvyLayout, true),
    Row(7, kRgb32Layout, false),
    Row(8, kRgb32Layout, true),
    Row(9, kArgb32Layout, false),
    Row(10, kArgb32Layout, true),
    Row(11, kNv12Layout, false),
    Row(12, kNv12Layout, true),
    Row(13, kI420Layout, false),
    Row(14, kI420Layout, true),
    Row(15, kIyuvLayout, false),
    Row(16, kIyuvLayout, true),
    Row(17, kYv12Layout, false),
    Row(18, kYv12Layout, true),
};

// The fields of the block the layout reads.
struct VideoBlock {
    RECT source;
    std::int32_t width;
    std::int32_t height;
};

// The caller must have checked the block length first. The last byte read is at headerOffset + 11,
// so 60 or 84 bytes are enough, within the 88 and 112 required. memcpy is used because pbFormat is
// a plain byte pointer with no promised alignment.
VideoBlock ReadVideoBlock(const AM_MEDIA_TYPE& type, std::size_t headerOffset) {
    VideoBlock block{};
    std::memcpy(&block.source, type.pbFormat, sizeof(block.source));
    const BYTE* header = type.pbFormat + headerOffset;
    std::memcpy(&block.width, header + offsetof(BITMAPINFOHEADER, biWidth), sizeof(block.width));
    std::memcpy(&block.height, header + offsetof(BITMAPINFOHEADER, biHeight), sizeof(block.height));
    return block;
}

std::int64_t RoundUp(std::int64_t value, std::int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool IsAligned(std::int64_t value, std::int32_t multiple) { return value % multiple == 0; }

// Fills in where the picture lies, or leaves the geometry without a picture for a frame the pass cannot stamp.
void LayOutPicture(const PixelLayout& layout, const VideoBlock& block, FrameGeometry* geometry) {
    // biHeight's sign is the row order (of RGB); its size, like biWidth's, must be at least a pixel.
    if (block.width <= 0 || block.height == 0 || block.height == std::numeric_limits<std::int32_t>::min()) return;
    const std::int32_t width = block.width;
    // The smallest 32-bit value was refused above because its negation does not fit in 32 bits.
    const std::int32_t rows = block.height < 0 ? -block.height : block.height;
    const std::int32_t blockWidth = layout.BlockWidth();
    const std::int32_t blockHeight = layout.BlockHeight();
    // NV12 has 2 x 2 blocks, so a frame of 1920 x 1081 stops here.
    if (!IsAligned(width, blockWidth) || !IsAligned(rows, blockHeight)) return;
    const bool bottomUp = layout.rgb && block.height > 0;

    const RECT& source = block.source;
    // An empty or inverted rcSource, all zeros included, selects the whole frame.
    const bool sourceSet = source.right > source.left && source.bottom > source.top;
    const RECT picture = sourceSet ? source : RECT{0, 0, width, rows};
    // Only the left and top edges must fall on a block; a right or bottom edge inside one is
    // rounded up at the end.
    if (picture.left < 0 || picture.top < 0 || picture.right > width || picture.bottom > rows ||
        !IsAligned(picture.left, blockWidth) || !IsAligned(picture.top, blockHeight)) {
        return;
    }

    std::int64_t offset = 0;
    for (std::int32_t i = 0; i < layout.planeCount; ++i) {
        const PlaneSampling& sampling = layout.planes[i];
        // NV12 chroma at width 1920 has 960 samples of 2 bytes, a stride of 1920.
        const std::int64_t stride =
            RoundUp(std::int64_t{sampling.sampleBytes} * (width >> sampling.xShift), layout.rowAlignment);
        // A row wider than the largest frame is refused before it is multiplied by up to 2^31 rows.
        if (stride > std::numeric_limits<std::int32_t>::max()) return;
        const std::int64_t planeRows = rows >> sampling.yShift;
        // The picture's first pixel: its row counted from the top, which is the plane's last row when bottom-up.
        const std::int64_t pictureRow = picture.top >> sampling.yShift;
        // With 480 bottom-up rows and a picture top of 0 this is row 479, and the negated stride
        // then steps down the picture towards the buffer's start.
        const std::int64_t topRow = bottomUp ? planeRows - 1 - pictureRow : pictureRow;
        geometry->planeOffset[i] =
            offset + topRow * stride + std::int64_t{picture.left >> sampling.xShift} * sampling.sampleBytes;
        geometry->planeStride[i] = static_cast<std::int32_t>(bottomUp ? -stride : stride);
        offset += stride * planeRows;
        // Returning here leaves the plane offsets written so far, but no picture size.
        if (offset > std::numeric_limits<std::int32_t>::max()) return;
    }
    // Sizes are set only after the last plane has fitted, so a nonzero width means that the whole
    // layout holds.
    geometry->frameBytes = offset;
    geometry->width = picture.right - picture.left;
    geometry->height = picture.bottom - picture.top;
    geometry->alignedWidth = static_cast<std::int32_t>(RoundUp(geometry->width, blockWidth));
    geometry->alignedHeight = static_cast<std::int32_t>(RoundUp(geometry->height, blockHeight));
}

}  // namespace

// Shifts give powers of two, so the largest one yields a block that is a multiple of every plane's
// own: NV12's 0 and 1 give 2.
std::int32_t PixelLayout::BlockWidth() const {
    std::int32_t shift = 0;
    for (std::int32_t i = 0; i < planeCount; ++i) shift = std::max(shift, planes[i].xShift);
    return 1 << shift;
}

std::int32_t PixelLayout::BlockHeight() const {
    std::int32_t shift = 0;
    for (std::int32_t i = 0; i < planeCount; ++i) shift = std::max(shift, planes[i].yShift);
    return 1 << shift;
}

std::span<const FrameFormatEntry> FrameFormatTable() { return kTable; }

FramePlanes FrameGeometry::PlanesIn(BYTE* buffer) const {
    FramePlanes planes{};
    // Entries past the layout's planeCount are filled too, but describe no plane.
    for (std::int32_t i = 0; i < 3; ++i) planes.plane[i] = {buffer + planeOffset[i], planeStride[i]};
    return planes;
}

HRESULT DescribeFrame(const AM_MEDIA_TYPE* type, FrameGeometry* geometry) {
    if (geometry == nullptr) return E_POINTER;
    *geometry = FrameGeometry{};
    if (type == nullptr || type->majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    for (const FrameFormatEntry& entry : kTable) {
        if (type->subtype != *entry.layout->subtype || type->formattype != *entry.formatType) continue;
        // A block counts only when it is there: a length announced over a null pointer is no block at all.
        if (type->pbFormat == nullptr || type->cbFormat < entry.minimumBlockLength) return VFW_E_TYPE_NOT_ACCEPTED;
        // Set before the layout step, so the format stays known when the picture is refused.
        geometry->entry = &entry;
        LayOutPicture(*entry.layout, ReadVideoBlock(*type, entry.headerOffset), geometry);
        return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}
