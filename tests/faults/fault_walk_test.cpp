// Every failure point that a whole life of the module reaches, failed on purpose one at a time. A first run of
// each scenario counts the points it reaches and keeps what it saw; then the scenario runs again for n = 1..N
// with exactly the n-th point failing, and every run must end as cleanly as the first: the documented result at
// each step that fails, every frame delivered either untouched or stamped as in the first run (byte by byte: a
// stamp that could not be drawn leaves its own pixels untouched and no others), no object, GDI+ handle, registry
// key or reference left behind, and a registration either made whole or not at all. The sanitizers of the host
// build catch what goes wrong in between.
#include "framework/object_model.h"
#include "framework/platform/fault_points.h"
#include "server/entry_points.h"
#include "server/module_templates.h"
#include "server/registration.h"
#include "stamps/drawing/host/host_gdiplus.h"
#include "support/streaming_doubles.h"
#include "tessmark.h"
#include "test_mappers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr LONG kWidth = 48;
constexpr LONG kHeight = 32;
constexpr int kFramesPerFormat = 3;

using Bytes = std::vector<BYTE>;

struct Frame {
    bool yuy2;
    Bytes sent;
    std::optional<Bytes> delivered;  // none when it did not come out
};

// What one run saw: the result of every step in order, and each frame sent with what came out of it.
struct Outcome {
    std::vector<std::pair<std::string, HRESULT>> steps;
    std::vector<Frame> frames;

    HRESULT Note(const std::string& step, HRESULT result) {
        steps.emplace_back(step, result);
        return result;
    }
};

std::basic_string<TessmarkChar> HostText(const std::u16string& text) { return {text.begin(), text.end()}; }

// The stamps' control interfaces as the scenario got them; null where a request failed.
struct StampControls {
    ComPtr<ITextStamp> text;
    ComPtr<IDotStamp> dot;
    ComPtr<IClockStamp> clock;
    ComPtr<IStampStyle> style;
    ComPtr<IClockSource> source;
};

// Every setting of every stamp, the caption's and the clock's styles (box, outline and shadow: paths and pens) and
// the clock's source among them, placed apart so that no two stamps share a pixel pair of a YUY2 frame, and not
// blinking, so that every frame of a format is stamped alike whatever frames went before.
void ConfigureEverything(const StampControls& controls, Outcome& outcome) {
    ITextStamp* text = controls.text.get();
    IDotStamp* dot = controls.dot.get();
    IClockStamp* clock = controls.clock.get();
    const auto caption = HostText(u"Tessmark");
    const auto label = HostText(u"up ");
    StampFontInfo font = {};
    const auto face = HostText(u"Arial");
    std::copy(face.begin(), face.end(), font.faceName);
    font.size = 6.0f;
    font.colour = 0xFF00FF00;
    const StampPosition top = {0.05f, 0.0f}, middle = {0.7f, 0.4f}, bottom = {0.05f, 0.7f};
    const DotAppearance appearance = {0xFF0000FF, 6, 6};
    if (text != nullptr) {
        outcome.Note("ITextStamp::SetEnabled", text->SetEnabled(true));
        outcome.Note("ITextStamp::SetBlinkPeriods", text->SetBlinkPeriods(2, 1));
        outcome.Note("ITextStamp::SetBlink", text->SetBlink(false));
        outcome.Note("ITextStamp::SetPosition", text->SetPosition(&top));
        outcome.Note("ITextStamp::SetText", text->SetText(caption.c_str()));
        outcome.Note("ITextStamp::SetFont", text->SetFont(&font));
    }
    if (dot != nullptr) {
        outcome.Note("IDotStamp::SetReserved", dot->SetReserved(7));
        outcome.Note("IDotStamp::SetEnabled", dot->SetEnabled(true));
        outcome.Note("IDotStamp::SetBlinkPeriods", dot->SetBlinkPeriods(1, 1));
        outcome.Note("IDotStamp::SetBlink", dot->SetBlink(false));
        outcome.Note("IDotStamp::SetPosition", dot->SetPosition(&middle));
        outcome.Note("IDotStamp::SetAppearance", dot->SetAppearance(&appearance));
    }
    if (clock != nullptr) {
        outcome.Note("IClockStamp::SetEnabledMode", clock->SetEnabledMode(true, 0));
        outcome.Note("IClockStamp::SetMode", clock->SetMode(0));
        outcome.Note("IClockStamp::SetPosition", clock->SetPosition(&bottom));
        outcome.Note("IClockStamp::SetFont", clock->SetFont(&font));
        outcome.Note("IClockStamp::SetLabel", clock->SetLabel(label.c_str(), false));
    }
    if (controls.style) {
        const StampTextStyle style = {0x80FFFFFF, 1, 0xFF000000, 1, 0xFF404040, 1, 1};
        outcome.Note("IStampStyle::SetStyle text", controls.style->SetStyle(TessmarkStyleText, &style));
        outcome.Note("IStampStyle::SetStyle clock", controls.style->SetStyle(TessmarkStyleClock, &style));
    }
    if (controls.source) {
        ClockSourceInfo source = {TessmarkClockElapsed, 0, {}};
        const auto format = HostText(u"%H:%M:%S");
        std::copy(format.begin(), format.end(), source.format);
        outcome.Note("IClockSource::SetSource", controls.source->SetSource(&source));
    }
}

