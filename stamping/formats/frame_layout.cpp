/*
 * Turns a media type and a sample's buffer into plane pointers and strides for stamping.
 * LayOutFrame finds the format, reads size and source rectangle from the block, checks both
 * against the format's blocks, then walks the planes in memory order, adding up their sizes
 * against the buffer. The caller's layout is reset first and filled only after the last plane has
 * fitted, so a false return leaves it empty.
 */
#include "stamping/formats/frame_layout.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// The fields of VIDEOINFOHEADER and VIDEOINFOHEADER2 the layout reads: rcSource starts both blocks, the
// BITMAPINFOHEADER sits at 48 or 72.
constexpr std::size_t kVideoInfoHeaderOffset = 48;
constexpr std::size_t kVideoInfo2HeaderOffset = 72;
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == kVideoInfoHeaderOffset);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == kVideoInfo2HeaderOffset);
static_assert(offsetof(VIDEOINFOHEADER, rcSource) == 0 && offsetof(VIDEOINFOHEADER2, rcSource) == 0);

struct VideoBlock {
    RECT source;
    std::int32_t width;
    std::int32_t height;
};

// Call only after FindFrameFormat has accepted the type: that vouches for the block's presence and
// length, and any format type other than FORMAT_VideoInfo2 is read here at the VIDEOINFOHEADER
// offset.
VideoBlock ReadVideoBlock(const AM_MEDIA_TYPE& type) {
    const std::size_t header = type.formattype == FORMAT_VideoInfo2 ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
    VideoBlock block{};
    std::memcpy(&block.source, type.pbFormat, sizeof(block.source));
    std::memcpy(&block.width, type.pbFormat + header + offsetof(BITMAPINFOHEADER, biWidth), sizeof(block.width));
    std::memcpy(&block.height, type.pbFormat + header + offsetof(BITMAPINFOHEADER, biHeight), sizeof(block.height));
    return block;
}

// Takes a value of zero or more and a positive multiple: 10 to a multiple of 4 is 13 / 4 * 4 = 12.
std::int64_t RoundUp(std::int64_t value, std::int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool IsAligned(std::int32_t value, std::int32_t multiple) { return value % multiple == 0; }

}  // namespace

bool LayOutFrame(const AM_MEDIA_TYPE& type, BYTE* buffer, std::int64_t bufferBytes, FrameLayout* layout) {
    *layout = FrameLayout{};
    const FrameFormatEntry* format = FindFrameFormat(type);
    if (format == nullptr || buffer == nullptr) return false;
    const VideoBlock block = ReadVideoBlock(type);
    // biHeight's sign is the row order (for RGB); its size, like biWidth's, must be at least one pixel.
    if (block.width <= 0 || block.height == 0 || block.height == std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    const std::int32_t width = block.width;
    const std::int32_t rows = block.height < 0 ? -block.height : block.height;
    const std::int32_t blockWidth = format->BlockWidth();
    const std::int32_t blockHeight = format->BlockHeight();
    // Whole blocks across the frame, with a picture that starts on a block, are what keep the
    // rounded-up picture size below from passing the frame's edge.
    if (!IsAligned(width, blockWidth) || !IsAligned(rows, blockHeight)) return false;
    const bool bottomUp = format->rgb && block.height > 0;

    // The picture, which must start on a block and lie within the frame.
    const RECT& source = block.source;
    // A rectangle without area counts as not set, and the picture is then the full frame.
    const bool sourceSet = source.right > source.left && source.bottom > source.top;
    const RECT picture = sourceSet ? source : RECT{0, 0, width, rows};
    if (picture.left < 0 || picture.top < 0 || picture.right > width || picture.bottom > rows ||
        !IsAligned(picture.left, blockWidth) || !IsAligned(picture.top, blockHeight)) {
        return false;
    }

    // Collected locally so that a later plane that does not fit leaves nothing behind in the
    // caller's layout.
    FramePlanes planes{};
    std::int64_t offset = 0;
    for (std::int32_t i = 0; i < format->planeCount; ++i) {
        const PlaneSampling& sampling = format->planes[i];
        const std::int64_t stride =
            RoundUp(std::int64_t{sampling.sampleBytes} * (width >> sampling.xShift), format->rowAlignment);
        const std::int64_t planeRows = rows >> sampling.yShift;
        const std::int64_t planeBytes = stride * planeRows;
        if (stride > std::numeric_limits<std::int32_t>::max() || offset + planeBytes > bufferBytes) return false;
        // The picture's first pixel: its row counted from the top, which is the plane's last row when bottom-up.
        const std::int64_t pictureRow = picture.top >> sampling.yShift;
        // For 480 bottom-up rows and a picture top of 8 this is 480 - 1 - 8 = 471.
        const std::int64_t topRow = bottomUp ? planeRows - 1 - pictureRow : pictureRow;
        // Counted in samples, then bytes: in YUY2, a left edge of 16 pixels is 8 samples of 4
        // bytes, 32 bytes in.
        const std::int64_t column = std::int64_t{picture.left >> sampling.xShift} * sampling.sampleBytes;
        planes.plane[i] = {buffer + offset + topRow * stride + column,
                           static_cast<std::int32_t>(bottomUp ? -stride : stride)};
        offset += planeBytes;
    }

    layout->format = format;
    layout->width = picture.right - picture.left;
    layout->height = picture.bottom - picture.top;
    // A picture from column 2 to 639 in a frame 640 wide, with blocks of 2, is 637 wide and
    // becomes 638, ending exactly at 640.
    layout->blockAlignedWidth = static_cast<std::int32_t>(RoundUp(layout->width, blockWidth));
    layout->blockAlignedHeight = static_cast<std::int32_t>(RoundUp(layout->height, blockHeight));
    layout->planes = planes;
    return true;
}
