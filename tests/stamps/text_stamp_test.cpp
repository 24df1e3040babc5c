// The text stamp: its text and font settings with their limits and fallbacks, and where its text lands.
#include "stamps/text_stamp.h"

#include "support/drawing_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

class TextStampTest : public DrawingTest {};

// The count passed to GetText leaves out the terminator, so one less than the capacity keeps room
// for it. A failed read is only noted by EXPECT_EQ, and the zeroed buffer then comes back as an
// empty string.
std::u16string TextOf(const TextStamp& stamp) {
    char16_t buffer[kStampTextCapacity] = {};
    const ULONG count = kStampTextCapacity - 1;
    EXPECT_EQ(stamp.GetText(buffer, &count), S_OK);
    return buffer;
}

StampFontInfo FontOf(const TextStamp& stamp) {
    StampFontInfo info = {};
    EXPECT_EQ(stamp.GetFont(&info), S_OK);
    return info;
}

// Stops at the terminator or at the end of the field, so a face that fills the whole field can be
// read as well. Each unit is cast because the field holds TessmarkChar, not char16_t.
std::u16string FaceOf(const StampFontInfo& info) {
    std::u16string face;
    for (std::size_t i = 0; i < kStampTextCapacity && info.faceName[i] != 0; ++i) {
        face += static_cast<char16_t>(info.faceName[i]);
    }
    return face;
}

// Every setting of a font record read back, the face compared as text.
void ExpectFont(const StampFontInfo& got, const StampFontInfo& expected) {
    EXPECT_EQ(FaceOf(got), FaceOf(expected));
    EXPECT_EQ(got.style, expected.style);
    EXPECT_EQ(got.size, expected.size);
    EXPECT_EQ(got.colour, expected.colour);
    EXPECT_EQ(got.renderingHint, expected.renderingHint);
    EXPECT_EQ(got.alignment, expected.alignment);
}

// Coordinates are fractions of the frame: 0.5 of a 720-pixel width is pixel 360. A failed
// ASSERT_EQ leaves only this helper, and the calling test carries on.
void Place(Stamp& stamp, float x, float y) {
    const StampPosition position = {x, y};
    ASSERT_EQ(stamp.SetPosition(&position), S_OK);
}

TEST_F(TextStampTest, NewStampReadsOrvensoftInSixteenArialOpaqueRedAntiAliasedNear) {
    TextStamp stamp;
    EXPECT_FALSE(stamp.IsEnabled());
    EXPECT_EQ(TextOf(stamp), u"Orvensoft");
    ExpectFont(FontOf(stamp), FontRecord(u"Arial", 0, 16.0f, 0xFFFF0000u, 4, 0));
}

TEST_F(TextStampTest, SetTextTakesOneToTwoHundredFiftyNineCodeUnits) {
    TextStamp stamp;
    // 259 is the last length taken and 260 the first one refused, so the pair pins the limit from
    // both sides.
    const std::u16string longest(259, u'x'), tooLong(260, u'y');
    EXPECT_EQ(stamp.SetText(longest.c_str()), S_OK);
    EXPECT_EQ(TextOf(stamp), longest);
    // Too long, empty and null all give the same E_OUTOFMEMORY, null included, and each refusal
    // must leave the earlier text in place.
    for (const char16_t* refused : {tooLong.c_str(), u"", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_EQ(stamp.SetText(refused), E_OUTOFMEMORY);
        EXPECT_EQ(TextOf(stamp), longest);
    }
}

TEST_F(TextStampTest, GetTextNeedsACountOfAtLeastTheLengthAndWritesLengthPlusOne) {
    TextStamp stamp;
    ASSERT_EQ(stamp.SetText(u"abcd"), S_OK);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // One short of the four letters. The call must fail before it writes anything, which the
    // untouched # marks show.
    ULONG count = 3;
    EXPECT_EQ(stamp.GetText(buffer, &count), E_OUTOFMEMORY);
    EXPECT_EQ(std::u16string(buffer, 8), u"########");
    count = 4;
    EXPECT_EQ(stamp.GetText(buffer, &count), S_OK);
    // Six units are compared: four letters, the terminator and one # that must survive. A count of
    // 4 therefore lets five units be written, and a caller's buffer needs one more than its count.
    // The explicit length keeps the zero inside the literal from ending the expected string early.
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"abcd\0#", 6));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(stamp.GetText(nullptr, &count), E_POINTER);
    EXPECT_EQ(stamp.GetText(buffer, nullptr), E_POINTER);
}

