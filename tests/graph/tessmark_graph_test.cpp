// The Tessmark filter from tessmark.ax in a real graph of the platform: Wine's file source and AVI splitter into
// the filter, into the sample grabber and the null renderer. The filter is made the way a host without
// registration makes it (LoadLibrary, DllGetClassObject) and configured through include/tessmark.h only.
#include "stamping/pixel_conversion.h"
#include "tests/graph/graph_fixtures.h"
#include "tools/graph/frame_recorder.h"
#include "tools/graph/stream_graph.h"

#include <tessmark.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace graph {
namespace {

// tessmark.ax beside graph_tests.exe, loaded once and kept for the process.
ComPtr<IUnknown> NewTessmarkFilter() {
    static HMODULE module = [] {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        return LoadLibraryW((std::filesystem::path(self).parent_path() / L"tessmark.ax").c_str());
    }();
    ComPtr<IUnknown> filter;
    if (module == nullptr) return filter;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (getClassObject == nullptr ||
        FAILED(getClassObject(CLSID_TessmarkFilter, IID_IClassFactory, factory.put_void()))) {
        return filter;
    }
    factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
    return filter;
}

// A rectangle of the picture, top row 0, right and bottom edges excluded.
struct Region {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where the stamps go on a 160 x 120 frame. The dot's rectangle is 12 x 12 at (0.5 x 160, 0.1 x 120), that is
// from (80, 12), on the test pattern's yellow bar; the caption and the clock are 16-pixel text whose top lies at
// 0.35 x 120 = 42 and 0.7 x 120 = 84.
constexpr StampPosition kDotAt = {0.5f, 0.1f};
constexpr StampPosition kTextAt = {0.05f, 0.35f};
constexpr StampPosition kClockAt = {0.05f, 0.7f};
constexpr DotAppearance kDot = {0xFFFF0000, 12, 12};
constexpr Region kDotRectangle = {80, 12, 92, 24};
// Pixels surely inside the ellipse.
constexpr Region kDotCore = {84, 15, 88, 21};
// What the stamps may touch: a pixel's margin around the dot, on whole 2 x 2 blocks (a changed pixel changes the
// chroma its block shares), and full-width bands for the two texts (a line of 16-pixel text is about 19 pixels
// high).
constexpr Region kStampAreas[] = {{78, 10, 94, 26}, {0, 38, 160, 72}, {0, 80, 160, 114}};
constexpr Region kTextBand = kStampAreas[1];
constexpr Region kClockBand = kStampAreas[2];

bool InStampArea(int x, int y) {
    return std::any_of(std::begin(kStampAreas), std::end(kStampAreas),
                       [x, y](const Region& area) { return area.Contains(x, y); });
}

// The default blink cycle (periods 8 and 8): hidden on frames 1 to 9, shown on 10 to 18, and so on.
bool DotShownOnFrame(size_t index) { return (index / 9) % 2 == 1; }

// Frames the filter stamps: 160 x 120, 30 frames, so that the blink cycle runs through more than three phases.
const Fixture kStampFixtures[] = {
    {"rgb24_stamps", MEDIASUBTYPE_RGB24, 160, 120, 30}, {"yuy2", MEDIASUBTYPE_YUY2, 160, 120, 30},
    {"uyvy", MEDIASUBTYPE_UYVY, 160, 120, 30},          {"i420", kSubtypeI420, 160, 120, 30},
    {"yv12", MEDIASUBTYPE_YV12, 160, 120, 30},          {"rgb32", MEDIASUBTYPE_RGB32, 160, 120, 30},
};

std::string FixtureName(const testing::TestParamInfo<Fixture>& info) { return info.param.name; }

// The bytes of one pixel of a frame in the sample's layout: its own (B, G, R of a bottom-up DIB row, or its luma)
// and those it shares (the chroma of its YUY2 or UYVY pair, or of its 2 x 2 block in the chroma planes).
class FrameLayout {
public:
    explicit FrameLayout(const Fixture& fixture)
        : subtype_(fixture.subtype), width_(fixture.width), height_(fixture.height) {}

