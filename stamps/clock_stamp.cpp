#include "stamps/clock_stamp.h"

#include "stamps/bounded_text.h"

#include <algorithm>
#include <limits>

namespace {

constexpr GpArgb kOpaqueWhite = 0xFFFFFFFF;
// Labels of 252 code units or more are refused: 251, a counter below 100 hours and a terminator fill the text.
constexpr std::size_t kLabelLimit = 252;
constexpr char16_t kDateTimeSeparator = u' ';

// Elapsed time is an unsigned 32-bit count of milliseconds, so hours never pass this.
constexpr std::uint32_t kMaxHours = std::numeric_limits<DWORD>::max() / 3600000u;
static_assert(kMaxHours < 10000, "the counter text holds hours of at most four digits");

// Three values of two digits each (taken modulo 100) joined by a separator: 8 code units and a terminator.
void WriteTriple(std::array<char16_t, 9>& out, unsigned first, unsigned second, unsigned third, char16_t separator) {
    const unsigned values[] = {first % 100, second % 100, third % 100};
    char16_t* position = out.data();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *position++ = separator;
        position = WriteDigits(position, values[i], 2);
    }
    *position = u'\0';
}

// The texts up to their terminators; what lies past them is never shown.
bool SameText(const std::array<char16_t, kStampTextCapacity>& a, const std::array<char16_t, kStampTextCapacity>& b) {
    const std::size_t length = BoundedLength(a.data(), a.size());
    return length == BoundedLength(b.data(), b.size()) && std::equal(a.begin(), a.begin() + length, b.begin());
}

}  // namespace

ClockStamp::ClockStamp() : TextStamp(u"", kOpaqueWhite) {}

void ClockStamp::SetEnabledMode(bool enable, std::int32_t mode) {
    mode_ = mode;
    enabled_ = enable;
    if (!enable) return;
    startTick_ = GetTickCount();
    hours_ = minutes_ = seconds_ = 0;
    counterDue_ = true;
}

HRESULT ClockStamp::SetLabel(const char16_t* label, bool after) {
    if (label == nullptr) {
        labelLength_ = 0;
        labelText_[0] = u'\0';
        return S_OK;
    }
    labelAfter_ = after;
    const std::size_t length = BoundedLength(label, kLabelLimit);
    if (length == 0 || length >= kLabelLimit) {
        labelLength_ = 0;
        labelText_[0] = u'\0';
        return E_OUTOFMEMORY;
    }
    labelLength_ = static_cast<std::uint32_t>(length);
    CopyText(labelText_.data(), label, length);
    // A leading label shows at once, also in a mode that keeps the text last written.
    if (!after) CopyText(text_.data(), label, length);
    return S_OK;
}

void ClockStamp::Draw(std::int32_t frameWidth, std::int32_t frameHeight, DrawingSurface& surface) {
    if (!enabled_) return;
    if (!textWritten_) WriteModeText();
    textWritten_ = false;
    TextStamp::Draw(frameWidth, frameHeight, surface);
}

bool ClockStamp::FrameBounds(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect* bounds) {
    if (enabled_) {
        WriteModeText();
        textWritten_ = true;
    }
    return TextStamp::FrameBounds(frameWidth, frameHeight, bounds);
}

void ClockStamp::WriteModeText() {
    const auto before = text_;
    if (source_ == TessmarkClockModes) {
        ShowMode();
    } else {
        ShowFormatted();
    }
    if (!SameText(text_, before)) ++textVersion_;
}

void ClockStamp::ShowMode() {
    SYSTEMTIME now = {};
    switch (mode_) {
        case kElapsed:
            UpdateCounter();
            break;
        case kDate:
            GetLocalTime(&now);
            WriteTriple(dateText_, now.wMonth, now.wDay, now.wYear, u'/');
            CopyText(text_.data(), dateText_.data(), 8);
            break;
        case kTimeOfDay:
            GetLocalTime(&now);
            WriteTriple(timeText_, now.wHour, now.wMinute, now.wSecond, u':');
            CopyText(text_.data(), timeText_.data(), 8);
            break;
        case kDateAndTime:
            GetLocalTime(&now);
            WriteTriple(dateText_, now.wMonth, now.wDay, now.wYear, u'/');
            WriteTriple(timeText_, now.wHour, now.wMinute, now.wSecond, u':');
            CopyText(text_.data(), dateText_.data(), 8);
            text_[8] = kDateTimeSeparator;
            CopyText(text_.data() + 9, timeText_.data(), 8);
            break;
        default:
            break;
    }
}