Bytes FramePattern(std::size_t size, bool yuy2) {
    Bytes frame(size);
    for (std::size_t i = 0; i < size; ++i) frame[i] = static_cast<BYTE>(yuy2 ? 0x60 + (i * 7) % 64 : (i * 13) % 251);
    return frame;
}

// The filter's whole life between the doubles, through the module's class factory.
class FilterLife {
public:
    // With `oneAllocator` both connections share the downstream pin's allocator and the filter stamps the frames
    // it receives; without, the upstream pin's allocator is read-only and the filter stamps copies in buffers of
    // the downstream pin's.
    FilterLife(Outcome& outcome, bool oneAllocator) : outcome_(outcome), readOnly_(!oneAllocator) {
        downstream_.ownAllocator = &downstreamAllocator_;
        downstream_.onReceive = [this](IMediaSample* sample) {
            BYTE* data = nullptr;
            if (SUCCEEDED(sample->GetPointer(&data))) {
                outcome_.frames.back().delivered = Bytes(data, data + sample->GetActualDataLength());
            }
        };
    }

    void Run() {
        ComPtr<IClassFactory> factory;
        Note("DllGetClassObject",
             GetClassObject(ModuleTemplates(), CLSID_TessmarkFilter, IID_IClassFactory, factory.put_void()));
        if (!factory) return;
        Note("CreateInstance", factory->CreateInstance(nullptr, IID_IBaseFilter, filter_.put_void()));
        factory.reset();
        if (!filter_) return;
        Note("JoinFilterGraph", filter_->JoinFilterGraph(graph_.AsGraph(), u"overlay"));
        FindPins();
        StampControls controls;
        Note("QueryInterface ITextStamp", filter_->QueryInterface(IID_ITextStamp, controls.text.put_void()));
        Note("QueryInterface IDotStamp", filter_->QueryInterface(IID_IDotStamp, controls.dot.put_void()));
        Note("QueryInterface IClockStamp", filter_->QueryInterface(IID_IClockStamp, controls.clock.put_void()));
        Note("QueryInterface IStampStyle", filter_->QueryInterface(IID_IStampStyle, controls.style.put_void()));
        Note("QueryInterface IClockSource", filter_->QueryInterface(IID_IClockSource, controls.source.put_void()));
        ConfigureEverything(controls, outcome_);
        if (input_ && output_) {
            Stream(rgb24_, false);
            Stream(yuy2_, true);
        }
        Note("JoinFilterGraph null", filter_->JoinFilterGraph(nullptr, nullptr));
        input_.reset();
        output_.reset();
        filter_.reset();
    }

    // Frames copied into buffers of the downstream pin's allocator.
    std::size_t Copies() { return downstreamAllocator_.HandedCount(); }

    // Every double got back every reference it lent.
    bool AllReferencesBack() const {
        return upstreamAllocator_.References() == 1 && downstreamAllocator_.References() == 1 &&
               platformAllocator_.References() == 1 && graph_.References() == 1 && upstream_.References() == 1 &&
               downstream_.References() == 1;
    }

private:
    HRESULT Note(const std::string& step, HRESULT result) { return outcome_.Note(step, result); }

