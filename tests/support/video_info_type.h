// A video media type with a VIDEOINFOHEADER or VIDEOINFOHEADER2 block holding rcSource, biWidth and biHeight, for
// the tests of the frame formats.
#pragma once

#include "framework/platform/streaming.h"

#include <cstring>
#include <vector>

// The type's pbFormat points into block_, so whatever get() returns is valid only as long as this
// object lives.
class VideoInfoType {
public:
    VideoInfoType(const GUID& subtype, LONG width, LONG height, RECT source = {}, bool videoInfo2 = false)
        : block_(videoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER)) {
        // Fields not set below stay zero, in the type as in the block; biSize, biBitCount and
        // biCompression are among them.
        std::memset(&type_, 0, sizeof(type_));
        type_.majortype = MEDIATYPE_Video;
        type_.subtype = subtype;
        type_.formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        type_.cbFormat = static_cast<ULONG>(block_.size());
        type_.pbFormat = block_.data();
        BITMAPINFOHEADER header{};
        header.biWidth = width;
        header.biHeight = height;
        // bmiHeader lies at byte 48 of a VIDEOINFOHEADER and at byte 72 of a VIDEOINFOHEADER2.
        const std::size_t headerOffset =
            videoInfo2 ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader);
        // rcSource is the first member of both headers, so it goes to offset 0 in either case.
        std::memcpy(block_.data(), &source, sizeof(source));
        std::memcpy(block_.data() + headerOffset, &header, sizeof(header));
    }
    const AM_MEDIA_TYPE& get() const { return type_; }
    AM_MEDIA_TYPE& get() { return type_; }

private:
    std::vector<BYTE> block_;
    AM_MEDIA_TYPE type_;
};