HRESULT CheckClockSource(const ClockSourceInfo& source, ClockSourceInfo* checked) {
    if (source.source < TessmarkClockModes || source.source > TessmarkClockStream) return E_INVALIDARG;
    std::array<char16_t, TessmarkClockFormatCapacity> format{};
    const std::size_t length = BoundedLength(source.format, TessmarkClockFormatCapacity);
    if (length >= TessmarkClockFormatCapacity) return E_INVALIDARG;
    CopyText(format.data(), source.format, length);
    const bool dates = source.source == TessmarkClockWall || source.source == TessmarkClockModes;
    const HRESULT hr = CheckClockFormat(format.data(), TessmarkClockFormatCapacity, dates);
    if (FAILED(hr)) return hr;
    *checked = {};
    checked->source = source.source;
    checked->utc = source.utc != 0 ? 1 : 0;
    CopyText(checked->format, format.data(), length);
    return S_OK;
}

HRESULT ClockStamp::SetSource(const ClockSourceInfo& source) {
    ClockSourceInfo checked = {};
    const HRESULT hr = CheckClockSource(source, &checked);
    if (FAILED(hr)) return hr;
    source_ = checked.source;
    utc_ = checked.utc != 0;
    CopyText(format_.data(), checked.format, BoundedLength(checked.format, TessmarkClockFormatCapacity - 1));
    return S_OK;
}

void ClockStamp::GetSource(ClockSourceInfo* source) const {
    *source = {};
    source->source = source_;
    source->utc = utc_ ? 1 : 0;
    CopyText(source->format, format_.data(), BoundedLength(format_.data(), TessmarkClockFormatCapacity - 1));
}

void ClockStamp::ObserveFrame(const FrameContext& frame) {
    if (frame.segment != segment_) {
        segment_ = frame.segment;
        streamMilliseconds_ = 0;
    }
    // Times are 100 ns units; a time without a sample keeps the value shown.
    if (frame.timed) streamMilliseconds_ = frame.startTime / 10000;
}

ClockReading ClockStamp::ReadSource() const {
    switch (source_) {
        case TessmarkClockElapsed:
            return ReadingOfSpan(static_cast<DWORD>(GetTickCount() - startTick_));
        case TessmarkClockWall: {
            SYSTEMTIME now = {};
            if (utc_) {
                GetSystemTime(&now);
            } else {
                GetLocalTime(&now);
            }
            return ReadingOfSystemTime(now);
        }
        default:
            return ReadingOfSpan(streamMilliseconds_);
    }
}

void ClockStamp::ShowFormatted() {
    if (format_[0] == u'\0') return;  // an empty format keeps the text last shown
    std::array<char16_t, kClockTextLimit + 1> value{};
    const std::size_t length = ExpandClockFormat(format_.data(), ReadSource(), value.data());
    std::array<char16_t, kStampTextCapacity> shown{};
    ComposeWithLabel(value.data(), length, shown.data());
    if (!SameText(shown, text_)) text_ = shown;
}

// Reckoned from the start tick, not counted up, so frames not drawn and pauses do not slow it. Differences of
// the unsigned 32-bit tick count stay right across its wrap.
void ClockStamp::UpdateCounter() {
    nowTick_ = GetTickCount();
    if (!counterDue_ && static_cast<DWORD>(nowTick_ - lastUpdateTick_) < 1000) return;
    const DWORD totalSeconds = static_cast<DWORD>(nowTick_ - startTick_) / 1000;
    seconds_ = totalSeconds % 60;
    minutes_ = (totalSeconds / 60) % 60;
    hours_ = totalSeconds / 3600;

    char16_t* position = WriteDigits(counterText_.data(), hours_, 2);
    *position++ = u':';
    position = WriteDigits(position, minutes_, 2);
    *position++ = u':';
    position = WriteDigits(position, seconds_, 2);
    *position = u'\0';

    ComposeWithLabel(counterText_.data(), BoundedLength(counterText_.data(), counterText_.size() - 1), text_.data());
    lastUpdateTick_ = nowTick_;
    counterDue_ = false;
}

// The value is always shown whole: where a long value meets a label near its limit, the label gives up its last
// code units so that label, value and terminator fit the text field.
void ClockStamp::ComposeWithLabel(const char16_t* value, std::size_t valueLength, char16_t* text) const {
    const std::size_t labelRoom = kStampTextCapacity - 1 - valueLength;
    const std::size_t labelShown = labelLength_ < labelRoom ? labelLength_ : labelRoom;
    if (labelLength_ == 0) {
        CopyText(text, value, valueLength);
    } else if (!labelAfter_) {
        CopyText(text, labelText_.data(), labelShown);
        CopyText(text + labelShown, value, valueLength);
    } else {
        CopyText(text, value, valueLength);
        CopyText(text + valueLength, labelText_.data(), labelShown);
    }
}