    void FindPins() {
        ComPtr<IEnumPins> pins;
        if (FAILED(Note("EnumPins", filter_->EnumPins(pins.put())))) return;
        IPin* found[2] = {};
        ULONG fetched = 0;
        Note("IEnumPins::Next", pins->Next(2, found, &fetched));
        input_.attach(fetched > 0 ? found[0] : nullptr);
        output_.attach(fetched > 1 ? found[1] : nullptr);
    }

    void Stream(const MediaType& type, bool yuy2) {
        const std::string format = yuy2 ? " YUY2" : " RGB24";
        const ALLOCATOR_PROPERTIES sizing = {2, static_cast<LONG>(type.lSampleSize), 1, 0};
        const bool connected =
            SUCCEEDED(Note("connect input" + format,
                           upstream_.ConnectTo(input_.get(), &type, &upstreamAllocator_, readOnly_, sizing))) &&
            SUCCEEDED(Note("connect output" + format, output_->Connect(&downstream_, &type))) &&
            SUCCEEDED(Note("allocator" + format,
                           upstream_.NegotiateAllocator(readOnly_ ? &upstreamAllocator_ : nullptr, readOnly_, sizing)));
        if (connected) {
            // What a graph asks of the output pin before it runs: the platform's seeking pass-through made on demand.
            ComPtr<IUnknown> seeking;
            Note("QueryInterface IMediaSeeking" + format,
                 output_->QueryInterface(IID_IMediaSeeking, seeking.put_void()));
        }
        if (connected && SUCCEEDED(Note("Pause" + format, filter_->Pause())) &&
            SUCCEEDED(Note("Run" + format, filter_->Run(0)))) {
            for (int frame = 0; frame < kFramesPerFormat; ++frame) Send(type, yuy2, "Receive" + format);
            Note("BeginFlush" + format, input_->BeginFlush());
            Note("EndFlush" + format, input_->EndFlush());
            Send(type, yuy2, "Receive after flush" + format);
        }
        Note("Stop" + format, filter_->Stop());
        upstream_.Forget();
        Note("disconnect input" + format, input_->Disconnect());
        downstream_.DropPeer();
        downstream_.ForgetAllocator();
        Note("disconnect output" + format, output_->Disconnect());
    }

    void Send(const MediaType& type, bool yuy2, const std::string& step) {
        SampleDouble sample(type.lSampleSize, true);
        const Bytes frame = FramePattern(type.lSampleSize, yuy2);
        std::copy(frame.begin(), frame.end(), sample.Inner().Data());
        outcome_.frames.push_back({yuy2, frame, std::nullopt});
        Note(step, upstream_.Transport()->Receive(&sample));
        if (!sample.GuardIntact()) Note(step + ": written past the buffer", E_FAIL);
        if (sample.References() != 1) Note(step + ": the sample's references", E_FAIL);
    }

    Outcome& outcome_;
    const bool readOnly_;
    // Made before the run: their task memory is not the filter's.
    const MediaType rgb24_ = VideoType(MEDIASUBTYPE_RGB24, kWidth, kHeight);
    const MediaType yuy2_ = VideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight);
    // The doubles go after the filter: declared first.
    AllocatorDouble upstreamAllocator_;
    AllocatorDouble downstreamAllocator_;
    AllocatorDouble platformAllocator_;
    ScopedPlatformClasses classes_{{&platformAllocator_}};
    GraphDouble graph_;
    UpstreamPinDouble upstream_;
    DownstreamPinDouble downstream_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> input_;
    ComPtr<IPin> output_;
};

