#include "stamping/formats/frame_format.h"

#include <algorithm>

// Defined each in its own file of this folder.
extern const FrameFormatEntry kRgb24Format;
extern const FrameFormatEntry kYuy2Format;
extern const FrameFormatEntry kUyvyFormat;
extern const FrameFormatEntry kRgb32Format;
extern const FrameFormatEntry kArgb32Format;
extern const FrameFormatEntry kNv12Format;
extern const FrameFormatEntry kI420Format;
extern const FrameFormatEntry kIyuvFormat;
extern const FrameFormatEntry kYv12Format;

namespace {

constexpr ULONG kVideoInfoLength = 88;    // sizeof(VIDEOINFOHEADER)
constexpr ULONG kVideoInfo2Length = 112;  // sizeof(VIDEOINFOHEADER2)

// The formats of today first: a peer that offers several of them still gets the one it got before.
const FrameFormatEntry* const kFormats[] = {
    &kRgb24Format, &kYuy2Format, &kUyvyFormat, &kRgb32Format, &kArgb32Format,
    &kNv12Format,  &kI420Format, &kIyuvFormat, &kYv12Format,
};

}  // namespace

std::int32_t FrameFormatEntry::BlockWidth() const {
    std::int32_t shift = 0;
    for (std::int32_t i = 0; i < planeCount; ++i) shift = std::max(shift, planes[i].xShift);
    return 1 << shift;
}

std::int32_t FrameFormatEntry::BlockHeight() const {
    std::int32_t shift = 0;
    for (std::int32_t i = 0; i < planeCount; ++i) shift = std::max(shift, planes[i].yShift);
    return 1 << shift;
}

std::span<const FrameFormatEntry* const> FrameFormats() { return kFormats; }

const FrameFormatEntry* FindFrameFormat(const AM_MEDIA_TYPE& type) {
    if (type.majortype != MEDIATYPE_Video) return nullptr;
    const bool videoInfo = type.formattype == FORMAT_VideoInfo;
    if (!videoInfo && type.formattype != FORMAT_VideoInfo2) return nullptr;
    // A block counts only when it is there: a length announced over a null pointer is no block at all.
    if (type.pbFormat == nullptr || type.cbFormat < (videoInfo ? kVideoInfoLength : kVideoInfo2Length)) return nullptr;
    for (const FrameFormatEntry* entry : FrameFormats()) {
        if (*entry->subtype == type.subtype) return entry;
    }
    return nullptr;
}
