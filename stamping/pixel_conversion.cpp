#include "stamping/pixel_conversion.h"

#include <cstddef>

#include "stamping/pixel_rows.h"

namespace {

bool ConvertibleSize(std::int32_t width, std::int32_t height, std::int32_t destinationWidth,
                     std::int32_t destinationHeight) {
    return width == destinationWidth && height == destinationHeight && width > 0 && height > 0;
}

// The rows convert width / 2 pairs, which is how an odd width leaves its last column alone.
template <class RowFunction>
void ConvertRows(RowFunction row, const std::uint8_t* source, std::int32_t width, std::int32_t height,
                 std::int32_t sourceStride, std::uint8_t* destination, std::int32_t destinationStride) {
    for (std::int32_t y = 0; y < height; ++y) {
        row(source + static_cast<std::ptrdiff_t>(y) * sourceStride,
            destination + static_cast<std::ptrdiff_t>(y) * destinationStride, width);
    }
}

}  // namespace

void ConvertYuy2ToArgb(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride) {
    static const Yuy2ToArgbRowFunction row = SupportedPixelRowVariants().back().yuy2ToArgb;
    if (!ConvertibleSize(width, height, destinationWidth, destinationHeight)) return;
    ConvertRows(row, source, width, height, sourceStride, destination, destinationStride);
}

void ConvertArgbToYuy2(const std::uint8_t* source, std::int32_t width, std::int32_t height, std::int32_t sourceStride,
                       std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                       std::int32_t destinationStride) {
    static const ArgbToYuy2RowFunction row = SupportedPixelRowVariants().back().argbToYuy2;
    if (!ConvertibleSize(width, height, destinationWidth, destinationHeight)) return;
    ConvertRows(row, source, width, height, sourceStride, destination, destinationStride);
}
