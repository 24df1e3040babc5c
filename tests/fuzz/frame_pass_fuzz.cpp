// The frame pass over any media type record and any sample: types the filter must refuse, format blocks of any
// length, widths and heights of either sign and any size, and sample buffers smaller or larger than the frame
// they are said to hold. Each input runs a few frames on one pass state (so that the work buffer is kept, grown
// and replaced) with an enabled dot and text, drawn by the platform's GDI+ or the host build's replacement.
//
// Checked beyond the sanitizers: the classification is a row of the format table or a refusal that leaves 0, the
// filter's type test agrees with it, the pass always answers S_OK, and a refused type or a frame that does not
// fit its sample leaves every byte of the sample as it was.
#include "fuzz/exact_sample.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_input.h"
#include "stamping/frame_pass.h"
#include "stamping/tessmark_filter.h"

#include <limits>

namespace {

constexpr std::size_t kMaxFormatBytes = 512;
constexpr std::size_t kMaxSampleBytes = std::size_t{1} << 20;
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

MediaType TakeType(FuzzInput& input) {
    const GUID majors[] = {MEDIATYPE_Video, MEDIATYPE_Audio};
    std::vector<GUID> subtypes;
    for (const FrameFormatEntry& entry : FrameFormatTable()) subtypes.push_back(*entry.layout->subtype);
    const GUID formats[] = {FORMAT_VideoInfo, FORMAT_VideoInfo2, GUID_NULL};
    const ULONG blockLengths[] = {88, 112, 0, 87, 111, 100};
    MediaType type;
    type.majortype = input.TakeOneOfOrAny(majors);
    type.subtype = input.TakeOneOfOrAny(std::span<const GUID>(subtypes));
    type.formattype = input.TakeOneOfOrAny(formats);
    // The connection's type is always the framework's own copy, so the block is as long as it says.
    const ULONG length = input.TakeOneOfOrAny(blockLengths) % (kMaxFormatBytes + 1);
    const std::vector<BYTE> fill = input.TakeBytes(length);
    std::vector<BYTE> bytes(length, 0);
    std::copy(fill.begin(), fill.end(), bytes.begin());
    // Width and height where the format type puts them, from the edges first.
    const std::int32_t dimensions[] = {1, 2, 3, 4, 6, 0, -1, -2, 640, -480, kInt32Min, kInt32Max, 0x8000, 0x10000};
    const std::size_t at = type.formattype == FORMAT_VideoInfo2 ? 76 : 52;
    for (std::size_t field = 0; field < 2; ++field) {
        const std::int32_t value = input.TakeOneOfOrAny(dimensions);
        if (at + 4 * field + 4 <= length) std::memcpy(bytes.data() + at + 4 * field, &value, 4);
    }
    AM_MEDIA_TYPE record = type;
    record.cbFormat = length;
    record.pbFormat = length > 0 ? bytes.data() : nullptr;
    return MediaType(record);
}

// The bytes the frame of `type` needs by the layout rules of its format, or -1 for a type with no frame the pass
// can stamp.
std::int64_t FrameBytes(const AM_MEDIA_TYPE& type) {
    FrameGeometry geometry;
    if (FAILED(DescribeFrame(&type, &geometry)) || !geometry.CanStamp()) return -1;
    return geometry.frameBytes;
}

bool IsTableValue(FrameFormat format) {
    for (const FrameFormatEntry& entry : FrameFormatTable()) {
        if (entry.value == format) return true;
    }
    return false;
}

std::vector<BYTE> TakeSampleBytes(FuzzInput& input, std::int64_t frameBytes) {
    std::size_t size = input.Take<std::uint16_t>();
    switch (input.TakeIndex(4)) {
        case 0:  // exactly the frame, when it is small enough to try
            if (frameBytes >= 0 && frameBytes <= static_cast<std::int64_t>(kMaxSampleBytes)) size = frameBytes;
            break;
        case 1:  // one byte short of it
            if (frameBytes > 0 && frameBytes <= static_cast<std::int64_t>(kMaxSampleBytes)) size = frameBytes - 1;
            break;
        case 2:
            size = 0;
            break;
        default:
            break;
    }
    std::vector<BYTE> bytes(size);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(input.Take<std::uint8_t>() ^ 0x80);
    return bytes;
}

struct Stamps {
    Stamps() {
        dot.SetEnabled(true);
        text.SetEnabled(true);
        state.drawList = {&dot, &text};
        state.bypass.store(false);
    }
    DotStamp dot;
    TextStamp text;
    FramePassState state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    {
        GdiplusSession session;
        Stamps stamps;
        HRESULT created = S_OK;
        auto* filter = static_cast<TessmarkFilter*>(CreateTessmarkFilter(nullptr, &created));
        Require(filter != nullptr);
        filter->InnerAddRef();
        for (int frame = 0; frame < 3 && !input.Empty(); ++frame) {
            const MediaType type = TakeType(input);
            FrameFormat format = -1;
            const HRESULT classified = ClassifyFrameFormat(&type, &format);
            Require(classified == S_OK ? IsTableValue(format)
                                       : classified == VFW_E_TYPE_NOT_ACCEPTED && format == kFrameFormatNone);
            Require(filter->AcceptInputType(&type) == classified);

            const std::int64_t frameBytes = FrameBytes(type);
            const std::vector<BYTE> bytes = TakeSampleBytes(input, frameBytes);
            ExactSample sample(bytes);
            Require(StampFrame(stamps.state, &sample, type) == S_OK);
            Require(stamps.state.frameFormat.load() == format);
            if (frameBytes < 0 || frameBytes > static_cast<std::int64_t>(bytes.size())) Require(sample.Holds(bytes));
            Require(sample.References() == 1);
        }
        filter->InnerRelease();
    }
    RequireNothingLeft();
    return 0;
}