    // Every byte the pixel's value depends on.
    std::vector<size_t> Footprint(int x, int y) const {
        const size_t w = width_, h = height_;
        if (Rgb()) {
            const size_t bytes = subtype_ == MEDIASUBTYPE_RGB24 ? 3 : 4;
            const size_t at = (h - 1 - y) * w * bytes + x * bytes;
            std::vector<size_t> offsets;
            for (size_t i = 0; i < bytes; ++i) offsets.push_back(at + i);
            return offsets;
        }
        if (Planar()) {
            const size_t chroma = w * h + (y / 2) * (w / 2) + x / 2;
            return {y * w + x, chroma, chroma + w * h / 4};
        }
        const size_t pair = y * w * 2 + (x & ~1) * 2;
        return {pair, pair + 1, pair + 2, pair + 3};
    }
    bool SamePixel(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int x, int y) const {
        for (size_t at : Footprint(x, y)) {
            if (a[at] != b[at]) return false;
        }
        return true;
    }
    // The given B, G, R colour as the bytes that belong to a pixel alone: B, G, R, or its luma.
    std::vector<BYTE> Colour(BYTE blue, BYTE green, BYTE red) const {
        if (Rgb()) return {blue, green, red};
        const BYTE pair[8] = {blue, green, red, 255, blue, green, red, 255};
        BYTE yuy2[4] = {};
        ConvertArgbToYuy2(pair, 2, 1, 8, yuy2, 2, 1, 4);
        return {yuy2[0]};
    }
    bool PixelIs(const std::vector<BYTE>& frame, int x, int y, const std::vector<BYTE>& colour) const {
        const std::vector<size_t> footprint = Footprint(x, y);
        size_t own = footprint[0];
        if (subtype_ == MEDIASUBTYPE_YUY2) own += (x & 1) * 2;
        if (subtype_ == MEDIASUBTYPE_UYVY) own += 1 + (x & 1) * 2;
        return std::equal(colour.begin(), colour.end(), frame.begin() + own);
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    bool Rgb() const { return subtype_ == MEDIASUBTYPE_RGB24 || subtype_ == MEDIASUBTYPE_RGB32; }
    bool Planar() const { return subtype_ == kSubtypeI420 || subtype_ == MEDIASUBTYPE_YV12; }

    GUID subtype_;
    int width_;
    int height_;
};

// A YUY2 frame as the filter's two conversions give it back when nothing is drawn: YUY2 to 32-bit ARGB and back.
std::vector<BYTE> ThroughBothConversions(const std::vector<BYTE>& yuy2, const Fixture& fixture) {
    const int w = fixture.width;
    const int h = fixture.height;
    std::vector<BYTE> argb(static_cast<size_t>(w) * h * 4);
    std::vector<BYTE> back(yuy2.size());
    ConvertYuy2ToArgb(yuy2.data(), w, h, 2 * w, argb.data(), w, h, 4 * w);
    ConvertArgbToYuy2(argb.data(), w, h, 4 * w, back.data(), w, h, 2 * w);
    return back;
}

// Each frame as it would look had it gone through both conversions as a whole.
std::vector<std::vector<BYTE>> RoundTripped(const Fixture& fixture) {
    std::vector<std::vector<BYTE>> frames = ExpectedSamples(fixture);
    for (std::vector<BYTE>& frame : frames) frame = ThroughBothConversions(frame, fixture);
    return frames;
}

class TessmarkBypassTest : public testing::TestWithParam<Fixture> {};

// Until a host asks for a stamp interface the filter hands every frame on exactly as it came, YUY2 included.
TEST_P(TessmarkBypassTest, WithoutAStampInterfaceEveryFrameLeavesBitForBitUnchanged) {
    const Fixture& fixture = GetParam();
    const std::vector<std::vector<BYTE>> expected = ExpectedSamples(fixture);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fixture.frames));
    ComPtr<IUnknown> filter = NewTessmarkFilter();
    ASSERT_TRUE(filter) << "tessmark.ax beside graph_tests.exe gives no filter";

