/*
 * The parsed options are carried over to the filter's COM interfaces, one configure function for
 * each stamp, with separate ones for text style and clock source. ConfigureStamps runs them in a
 * fixed order and starts no further function after one has failed. Inside each, a Steps object
 * keeps the first failure and its message. Style and clock source are set before the stamp they
 * belong to, and each stamp is enabled as the last step, so it has its settings by the time it is
 * switched on.
 */
#include "tools/stamp/stamp_setup.h"

#include "framework/holders.h"
#include "tools/graph/stream_graph.h"

#include <tessmark.h>

#include <algorithm>

namespace {

// The result points into the string, so the string has to outlive the call it is passed to. The
// cast relies on TessmarkChar having the same size as char16_t.
const TessmarkChar* Text(const std::u16string& text) { return reinterpret_cast<const TessmarkChar*>(text.c_str()); }

StampFontInfo FontRecord(const FontSettings& font) {
    StampFontInfo record = {};
    // Copies no terminator; the zeroed record supplies it. There is no length check here: the face
    // has to be short enough already, which ParseText sees to with its limit of 259 units.
    std::copy(font.face.begin(), font.face.end(), reinterpret_cast<char16_t*>(record.faceName));
    record.style = font.style;
    record.size = font.size;
    record.colour = font.colour;
    record.renderingHint = font.renderingHint;
    record.alignment = font.alignment;
    return record;
}

// Collects the first failure of a run of calls, with the setting it belonged to.
class Steps {
public:
    Steps(std::string* error, std::vector<std::string>* warnings) : error_(error), warnings_(warnings) {}
    bool Do(HRESULT hr, const char* what) {
        // The filter call is an argument of Do, so it has already run by now, even after an
        // earlier failure. Only its result is ignored, which keeps the first error message from
        // being overwritten by a later one.
        if (FAILED(result_)) return false;
        if (FAILED(hr)) {
            result_ = hr;
            *error_ = std::string("the filter refused ") + what + ": " + graph::DescribeResult(hr);
        }
        // True means this call and all before it succeeded. Callers test it after QueryInterface,
        // where going on would use an empty pointer.
        return SUCCEEDED(hr);
    }
    void Font(HRESULT hr, const FontSettings& font, const char* stamp) {
        // E_FAIL from SetFont is taken to mean that the face is missing. That is worth a warning
        // but doesn't stop the run; any other failure goes through Do like the rest.
        if (hr == E_FAIL) {
            warnings_->push_back("no font \"" + Utf16ToUtf8(font.face) + "\" for the " + stamp + ": it uses Arial");
            return;
        }
        Do(hr, "the font");
    }
    HRESULT Result() const { return result_; }

private:
    std::string* error_;
    std::vector<std::string>* warnings_;
    HRESULT result_ = S_OK;
};

// Box, outline and shadow, through the filter's IStampStyle; only when one was asked for.
HRESULT ConfigureStyle(IUnknown* filter, LONG stamp, const StyleSettings& style, const char* what, std::string* error,
                       std::vector<std::string>* warnings) {
    // Returns before the interface is asked for, so a filter without IStampStyle still works as
    // long as no style option is used.
    if (!style.given) return S_OK;
    ComPtr<IStampStyle> styles;
    Steps steps(error, warnings);
    if (!steps.Do(filter->QueryInterface(IID_IStampStyle, styles.put_void()), "IStampStyle")) return steps.Result();
    // Filled by position, so the order here has to follow the fields of StampTextStyle. Several
    // neighbours are plain numbers, and the compiler would not notice a swap.
    const StampTextStyle record = {style.boxColour,    style.boxPadding,    style.outlineColour, style.outlineWidth,
                                   style.shadowColour, style.shadowOffsetX, style.shadowOffsetY};
    steps.Do(styles->SetStyle(stamp, &record), what);
    return steps.Result();
}

// Time source, format and time zone through IClockSource; only when the clock's source is not its mode's.
HRESULT ConfigureClockSource(IUnknown* filter, const ClockSettings& clock, std::string* error,
                             std::vector<std::string>* warnings) {
    const ClockSource source = EffectiveClockSource(clock);
    // Here too, a clock that keeps its mode's own source doesn't need IClockSource at all.
    if (source == ClockSource::Modes) return S_OK;
    ComPtr<IClockSource> sources;
    Steps steps(error, warnings);
    if (!steps.Do(filter->QueryInterface(IID_IClockSource, sources.put_void()), "IClockSource")) {
        return steps.Result();
    }
    ClockSourceInfo record = {};
    record.source = static_cast<LONG>(source);
    record.utc = clock.utc ? 1 : 0;
    // Not empty even if only UTC or a source was given, since ClockFormat falls back to a built-in
    // form. The longest of those has 17 units, well below the 63 the command line admits; the
    // zeroed record ends the text.
    const std::u16string format = ClockFormat(clock);
    std::copy(format.begin(), format.end(), reinterpret_cast<char16_t*>(record.format));
    steps.Do(sources->SetSource(&record), "the clock's source and format");
    return steps.Result();
}

HRESULT ConfigureText(IUnknown* filter, const TextSettings& text, std::string* error,
                      std::vector<std::string>* warnings) {
    ComPtr<ITextStamp> stamp;
    Steps steps(error, warnings);
    if (!steps.Do(filter->QueryInterface(IID_ITextStamp, stamp.put_void()), "ITextStamp")) return steps.Result();
    StampPosition position = {text.x, text.y};
    steps.Do(stamp->SetText(Text(text.text)), "the caption text");
    steps.Do(stamp->SetPosition(&position), "the caption position");
    // Without a font option nothing is sent and the filter keeps its default font. Sending the
    // settings' defaults would not be the same, because their size of 16 would count as points.
    if (text.font.given) {
        StampFontInfo font = FontRecord(text.font);
        steps.Font(stamp->SetFont(&font), text.font, "caption");
    }
    // Sent even when blinking is off, then with the defaults 8 and 8. The periods go before the
    // blink switch so that blinking starts with the right ones.
    steps.Do(stamp->SetBlinkPeriods(text.onPeriod, text.offPeriod), "the caption's blink periods");
    steps.Do(stamp->SetBlink(text.blink), "the caption's blink");
    steps.Do(stamp->SetEnabled(true), "enabling the caption");
    return steps.Result();
}

HRESULT ConfigureDot(IUnknown* filter, const DotSettings& dot, std::string* error, std::vector<std::string>* warnings) {
    ComPtr<IDotStamp> stamp;
    Steps steps(error, warnings);
    if (!steps.Do(filter->QueryInterface(IID_IDotStamp, stamp.put_void()), "IDotStamp")) return steps.Result();
    StampPosition position = {dot.x, dot.y};
    // The dot has no "given" mark: its colour and size are sent each time, and the defaults in
    // DotSettings decide how a plain "--dot" looks.
    DotAppearance appearance = {dot.colour, dot.width, dot.height};
    steps.Do(stamp->SetPosition(&position), "the dot position");
    steps.Do(stamp->SetAppearance(&appearance), "the dot's colour and size");
    steps.Do(stamp->SetBlinkPeriods(dot.onPeriod, dot.offPeriod), "the dot's blink periods");
    steps.Do(stamp->SetBlink(dot.blink), "the dot's blink");
    steps.Do(stamp->SetEnabled(true), "enabling the dot");
    return steps.Result();
}

HRESULT ConfigureClock(IUnknown* filter, const ClockSettings& clock, std::string* error,
                       std::vector<std::string>* warnings) {
    ComPtr<IClockStamp> stamp;
    Steps steps(error, warnings);
    if (!steps.Do(filter->QueryInterface(IID_IClockStamp, stamp.put_void()), "IClockStamp")) return steps.Result();
    StampPosition position = {clock.x, clock.y};
    steps.Do(stamp->SetPosition(&position), "the clock position");
    if (clock.font.given) {
        StampFontInfo font = FontRecord(clock.font);
        steps.Font(stamp->SetFont(&font), clock.font, "clock");
    }
    // The side of the label travels with its text, so "--clock-label-after" without a label has no
    // effect.
    if (!clock.label.empty()) steps.Do(stamp->SetLabel(Text(clock.label), clock.labelAfter), "the clock label");
    // Last: enabling starts the elapsed time.
    steps.Do(stamp->SetEnabledMode(true, static_cast<LONG>(clock.mode)), "enabling the clock");
    return steps.Result();
}

}  // namespace

