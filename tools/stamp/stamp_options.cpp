/*
 * Command line arguments are turned into a StampOptions by a table in which each option carries
 * its own setter. ParseStampOptions looks an argument up, takes the next one as its value if the
 * option wants one, and lets the setter parse it into the settings; the first refusal ends the run
 * with a message. StampUsage prints from the same table, so help and parsing stay in step. The
 * clock functions further down settle what an incomplete choice of source and format means, and
 * the UTF converters serve both the setters and messages.
 */
#include "tools/stamp/stamp_options.h"

#include "tools/stamp/stamp_formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace {

using Setter = std::function<bool(StampOptions&, const std::string& value, std::string* why)>;

// One row of the table. The setter returns false to refuse a value and then leaves the reason in
// its last argument; the caller adds the option's name and the value in front. defaultValue is
// only help text: the real defaults are the member initialisers of the settings, so a change there
// has to be repeated here.
struct Option {
    std::string name;
    const char* argument;  // null for a flag
    std::string help;
    std::string defaultValue;
    Setter set;
};

bool ParseFloat(const std::string& text, float* out) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *out);
    // from_chars stops at the first character it can't use, so comparing with the end refuses
    // "0.5x". It also reads "inf" and "nan", which the finite check turns away.
    return error == std::errc() && stop == end && std::isfinite(*out);
}

// Takes the whole text or nothing: an empty text, trailing characters or a number beyond 32 bits
// all give false. With "12px" the 12 has already been written to the output, so callers must go by
// the return value.
bool ParseInt(const std::string& text, std::int32_t* out) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *out);
    return error == std::errc() && stop == end;
}

bool SplitPair(const std::string& text, std::string* first, std::string* second) {
    // Splits at the first comma only. "1,2,3" becomes "1" and "2,3", and the number parser then
    // refuses the second part.
    std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    *first = text.substr(0, comma);
    *second = text.substr(comma + 1);
    return true;
}

// Checks the form but not the range, so 1.5 or a negative fraction passes. x may already be
// changed when y is refused, which does no harm as long as the caller gives up on the whole
// command line.
bool ParsePosition(const std::string& text, float* x, float* y, std::string* why) {
    std::string a, b;
    if (SplitPair(text, &a, &b) && ParseFloat(a, x) && ParseFloat(b, y)) return true;
    *why = "expects X,Y as fractions of the frame size, such as 0.5,0.25";
    return false;
}

bool ParsePeriods(const std::string& text, std::int32_t* on, std::int32_t* off, std::string* why) {
    std::string a, b;
    // -1 is the lowest period accepted, since it has a meaning of its own; "-2,8" is refused.
    if (SplitPair(text, &a, &b) && ParseInt(a, on) && ParseInt(b, off) && *on >= -1 && *off >= -1) return true;
    *why = "expects ON,OFF frame counts, such as 8,8 (-1: for good)";
    return false;
}

bool ParseSize(const std::string& text, std::int32_t* width, std::int32_t* height, std::string* why) {
    std::string a, b;
    if (SplitPair(text, &a, &b) && ParseInt(a, width) && ParseInt(b, height)) return true;
    *why = "expects WIDTH,HEIGHT in pixels, such as 8,8";
    return false;
}

// #AARRGGBB, or #RRGGBB for an opaque colour.
bool ParseColour(const std::string& text, std::uint32_t* colour, std::string* why) {
    // The length is checked first because from_chars would accept any number of digits: "#FFF"
    // would otherwise pass as 0x00000FFF, a colour with alpha 0.
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
        std::uint32_t value = 0;
        const char* end = text.data() + text.size();
        // Parsing starts after the # and has to reach the end, so one bad digit refuses the
        // colour. "#FF0000" gives 0x00FF0000, and its seven characters then bring in the opaque
        // alpha: 0xFFFF0000.
        auto [stop, error] = std::from_chars(text.data() + 1, end, value, 16);
        if (error == std::errc() && stop == end) {
            *colour = text.size() == 7 ? 0xFF000000u | value : value;
            return true;
        }
    }
    *why = "expects a colour as #AARRGGBB or #RRGGBB";
    return false;
}