    FrameRecorder recorder;
    StreamThrough(filter.get(), fixture, &recorder);
    EXPECT_EQ(FrameIndices(expected, recorder), Range(0, fixture.frames));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TessmarkBypassTest, testing::ValuesIn(kFixtures), FixtureName);
INSTANTIATE_TEST_SUITE_P(MoreFormats, TessmarkBypassTest, testing::ValuesIn(kMoreFormatFixtures), FixtureName);

class TessmarkStampTest : public testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        filter_ = NewTessmarkFilter();
        ASSERT_TRUE(filter_) << "tessmark.ax beside graph_tests.exe gives no filter";
        unstamped_ = ExpectedSamples(GetParam());
        ASSERT_EQ(unstamped_.size(), static_cast<size_t>(GetParam().frames));
    }

    ComPtr<IUnknown> filter_;
    std::vector<std::vector<BYTE>> unstamped_;
};

// A stamp asked for but left disabled draws nothing, and the filter, now running its pass, leaves every frame as
// it came, YUY2 included, although both conversions would change this pattern.
TEST_P(TessmarkStampTest, DisabledStampsLeaveEveryFrameUntouched) {
    const Fixture& fixture = GetParam();
    if (fixture.subtype == MEDIASUBTYPE_YUY2) {
        ASSERT_NE(RoundTripped(fixture), unstamped_) << "the conversions must show on this pattern";
    }
    ComPtr<IDotStamp> dot;
    ASSERT_EQ(filter_.query(IID_IDotStamp, dot), S_OK);

    FrameRecorder recorder;
    StreamThrough(filter_.get(), fixture, &recorder);
    EXPECT_EQ(FrameIndices(unstamped_, recorder), Range(0, fixture.frames));
}

