// The overlay filter as a host drives it: a sequence of control-interface calls with any arguments (texts with and
// without a terminator in their buffer, NaN, infinite and huge positions, negative and huge sizes and periods, any
// clock mode, font records, styles and clock sources of any bytes), requests and re-requests of the interfaces,
// and frames streaming through the real filter between them, drawn by the platform's GDI+ or the host build's
// replacement.
//
// Checked beyond the sanitizers: every call answers S_OK or the failure its interface documents, a text, style or
// source taken is read back as it was given and one refused changes nothing, every frame is delivered, and when
// the filter is released nothing of it is left (objects, references, drawing objects).
#include "fuzz/exact_sample.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_input.h"
#include "stamping/tessmark_filter_fixtures.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr LONG kLongMin = std::numeric_limits<LONG>::min();
constexpr LONG kLongMax = std::numeric_limits<LONG>::max();

// A small frame of either accepted subtype and format block, bottom-up or top-down.
MediaType TakeFrameType(FuzzInput& input) {
    const bool yuy2 = input.TakeBool();
    const bool videoInfo2 = input.TakeBool();
    const LONG width = (1 + static_cast<LONG>(input.TakeIndex(48))) * (yuy2 ? 2 : 1);
    const LONG height = (1 + static_cast<LONG>(input.TakeIndex(32))) * (input.TakeBool() ? -1 : 1);
    MediaType type = VideoType(yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24, width, std::abs(height));
    const LONG rowBytes = yuy2 ? 2 * width : (3 * width + 3) / 4 * 4;
    type.lSampleSize = static_cast<ULONG>(rowBytes * std::abs(height));
    if (videoInfo2) {
        // The same picture in a VIDEOINFOHEADER2 block: its BITMAPINFOHEADER lies 24 bytes further on.
        MediaType block = type;
        std::vector<BYTE> bytes(112, 0);
        std::memcpy(bytes.data() + 72, type.pbFormat + 48, 40);
        block.formattype = FORMAT_VideoInfo2;
        block.ReleaseFormat();
        AM_MEDIA_TYPE record = block;
        record.cbFormat = 112;
        record.pbFormat = bytes.data();
        type = MediaType(record);
    }
    std::memcpy(type.pbFormat + (videoInfo2 ? 80 : 56), &height, sizeof(height));
    return type;
}

// A text in a heap block of exactly its code units: terminated within it, or (as a careless host may hand it)
// filling a whole field of 260 units, or longer, with no terminator at all.
std::unique_ptr<TessmarkChar[]> TakeText(FuzzInput& input, std::size_t* units) {
    const std::size_t lengths[] = {1, 2, 250, 251, 252, 258, 259, TessmarkTextCapacity, TessmarkTextCapacity + 40};
    const bool terminated = input.TakeBool();
    std::size_t length = input.TakeOneOfOrAny(lengths) % (TessmarkTextCapacity + 64);
    // Without a terminator the block is at least a whole field: the interfaces read no further than that.
    if (!terminated && length < TessmarkTextCapacity) length = TessmarkTextCapacity;
    *units = length + (terminated ? 1 : 0);
    std::unique_ptr<TessmarkChar[]> text(new TessmarkChar[*units]);
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<TessmarkChar>(input.Take<std::uint16_t>() | 1);
    if (terminated) text[length] = 0;
    return text;
}

StampPosition TakePosition(FuzzInput& input) {
    const float values[] = {0.0f,
                            0.5f,
                            1.0f,
                            -1.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            2147483648.0f,
                            std::numeric_limits<float>::denorm_min()};
    return {input.TakeOneOfOrAny(values), input.TakeOneOfOrAny(values)};
}

LONG TakeLong(FuzzInput& input) {
    const LONG values[] = {0, 1, 2, -1, 8, 1000, 1 << 16, kLongMin, kLongMax, kLongMin + 1, kLongMax - 1};
    return input.TakeOneOfOrAny(values);
}