// The results a step may give when a failure point under it fails, besides the one it gives without failures,
// by the start of the step's name: out of memory where an object or a copy of a media type could not be made,
// or the platform could not make its seeking pass-through, the pin enumerator's answer for a pin that is not
// there (the pins could not be made), a control's answer when its stamp could not be made, SetFont's answer for
// a font it could not make, and a disconnection's answer when there was nothing to disconnect.
bool DocumentedFailure(const std::string& step, HRESULT result) {
    static const struct {
        const char* step;
        HRESULT result;
    } documented[] = {
        {"DllGetClassObject", E_OUTOFMEMORY},
        {"CreateInstance", E_OUTOFMEMORY},
        {"EnumPins", E_OUTOFMEMORY},
        {"IEnumPins::Next", VFW_E_ENUM_OUT_OF_SYNC},
        {"ITextStamp::", E_NOINTERFACE},
        {"IDotStamp::", E_NOINTERFACE},
        {"IClockStamp::", E_NOINTERFACE},
        {"ITextStamp::SetFont", E_FAIL},
        {"IClockStamp::SetFont", E_FAIL},
        {"connect", E_OUTOFMEMORY},
        {"disconnect", S_FALSE},
        {"QueryInterface IMediaSeeking", E_OUTOFMEMORY},
    };
    for (const auto& entry : documented) {
        if (step.rfind(entry.step, 0) == 0 && result == entry.result) return true;
    }
    return false;
}

// "97 (task memory 40, object 12, ...)": the points the last count reached, by kind.
std::string PointsReached() {
    std::string text = std::to_string(fault_points::Reached()) + " (";
    const char* separator = "";
    for (int kind = 0; kind < kFaultPointKinds; ++kind) {
        const long reached = fault_points::Reached(static_cast<FaultPoint>(kind));
        if (reached == 0) continue;
        text +=
            separator + std::string(fault_points::Name(static_cast<FaultPoint>(kind))) + " " + std::to_string(reached);
        separator = ", ";
    }
    return text + ")";
}

std::string Describe(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// Each byte of a delivered frame is the one sent or the one the first run delivered.
bool UntouchedOrStamped(const Bytes& sent, const Bytes& stamped, const Bytes& delivered) {
    if (delivered.size() != sent.size() || stamped.size() != sent.size()) return false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (delivered[i] != sent[i] && delivered[i] != stamped[i]) return false;
    }
    return true;
}

class FaultWalkTest : public testing::Test {
protected:
    void TearDown() override {
        fault_points::Reset();
        host_gdiplus::Reset();
    }

    // Checks that nothing the run made is still alive.
    static void ExpectNothingLeft(const std::string& run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(ModuleObjectCount(), 0);
        EXPECT_EQ(host_gdiplus::LiveObjects(), 0);
        EXPECT_EQ(host_gdiplus::ActiveSessions(), 0);
        EXPECT_EQ(host_gdiplus::Violations(), std::vector<std::string>{});
        EXPECT_EQ(host_platform::OpenRegistryKeyCount(), 0);
    }
};

std::string PointName(long n) {
    const std::optional<FaultPoint> kind = fault_points::FailedKind();
    return "failing point " + std::to_string(n) + " (" + (kind ? fault_points::Name(*kind) : "not reached") + ")";
}

const Frame& StampedFrame(const Outcome& first, bool yuy2) {
    return *std::find_if(first.frames.begin(), first.frames.end(),
                         [&](const Frame& frame) { return frame.yuy2 == yuy2; });
}

const char* Delivered(const Outcome& first, const Frame& frame) {
    if (!frame.delivered) return "refused";
    if (*frame.delivered == frame.sent) return "untouched";
    if (*frame.delivered == *StampedFrame(first, frame.yuy2).delivered) return "stamped";
    return "partly stamped";
}

void ExpectLike(const Outcome& first, const Outcome& failed, const std::string& point) {
    SCOPED_TRACE(point);
    // The same steps, as far as the failure let the run go.
    ASSERT_LE(failed.steps.size(), first.steps.size());
    std::map<std::string, HRESULT> expected(first.steps.begin(), first.steps.end());
    for (const auto& [step, result] : failed.steps) {
        auto found = expected.find(step);
        if (found == expected.end()) {
            ADD_FAILURE() << "a step the first run did not take: " << step << " " << Describe(result);
        } else if (result != found->second && !DocumentedFailure(step, result)) {
            ADD_FAILURE() << step << " gave " << Describe(result) << " instead of " << Describe(found->second);
        }
    }
    for (std::size_t frame = 0; frame < failed.frames.size(); ++frame) {
        const Frame& seen = failed.frames[frame];
        if (!seen.delivered) continue;
        EXPECT_TRUE(UntouchedOrStamped(seen.sent, *StampedFrame(first, seen.yuy2).delivered, *seen.delivered))
            << "frame " << frame << " is neither untouched nor stamped";
    }
}