// The limit counts UTF-16 units including a terminator, so 260 admits 259. A character outside the
// basic plane uses two of them. The output is written only once the text has passed both checks.
bool ParseText(const std::string& text, std::u16string* out, std::size_t limit, std::string* why) {
    std::u16string converted;
    if (!Utf8ToUtf16(text, &converted)) {
        *why = "is not valid UTF-8";
        return false;
    }
    if (converted.empty() || converted.size() >= limit) {
        *why = "must hold 1 to " + std::to_string(limit - 1) + " characters";
        return false;
    }
    *out = converted;
    return true;
}

// Each word adds its bit, so "bold+italic" gives 1 | 2 = 3, and "regular" adds nothing to the
// others. An empty value holds no word and gives 0, while the empty word in "bold++italic" is
// refused as unknown.
bool ParseStyle(const std::string& text, std::int32_t* style, std::string* why) {
    static const struct {
        const char* name;
        std::int32_t bits;
    } kStyles[] = {{"regular", 0}, {"bold", 1}, {"italic", 2}, {"underline", 4}, {"strikeout", 8}};
    std::int32_t bits = 0;
    std::stringstream words(text);
    std::string word;
    while (std::getline(words, word, '+')) {
        bool known = false;
        for (const auto& entry : kStyles) {
            if (word == entry.name) {
                bits |= entry.bits;
                known = true;
            }
        }
        if (!known) {
            *why = "expects regular, bold, italic, underline or strikeout, joined with +";
            return false;
        }
    }
    *style = bits;
    return true;
}

// Returns the position of the name in the list, which callers store or cast to an enum. The order
// of the names is therefore part of the contract: "datetime" is fourth and gives 3, the value of
// ClockMode::DateTime.
bool ParseChoice(const std::string& text, std::initializer_list<const char*> names, std::int32_t* index,
                 std::string* why) {
    std::int32_t i = 0;
    std::string list;
    for (const char* name : names) {
        if (text == name) {
            *index = i;
            return true;
        }
        list += (i == 0 ? "" : ", ") + std::string(name);
        ++i;
    }
    *why = "expects one of " + list;
    return false;
}

bool ParseHint(const std::string& text, std::int32_t* hint, std::string* why) {
    if (ParseInt(text, hint) && *hint >= 0 && *hint <= 5) return true;
    *why = "expects a text rendering hint from 0 to 5";
    return false;
}

bool ParseFontSize(const std::string& text, float* size, std::string* why) {
    if (ParseFloat(text, size) && *size > 0.0f) return true;
    *why = "expects a positive em size in points";
    return false;
}

// Both bounds are included. The number is stored before it is compared, so a refused value is
// still left in the output.
bool ParseRange(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t* out, std::string* why) {
    if (ParseInt(text, out) && *out >= low && *out <= high) return true;
    *why = "expects pixels from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
}

bool ParseOffset(const std::string& text, std::int32_t* dx, std::int32_t* dy, std::string* why) {
    std::string a, b;
    // ParseRange may leave a message about one number; the line below replaces it with one about
    // the pair, which also covers a missing comma.
    if (SplitPair(text, &a, &b) && ParseRange(a, -64, 64, dx, why) && ParseRange(b, -64, 64, dy, why)) return true;
    *why = "expects DX,DY in pixels from -64 to 64, such as 2,2";
    return false;
}