TEST_P(TessmarkStampTest, DotTextAndClockAppearWhereTheyArePlacedAndNowhereElse) {
    const Fixture& fixture = GetParam();
    ComPtr<IDotStamp> dot;
    ComPtr<ITextStamp> text;
    ComPtr<IClockStamp> clock;
    ASSERT_EQ(filter_.query(IID_IDotStamp, dot), S_OK);
    ASSERT_EQ(filter_.query(IID_ITextStamp, text), S_OK);
    ASSERT_EQ(filter_.query(IID_IClockStamp, clock), S_OK);
    ASSERT_EQ(dot->SetPosition(&kDotAt), S_OK);
    ASSERT_EQ(dot->SetAppearance(&kDot), S_OK);
    ASSERT_EQ(dot->SetBlink(true), S_OK);
    ASSERT_EQ(dot->SetEnabled(true), S_OK);
    ASSERT_EQ(text->SetText(L"Tessmark"), S_OK);
    ASSERT_EQ(text->SetPosition(&kTextAt), S_OK);
    ASSERT_EQ(text->SetEnabled(true), S_OK);
    ASSERT_EQ(clock->SetPosition(&kClockAt), S_OK);
    ASSERT_EQ(clock->SetEnabledMode(true, 0), S_OK);

    FrameRecorder recorder;
    StreamThrough(filter_.get(), fixture, &recorder);
    const std::vector<RecordedFrame> frames = recorder.Frames();
    ASSERT_EQ(frames.size(), unstamped_.size());

    const FrameLayout layout(fixture);
    const std::vector<BYTE> red = layout.Colour(0, 0, 255);
    const std::vector<BYTE> white = layout.Colour(255, 255, 255);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const std::vector<BYTE>& frame = frames[i].bytes;
        const std::vector<BYTE>& before = unstamped_[i];
        ASSERT_EQ(frame.size(), before.size());
        int changedOutside = 0;
        int dotCoreRed = 0;
        int dotCoreRedBefore = 0;
        int dotRectangleChanged = 0;
        int textChanged = 0;
        int redAdded = 0;  // red pixels in the caption's band, less those of the pattern there
        int clockChanged = 0;
        int whiteAdded = 0;
        for (int y = 0; y < layout.height(); ++y) {
            for (int x = 0; x < layout.width(); ++x) {
                const bool same = layout.SamePixel(frame, before, x, y);
                if (!InStampArea(x, y)) changedOutside += !same;
                dotCoreRed += kDotCore.Contains(x, y) && layout.PixelIs(frame, x, y, red);
                dotCoreRedBefore += kDotCore.Contains(x, y) && layout.PixelIs(before, x, y, red);
                dotRectangleChanged += kDotRectangle.Contains(x, y) && !same;
                textChanged += kTextBand.Contains(x, y) && !same;
                if (kTextBand.Contains(x, y)) {
                    redAdded += layout.PixelIs(frame, x, y, red) - layout.PixelIs(before, x, y, red);
                }
                clockChanged += kClockBand.Contains(x, y) && !same;
                if (kClockBand.Contains(x, y)) {
                    whiteAdded += layout.PixelIs(frame, x, y, white) - layout.PixelIs(before, x, y, white);
                }
            }
        }
        EXPECT_EQ(changedOutside, 0) << "pixels changed away from the stamps";
        ASSERT_EQ(dotCoreRedBefore, 0) << "the pattern under the dot must not be red itself";
        if (DotShownOnFrame(i)) {
            EXPECT_EQ(dotCoreRed, (kDotCore.right - kDotCore.left) * (kDotCore.bottom - kDotCore.top))
                << "the dot should show";
        } else {
            EXPECT_EQ(dotRectangleChanged, 0) << "the dot should be hidden";
        }
        EXPECT_GT(textChanged, 0) << "no caption";
        EXPECT_GT(redAdded, 0) << "the caption is not red";
        EXPECT_GT(clockChanged, 0) << "no clock";
        EXPECT_GT(whiteAdded, 0) << "the clock is not white";
    }
}