TEST_F(TextStampTest, SetFontOfAnInstalledFaceTakesEverySetting) {
    TextStamp stamp;
    // Each value differs from what a new stamp reports, so a setting that SetFont dropped would
    // show up in the comparison.
    const StampFontInfo set = FontRecord(u"Liberation Sans", 3, 20.0f, 0x8000FF00u, 5, 2);
    EXPECT_EQ(stamp.SetFont(&set), S_OK);
    ExpectFont(FontOf(stamp), set);
}

// Applies to an unknown face and to a face name with no terminator in its field, which is never read past it.
TEST_F(TextStampTest, SetFontFallsBackToArialWithThePreviousStyleAndTheNewSettings) {
    StampFontInfo unterminated = FontRecord(u"", 0, 0, 0, 0, 0);
    std::fill(std::begin(unterminated.faceName), std::end(unterminated.faceName), TessmarkChar{'Q'});
    StampFontInfo unknown = FontRecord(u"No Such Face", 0, 0, 0, 0, 0);
    for (StampFontInfo* record : {&unknown, &unterminated}) {
        TextStamp stamp;
        // Style 1 differs both from a new stamp's 0 and from the record's 2, so the result tells
        // which of the three the fallback font took.
        const StampFontInfo bold = FontRecord(u"Arial", 1, 12.0f, 0xFFFF0000u, 4, 0);
        ASSERT_EQ(stamp.SetFont(&bold), S_OK);
        record->style = 2;
        record->size = 30.0f;
        record->colour = 0xFF0000FFu;
        record->renderingHint = 1;
        record->alignment = 1;
        // E_FAIL does not mean that nothing changed: size, colour, hint and alignment are taken
        // from the record, while the face becomes Arial and the style stays at 1.
        EXPECT_EQ(stamp.SetFont(record), E_FAIL);
        ExpectFont(FontOf(stamp), FontRecord(u"Arial", 1, 30.0f, 0xFF0000FFu, 1, 1));
    }
}

TEST_F(TextStampTest, NullFontRecordsAreRefusedAndChangeNothing) {
    TextStamp stamp;
    EXPECT_EQ(stamp.SetFont(nullptr), E_POINTER);
    EXPECT_EQ(stamp.GetFont(nullptr), E_POINTER);
    EXPECT_EQ(FontOf(stamp).size, 16.0f);
}

// With the position the text starts at (near), is centred on (center) or ends at (far) the origin, top at it. The
// library may pad a drawn string by a fraction of the em (about 4 pixels here), hence the tolerance.
TEST_F(TextStampTest, AlignmentPlacesTheTextAroundThePosition) {
    // Indexed by the alignment value: 0 near, 1 center, 2 far. The boxes outlive the loop because
    // they are compared with each other afterwards.
    PixelBox boxes[3];
    for (LONG alignment = 0; alignment < 3; ++alignment) {
        // A fresh frame for each alignment, since Changed() puts one box around everything drawn
        // and would merge the three texts.
        ArgbFrame frame(720, 576);
        TextStamp stamp;
        const StampFontInfo font = FontRecord(u"Arial", 0, 16.0f, 0xFFFFFFFFu, 4, alignment);
        ASSERT_EQ(stamp.SetFont(&font), S_OK);
        ASSERT_EQ(stamp.SetText(u"Tessmark Tessmark"), S_OK);
        stamp.SetEnabled(true);
        // Half of 720 x 576 puts the origin at pixel (360, 288), the numbers the checks below are
        // built on.
        Place(stamp, 0.5f, 0.5f);
        stamp.DrawWithBlink(720, 576, frame.Surface());
        boxes[alignment] = frame.Changed();
        ASSERT_FALSE(boxes[alignment].empty()) << alignment;
        EXPECT_GE(boxes[alignment].top, 288) << alignment;
        // Glyphs begin somewhat below the top of their line, so up to 11 rows of blank space are
        // allowed under row 288.
        EXPECT_LT(boxes[alignment].top, 300) << alignment;
    }
    const PixelBox nearBox = boxes[0], centreBox = boxes[1], farBox = boxes[2];
    constexpr int kTolerance = 6;
    EXPECT_GE(nearBox.left, 360);
    EXPECT_LE(nearBox.left, 360 + kTolerance);
    EXPECT_GT(nearBox.right - nearBox.left, 100);  // 17 code units of 16 points
    // The middle of the box is compared with the origin: a text from 290 to 430 has its middle at
    // 360 and is off by 0.
    EXPECT_LE(std::abs((centreBox.left + centreBox.right) / 2 - 360), kTolerance);
    EXPECT_LE(std::abs(farBox.right - 360), kTolerance);
    // The same text in the same font may only be shifted by its alignment, so the two widths must
    // match exactly.
    EXPECT_EQ(nearBox.right - nearBox.left, farBox.right - farBox.left);
}

