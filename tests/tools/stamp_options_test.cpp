/*
 * Checks the command line of the stamping tool from argument list to StampOptions, along with its
 * usage text and the UTF-8 conversions. Parse is the path for accepted input: it adds the two file
 * names, expects success and returns the options for the test to examine. Refused input goes to
 * ParseStampOptions directly, because there the error text matters. The clock tests go one step
 * further, through EffectiveClockSource and ClockFormat, which work out what was not given.
 */
#include "tools/stamp/stamp_options.h"

#include <gtest/gtest.h>

namespace {

StampOptions Parse(std::vector<std::string> args) {
    args.push_back("in.avi");
    args.push_back("out.avi");
    StampOptions options;
    std::string error;
    // An EXPECT, since gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one. After a failure the caller still gets the options as far as they
    // were filled.
    EXPECT_TRUE(ParseStampOptions(args, &options, &error)) << error;
    return options;
}

TEST(StampOptionsTest, WithoutStampOptionsAllThreeAreOnWithDefaults) {
    StampOptions options = Parse({});
    EXPECT_EQ(options.input, "in.avi");
    EXPECT_EQ(options.output, "out.avi");
    // Giving no stamp option at all turns on all three stamps, so a bare input and output still
    // produce something visible.
    EXPECT_TRUE(options.text.enabled && options.dot.enabled && options.clock.enabled);
    EXPECT_EQ(options.text.text, u"Orvensoft");
    EXPECT_FALSE(options.text.font.given);
    // Colours are held as 0xAARRGGBB: this is opaque red.
    EXPECT_EQ(options.dot.colour, 0xFFFF0000u);
    EXPECT_EQ(options.clock.font.colour, 0xFFFFFFFFu);
    EXPECT_EQ(options.clock.mode, ClockMode::Elapsed);
}

TEST(StampOptionsTest, EverySettingReachesItsField) {
    // --dot takes no value, so from there each option stands in the right column and its value at
    // the start of the next row, until --clock-label-after, which takes none either, puts the
    // pairs side by side again.
    StampOptions o = Parse({"--text",        "Caméra 1",
                            "--text-pos",    "0.5,0.25",
                            "--text-font",   "Liberation Mono",
                            "--text-size",   "20",
                            "--text-style",  "bold+italic",
                            "--text-colour", "#00FF00",
                            "--text-hint",   "5",
                            "--text-align",  "center",
                            "--text-blink",  "3,4",
                            "--dot",         "--dot-pos",
                            "0.9,0.1",       "--dot-colour",
                            "#80112233",     "--dot-size",
                            "12,6",          "--dot-blink",
                            "0,0",           "--clock",
                            "datetime",      "--clock-pos",
                            "0,0.9",         "--clock-label",
                            "Up ",           "--clock-label-after",
                            "--clock-align", "far",
                            "--quiet",       "--realtime",
                            "--verbose"});
    EXPECT_EQ(o.text.text, u"Cam\u00e9ra 1");
    EXPECT_EQ(o.text.x, 0.5f);
    EXPECT_EQ(o.text.y, 0.25f);
    EXPECT_TRUE(o.text.font.given);
    EXPECT_EQ(o.text.font.face, u"Liberation Mono");
    EXPECT_EQ(o.text.font.size, 20.0f);
    // The styles joined by a plus sign end up in one number, 3 for bold and italic together.
    EXPECT_EQ(o.text.font.style, 3);
    // Six digits leave out the alpha, which becomes FF; the eight digits given for the dot keep
    // their own 80.
    EXPECT_EQ(o.text.font.colour, 0xFF00FF00u);
    EXPECT_EQ(o.text.font.renderingHint, 5);
    EXPECT_EQ(o.text.font.alignment, 1);
    EXPECT_TRUE(o.text.blink);
    EXPECT_EQ(o.text.onPeriod, 3);
    EXPECT_EQ(o.text.offPeriod, 4);
    EXPECT_TRUE(o.dot.enabled);
    EXPECT_EQ(o.dot.colour, 0x80112233u);
    EXPECT_EQ(o.dot.width, 12);
    EXPECT_EQ(o.dot.height, 6);
    // Giving the periods is what turns blinking on, even when both are 0.
    EXPECT_TRUE(o.dot.blink);
    EXPECT_EQ(o.dot.onPeriod, 0);
    EXPECT_EQ(o.clock.mode, ClockMode::DateTime);
    EXPECT_EQ(o.clock.y, 0.9f);
    EXPECT_EQ(o.clock.label, u"Up ");
    EXPECT_TRUE(o.clock.labelAfter);
    EXPECT_EQ(o.clock.font.alignment, 2);
    // Other clock settings were given but no face, so the default face must survive them.
    EXPECT_FALSE(o.clock.font.face != u"Arial");
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.realtime);
}