// The style options of the text and the clock stamp are the same set.
void AddStyleOptions(std::vector<Option>& options, const std::string& stamp, StyleSettings& (*style)(StampOptions&)) {
    // Builds "--text-box" from "text" and "box". It holds the stamp's name by reference, which is
    // fine because it is used only while this function runs.
    auto name = [&stamp](const char* what) { return "--" + stamp + "-" + what; };
    // Adds one row. The parser is a plain function pointer, so the lambdas below must not capture
    // anything; they get the settings as an argument instead.
    auto add = [&](const char* what, const char* argument, const char* help, const char* defaultValue,
                   bool (*parse)(const std::string&, StyleSettings&, std::string*)) {
        // The stored setter captures style and parse by value because it outlives this call: it
        // stays in the table until the program ends.
        options.push_back({name(what), argument, help, defaultValue,
                           [style, parse](StampOptions& o, const std::string& v, std::string* why) {
                               // Any one of these options marks the whole group as given, so
                               // "--text-box-padding 8" alone sends the style to the filter, with
                               // its colours still at alpha 0. Setting the mark before parsing is
                               // harmless, as a refused value ends the run.
                               style(o).given = true;
                               return parse(v, style(o), why);
                           }});
    };
    add("box", "#AARRGGBB", "box behind the text, translucent with an alpha below FF", "none",
        [](const std::string& v, StyleSettings& s, std::string* why) { return ParseColour(v, &s.boxColour, why); });
    add("box-padding", "PX", "pixels the box reaches beyond the text", "4",
        [](const std::string& v, StyleSettings& s, std::string* why) {
            return ParseRange(v, 0, 256, &s.boxPadding, why);
        });
    add("outline", "#AARRGGBB", "outline around the glyphs", "none",
        [](const std::string& v, StyleSettings& s, std::string* why) { return ParseColour(v, &s.outlineColour, why); });
    add("outline-width", "PX", "pixels the outline reaches outside the glyphs", "2",
        [](const std::string& v, StyleSettings& s, std::string* why) {
            // Starts at 1, unlike the padding, which may be 0: an outline is left out through its
            // colour, not its width.
            return ParseRange(v, 1, 64, &s.outlineWidth, why);
        });
    add("shadow", "#AARRGGBB", "shadow beneath the glyphs", "none",
        [](const std::string& v, StyleSettings& s, std::string* why) { return ParseColour(v, &s.shadowColour, why); });
    add("shadow-offset", "DX,DY", "shadow's offset in pixels, right and down", "2,2",
        [](const std::string& v, StyleSettings& s, std::string* why) {
            return ParseOffset(v, &s.shadowOffsetX, &s.shadowOffsetY, why);
        });
}

// The font options of the text and the clock stamp are the same set.
void AddFontOptions(std::vector<Option>& options, const std::string& stamp, FontSettings& (*font)(StampOptions&),
                    const char* colourDefault) {
    auto name = [&stamp](const char* what) { return "--" + stamp + "-" + what; };
    options.push_back(
        {name("font"), "FACE", "font face", "Arial", [font](StampOptions& o, const std::string& v, std::string* why) {
             // One font option makes the complete font replace the stamp's default. "--text-style
             // bold" alone thus also sends Arial and size 16, which then counts as points.
             font(o).given = true;
             return ParseText(v, &font(o).face, 260, why);
         }});
    options.push_back({name("size"), "POINTS", "em size; giving it sets the font in points", "16 pixels",
                       [font](StampOptions& o, const std::string& v, std::string* why) {
                           font(o).given = true;
                           return ParseFontSize(v, &font(o).size, why);
                       }});
    options.push_back({name("style"), "STYLE", "regular, bold, italic, underline, strikeout, joined with +", "regular",
                       [font](StampOptions& o, const std::string& v, std::string* why) {
                           font(o).given = true;
                           return ParseStyle(v, &font(o).style, why);
                       }});
    options.push_back({name("colour"), "#AARRGGBB", "colour, or #RRGGBB for opaque", colourDefault,
                       [font](StampOptions& o, const std::string& v, std::string* why) {
                           font(o).given = true;
                           return ParseColour(v, &font(o).colour, why);
                       }});
    options.push_back({name("hint"), "0-5", "text rendering hint (4 anti-aliased)", "4",
                       [font](StampOptions& o, const std::string& v, std::string* why) {
                           font(o).given = true;
                           return ParseHint(v, &font(o).renderingHint, why);
                       }});
    options.push_back({name("align"), "ALIGN", "near (starts at the position), center or far (ends there)", "near",
                       [font](StampOptions& o, const std::string& v, std::string* why) {
                           font(o).given = true;
                           // The position in this list is the alignment number handed to the
                           // filter: near 0, center 1, far 2.
                           return ParseChoice(v, {"near", "center", "far"}, &font(o).alignment, why);
                       }});
}