HRESULT ConfigureStamps(IUnknown* filter, const StampOptions& options, std::string* error,
                        std::vector<std::string>* warnings) {
    // With no stamp enabled this result is returned and the filter is not touched. Missing fonts
    // are reported only through the warnings, so a successful result doesn't mean that list is
    // empty.
    HRESULT hr = S_OK;
    if (options.dot.enabled) hr = ConfigureDot(filter, options.dot, error, warnings);
    if (SUCCEEDED(hr) && options.text.enabled) {
        hr = ConfigureStyle(filter, TessmarkStyleText, options.text.style, "the caption's style", error, warnings);
    }
    if (SUCCEEDED(hr) && options.text.enabled) hr = ConfigureText(filter, options.text, error, warnings);
    if (SUCCEEDED(hr) && options.clock.enabled) {
        hr = ConfigureStyle(filter, TessmarkStyleClock, options.clock.style, "the clock's style", error, warnings);
    }
    // Has to come before ConfigureClock, whose final call starts the clock; the source and format
    // are then already in place.
    if (SUCCEEDED(hr) && options.clock.enabled) hr = ConfigureClockSource(filter, options.clock, error, warnings);
    if (SUCCEEDED(hr) && options.clock.enabled) hr = ConfigureClock(filter, options.clock, error, warnings);
    return hr;
}
