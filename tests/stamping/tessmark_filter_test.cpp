// The overlay filter object: creation, the stamp-creating lookup and the draw list it keeps, what frames look
// like before and after the first request, its destruction, and the module's factory making it. The real GDI+
// draws on win32, the recording replacement on host.
#include "stamping/tessmark_filter.h"

#include "server/class_factory.h"
#include "server/entry_points.h"
#include "server/module_templates.h"
#include "support/drawing_test_support.h"
#include "support/streaming_doubles.h"
#include "tessmark_filter_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TessmarkFilterTest = DrawingTest;

std::vector<Stamp*> DrawList(const TessmarkFilter& filter) { return filter.PassState().drawList; }

TEST_F(TessmarkFilterTest, ANewFilterBypassesAndOwnsNoStamp) {
    MadeFilter made = MakeTessmarkFilter();
    ASSERT_NE(made.object, nullptr);
    EXPECT_TRUE(made.object->PassState().bypass.load());
    EXPECT_EQ(made.object->PassState().frameFormat.load(), kFrameFormatNone);
    EXPECT_EQ(DrawList(*made.object), std::vector<Stamp*>{});
    EXPECT_EQ(made.object->CurrentTextStamp(), nullptr);
    EXPECT_EQ(made.object->CurrentDotStamp(), nullptr);
    EXPECT_EQ(made.object->CurrentClockStamp(), nullptr);
    CLSID classId = {};
    ASSERT_EQ(made.filter->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_TessmarkFilter);
}

TEST_F(TessmarkFilterTest, CreationWritesTheResultOnlyWhenItFails) {
    const LONG before = ModuleObjectCount();
    EXPECT_EQ(CreateTessmarkFilter(nullptr, nullptr), nullptr);
    EXPECT_EQ(ModuleObjectCount(), before);

    HRESULT result = S_FALSE;  // whatever the caller put there stays
    ComObject* object = CreateTessmarkFilter(nullptr, &result);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(result, S_FALSE);
    object->InnerAddRef();
    object->InnerRelease();
    EXPECT_EQ(ModuleObjectCount(), before);
}

// The streaming interfaces and the unknown neither create a stamp nor end the bypass; nor does a request for a
// stamp interface without an out pointer, or one the filter does not have.
TEST_F(TessmarkFilterTest, OtherRequestsLeaveTheFilterBypassedAndWithoutStamps) {
    MadeFilter made = MakeTessmarkFilter();
    const struct {
        const IID* iid;
        bool withOut;
        HRESULT expected;
    } cases[] = {
        {&IID_IUnknown, true, S_OK},          {&IID_IBaseFilter, true, S_OK},
        {&IID_IMediaFilter, true, S_OK},      {&IID_IPersist, true, S_OK},
        {&IID_IAMovieSetup, true, S_OK},      {&IID_IMemInputPin, true, E_NOINTERFACE},
        {&IID_ITextStamp, false, E_POINTER},  {&IID_IDotStamp, false, E_POINTER},
        {&IID_IClockStamp, false, E_POINTER},
    };
    for (const auto& c : cases) {
        ComPtr<IUnknown> result;
        EXPECT_EQ(made.filter->QueryInterface(*c.iid, c.withOut ? result.put_void() : nullptr), c.expected);
        EXPECT_TRUE(made.object->PassState().bypass.load());
        EXPECT_EQ(DrawList(*made.object), std::vector<Stamp*>{});
    }
    EXPECT_EQ(made.object->InnerQueryInterface(IID_IDotStamp, nullptr), E_POINTER);
    EXPECT_EQ(made.object->CurrentDotStamp(), nullptr);
}

TEST_F(TessmarkFilterTest, StampsJoinTheDrawListInTheOrderOfTheirRequests) {
    MadeFilter made = MakeTessmarkFilter();
    auto dot = Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
    EXPECT_FALSE(made.object->PassState().bypass.load());
    ASSERT_NE(made.object->CurrentDotStamp(), nullptr);
    EXPECT_EQ(DrawList(*made.object), std::vector<Stamp*>{made.object->CurrentDotStamp()});

    auto text = Query<ITextStamp>(made.filter.get(), IID_ITextStamp);
    auto clock = Query<IClockStamp>(made.filter.get(), IID_IClockStamp);
    EXPECT_EQ(DrawList(*made.object),
              (std::vector<Stamp*>{made.object->CurrentDotStamp(), made.object->CurrentTextStamp(),
                                   made.object->CurrentClockStamp()}));
    // New stamps start disabled.
    for (Stamp* stamp : DrawList(*made.object)) EXPECT_FALSE(stamp->IsEnabled());
}