// A host thread calls every control method, and asks for the stamp interfaces again and again (each request
// replaces that stamp), while the streaming thread draws: nothing crashes, every call answers and every frame
// arrives.
TEST_P(TessmarkStampTest, HostThreadHammeringEveryControlMethodWhileFramesStream) {
    const Fixture& fixture = GetParam();
    std::atomic<bool> streaming = true;
    std::atomic<long> calls = 0;
    std::atomic<long> failures = 0;
    std::string firstFailure;
    auto check = [&](HRESULT hr, const char* what) {
        calls.fetch_add(1);
        if (hr != S_OK && failures.fetch_add(1) == 0) firstFailure = what + (" gave " + DescribeResult(hr));
    };
    IUnknown* filter = filter_.get();
    // The grabber's handler paces the stream (about 20 ms a frame), so the host's calls meet frames being drawn.
    FrameRecorder recorder;
    FrameHandler paced = [&recorder](const GrabbedFrame& frame) {
        recorder.Record(frame);
        Sleep(20);
    };
    // The graph is built, and with it every platform DLL loaded, before the host thread starts: under Wine, a DLL
    // whose DllMain reaches GDI (comctl32, loaded with the graph's filters) was seen to hang for good against a
    // thread making GDI+ fonts at the same moment, inside the platform.
    StreamGraph graph;
    GraphStatus status = graph.Build(FixtureAvi(fixture), filter, paced);
    ASSERT_TRUE(status.ok()) << status.message;

    std::promise<void> hostDone;
    std::future<void> hostFinished = hostDone.get_future();
    std::thread host([&] {
        StampFontInfo font = {};
        lstrcpynW(font.faceName, L"Arial", TessmarkTextCapacity);
        font.size = 9.0f;
        font.colour = 0xFF00FF00;
        font.renderingHint = 4;
        for (LONG round = 0; streaming.load(); ++round) {
            ComPtr<ITextStamp> text;
            ComPtr<IDotStamp> dot;
            ComPtr<IClockStamp> clock;
            check(filter->QueryInterface(IID_ITextStamp, text.put_void()), "ITextStamp");
            check(filter->QueryInterface(IID_IDotStamp, dot.put_void()), "IDotStamp");
            check(filter->QueryInterface(IID_IClockStamp, clock.put_void()), "IClockStamp");
            if (!text || !dot || !clock) break;
            const StampPosition at = {static_cast<float>(round % 10) / 10.0f, 0.5f};
            StampPosition position = {};
            bool enabled = false;
            LONG on = 0;
            LONG off = 0;
            TessmarkChar buffer[TessmarkTextCapacity] = {};
            const ULONG count = TessmarkTextCapacity - 1;
            StampFontInfo readFont = {};
            DotAppearance appearance = {};

            check(text->SetText(round % 2 ? L"Hammer" : L"Tessmark under load"), "SetText");
            check(text->GetText(buffer, &count), "GetText");
            check(text->SetPosition(&at), "ITextStamp::SetPosition");
            check(text->GetPosition(&position), "ITextStamp::GetPosition");
            check(text->SetFont(&font), "ITextStamp::SetFont");
            check(text->GetFont(&readFont), "ITextStamp::GetFont");
            check(text->SetBlinkPeriods(round % 3, 1), "ITextStamp::SetBlinkPeriods");
            check(text->GetBlinkPeriods(&on, &off), "ITextStamp::GetBlinkPeriods");
            check(text->SetBlink(round % 2 == 0), "ITextStamp::SetBlink");
            check(text->SetEnabled(true), "ITextStamp::SetEnabled");
            check(text->GetEnabled(&enabled), "ITextStamp::GetEnabled");

            const DotAppearance dotLook = {0xFF0000FF, 4 + round % 20, 4 + round % 7};
            check(dot->SetReserved(round), "SetReserved");
            check(dot->SetAppearance(&dotLook), "SetAppearance");
            check(dot->GetAppearance(&appearance), "GetAppearance");
            check(dot->SetPosition(&at), "IDotStamp::SetPosition");
            check(dot->GetPosition(&position), "IDotStamp::GetPosition");
            check(dot->SetBlinkPeriods(0, round % 4), "IDotStamp::SetBlinkPeriods");
            check(dot->GetBlinkPeriods(&on, &off), "IDotStamp::GetBlinkPeriods");
            check(dot->SetBlink(round % 3 == 0), "IDotStamp::SetBlink");
            check(dot->SetEnabled(true), "IDotStamp::SetEnabled");
            check(dot->GetEnabled(&enabled), "IDotStamp::GetEnabled");

            check(clock->SetLabel(round % 2 ? L"T+" : nullptr, round % 4 < 2), "SetLabel");
            check(clock->SetPosition(&at), "IClockStamp::SetPosition");
            check(clock->GetPosition(&position), "IClockStamp::GetPosition");
            check(clock->SetFont(&font), "IClockStamp::SetFont");
            check(clock->GetFont(&readFont), "IClockStamp::GetFont");
            check(clock->SetEnabledMode(true, round % 4), "SetEnabledMode");
            check(clock->SetMode((round + 1) % 4), "SetMode");
            check(clock->GetEnabled(&enabled), "IClockStamp::GetEnabled");
        }
        hostDone.set_value();
    });

    status = graph.RunToCompletion(30000);
    streaming = false;
    if (hostFinished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A host thread stuck inside the filter cannot be joined; ending the process is the only bounded way out.
        std::fprintf(stderr, "the host thread is stuck in a control method\n");
        std::_Exit(1);
    }
    host.join();
    EXPECT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(recorder.Count(), static_cast<size_t>(fixture.frames));
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(failures.load(), 0) << "first: " << firstFailure;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TessmarkStampTest, testing::ValuesIn(kStampFixtures), FixtureName);

}  // namespace
}  // namespace graph