TEST_F(TextStampTest, PositionWithoutAPixelOffsetDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // SetPosition takes all three; it is the draw that has to cope. NaN and infinity have no pixel
    // value, and 5.0e6 times 720 is 3.6e9, more than a 32-bit signed integer can hold.
    for (const StampPosition& position :
         {StampPosition{nan, 0.0f}, StampPosition{0.0f, -inf}, StampPosition{5.0e6f, 0.0f}}) {
        ArgbFrame frame(720, 576);
        TextStamp stamp;
        stamp.SetEnabled(true);
        ASSERT_EQ(stamp.SetPosition(&position), S_OK);
        stamp.DrawWithBlink(720, 576, frame.Surface());
        EXPECT_TRUE(frame.Changed().empty());
    }
#if !defined(_WIN32)
    EXPECT_TRUE(host_gdiplus::Strings().empty());
#endif
}

#if !defined(_WIN32)
using host_gdiplus::Kind;

// The first draw goes to the library for the frame (and before it for the layer and its probe); the second, with
// the same settings, is composited from the layer and calls no drawing at all.
TEST_F(TextStampTest, DrawHandsTheSettingsToTheLibraryWithAKeptFormat) {
    ArgbFrame frame(720, 576);
    TextStamp stamp;
    stamp.SetEnabled(true);
    Place(stamp, 0.1f, 0.25f);
    stamp.DrawWithBlink(720, 576, frame.Surface());
    stamp.DrawWithBlink(720, 576, frame.Surface());
    ASSERT_TRUE(stamp.DrawsFromLayer());
    auto strings = host_gdiplus::Strings();
    ASSERT_EQ(strings.size(), 3u);
    strings.erase(strings.begin(), strings.begin() + 2);  // the layer's and the probe's
    EXPECT_EQ(strings[0].text, u"Orvensoft");
    // A tenth of 720 is 72 and a quarter of 576 is 144. The comparison allows for rounding because
    // 0.1f is not exact.
    EXPECT_FLOAT_EQ(strings[0].layout.x, 72.0f);
    EXPECT_FLOAT_EQ(strings[0].layout.y, 144.0f);
    // GDI+ takes a layout of zero width and height as unbounded, so the text is neither wrapped
    // nor clipped.
    EXPECT_EQ(strings[0].layout.width, 0.0f);
    EXPECT_EQ(strings[0].layout.height, 0.0f);
    EXPECT_EQ(strings[0].alignment, 0);
    EXPECT_EQ(strings[0].renderingHint, 4);
    EXPECT_EQ(strings[0].family, u"Arial");
    EXPECT_EQ(strings[0].size, 16.0f);
    EXPECT_EQ(strings[0].unit, kUnitPixel);
    EXPECT_EQ(strings[0].colour, 0xFFFF0000u);
    // After two draws one format, one font and one brush are alive: the stamp keeps them between
    // frames and does not pile up new ones.
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::StringFormat), 1);
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Font), 1);
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Brush), 1);
}