// Built on the first call and never changed afterwards, so pointers to its rows stay valid for the
// whole run. The order of the rows is the order of the help text.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = [] {
        std::vector<Option> o;
        o.push_back({"--text", "TEXT", "stamp a caption", "Orvensoft",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         // The option that carries the content is also the one that switches the
                         // stamp on. The position, font, style and blink options don't: next to
                         // "--dot" alone, "--text-pos 0.5,0.5" is stored but no caption is drawn.
                         s.text.enabled = true;
                         return ParseText(v, &s.text.text, 260, why);
                     }});
        o.push_back({"--text-pos", "X,Y", "caption position, fractions of the frame", "0,0",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParsePosition(v, &s.text.x, &s.text.y, why);
                     }});
        // The accessor tells the shared options which stamp's font to write to. It returns a
        // reference into the StampOptions being filled, so the setters change that object and not
        // a copy.
        AddFontOptions(
            o, "text", [](StampOptions& s) -> FontSettings& { return s.text.font; }, "#FFFF0000");
        AddStyleOptions(o, "text", [](StampOptions& s) -> StyleSettings& { return s.text.style; });
        o.push_back({"--text-blink", "ON,OFF", "blink: shown ON+1 frames, hidden OFF+1 frames", "off (8,8)",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         // Giving the periods is what turns blinking on. With "8,8" the caption is
                         // shown for 9 frames and hidden for 9.
                         s.text.blink = true;
                         return ParsePeriods(v, &s.text.onPeriod, &s.text.offPeriod, why);
                     }});
        // An assignment yields the value assigned, so a flag's setter returns true and can't be
        // refused. Its value argument is an empty string.
        o.push_back({"--dot", nullptr, "stamp a dot", "off",
                     [](StampOptions& s, const std::string&, std::string*) { return s.dot.enabled = true; }});
        o.push_back({"--dot-pos", "X,Y", "dot's top-left corner, fractions of the frame", "0,0",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParsePosition(v, &s.dot.x, &s.dot.y, why);
                     }});
        o.push_back({"--dot-colour", "#AARRGGBB", "dot colour, or #RRGGBB for opaque", "#FFFF0000",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParseColour(v, &s.dot.colour, why);
                     }});
        o.push_back({"--dot-size", "W,H", "dot size in pixels", "8,8",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParseSize(v, &s.dot.width, &s.dot.height, why);
                     }});
        o.push_back({"--dot-blink", "ON,OFF", "blink: shown ON+1 frames, hidden OFF+1 frames", "off (8,8)",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         s.dot.blink = true;
                         return ParsePeriods(v, &s.dot.onPeriod, &s.dot.offPeriod, why);
                     }});
        o.push_back({"--clock", "MODE", "stamp a clock: elapsed, date, time or datetime", "elapsed",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         s.clock.enabled = true;
                         // Parsed into a local first, so the cast sees only a number that
                         // ParseChoice has matched, 0 to 3 in the order of ClockMode.
                         std::int32_t mode = 0;
                         if (!ParseChoice(v, {"elapsed", "date", "time", "datetime"}, &mode, why)) return false;
                         s.clock.mode = static_cast<ClockMode>(mode);
                         return true;
                     }});
        o.push_back({"--clock-pos", "X,Y", "clock position, fractions of the frame", "0,0",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParsePosition(v, &s.clock.x, &s.clock.y, why);
                     }});
        o.push_back({"--clock-label", "TEXT", "label before the elapsed time (spaces are the label's own)", "none",
                     [](StampOptions& s, const std::string& v, std::string* why) {
                         return ParseText(v, &s.clock.label, 252, why);
                     }});
        o.push_back({"--clock-label-after", nullptr, "put the label after the elapsed time", "before",
                     [](StampOptions& s, const std::string&, std::string*) { return s.clock.labelAfter = true; }});
        AddFontOptions(
            o, "clock", [](StampOptions& s) -> FontSettings& { return s.clock.font; }, "#FFFFFFFF");
        AddStyleOptions(o, "clock", [](StampOptions& s) -> StyleSettings& { return s.clock.style; });
        o.push_back({"--clock-source", "SOURCE",
                     "time from: mode (as --clock says), elapsed, wall (the wall clock) or stream (each frame's "
                     "time in the video)",
                     "mode", [](StampOptions& s, const std::string& v, std::string* why) {
                         std::int32_t source = 0;
                         // The names follow the order of ClockSource. "mode" gives 0, the same as
                         // leaving the option out, and leaves the choice to EffectiveClockSource.
                         if (!ParseChoice(v, {"mode", "elapsed", "wall", "stream"}, &source, why)) return false;
                         s.clock.source = static_cast<ClockSource>(source);
                         return true;
                     }});
        o.push_back({"--clock-format", "FORMAT",
                     "%Y %y %m %d %H %I %p %M %S %f (ms) %h (hours past 24) %% and literal text",
                     "the --clock mode's form", [](StampOptions& s, const std::string& v, std::string* why) {
                         // At most 63 units. The text is stored as given; its % fields are not
                         // checked here.
                         return ParseText(v, &s.clock.format, 64, why);
                     }});
        o.push_back({"--clock-utc", nullptr, "the wall clock in UTC", "local time",
                     [](StampOptions& s, const std::string&, std::string*) { return s.clock.utc = true; }});
        o.push_back({"--realtime", nullptr, "run at the input's frame rate (a clock in stream time needs it not)",
                     "as fast as possible",
                     [](StampOptions& s, const std::string&, std::string*) { return s.realtime = true; }});
        o.push_back({"--quiet", nullptr, "no progress line", "progress on standard error",
                     [](StampOptions& s, const std::string&, std::string*) { return s.quiet = true; }});
        o.push_back({"--verbose", nullptr, "also what the file announces, and the platform's own notes", "off",
                     [](StampOptions& s, const std::string&, std::string*) { return s.verbose = true; }});
        o.push_back({"--help", nullptr, "this text", "",
                     [](StampOptions& s, const std::string&, std::string*) { return s.help = true; }});
        return o;
    }();
    return options;
}

