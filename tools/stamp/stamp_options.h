// The command line of tessmark-stamp: every setting of the three control interfaces, with its default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontSettings {
    std::u16string face = u"Arial";
    float size = 16.0f;  // in points once given; a stamp's own default font is 16 pixels
    std::int32_t style = 0;
    std::uint32_t colour = 0;
    std::int32_t renderingHint = 4;
    std::int32_t alignment = 0;
    bool given = false;  // only a font that was asked for replaces the stamp's default one
};

// Box, outline and shadow of the caption or the clock; handed to the filter only when one of them was asked for.
struct StyleSettings {
    std::uint32_t boxColour = 0;  // alpha 0: no box
    std::int32_t boxPadding = 4;
    std::uint32_t outlineColour = 0;  // alpha 0: no outline
    std::int32_t outlineWidth = 2;
    std::uint32_t shadowColour = 0;  // alpha 0: no shadow
    std::int32_t shadowOffsetX = 2;
    std::int32_t shadowOffsetY = 2;
    bool given = false;
};

struct TextSettings {
    bool enabled = false;
    std::u16string text = u"Orvensoft";
    float x = 0.0f;
    float y = 0.0f;
    FontSettings font{.colour = 0xFFFF0000};
    StyleSettings style;
    bool blink = false;
    std::int32_t onPeriod = 8;
    std::int32_t offPeriod = 8;
};

struct DotSettings {
    bool enabled = false;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t colour = 0xFFFF0000;
    std::int32_t width = 8;
    std::int32_t height = 8;
    bool blink = false;
    std::int32_t onPeriod = 8;
    std::int32_t offPeriod = 8;
};

enum class ClockMode : std::int32_t { Elapsed = 0, Date = 1, Time = 2, DateTime = 3 };
// Where the clock takes its time from: the mode's own source, or one of IClockSource's.
enum class ClockSource : std::int32_t { Modes = 0, Elapsed = 1, Wall = 2, Stream = 3 };

struct ClockSettings {
    bool enabled = false;
    ClockMode mode = ClockMode::Elapsed;
    float x = 0.0f;
    float y = 0.0f;
    std::u16string label;
    bool labelAfter = false;
    FontSettings font{.colour = 0xFFFFFFFF};
    StyleSettings style;
    ClockSource source = ClockSource::Modes;
    std::u16string format;  // empty: the mode's form in the source's terms
    bool utc = false;
};

// The format the clock shows: the one given, or the form of its mode (hours that run on for elapsed and stream
// time, the date and time fields of the wall clock).
std::u16string ClockFormat(const ClockSettings& clock);
// The source the clock takes its time from: the one given; with only a format or --clock-utc, the one of its
// mode (elapsed or the wall clock).
ClockSource EffectiveClockSource(const ClockSettings& clock);

struct StampOptions {
    std::string input;
    std::string output;
    bool quiet = false;
    bool verbose = false;
    bool realtime = false;
    bool help = false;
    TextSettings text;
    DotSettings dot;
    ClockSettings clock;
};

// Parses the arguments after the program name. On failure *error names the argument and why it was refused.
// With none of --text, --dot or --clock given, all three stamps are on with their defaults.
bool ParseStampOptions(const std::vector<std::string>& args, StampOptions* options, std::string* error);

// The --help text: every option with its default.
std::string StampUsage();

// UTF-8 (the command line as the tool receives it) to the UTF-16 the interfaces take. False on malformed input.
bool Utf8ToUtf16(const std::string& text, std::u16string* out);
// And back, for messages; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
