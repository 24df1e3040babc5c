// Tessmark, the video overlay filter: what a host needs to create the filter and configure its stamps.
//
// Create the filter with CoCreateInstance(CLSID_TessmarkFilter, ...) once tessmark.ax is registered, insert it
// into the graph between a video source and the next filter, and ask it for ITextStamp, IDotStamp or IClockStamp.
// Until a host asks for one of these the filter hands every frame on untouched. Every successful request creates
// that stamp afresh with its default settings (disabled), so ask once and keep the pointer: asking again throws
// away what was set before. The stamp interfaces share the filter's reference count; releasing every pointer the
// host holds, stamp interfaces included, destroys the filter.
//
// Two more interfaces make the caption and the clock legible on any picture and let the clock tell the video's
// own time: IStampStyle (background box, outline, shadow) and IClockSource (time source, format, UTC). Asking
// for them creates no stamp and replaces none; what they set is kept by the filter (see below).
//
// A C++ host may include the platform's <windows.h> and <dshow.h> before this header: it declares no platform
// type, interface or GUID, only the filter's own identifiers, interfaces and records.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <unknwn.h>
#else
// The module's own checking build, outside the platform: the same names from our stand-in layer.
#include "framework/platform/platform.h"
#endif

#include <cstddef>

// Texts are null-terminated UTF-16: the platform's wide character on Windows (L"..." literals), char16_t elsewhere.
#if defined(_WIN32)
using TessmarkChar = WCHAR;
#else
using TessmarkChar = char16_t;
#endif
static_assert(sizeof(TessmarkChar) == 2, "texts are UTF-16 code units");

// Stamp texts and font face names live in fields of this many code units, terminator included.
constexpr std::size_t TessmarkTextCapacity = 260;

// The identifiers, fixed for good. constexpr gives each translation unit its own copy, compared by value, so no
// library has to define them and no other definition can collide with them.
// {28B050BF-57E1-4510-A15E-5A11D11BFF64}
constexpr GUID CLSID_TessmarkFilter = {0x28B050BF, 0x57E1, 0x4510, {0xA1, 0x5E, 0x5A, 0x11, 0xD1, 0x1B, 0xFF, 0x64}};
// {A6357305-B67A-482D-872D-8F6172EFF7EE}
constexpr GUID IID_ITextStamp = {0xA6357305, 0xB67A, 0x482D, {0x87, 0x2D, 0x8F, 0x61, 0x72, 0xEF, 0xF7, 0xEE}};
// {8FD67D5A-6F5F-4F0D-A239-139F4FC1F722}
constexpr GUID IID_IDotStamp = {0x8FD67D5A, 0x6F5F, 0x4F0D, {0xA2, 0x39, 0x13, 0x9F, 0x4F, 0xC1, 0xF7, 0x22}};
// {0EA8B62C-2EB7-47FF-A106-0314EADE6F9C}
constexpr GUID IID_IClockStamp = {0x0EA8B62C, 0x2EB7, 0x47FF, {0xA1, 0x06, 0x03, 0x14, 0xEA, 0xDE, 0x6F, 0x9C}};
// {146C8AA0-FB1F-452A-A13F-1F7DFEB640E2}
constexpr GUID IID_IStampStyle = {0x146C8AA0, 0xFB1F, 0x452A, {0xA1, 0x3F, 0x1F, 0x7D, 0xFE, 0xB6, 0x40, 0xE2}};
// {5A0C13B8-9DF4-4451-A102-CAE0D4FA1FEC}
constexpr GUID IID_IClockSource = {0x5A0C13B8, 0x9DF4, 0x4451, {0xA1, 0x02, 0xCA, 0xE0, 0xD4, 0xFA, 0x1F, 0xEC}};

// A position as fractions of the frame's width and height, (0, 0) at the top-left corner of the picture. It is
// the top-left corner of the dot's rectangle and the origin of a text. Neither clamped nor checked.
struct StampPosition {
    float x;
    float y;
};

// Colour and size of the dot: ARGB with alpha in the top byte (0xFFFF0000 is opaque red), size in pixels.
struct DotAppearance {
    DWORD colour;
    LONG width;
    LONG height;
};

// Font of a text or clock stamp. The size is in points for a font set through SetFont.
struct StampFontInfo {
    TessmarkChar faceName[TessmarkTextCapacity];  // null-terminated within the field
    LONG style;                                   // GDI+ font style bits: 1 bold, 2 italic, 4 underline, 8 strikeout
    float size;                                   // em size
    DWORD colour;                                 // ARGB
    LONG renderingHint;                           // GDI+ text rendering hint, 0 to 5
    LONG alignment;                               // 0 near, 1 centre, 2 far, around the position
};