TEST(StampOptionsTest, StylesAndClockSourcesReachTheirFields) {
    // The text gets a box and a shadow but no outline, the clock only an outline, so each can be
    // checked for parts it was not given. The values -3,4 and -1,-1 begin with a dash and must
    // still be read as values, not as options.
    StampOptions o = Parse({"--text",
                            "Hi",
                            "--text-box",
                            "#80000000",
                            "--text-box-padding",
                            "6",
                            "--text-shadow",
                            "#FF101010",
                            "--text-shadow-offset",
                            "-3,4",
                            "--clock",
                            "time",
                            "--clock-outline",
                            "#000000",
                            "--clock-outline-width",
                            "3",
                            "--clock-source",
                            "stream",
                            "--clock-format",
                            "%h:%M:%S.%f",
                            "--clock-utc",
                            "--dot-blink",
                            "-1,-1"});
    EXPECT_TRUE(o.text.style.given);
    EXPECT_EQ(o.text.style.boxColour, 0x80000000u);
    EXPECT_EQ(o.text.style.boxPadding, 6);
    // 0 marks a part that is not drawn. An outline in #000000 is still distinct from it, as the
    // added alpha makes it 0xFF000000.
    EXPECT_EQ(o.text.style.outlineColour, 0u);
    EXPECT_EQ(o.text.style.shadowColour, 0xFF101010u);
    EXPECT_EQ(o.text.style.shadowOffsetX, -3);
    EXPECT_EQ(o.text.style.shadowOffsetY, 4);
    EXPECT_TRUE(o.clock.style.given);
    EXPECT_EQ(o.clock.style.outlineColour, 0xFF000000u);
    EXPECT_EQ(o.clock.style.outlineWidth, 3);
    EXPECT_EQ(o.clock.style.boxColour, 0u);
    EXPECT_EQ(o.clock.source, ClockSource::Stream);
    EXPECT_EQ(ClockFormat(o.clock), u"%h:%M:%S.%f");
    EXPECT_TRUE(o.clock.utc);
    // -1 is accepted as a period, while the refusals below show that -2 is not.
    EXPECT_EQ(o.dot.onPeriod, -1);
    EXPECT_FALSE(Parse({"--clock", "time"}).clock.style.given);
}

// Without a format the clock shows its mode's form in the source's terms; a format or UTC alone takes the
// mode's source.
TEST(StampOptionsTest, ClockSourceAndFormatFollowTheModeWhereNotGiven) {
    // With neither source, format nor UTC the source stays Modes. UTC alone makes a date clock
    // Wall, and a format alone makes an elapsed clock Elapsed. A date clock on stream time shows
    // %h:%M:%S, since a position in a stream has no calendar date.
    const struct {
        std::vector<std::string> args;
        ClockSource source;
        const char16_t* format;
    } cases[] = {
        {{"--clock", "datetime"}, ClockSource::Modes, u"%m/%d/%y %H:%M:%S"},
        {{"--clock", "date", "--clock-utc"}, ClockSource::Wall, u"%m/%d/%y"},
        {{"--clock", "time", "--clock-source", "wall"}, ClockSource::Wall, u"%H:%M:%S"},
        {{"--clock", "elapsed", "--clock-format", "%h h %M min"}, ClockSource::Elapsed, u"%h h %M min"},
        {{"--clock", "date", "--clock-source", "stream"}, ClockSource::Stream, u"%h:%M:%S"},
    };
    for (const auto& c : cases) {
        const StampOptions o = Parse(c.args);
        EXPECT_EQ(EffectiveClockSource(o.clock), c.source);
        EXPECT_EQ(ClockFormat(o.clock), c.format);
    }
}