class FilterFaultWalkTest : public FaultWalkTest, public testing::WithParamInterface<bool> {};

TEST_P(FilterFaultWalkTest, EveryFailurePointOfAFiltersLife) {
    const bool oneAllocator = GetParam();
    Outcome first;
    long points = 0;
    std::string reached;
    {
        FilterLife life(first, oneAllocator);
        fault_points::FailNth(0);
        life.Run();
        points = fault_points::Reached();
        reached = PointsReached();
        EXPECT_TRUE(life.AllReferencesBack());
        EXPECT_EQ(life.Copies(), oneAllocator ? 0u : first.frames.size());
    }
    ExpectNothingLeft("counting run");
    for (const auto& [step, result] : first.steps) EXPECT_TRUE(SUCCEEDED(result)) << step;
    ASSERT_EQ(first.frames.size(), 2u * (kFramesPerFormat + 1));
    for (const Frame& frame : first.frames) {
        ASSERT_TRUE(frame.delivered.has_value());
        EXPECT_NE(*frame.delivered, frame.sent);
        EXPECT_EQ(*frame.delivered, *StampedFrame(first, frame.yuy2).delivered);
    }
    std::printf("failure points in a filter's life: %s\n", reached.c_str());
    ASSERT_GT(points, 0);

    std::map<std::string, int> deliveries;  // what came out of the frames of the failing runs
    for (long n = 1; n <= points; ++n) {
        Outcome failed;
        std::string point;
        {
            FilterLife life(failed, oneAllocator);
            fault_points::FailNth(n);
            life.Run();
            point = PointName(n);
            fault_points::FailNth(0);
            EXPECT_TRUE(life.AllReferencesBack()) << point;
        }
        ExpectLike(first, failed, point);
        ExpectNothingLeft(point);
        host_gdiplus::Reset();
        for (const Frame& frame : failed.frames) ++deliveries[Delivered(first, frame)];
    }
    std::printf("frames of the failing runs:");
    for (const auto& [what, count] : deliveries) std::printf(" %s %d;", what.c_str(), count);
    std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Allocators, FilterFaultWalkTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OneAllocator" : "Copies";
                         });

// The registry as the walk compares it: every key with its default and ThreadingModel values.
std::vector<std::u16string> RegistrySnapshot() {
    std::vector<std::u16string> snapshot;
    for (const std::u16string& path : host_platform::RegistryKeyPaths()) {
        snapshot.push_back(path);
        for (const char16_t* name : {u"", u"ThreadingModel"}) {
            snapshot.push_back(u"  " + host_platform::RegistryString(path, name).value_or(u"(none)"));
        }
    }
    return snapshot;
}

constexpr CLSID kOtherClass = {0x3F6A9B20, 0x0D4C, 0x4E7A, {0xB1, 0x58, 0x6C, 0x2E, 0x90, 0x14, 0xAB, 0x01}};
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x10000000));

// A machine's registry before the module is registered: another class is there already.
void PrepareRegistry(MapperLog* log) {
    host_platform::ResetRegistry();
    *log = MapperLog();
    ASSERT_EQ(
        RegisterServerKeys(HKEY_CLASSES_ROOT, kOtherClass, u"Other", u"C:\\other.dll", u"Both", u"InprocServer32"),
        S_OK);
}

struct RegistrationOutcome {
    HRESULT registered = S_OK;
    HRESULT unregistered = S_OK;
    std::vector<std::u16string> afterRegistering;
    std::vector<std::u16string> afterUnregistering;
    std::set<std::string> entriesAfterRegistering;
    std::set<std::string> entriesAfterUnregistering;
};

RegistrationOutcome RegisterAndUnregister(const MapperLog& log) {
    RegistrationOutcome outcome;
    outcome.registered = RegisterModule(ModuleTemplates(), kModule, HKEY_CLASSES_ROOT, true);
    outcome.afterRegistering = RegistrySnapshot();
    outcome.entriesAfterRegistering = log.entries;
    outcome.unregistered = RegisterModule(ModuleTemplates(), kModule, HKEY_CLASSES_ROOT, false);
    outcome.afterUnregistering = RegistrySnapshot();
    outcome.entriesAfterUnregistering = log.entries;
    return outcome;
}