// The layouts bind: hosts built with other compilers exchange these records byte for byte.
static_assert(sizeof(StampPosition) == 8);
static_assert(offsetof(StampPosition, x) == 0 && offsetof(StampPosition, y) == 4);
static_assert(sizeof(DotAppearance) == 12);
static_assert(offsetof(DotAppearance, colour) == 0 && offsetof(DotAppearance, width) == 4 &&
              offsetof(DotAppearance, height) == 8);
static_assert(sizeof(StampFontInfo) == 540);
static_assert(offsetof(StampFontInfo, faceName) == 0 && offsetof(StampFontInfo, style) == 520 &&
              offsetof(StampFontInfo, size) == 524 && offsetof(StampFontInfo, colour) == 528 &&
              offsetof(StampFontInfo, renderingHint) == 532 && offsetof(StampFontInfo, alignment) == 536);

// How a caption or a clock stands out from the picture. Each part is off while its colour's alpha is 0 (the
// outline also while its width is 0), so a record of zeros, the filter's starting style, draws exactly the
// plain text. Every part moves with the text's position and alignment.
struct StampTextStyle {
    DWORD boxColour;      // ARGB filled behind the text's measured box, blended by its alpha
    LONG boxPadding;      // pixels the box reaches beyond the measured box on each side, 0 to 256
    DWORD outlineColour;  // ARGB of a line around the glyph outlines
    LONG outlineWidth;    // pixels the outline reaches outside the glyphs, 0 to 64
    DWORD shadowColour;   // ARGB of a copy of the glyphs (with their outline) beneath them
    LONG shadowOffsetX;   // pixels to the right of the text (negative: left), -64 to 64
    LONG shadowOffsetY;   // pixels below the text (negative: above), -64 to 64
};

// Which stamp IStampStyle addresses.
constexpr LONG TessmarkStyleText = 0;   // the caption of ITextStamp
constexpr LONG TessmarkStyleClock = 1;  // the clock of IClockStamp

// Where the clock takes its time from.
constexpr LONG TessmarkClockModes = 0;    // IClockStamp's mode decides, exactly as without IClockSource
constexpr LONG TessmarkClockElapsed = 1;  // time since the clock was last enabled through SetEnabledMode
constexpr LONG TessmarkClockWall = 2;     // the system's wall clock, local time or UTC
constexpr LONG TessmarkClockStream = 3;   // the start time of each sample within its segment

// Code units of a clock format, terminator included.
constexpr std::size_t TessmarkClockFormatCapacity = 64;

// The clock's time source and format.
//
// The format is literal text with these fields:
//   %Y year, 4 digits     %y year, 2 digits     %m month 01-12        %d day 01-31
//   %H hour 00-23         %I hour 01-12         %p AM or PM           %M minute 00-59
//   %S second 00-59       %f milliseconds 000-999
//   %h hours without a limit, at least 2 digits (elapsed and stream time run past 24: 123:00:00)
//   %% a percent sign
// The date fields (%Y %y %m %d) belong to the wall clock; elapsed and stream time have hours, minutes, seconds
// and milliseconds only (%H is then the hours modulo 24). An empty format keeps whatever text the clock last
// showed. The label of IClockStamp::SetLabel goes before or after the formatted text for every source.
// IClockStamp's modes read, as formats: 0 elapsed "%h:%M:%S", 1 wall "%m/%d/%y", 2 wall "%H:%M:%S", 3 wall
// "%m/%d/%y %H:%M:%S", any other mode an empty format.
//
// Stream time: samples without a start time show the value last shown; a new segment (as after a seek) starts
// again from 00:00:00.000 until its first timed sample. Negative start times (preroll) show as zero. The text
// changes only when the value shown changes.
struct ClockSourceInfo {
    LONG source;                                       // TessmarkClockModes ... TessmarkClockStream
    LONG utc;                                          // wall clock: non-zero for UTC, 0 for local time
    TessmarkChar format[TessmarkClockFormatCapacity];  // null-terminated within the field
};

// The layouts bind on x86 and x64 alike: only 32-bit fields and code units, no padding.
static_assert(sizeof(StampTextStyle) == 28);
static_assert(offsetof(StampTextStyle, boxColour) == 0 && offsetof(StampTextStyle, boxPadding) == 4 &&
              offsetof(StampTextStyle, outlineColour) == 8 && offsetof(StampTextStyle, outlineWidth) == 12 &&
              offsetof(StampTextStyle, shadowColour) == 16 && offsetof(StampTextStyle, shadowOffsetX) == 20 &&
              offsetof(StampTextStyle, shadowOffsetY) == 24);
static_assert(sizeof(ClockSourceInfo) == 136);
static_assert(offsetof(ClockSourceInfo, source) == 0 && offsetof(ClockSourceInfo, utc) == 4 &&
              offsetof(ClockSourceInfo, format) == 8);