// The record a new stamp reports carries 16 without a unit: written back, it makes a 16-point font.
TEST_F(TextStampTest, NewStampsRecordWrittenBackMakesSixteenPoints) {
    ArgbFrame frame(64, 64);
    TextStamp stamp;
    stamp.SetEnabled(true);
    const StampFontInfo info = FontOf(stamp);
    ASSERT_EQ(stamp.SetFont(&info), S_OK);
    stamp.DrawWithBlink(64, 64, frame.Surface());
    const auto strings = host_gdiplus::Strings();
    ASSERT_FALSE(strings.empty());
    // back() is the latest string recorded, the one drawn on the frame after those for the layer
    // and its probe.
    EXPECT_EQ(strings.back().size, 16.0f);
    EXPECT_EQ(strings.back().unit, kUnitPoint);
    // The family and the first font are gone; only the copy is kept, with the new brush.
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::FontFamily), 0);
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Font), 1);
    EXPECT_EQ(host_gdiplus::LiveObjects(Kind::Brush), 1);
}

TEST_F(TextStampTest, UnterminatedFaceIsNeverLookedUp) {
    TextStamp stamp;
    StampFontInfo info = FontRecord(u"", 0, 10.0f, 0xFF000000u, 4, 0);
    std::fill(std::begin(info.faceName), std::end(info.faceName), TessmarkChar{'Q'});
    ASSERT_EQ(stamp.SetFont(&info), E_FAIL);
    // Two Arial lookups in all, from making the stamp and from the fallback in SetFont. A lookup
    // under the row of Qs would appear as a further entry.
    EXPECT_EQ(host_gdiplus::FamilyLookups(), (std::vector<std::u16string>{u"Arial", u"Arial"}));
}

// One row of the fallback table. A null drawnFamily means that no font could be made and nothing
// may be drawn.
struct DefaultFontCase {
    const char* what;
    bool arialInstalled;
    int fontFailures;  // font creations that fail, the first from the named family
    const char16_t* drawnFamily;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const DefaultFontCase& c, std::ostream* out) { *out << c.what; }

class DefaultFontTest : public TextStampTest, public testing::WithParamInterface<DefaultFontCase> {};

TEST_P(DefaultFontTest, GenericSansSerifStandsInForTheDefaultFace) {
    // The missing family and the failures are set up before the stamp exists, so its default font
    // is made under them. With 1 failure the Arial font fails and the generic one succeeds; with 2
    // both fail.
    if (!GetParam().arialInstalled) host_gdiplus::UninstallFamily(u"Arial");
    host_gdiplus::FailCreations(Kind::Font, GetParam().fontFailures);
    ArgbFrame frame(64, 64);
    TextStamp stamp;
    stamp.SetEnabled(true);
    stamp.DrawWithBlink(64, 64, frame.Surface());
    const auto strings = host_gdiplus::Strings();
    if (GetParam().drawnFamily == nullptr) {
        EXPECT_TRUE(strings.empty());
        EXPECT_TRUE(frame.Changed().empty());
    } else {
        ASSERT_FALSE(strings.empty());
        EXPECT_EQ(strings.back().family, GetParam().drawnFamily);
        EXPECT_EQ(strings.back().unit, kUnitPixel);
        EXPECT_FALSE(frame.Changed().empty());
    }
    // The record goes on naming Arial whichever family was drawn, even when nothing was.
    EXPECT_EQ(FaceOf(FontOf(stamp)), u"Arial");
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, DefaultFontTest,
                         testing::Values(DefaultFontCase{"Arial", true, 0, u"Arial"},
                                         DefaultFontCase{"NoArial", false, 0, u"Microsoft Sans Serif"},
                                         DefaultFontCase{"ArialFontFails", true, 1, u"Microsoft Sans Serif"},
                                         DefaultFontCase{"EveryFontFails", true, 2, nullptr}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TextStampTest, MissingBrushLeavesTheFrameWithoutText) {
    // Set before the stamp is made, so that the failing creation is that of the stamp's own brush.
    host_gdiplus::FailCreations(Kind::Brush, 1);
    ArgbFrame frame(64, 64);
    TextStamp stamp;
    stamp.SetEnabled(true);
    stamp.DrawWithBlink(64, 64, frame.Surface());
    EXPECT_TRUE(frame.Changed().empty());
}
#endif

}  // namespace
