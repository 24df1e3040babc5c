/*
 * One constant table answers both the format check and the wording of messages, so a row added to
 * it reaches both without further edits.
 */
#include "tools/stamp/stamp_formats.h"

#include "tools/stamp/avi_layout.h"

namespace {

constexpr StampFormat kFormats[] = {
    {"RGB24", kBiRgb, 24},        {"RGB32", kBiRgb, 32},        {"YUY2", FourCC("YUY2"), 16},
    {"UYVY", FourCC("UYVY"), 16}, {"NV12", FourCC("NV12"), 12}, {"I420", FourCC("I420"), 12},
    {"IYUV", FourCC("IYUV"), 12}, {"YV12", FourCC("YV12"), 12},
};

}  // namespace

std::span<const StampFormat> StampFormats() { return kFormats; }

bool IsStampFormat(std::uint32_t compression, std::uint16_t bitCount) {
    for (const StampFormat& format : kFormats) {
        // Both fields have to match: RGB24 and RGB32 share BI_RGB, and only the bit count tells
        // them apart.
        if (format.compression == compression && format.bitCount == bitCount) return true;
    }
    return false;
}

std::string StampFormatNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (i > 0) names += i + 1 == std::size(kFormats) ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}