struct RegistrationCase {
    const char* name;
    bool newerMapper;       // IFilterMapper2 there, or only the older IFilterMapper
    bool registeredBefore;  // the module registered already, as after an earlier install
};

class RegistrationFaultWalkTest : public FaultWalkTest, public testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationFaultWalkTest, EveryFailurePointOfRegistration) {
    const RegistrationCase& c = GetParam();
    MapperLog log;
    InstallTestMappers(&log, c.newerMapper, true);
    // The registry (and mapper) as the walk finds it each time; `clean` without the module.
    auto prepare = [&] {
        PrepareRegistry(&log);
        if (c.registeredBefore) {
            ASSERT_EQ(RegisterModule(ModuleTemplates(), kModule, HKEY_CLASSES_ROOT, true), S_OK);
        }
    };
    PrepareRegistry(&log);
    const std::vector<std::u16string> clean = RegistrySnapshot();
    prepare();
    const std::vector<std::u16string> before = RegistrySnapshot();
    const std::set<std::string> entriesBefore = log.entries;
    fault_points::FailNth(0);
    const RegistrationOutcome first = RegisterAndUnregister(log);
    const long points = fault_points::Reached();
    const std::string reached = PointsReached();
    ASSERT_EQ(first.registered, S_OK);
    ASSERT_EQ(first.unregistered, S_OK);
    ASSERT_EQ(first.entriesAfterRegistering.size(), 1u);
    ASSERT_NE(first.afterRegistering, clean);
    ASSERT_EQ(first.afterUnregistering, clean);
    std::printf("failure points in registering and unregistering (%s): %s\n", c.name, reached.c_str());

    const std::set<HRESULT> accepted = {E_OUTOFMEMORY, static_cast<HRESULT>(0x80070008)};
    for (long n = 1; n <= points; ++n) {
        prepare();
        fault_points::FailNth(n);
        const RegistrationOutcome failed = RegisterAndUnregister(log);
        const std::string point = PointName(n);
        fault_points::FailNth(0);
        SCOPED_TRACE(point);
        // Registered whole, or left as it was.
        if (SUCCEEDED(failed.registered)) {
            EXPECT_EQ(failed.afterRegistering, first.afterRegistering);
            EXPECT_EQ(failed.entriesAfterRegistering, first.entriesAfterRegistering);
        } else {
            EXPECT_EQ(accepted.count(failed.registered), 1u) << Describe(failed.registered);
            EXPECT_EQ(failed.afterRegistering, before);
            EXPECT_EQ(failed.entriesAfterRegistering, entriesBefore);
        }
        // Unregistered whole, or a failure that says so, and running it again finishes the job.
        if (SUCCEEDED(failed.unregistered)) {
            EXPECT_EQ(failed.afterUnregistering, clean);
            EXPECT_TRUE(failed.entriesAfterUnregistering.empty());
        } else {
            EXPECT_EQ(accepted.count(failed.unregistered), 1u) << Describe(failed.unregistered);
            EXPECT_EQ(RegisterModule(ModuleTemplates(), kModule, HKEY_CLASSES_ROOT, false), S_OK);
            EXPECT_EQ(RegistrySnapshot(), clean);
            EXPECT_TRUE(log.entries.empty());
        }
        EXPECT_EQ(log.live, 0);
        EXPECT_EQ(host_platform::ComInitializationDepth(), 0);
        ExpectNothingLeft(point);
    }
}

INSTANTIATE_TEST_SUITE_P(Registrations, RegistrationFaultWalkTest,
                         testing::Values(RegistrationCase{"first, newer mapper", true, false},
                                         RegistrationCase{"first, older mapper only", false, false},
                                         RegistrationCase{"again, newer mapper", true, true}),
                         [](const testing::TestParamInfo<RegistrationCase>& info) {
                             return std::string(info.param.newerMapper ? "NewerMapper" : "OlderMapper") +
                                    (info.param.registeredBefore ? "Again" : "First");
                         });

}  // namespace