// Compares the whole argument, so "--text=Hello" and shortened names are unknown options. Returns
// null when nothing matches.
const Option* FindOption(const std::string& name) {
    for (const Option& option : Options()) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

// Decodes one code point per round and stops at the first malformed sequence. The output is then
// left with what was converted so far, so callers should use it only on success. An empty text
// converts to an empty one.
bool Utf8ToUtf16(const std::string& text, std::u16string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The leading bits give the number of bytes that follow: 0 for ASCII, then 1, 2 or 3. A
        // continuation byte in first place, or a lead of 0xF8 and above, gives -1.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        // The last byte of the sequence must lie inside the text, or the loop below would read
        // past its end. For a single byte the bound is one higher, so the test can't fail.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // further bytes.
        std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = code << 6 | (next & 0x3F);
        }
        static const std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses code points written longer than needed (C0 80 decodes to 0, below the 0x80 that
        // two bytes start at), values past the end of Unicode, and surrogates, which have no place
        // in UTF-8.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            // What is left fits 20 bits, split into two halves of 10. U+1F600 leaves 0xF600, which
            // becomes D83D and DE00.
            code -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        // A high surrogate counts only with a low one right after it; the length is checked before
        // looking ahead. Anything unpaired falls to the next branch, so the conversion has no
        // failure to report.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The increment consumes the low half, so the loop goes on after the pair.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // Shifts bind tighter than |, so the lead takes the top bits and the next byte the
            // lower six: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

ClockSource EffectiveClockSource(const ClockSettings& clock) {
    // Modes comes back only when neither a format nor UTC was asked for, and the setup then leaves
    // the filter's clock source alone. Otherwise the mode has to be turned into a real source:
    // "--clock date --clock-utc" gives Wall, and an elapsed clock with a format gives Elapsed.
    if (clock.source != ClockSource::Modes || (clock.format.empty() && !clock.utc)) return clock.source;
    return clock.mode == ClockMode::Elapsed ? ClockSource::Elapsed : ClockSource::Wall;
}

std::u16string ClockFormat(const ClockSettings& clock) {
    if (!clock.format.empty()) return clock.format;
    const ClockSource source = EffectiveClockSource(clock);
    const bool span = source == ClockSource::Elapsed || source == ClockSource::Stream;
    // A span of time has no calendar date, so "--clock date --clock-source stream" still shows
    // running hours. The mode decides only when the source is the wall clock or the mode's own.
    if (span || clock.mode == ClockMode::Elapsed) return u"%h:%M:%S";
    switch (clock.mode) {
        case ClockMode::Date:
            return u"%m/%d/%y";
        case ClockMode::DateTime:
            return u"%m/%d/%y %H:%M:%S";
        // Only Time gets here, as Elapsed has returned above.
        default:
            return u"%H:%M:%S";
    }
}

bool ParseStampOptions(const std::vector<std::string>& args, StampOptions* options, std::string* error) {
    *options = StampOptions{};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a leading "--" makes an option. Everything else, including a single "-x", is taken
        // as a file name, and files and options may be mixed in any order.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            files.push_back(arg);
            continue;
        }
        const Option* option = FindOption(arg);
        if (option == nullptr) {
            *error = arg + ": unknown option (see --help)";
            return false;
        }
        std::string value;
        if (option->argument != nullptr) {
            if (i + 1 == args.size()) {
                *error = arg + ": needs a value " + option->argument;
                return false;
            }
            // The next argument is taken whatever it looks like, so "--text --dot" stamps the
            // caption "--dot" and no dot. It also means a negative value needs no special form.
            value = args[++i];
        }
        std::string why;
        // Setters overwrite, so when an option is repeated its last value counts. A refusal reads
        // like "--dot-size 8: expects WIDTH,HEIGHT in pixels, such as 8,8".
        if (!option->set(*options, value, &why)) {
            *error = arg + " " + value + ": " + why;
            return false;
        }
    }
    // Comes before the files are counted, so "--help" works alone. The other options have been
    // parsed by then, and a bad one is still an error.
    if (options->help) return true;
    if (files.size() != 2) {
        *error = files.size() < 2 ? "expects an input and an output file (see --help)"
                                  : "unexpected argument " + files[2] + " (expects an input and an output file)";
        return false;
    }
    options->input = files[0];
    options->output = files[1];
    // Decided after the loop, when it is known that no stamp was named. Settings given without
    // their stamp take effect here: "--text-pos 0.5,0.5" alone moves the caption and draws all
    // three.
    if (!options->text.enabled && !options->dot.enabled && !options->clock.enabled) {
        options->text.enabled = options->dot.enabled = options->clock.enabled = true;
    }
    return true;
}

std::string StampUsage() {
    std::string usage =
        "usage: tessmark-stamp [options] INPUT.avi OUTPUT.avi\n"
        "Stamps every frame of an uncompressed AVI file (" +
        StampFormatNames() +
        ") with the Tessmark filter\n"
        "and writes an AVI file of the same format and frame rate. Without --text, --dot or --clock all three stamps "
        "are drawn.\n\n";
    for (const Option& option : Options()) {
        std::string left = "  " + option.name + (option.argument ? std::string(" ") + option.argument : "");
        // Help starts in the same column for short entries: "  --text TEXT" has 13 characters and
        // gets 17 blanks. A longer entry is not cut and keeps just the one space added below.
        if (left.size() < 30) left.resize(30, ' ');
        usage += left + " " + option.help;
        if (!option.defaultValue.empty()) usage += " [default: " + option.defaultValue + "]";
        usage += "\n";
    }
    return usage;
}