StampFontInfo TakeFont(FuzzInput& input) {
    const char16_t* faces[] = {u"Arial", u"Liberation Sans", u"Courier New", u"No Such Face", u""};
    StampFontInfo font = input.Take<StampFontInfo>();
    const std::uint32_t face = input.TakeIndex(6);
    // Mostly a real face, terminated; else the bytes as they came, which may leave the field unterminated.
    if (face < 5) {
        std::memset(font.faceName, 0, sizeof(font.faceName));
        for (std::size_t i = 0; faces[face][i] != 0; ++i) font.faceName[i] = static_cast<TessmarkChar>(faces[face][i]);
    }
    const float sizes[] = {16.0f,
                           0.0f,
                           -4.0f,
                           1e-3f,
                           72.0f,
                           1e9f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    font.size = input.TakeOneOfOrAny(sizes);
    if (input.TakeBool()) font.renderingHint = static_cast<LONG>(input.TakeIndex(6));
    if (input.TakeBool()) font.alignment = static_cast<LONG>(input.TakeIndex(3));
    return font;
}

bool Documented(HRESULT hr) { return hr == S_OK || hr == E_OUTOFMEMORY || hr == E_FAIL || hr == E_NOINTERFACE; }

class Host {
public:
    Host(FuzzInput& input, ConnectedFilter& filter, const MediaType& type)
        : input_(input), filter_(filter), type_(type) {}

    void Step() {
        switch (input_.TakeIndex(16)) {
            case 0:
                return Request();
            case 1:
                return Frame();
            case 2:
                return Text();
            case 3:
                return Label();
            case 4:
                return Font();
            case 5:
                return Periods();
            case 6:
                return Position();
            case 7:
                return Enable();
            case 8:
                return Appearance();
            case 9:
                return Clock();
            case 10:
                return Read();
            case 11:
                return Style();
            case 12:
                return Source();
            default:
                return Frame();
        }
    }

private:
    void Request() {
        switch (input_.TakeIndex(5)) {
            case 0:
                return Ask(IID_ITextStamp, text_);
            case 1:
                return Ask(IID_IDotStamp, dot_);
            case 2:
                return Ask(IID_IStampStyle, style_);
            case 3:
                return Ask(IID_IClockSource, source_);
            default:
                return Ask(IID_IClockStamp, clock_);
        }
    }
    template <typename Interface>
    void Ask(REFIID iid, ComPtr<Interface>& held) {
        Require(filter_.Filter()->QueryInterface(iid, held.put_void()) == S_OK);
    }

    void Frame() {
        std::vector<BYTE> bytes(type_.lSampleSize);
        for (BYTE& byte : bytes) byte = input_.Take<std::uint8_t>();
        ExactSample sample(bytes);
        const int before = filter_.Downstream().Received();
        Require(filter_.Receive(&sample) == S_OK);
        Require(filter_.Downstream().Received() == before + 1);
        Require(sample.References() == 1);
    }

    void Text() {
        if (!text_) return;
        std::size_t units = 0;
        const auto text = TakeText(input_, &units);
        const HRESULT hr = text_->SetText(input_.TakeBool() ? text.get() : nullptr);
        Require(hr == S_OK || hr == E_OUTOFMEMORY || hr == E_POINTER);
        if (hr != S_OK) return;
        // Taken only when terminated within a field: read back whole.
        const std::size_t length = std::find(text.get(), text.get() + units, 0) - text.get();
        Require(length < TessmarkTextCapacity);
        const ULONG count = static_cast<ULONG>(length);
        std::unique_ptr<TessmarkChar[]> back(new TessmarkChar[count + 1]);
        Require(text_->GetText(back.get(), &count) == S_OK);
        Require(std::memcmp(back.get(), text.get(), (length + 1) * sizeof(TessmarkChar)) == 0);
    }

    void Label() {
        if (!clock_) return;
        std::size_t units = 0;
        const auto label = TakeText(input_, &units);
        const HRESULT hr = clock_->SetLabel(input_.TakeBool() ? label.get() : nullptr, input_.TakeBool());
        Require(hr == S_OK || hr == E_OUTOFMEMORY);
    }

    void Font() {
        const auto font = std::make_unique<StampFontInfo>(TakeFont(input_));
        const bool onClock = input_.TakeBool();
        if (onClock && clock_) Require(Documented(clock_->SetFont(font.get())));
        if (!onClock && text_) Require(Documented(text_->SetFont(font.get())));
    }

    void Periods() {
        const LONG on = TakeLong(input_), off = TakeLong(input_);
        if (input_.TakeBool()) {
            if (text_) Require(text_->SetBlinkPeriods(on, off) == S_OK && text_->SetBlink(input_.TakeBool()) == S_OK);
        } else if (dot_) {
            Require(dot_->SetBlinkPeriods(on, off) == S_OK && dot_->SetBlink(input_.TakeBool()) == S_OK);
        }
    }

    void Position() {
        const auto position = std::make_unique<StampPosition>(TakePosition(input_));
        switch (input_.TakeIndex(3)) {
            case 0:
                if (text_) Require(text_->SetPosition(position.get()) == S_OK);
                break;
            case 1:
                if (dot_) Require(dot_->SetPosition(position.get()) == S_OK);
                break;
            default:
                if (clock_) Require(clock_->SetPosition(position.get()) == S_OK);
                break;
        }
    }

    void Enable() {
        const bool enabled = input_.TakeBool();
        switch (input_.TakeIndex(3)) {
            case 0:
                if (text_) Require(text_->SetEnabled(enabled) == S_OK);
                break;
            case 1:
                if (dot_) Require(dot_->SetEnabled(enabled) == S_OK);
                break;
            default:
                if (clock_) Require(clock_->SetEnabledMode(enabled, TakeLong(input_)) == S_OK);
                break;
        }
    }

    void Appearance() {
        if (!dot_) return;
        const auto appearance =
            std::make_unique<DotAppearance>(DotAppearance{input_.Take<DWORD>(), TakeLong(input_), TakeLong(input_)});
        Require(dot_->SetAppearance(appearance.get()) == S_OK);
        Require(dot_->SetReserved(TakeLong(input_)) == S_OK);
    }

    // Any record for any stamp argument, mostly within the ranges: what is taken reads back, what is refused
    // leaves what was there.
    void Style() {
        if (!style_) return;
        const LONG stamps[] = {TessmarkStyleText, TessmarkStyleClock, 2, -1};
        const LONG stamp = input_.TakeOneOfOrAny(stamps);
        const auto style = std::make_unique<StampTextStyle>(input_.Take<StampTextStyle>());
        if (input_.TakeBool()) {
            style->boxPadding = static_cast<LONG>(input_.TakeIndex(257));
            style->outlineWidth = static_cast<LONG>(input_.TakeIndex(65));
            style->shadowOffsetX = static_cast<LONG>(input_.TakeIndex(129)) - 64;
            style->shadowOffsetY = static_cast<LONG>(input_.TakeIndex(129)) - 64;
        }
        const auto before = std::make_unique<StampTextStyle>();
        const bool known = style_->GetStyle(stamp, before.get()) == S_OK;
        const HRESULT hr = style_->SetStyle(stamp, input_.TakeBool() ? style.get() : nullptr);
        Require(hr == S_OK || hr == E_INVALIDARG || hr == E_POINTER);
        Require(hr != S_OK || known);
        if (!known) return;
        const auto after = std::make_unique<StampTextStyle>();
        Require(style_->GetStyle(stamp, after.get()) == S_OK);
        Require(std::memcmp(after.get(), hr == S_OK ? style.get() : before.get(), sizeof(StampTextStyle)) == 0);
    }

    // Any record, its format of any code units, terminated within its field or not.
    void Source() {
        if (!source_) return;
        const auto source = std::make_unique<ClockSourceInfo>(input_.Take<ClockSourceInfo>());
        if (input_.TakeBool()) source->source = static_cast<LONG>(input_.TakeIndex(4));
        const auto before = std::make_unique<ClockSourceInfo>();
        Require(source_->GetSource(before.get()) == S_OK);
        const HRESULT hr = source_->SetSource(input_.TakeBool() ? source.get() : nullptr);
        Require(hr == S_OK || hr == E_INVALIDARG || hr == E_POINTER);
        const auto after = std::make_unique<ClockSourceInfo>();
        Require(source_->GetSource(after.get()) == S_OK);
        if (hr != S_OK) {
            Require(std::memcmp(after.get(), before.get(), sizeof(ClockSourceInfo)) == 0);
            return;
        }
        // Taken only with a terminator in its field: the format reads back up to it.
        const TessmarkChar* end = std::find(source->format, source->format + TessmarkClockFormatCapacity, 0);
        Require(end != source->format + TessmarkClockFormatCapacity && after->source == source->source);
        Require(std::equal(static_cast<const TessmarkChar*>(source->format), end + 1, after->format));
    }

    void Clock() {
        if (clock_) Require(clock_->SetMode(TakeLong(input_)) == S_OK);
    }

    void Read() {
        const auto font = std::make_unique<StampFontInfo>();
        const auto position = std::make_unique<StampPosition>();
        const auto appearance = std::make_unique<DotAppearance>();
        bool enabled = false;
        LONG on = 0, off = 0;
        if (text_) {
            Require(text_->GetFont(font.get()) == S_OK && text_->GetEnabled(&enabled) == S_OK);
            Require(text_->GetBlinkPeriods(&on, &off) == S_OK && text_->GetPosition(position.get()) == S_OK);
            // The face read back is terminated within its field.
            Require(std::find(font->faceName, font->faceName + TessmarkTextCapacity, 0) !=
                    font->faceName + TessmarkTextCapacity);
            const ULONG count = input_.TakeIndex(TessmarkTextCapacity + 8);
            std::unique_ptr<TessmarkChar[]> text(new TessmarkChar[count + 1]);
            const HRESULT hr = text_->GetText(text.get(), &count);
            Require(hr == S_OK || hr == E_OUTOFMEMORY);
        }
        if (dot_) Require(dot_->GetAppearance(appearance.get()) == S_OK && dot_->GetEnabled(&enabled) == S_OK);
        if (clock_) Require(clock_->GetFont(font.get()) == S_OK && clock_->GetPosition(position.get()) == S_OK);
    }

    FuzzInput& input_;
    ConnectedFilter& filter_;
    const MediaType& type_;
    ComPtr<ITextStamp> text_;
    ComPtr<IDotStamp> dot_;
    ComPtr<IClockStamp> clock_;
    ComPtr<IStampStyle> style_;
    ComPtr<IClockSource> source_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const MediaType type = TakeFrameType(input);
    {
        ConnectedFilter filter(type);
        Require(filter.Connected() && SUCCEEDED(filter.Run()));
        Host host(input, filter, type);
        for (int step = 0; step < 64 && !input.Empty(); ++step) host.Step();
    }
    RequireNothingLeft();
    return 0;
}