// Every method returns E_NOINTERFACE while the filter holds no stamp of the interface's kind. Periods are counted
// in frames: a phase lasts its period + 1 frames, the period taken as unsigned, so -1 keeps a phase until the
// count wraps (some 4 billion frames); a period set below the count already reached ends the phase next frame.

// The caption.
struct ITextStamp : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(bool* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(bool enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlink(bool blink) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlinkPeriods(LONG onPeriod, LONG offPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(StampPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const StampPosition* position) = 0;
    // 1 to 259 code units; E_OUTOFMEMORY for an empty or longer text, which leaves the old text.
    virtual HRESULT STDMETHODCALLTYPE SetText(const TessmarkChar* text) = 0;
    // Copies the text with its terminator when its length is at most *count (so the buffer holds *count + 1
    // code units); otherwise E_OUTOFMEMORY and nothing written. *count is read, never written.
    virtual HRESULT STDMETHODCALLTYPE GetText(TessmarkChar* buffer, const ULONG* count) = 0;
    // E_FAIL when no font can be made from the face: "Arial" takes its place, the other settings still apply.
    virtual HRESULT STDMETHODCALLTYPE SetFont(const StampFontInfo* font) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFont(StampFontInfo* font) = 0;
};

// The filled ellipse.
struct IDotStamp : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetReserved(LONG value) = 0;  // stored, changes nothing drawn
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(bool* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEnabled(bool enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlink(bool blink) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlinkPeriods(LONG* onPeriod, LONG* offPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlinkPeriods(LONG onPeriod, LONG offPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(StampPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const StampPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAppearance(DotAppearance* appearance) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAppearance(const DotAppearance* appearance) = 0;
};

// The clock. Modes: 0 time elapsed since it was enabled (with the label, if any), 1 local date, 2 local time of
// day, 3 date and time. It does not blink, and it is enabled only through SetEnabledMode.
struct IClockStamp : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetMode(LONG mode) = 0;  // the elapsed time runs on
    virtual HRESULT STDMETHODCALLTYPE GetEnabled(bool* enabled) = 0;
    // Enabling restarts the elapsed time from zero, also when the clock was enabled already.
    virtual HRESULT STDMETHODCALLTYPE SetEnabledMode(bool enable, LONG mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(StampPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const StampPosition* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFont(const StampFontInfo* font) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFont(StampFontInfo* font) = 0;
    // A label of 1 to 251 code units in front of the elapsed time, or behind it when after is true; E_OUTOFMEMORY
    // for an empty or longer one. Null removes the label.
    virtual HRESULT STDMETHODCALLTYPE SetLabel(const TessmarkChar* label, bool after) = 0;
};

// The settings of IStampStyle and IClockSource belong to the filter, not to one stamp: they are kept while no
// stamp of their kind exists and apply to the stamp of that kind the filter holds now and to every one it makes
// later, also to one that replaces an earlier stamp when ITextStamp or IClockStamp is asked for again. So a host
// may set them before or after asking for the stamp. A setting outside its range, or a format that does not
// parse, is refused with E_INVALIDARG and changes nothing; a stamp argument other than TessmarkStyleText or
// TessmarkStyleClock likewise.

// Box, outline and shadow of the caption or the clock.
struct IStampStyle : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetStyle(LONG stamp, const StampTextStyle* style) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStyle(LONG stamp, StampTextStyle* style) = 0;
};

// The clock's time source, format and time zone, all three at once.
struct IClockSource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSource(const ClockSourceInfo* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(ClockSourceInfo* source) = 0;
};

#if defined(__MINGW32__)
// __uuidof and IID_PPV_ARGS for the interfaces.
__CRT_UUID_DECL(ITextStamp, 0xA6357305, 0xB67A, 0x482D, 0x87, 0x2D, 0x8F, 0x61, 0x72, 0xEF, 0xF7, 0xEE)
__CRT_UUID_DECL(IDotStamp, 0x8FD67D5A, 0x6F5F, 0x4F0D, 0xA2, 0x39, 0x13, 0x9F, 0x4F, 0xC1, 0xF7, 0x22)
__CRT_UUID_DECL(IClockStamp, 0x0EA8B62C, 0x2EB7, 0x47FF, 0xA1, 0x06, 0x03, 0x14, 0xEA, 0xDE, 0x6F, 0x9C)
__CRT_UUID_DECL(IStampStyle, 0x146C8AA0, 0xFB1F, 0x452A, 0xA1, 0x3F, 0x1F, 0x7D, 0xFE, 0xB6, 0x40, 0xE2)
__CRT_UUID_DECL(IClockSource, 0x5A0C13B8, 0x9DF4, 0x4451, 0xA1, 0x02, 0xCA, 0xE0, 0xD4, 0xFA, 0x1F, 0xEC)
#endif
