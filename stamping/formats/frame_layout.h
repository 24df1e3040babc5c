// Where a frame lies in a sample's buffer, as its media type says: the format's planes from the buffer's start,
// strides from biWidth and the format's rules, rows bottom-up for RGB with a positive biHeight and top-down
// otherwise, and the picture rcSource where it is set, biWidth x |biHeight| where it is not. Stamps are placed as
// fractions of the picture, never of the stride.
#pragma once

#include "stamping/formats/frame_format.h"

struct FrameLayout {
    const FrameFormatEntry* format = nullptr;
    // The picture: stamps are placed as fractions of it.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The picture rounded up to the format's blocks, still within the frame: a conversion may take the blocks
    // that the picture's last column or row only partly fills.
    std::int32_t blockAlignedWidth = 0;
    std::int32_t blockAlignedHeight = 0;
    // Each plane at the picture's top-left pixel, top row first.
    FramePlanes planes{};
};

// The layout of the frame in `buffer` (of `bufferBytes`), or false when the frame is not one the pass can stamp:
// a type of no format of the table, a zero width or height, a width or height the format cannot divide into its
// blocks, a picture outside the frame or not starting on a block, or a frame larger than the buffer (or than 32
// bits can count). Such a frame is delivered untouched.
bool LayOutFrame(const AM_MEDIA_TYPE& type, BYTE* buffer, std::int64_t bufferBytes, FrameLayout* layout);