TEST(StampOptionsTest, RefusalsNameTheArgumentAndWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"in.avi"}, "expects an input and an output file"},
        {{"a", "b", "c"}, "unexpected argument c"},
        {{"--bogus", "a", "b"}, "--bogus: unknown option"},
        {{"a", "b", "--text"}, "--text: needs a value TEXT"},
        {{"--text", "", "a", "b"}, "must hold 1 to 259 characters"},
        {{"--text", std::string(260, 'x'), "a", "b"}, "must hold 1 to 259 characters"},
        {{"--clock-label", std::string(252, 'x'), "a", "b"}, "must hold 1 to 251 characters"},
        {{"--text-pos", "0.5", "a", "b"}, "--text-pos 0.5: expects X,Y"},
        {{"--dot-pos", "nan,0", "a", "b"}, "expects X,Y"},
        {{"--dot-colour", "red", "a", "b"}, "expects a colour as #AARRGGBB or #RRGGBB"},
        {{"--dot-colour", "#12345", "a", "b"}, "expects a colour"},
        {{"--dot-blink", "-2,2", "a", "b"}, "expects ON,OFF"},
        {{"--text-box-padding", "257", "a", "b"}, "expects pixels from 0 to 256"},
        {{"--clock-outline-width", "0", "a", "b"}, "expects pixels from 1 to 64"},
        {{"--clock-shadow-offset", "2", "a", "b"}, "expects DX,DY"},
        {{"--text-shadow-offset", "65,0", "a", "b"}, "expects DX,DY"},
        {{"--clock-source", "gps", "a", "b"}, "expects one of mode, elapsed, wall, stream"},
        {{"--clock-format", std::string(64, 'x'), "a", "b"}, "must hold 1 to 63 characters"},
        {{"--dot-size", "8", "a", "b"}, "expects WIDTH,HEIGHT"},
        {{"--clock", "hourly", "a", "b"}, "expects one of elapsed, date, time, datetime"},
        {{"--text-style", "bold+wide", "a", "b"}, "expects regular, bold"},
        {{"--text-hint", "6", "a", "b"}, "from 0 to 5"},
        {{"--clock-size", "0", "a", "b"}, "positive em size"},
        {{"--text", "\xff", "a", "b"}, "is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        // Options and error are new for each case, so a message left by one can't satisfy the
        // next.
        StampOptions options;
        std::string error;
        EXPECT_FALSE(ParseStampOptions(c.args, &options, &error)) << c.expected;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(StampOptionsTest, HelpNeedsNoFilesAndListsEveryOptionWithItsDefault) {
    StampOptions options;
    std::string error;
    // Help has to succeed without file names, whose absence is otherwise an error.
    ASSERT_TRUE(ParseStampOptions({"--help"}, &options, &error));
    EXPECT_TRUE(options.help);
    std::string usage = StampUsage();
    for (const char* expected :
         {"--text TEXT", "[default: Orvensoft]", "--dot-size W,H", "[default: 8,8]", "--clock MODE",
          "--clock-colour #AARRGGBB", "[default: #FFFFFFFF]", "--quiet", "--text-box #AARRGGBB", "[default: none]",
          "--clock-outline-width PX", "--clock-shadow-offset DX,DY", "[default: 2,2]", "--clock-source SOURCE",
          "[default: mode]", "--clock-format FORMAT", "--clock-utc"}) {
        // Each text is looked for on its own anywhere in the usage, so a default is not tied to
        // the option it stands beside in the list.
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    }
}

TEST(StampOptionsTest, Utf8Conversion) {
    std::u16string out;
    // One character each of one, two, three and four bytes. The last lies above U+FFFF and becomes
    // a surrogate pair, so 10 bytes turn into 5 UTF-16 units.
    EXPECT_TRUE(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", &out));
    EXPECT_EQ(out, u"a\u00e9\u20ac\U0001F600");
    // In order: a two-byte and a three-byte sequence cut short, an overlong form of zero, an
    // encoded surrogate, and a continuation byte with no lead byte.
    for (const char* bad : {"\xc3", "\xe2\x82", "\xc0\x80", "\xed\xa0\x80", "\x80"}) {
        EXPECT_FALSE(Utf8ToUtf16(bad, &out)) << bad;
    }
    EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // This direction replaces instead of refusing: a surrogate without its partner comes out as
    // U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

}  // namespace
