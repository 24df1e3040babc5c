#include "stamping/formats/frame_formats.h"

#include <cstring>

namespace {

constexpr ULONG kVideoInfoLength = 88;    // sizeof(VIDEOINFOHEADER)
constexpr ULONG kVideoInfo2Length = 112;  // sizeof(VIDEOINFOHEADER2)
constexpr std::size_t kVideoInfoWidthOffset = 52;
constexpr std::size_t kVideoInfo2WidthOffset = 76;
static_assert(sizeof(VIDEOINFOHEADER) == kVideoInfoLength && sizeof(VIDEOINFOHEADER2) == kVideoInfo2Length);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == kVideoInfoWidthOffset);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == kVideoInfo2WidthOffset);

const FrameFormatEntry kTable[] = {
    {kFrameFormatRgb24VideoInfo, &kRgb24Layout, &FORMAT_VideoInfo, kVideoInfoLength, kVideoInfoWidthOffset},
    {kFrameFormatRgb24VideoInfo2, &kRgb24Layout, &FORMAT_VideoInfo2, kVideoInfo2Length, kVideoInfo2WidthOffset},
    {kFrameFormatYuy2VideoInfo, &kYuy2Layout, &FORMAT_VideoInfo, kVideoInfoLength, kVideoInfoWidthOffset},
    {kFrameFormatYuy2VideoInfo2, &kYuy2Layout, &FORMAT_VideoInfo2, kVideoInfo2Length, kVideoInfo2WidthOffset},
};

}  // namespace

std::span<const FrameFormatEntry> FrameFormatTable() { return kTable; }

HRESULT DescribeFrame(const AM_MEDIA_TYPE* type, FrameGeometry* geometry) {
    if (geometry == nullptr) return E_POINTER;
    *geometry = FrameGeometry{};
    if (type == nullptr || type->majortype != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    for (const FrameFormatEntry& entry : kTable) {
        if (type->subtype != *entry.layout->subtype || type->formattype != *entry.formatType) continue;
        // A block counts only when it is there: a length announced over a null pointer is no block at all.
        if (type->pbFormat == nullptr || type->cbFormat < entry.minimumBlockLength) return VFW_E_TYPE_NOT_ACCEPTED;
        geometry->entry = &entry;
        std::memcpy(&geometry->width, type->pbFormat + entry.widthOffset, sizeof(geometry->width));
        std::memcpy(&geometry->height, type->pbFormat + entry.widthOffset + sizeof(geometry->width),
                    sizeof(geometry->height));
        return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}