// Whatever was set through the first pointer belonged to the old stamp; the same pointer controls the new one.
TEST_F(TessmarkFilterTest, ASecondRequestReplacesTheStampAndMovesItLast) {
    MadeFilter made = MakeTessmarkFilter();
    auto first = Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
    ASSERT_EQ(first->SetEnabled(true), S_OK);
    const DotAppearance blue = {0xFF0000FF, 20, 10};
    ASSERT_EQ(first->SetAppearance(&blue), S_OK);
    auto text = Query<ITextStamp>(made.filter.get(), IID_ITextStamp);

    auto second = Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(DrawList(*made.object),
              (std::vector<Stamp*>{made.object->CurrentTextStamp(), made.object->CurrentDotStamp()}));
    bool enabled = true;
    EXPECT_EQ(first->GetEnabled(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    DotAppearance appearance = {};
    EXPECT_EQ(first->GetAppearance(&appearance), S_OK);
    EXPECT_EQ(appearance.colour, 0xFFFF0000u);
    EXPECT_EQ(appearance.width, 8);
    EXPECT_EQ(appearance.height, 8);

    ASSERT_EQ(first->SetEnabled(true), S_OK);
    EXPECT_TRUE(made.object->CurrentDotStamp()->IsEnabled());
}

TEST_F(TessmarkFilterTest, InputTypesAreThoseOfTheFramePass) {
    MadeFilter made = MakeTessmarkFilter();
    const struct {
        GUID subtype;
        HRESULT expected;
        FrameFormat format;
    } cases[] = {
        {MEDIASUBTYPE_RGB24, S_OK, kFrameFormatRgb24VideoInfo},
        {MEDIASUBTYPE_YUY2, S_OK, kFrameFormatYuy2VideoInfo},
        {MEDIASUBTYPE_NV12, S_OK, 11},
        {MEDIATYPE_Audio, VFW_E_TYPE_NOT_ACCEPTED, kFrameFormatNone},
    };
    for (const auto& c : cases) {
        const MediaType type = VideoType(c.subtype, 16, 8);
        EXPECT_EQ(made.object->AcceptInputType(&type), c.expected);
        EXPECT_EQ(made.object->PassState().frameFormat.load(), c.format);
    }
}

// Frames pass as they came, even YUY2 colours that the two conversions would change, until a host asks for a stamp
// and while the stamps it asked for draw nothing.
TEST_F(TessmarkFilterTest, FramesPassUntouchedUntilAStampDraws) {
    for (const GUID& subtype : {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}) {
        ConnectedFilter rig(VideoType(subtype, 16, 8));
        ASSERT_TRUE(rig.Connected());
        ASSERT_EQ(rig.Run(), S_OK);
        SampleDouble sample(rig.Type().lSampleSize, true, 0x00);
        const std::vector<BYTE> original = sample.Inner().Bytes();
        ASSERT_EQ(rig.Receive(&sample), S_OK);
        EXPECT_EQ(rig.Downstream().LastSample(), &sample);
        EXPECT_EQ(sample.Inner().Bytes(), original);

        auto clock = Query<IClockStamp>(rig.Filter(), IID_IClockStamp);  // a stamp that draws nothing yet
        ASSERT_EQ(rig.Receive(&sample), S_OK);
        EXPECT_EQ(sample.Inner().Bytes(), original);
        EXPECT_TRUE(sample.GuardIntact());
    }
}

TEST_F(TessmarkFilterTest, AnEnabledDotLandsAtTheTopLeftOfTheStreamedPicture) {
    const LONG width = 32, height = 16;
    ConnectedFilter rig(VideoType(MEDIASUBTYPE_RGB24, width, height));
    ASSERT_TRUE(rig.Connected());
    auto dot = Query<IDotStamp>(rig.Filter(), IID_IDotStamp);
    ASSERT_EQ(dot->SetEnabled(true), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    SampleDouble sample(rig.Type().lSampleSize, true, 0x00);
    ASSERT_EQ(rig.Receive(&sample), S_OK);
    EXPECT_EQ(rig.Object().PassState().frameFormat.load(), kFrameFormatRgb24VideoInfo);

    // The picture's top row is the last row in memory; the default dot is 8 x 8 opaque red.
    auto pixel = [&](int x, int y) {
        const BYTE* at = sample.Inner().Data() + (height - 1 - y) * width * 3 + x * 3;
        return std::vector<BYTE>{at[0], at[1], at[2]};
    };
    EXPECT_EQ(pixel(4, 4), (std::vector<BYTE>{0x00, 0x00, 0xFF}));
    EXPECT_EQ(pixel(20, 4), (std::vector<BYTE>{0x00, 0x00, 0x00}));
    EXPECT_EQ(pixel(4, 12), (std::vector<BYTE>{0x00, 0x00, 0x00}));
}

// One sample of a sequence that changes the layout: in the layout it announces, or in the last one announced.
struct LayoutStep {
    const char* what;
    bool announces;
    const MediaType* layout;
    LONG stride, rows, width;  // the stride in bytes of the (first) plane; the picture's rows and columns
};

// A sample that announces a media type is laid out as that type says, and so are the samples after it. The
// filter runs on a 32 x 16 picture of `subtype` with the default dot on (8 x 8 opaque red at the top left) and is
// handed a renderer's wider rows (`widerWidth` pixels with the picture in rcSource), then a source's smaller
// frames, each layout announced by one sample and kept by the next; `stamped` checks each sample it gave back.
template <typename Check>
void StampThroughAnnouncedLayouts(const GUID& subtype, LONG widerWidth, LONG bytesPerPixel, Check stamped) {
    ConnectedFilter rig(VideoType(subtype, 32, 16));
    ASSERT_TRUE(rig.Connected());
    auto dot = Query<IDotStamp>(rig.Filter(), IID_IDotStamp);
    ASSERT_EQ(dot->SetEnabled(true), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);

    MediaType wider = VideoType(subtype, widerWidth, 16);
    reinterpret_cast<VIDEOINFOHEADER*>(wider.pbFormat)->rcSource = {0, 0, 32, 16};
    const MediaType smaller = VideoType(subtype, 16, 8);
    const LayoutStep steps[] = {
        {"wider rows announced", true, &wider, widerWidth * bytesPerPixel, 16, 32},
        {"wider rows kept", false, &wider, widerWidth * bytesPerPixel, 16, 32},
        {"smaller frames announced", true, &smaller, 16 * bytesPerPixel, 8, 16},
        {"smaller frames kept", false, &smaller, 16 * bytesPerPixel, 8, 16},
    };
    for (const LayoutStep& step : steps) {
        SCOPED_TRACE(step.what);
        SampleDouble sample(step.layout->lSampleSize, true, 0x00);
        if (step.announces) {
            AM_MEDIA_TYPE announced = *step.layout;
            ASSERT_EQ(sample.SetMediaType(&announced), S_OK);
        }
        ASSERT_EQ(rig.Receive(&sample), S_OK);
        ASSERT_NO_FATAL_FAILURE(stamped(step, sample.Inner().Data()));
    }
}

// RGB24: the dot must land on the picture's rows every time.
TEST_F(TessmarkFilterTest, ASampleAnnouncingATypeLaysOutItselfAndTheSamplesAfterIt) {
    StampThroughAnnouncedLayouts(MEDIASUBTYPE_RGB24, 40, 3, [](const LayoutStep& step, const BYTE* frame) {
        // Bottom-up rows: the picture's row y is row rows - 1 - y in memory.
        auto pixel = [&](int x, int y) {
            const BYTE* at = frame + (step.rows - 1 - y) * step.stride + x * 3;
            return std::vector<BYTE>{at[0], at[1], at[2]};
        };
        EXPECT_EQ(pixel(4, 4), (std::vector<BYTE>{0x00, 0x00, 0xFF}));
        EXPECT_EQ(pixel(4, 7), (std::vector<BYTE>{0x00, 0x00, 0xFF}));
        EXPECT_EQ(pixel(10, 4), (std::vector<BYTE>{0x00, 0x00, 0x00}));
        // Nothing past the picture's columns in the wider rows.
        for (int y = 0; y < step.rows; ++y) {
            for (int x = step.width * 3; x < step.stride; ++x) {
                ASSERT_EQ(frame[y * step.stride + x], 0x00) << "row " << y << " byte " << x;
            }
        }
    });
}

// NV12, whose chroma plane follows the luma plane: a wider stride moves both planes, and the dot's luma (pure red
// is 82) lands on the picture's rows of the announced layout; nothing past the picture's columns changes in
// either plane.
TEST_F(TessmarkFilterTest, AnNv12SampleAnnouncingWiderRowsOrANewSizeIsStampedOnItsLayout) {
    StampThroughAnnouncedLayouts(MEDIASUBTYPE_NV12, 48, 1, [](const LayoutStep& step, const BYTE* frame) {
        EXPECT_EQ(frame[4 * step.stride + 4], 82);
        EXPECT_EQ(frame[6 * step.stride + 4], 82);
        EXPECT_EQ(frame[4 * step.stride + 12], 0);
        for (LONG row = 0; row < step.rows * 3 / 2; ++row) {
            for (LONG x = step.width; x < step.stride; ++x)
                ASSERT_EQ(frame[row * step.stride + x], 0) << row << ", " << x;
        }
    });
}

#if !defined(_WIN32)
// The stamps draw in the order of their requests: the dot first, then the text over it.
TEST_F(TessmarkFilterTest, TheFirstStampRequestedDrawsFirst) {
    ConnectedFilter rig(VideoType(MEDIASUBTYPE_RGB24, 32, 16));
    ASSERT_TRUE(rig.Connected());
    auto dot = Query<IDotStamp>(rig.Filter(), IID_IDotStamp);
    auto text = Query<ITextStamp>(rig.Filter(), IID_ITextStamp);
    ASSERT_EQ(text->SetEnabled(true), S_OK);
    ASSERT_EQ(dot->SetEnabled(true), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    SampleDouble sample(rig.Type().lSampleSize);
    ASSERT_EQ(rig.Receive(&sample), S_OK);

    const std::vector<std::string> calls = host_gdiplus::Calls();
    const auto ellipse = std::find(calls.begin(), calls.end(), "GdipFillEllipseI");
    const auto string = std::find(calls.begin(), calls.end(), "GdipDrawString");
    ASSERT_NE(ellipse, calls.end());
    ASSERT_NE(string, calls.end());
    EXPECT_LT(ellipse, string);
}

// Every GDI+ object of the stamps is gone when the session ends; the recording layer notes any release after it
// (checked after every test) and any object still live at shutdown.
TEST_F(TessmarkFilterTest, DestructionDeletesTheStampsBeforeGdiplusShutsDown) {
    {
        MadeFilter made = MakeTessmarkFilter();
        EXPECT_EQ(host_gdiplus::ActiveSessions(), 1);
        Query<IDotStamp>(made.filter.get(), IID_IDotStamp);
        Query<ITextStamp>(made.filter.get(), IID_ITextStamp);
        Query<IClockStamp>(made.filter.get(), IID_IClockStamp);
        EXPECT_GT(host_gdiplus::LiveObjects(), 0);
    }
    EXPECT_EQ(host_gdiplus::ActiveSessions(), 0);
    const std::vector<std::string> calls = host_gdiplus::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "GdiplusShutdown");
}
#endif

// ---- The module's factory with its real template

class ModuleFactoryTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        ASSERT_EQ(GetClassObject(ModuleTemplates(), CLSID_TessmarkFilter, IID_IClassFactory, factory_.put_void()),
                  S_OK);
    }
    ComPtr<IClassFactory> factory_;
};

TEST_F(ModuleFactoryTest, ARequestForAStampInterfaceMakesAFilterWithThatStamp) {
    ComPtr<IDotStamp> dot;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IDotStamp, dot.put_void()), S_OK);
    ComPtr<IBaseFilter> filter = Query<IBaseFilter>(dot.get(), IID_IBaseFilter);
    TessmarkFilter* object = FilterObject(filter.get());
    EXPECT_FALSE(object->PassState().bypass.load());
    EXPECT_EQ(DrawList(*object), std::vector<Stamp*>{object->CurrentDotStamp()});
    EXPECT_NE(object->CurrentDotStamp(), nullptr);

    ComPtr<IBaseFilter> plain;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IBaseFilter, plain.put_void()), S_OK);
    EXPECT_TRUE(FilterObject(plain.get())->PassState().bypass.load());
}

TEST_F(ModuleFactoryTest, AnInterfaceTheFilterDoesNotHaveLeavesNothingBehind) {
    const LONG before = ModuleObjectCount();
    void* out = &out;
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IMemInputPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ModuleObjectCount(), before);
}

}  // namespace
