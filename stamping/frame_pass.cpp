#include "stamping/frame_pass.h"

#include "framework/media_type.h"
#include "stamping/pixel_conversion.h"

#include <cstring>
#include <limits>

namespace {

constexpr ULONG kVideoInfoLength = 88;    // sizeof(VIDEOINFOHEADER)
constexpr ULONG kVideoInfo2Length = 112;  // sizeof(VIDEOINFOHEADER2)
constexpr std::size_t kVideoInfoWidthOffset = 52;
constexpr std::size_t kVideoInfo2WidthOffset = 76;
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == kVideoInfoWidthOffset);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == kVideoInfo2WidthOffset);

bool IsRgb24(FrameFormat format) {
    return format == kFrameFormatRgb24VideoInfo || format == kFrameFormatRgb24VideoInfo2;
}

// The bytes a frame of positive dimensions occupies, or -1 when the frame is not one the pass can lay out within 32
// bits: RGB24 rows are padded to four bytes, YUY2 rows are 2 x width bytes with no gap, and a YUY2 width must be even.
std::int64_t FrameBytes(FrameFormat format, std::int32_t width, std::int32_t height) {
    const std::int64_t rowBytes =
        IsRgb24(format) ? (std::int64_t{3} * width + 3) & ~std::int64_t{3} : std::int64_t{2} * width;
    if (!IsRgb24(format) && width % 2 != 0) return -1;
    // Compared before multiplying: the widest rows times the most rows do not fit even 64 bits.
    if (rowBytes > std::numeric_limits<std::int32_t>::max() / height) return -1;
    return rowBytes * height;
}

// Only the drawing holds the stamp lock: the sample and the conversions are the pass's own business.
void DrawStamps(FramePassState& state, std::int32_t width, std::int32_t height, DrawingSurface& surface) {
    SectionGuard guard(&state.stampLock);
    for (Stamp* stamp : state.drawList) {
        if (stamp != nullptr) stamp->DrawWithBlink(width, height, surface);
    }
}

}  // namespace

HRESULT ClassifyFrameFormat(const AM_MEDIA_TYPE* type, FrameFormat* format) {
    if (format == nullptr) return E_POINTER;
    *format = kFrameFormatNone;
    if (type == nullptr || type->majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    const bool videoInfo = type->formattype == FORMAT_VideoInfo;
    const bool videoInfo2 = type->formattype == FORMAT_VideoInfo2;
    if (!videoInfo && !videoInfo2) return VFW_E_TYPE_NOT_ACCEPTED;
    FrameFormat candidate = kFrameFormatNone;
    if (type->subtype == MEDIASUBTYPE_YUY2) {
        candidate = videoInfo ? kFrameFormatYuy2VideoInfo : kFrameFormatYuy2VideoInfo2;
    } else if (type->subtype == MEDIASUBTYPE_RGB24) {
        candidate = videoInfo ? kFrameFormatRgb24VideoInfo : kFrameFormatRgb24VideoInfo2;
    } else {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A block counts only when it is there: a length announced over a null pointer is no block at all.
    if (type->pbFormat == nullptr || type->cbFormat < (videoInfo ? kVideoInfoLength : kVideoInfo2Length)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    *format = candidate;
    return S_OK;
}

HRESULT StampFrame(FramePassState& state, IMediaSample* sample, const AM_MEDIA_TYPE& connectionType) {
    if (state.bypass.load()) return S_OK;
    if (sample == nullptr) return E_POINTER;
    BYTE* frame = nullptr;
    const HRESULT pointer = sample->GetPointer(&frame);
    if (FAILED(pointer)) return pointer;

    // A private copy, so that the connection's type may change under the pass. Without memory for its block the
    // copy has none and is not accepted.
    const MediaType type(connectionType);
    FrameFormat format = kFrameFormatNone;
    const HRESULT classified = ClassifyFrameFormat(&type, &format);
    state.frameFormat.store(format);
    if (FAILED(classified) || frame == nullptr) return S_OK;

    const bool videoInfo = format == kFrameFormatRgb24VideoInfo || format == kFrameFormatYuy2VideoInfo;
    const std::size_t widthOffset = videoInfo ? kVideoInfoWidthOffset : kVideoInfo2WidthOffset;
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, type.pbFormat + widthOffset, sizeof(width));
    std::memcpy(&height, type.pbFormat + widthOffset + sizeof(width), sizeof(height));
    if (width <= 0 || height <= 0) return S_OK;

    const std::int64_t bytes = FrameBytes(format, width, height);
    if (bytes < 0 || bytes > sample->GetSize()) return S_OK;
    return IsRgb24(format) ? StampRgb24Frame(state, width, height, frame) : StampYuy2Frame(state, width, height, frame);
}

HRESULT StampRgb24Frame(FramePassState& state, std::int32_t width, std::int32_t height, BYTE* frame) {
    const std::int32_t rowBytes = (3 * width + 3) & ~3;
    // The first row in memory is the bottom of the picture: a negative stride from the last row shows the surface
    // the picture top row first. The bitmap is made over the sample's own bytes.
    DrawingSurface surface(width, height, -rowBytes, kPixelFormat24bppRGB,
                           frame + std::int64_t{rowBytes} * (height - 1));
    DrawStamps(state, width, height, surface);
    return S_OK;
}

HRESULT StampYuy2Frame(FramePassState& state, std::int32_t width, std::int32_t height, BYTE* frame) {
    if (!EnsureWorkBuffer(state.workBuffer, width, height, kPixelFormat32bppARGB)) return S_OK;
    BYTE* work = state.workBuffer.AlignedStart();
    ConvertYuy2ToArgb(frame, width, height, 2 * width, work, width, height, 4 * width);
    {
        DrawingSurface surface(width, height, 4 * width, kPixelFormat32bppARGB, work);
        DrawStamps(state, width, height, surface);
    }
    // Converted back once the surface is gone, so that nothing the library holds back can miss the frame.
    ConvertArgbToYuy2(work, width, height, 4 * width, frame, width, height, 2 * width);
    return S_OK;
}
