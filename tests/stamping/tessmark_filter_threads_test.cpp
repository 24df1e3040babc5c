// Hosts reconfigure stamps while their video runs: frames stream through the filter's input pin on one thread
// while other threads call every control method, ask for the stamp interfaces again and again (replacing the
// stamps under the pass), test media types, and do so while holding the filter's locks as the graph would; and,
// as the graph manager does on its own threads, pause, run and stop the filter, seek and reconnect it. Run
// under the address sanitizer, the thread sanitizer (host-tsan) and Wine; a deadlock fails through the watchdog.
#include "stamping/tessmark_filter.h"

#include "support/drawing_test_support.h"
#include "tessmark_filter_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The frames stream until every other thread has done this many rounds and at least this many frames have
// passed; the other threads go on until the frames stop.
constexpr int kMinimumRounds = 200;
constexpr int kMinimumFrames = 200;
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;

struct Counts {
    std::atomic<int> frames{0};
    std::atomic<int> failures{0};  // unexpected results, counted on the threads and checked at the end
    std::atomic<bool> streaming{true};
    std::array<std::atomic<int>, 8> rounds{};  // of each other thread
    std::size_t threads = 0;                   // rounds in use, set before the threads start

    bool EveryThreadDidItsRounds() const {
        for (std::size_t thread = 0; thread < threads; ++thread) {
            if (rounds[thread].load() < kMinimumRounds) return false;
        }
        return true;
    }

    void Expect(HRESULT actual, HRESULT expected) { Expect(actual, {expected}); }
    void Expect(HRESULT actual, std::initializer_list<HRESULT> expected) {
        if (std::find(expected.begin(), expected.end(), actual) == expected.end()) ++failures;
    }
};

// The filter's three control interfaces, asked for once.
struct StampControls {
    explicit StampControls(IBaseFilter* filter)
        : text(Query<ITextStamp>(filter, IID_ITextStamp)),
          dot(Query<IDotStamp>(filter, IID_IDotStamp)),
          clock(Query<IClockStamp>(filter, IID_IClockStamp)) {}
    ComPtr<ITextStamp> text;
    ComPtr<IDotStamp> dot;
    ComPtr<IClockStamp> clock;
};

// Every control method of the three interfaces, with settings that make the stamps draw, always in the left
// three quarters of a frame at least 256 pixels wide.
void ConfigureEverything(const StampControls& controls, int round, Counts& counts) {
    ITextStamp* text = controls.text.get();
    IDotStamp* dot = controls.dot.get();
    IClockStamp* clock = controls.clock.get();
    static const std::basic_string<TessmarkChar> caption = HostText(u"Tessmark");
    static const std::basic_string<TessmarkChar> label = HostText(u"up ");
    StampFontInfo font = {};
    const std::basic_string<TessmarkChar> face = HostText(round % 2 == 0 ? u"Arial" : u"No Such Face");
    std::copy(face.begin(), face.end(), font.faceName);
    font.size = 6.0f + static_cast<float>(round % 5);
    font.colour = 0xFF00FF00;
    const StampPosition position = {static_cast<float>(round % 4) / 40.0f, static_cast<float>(round % 5) / 6.0f};
    const DotAppearance appearance = {0xFF0000FF, 4 + round % 8, 4};
    StampPosition readPosition = {};
    DotAppearance readAppearance = {};
    StampFontInfo readFont = {};
    TessmarkChar buffer[kStampTextCapacity] = {};
    const ULONG count = kStampTextCapacity - 1;
    bool enabled = false;
    LONG on = 0, off = 0;
    const HRESULT fontResult = round % 2 == 0 ? S_OK : E_FAIL;

    counts.Expect(text->SetEnabled(true), S_OK);
    counts.Expect(text->GetEnabled(&enabled), S_OK);
    counts.Expect(text->SetBlink(round % 3 == 0), S_OK);
    counts.Expect(text->SetBlinkPeriods(round % 3, 1), S_OK);
    counts.Expect(text->GetBlinkPeriods(&on, &off), S_OK);
    counts.Expect(text->SetPosition(&position), S_OK);
    counts.Expect(text->GetPosition(&readPosition), S_OK);
    counts.Expect(text->SetText(caption.c_str()), S_OK);
    counts.Expect(text->GetText(buffer, &count), S_OK);
    counts.Expect(text->SetFont(&font), fontResult);
    counts.Expect(text->GetFont(&readFont), S_OK);

    counts.Expect(dot->SetReserved(round), S_OK);
    counts.Expect(dot->SetEnabled(true), S_OK);
    counts.Expect(dot->GetEnabled(&enabled), S_OK);
    counts.Expect(dot->SetBlink(round % 2 == 0), S_OK);
    counts.Expect(dot->SetBlinkPeriods(0, round % 3), S_OK);
    counts.Expect(dot->GetBlinkPeriods(&on, &off), S_OK);
    counts.Expect(dot->SetPosition(&position), S_OK);
    counts.Expect(dot->GetPosition(&readPosition), S_OK);
    counts.Expect(dot->SetAppearance(&appearance), S_OK);
    counts.Expect(dot->GetAppearance(&readAppearance), S_OK);

    counts.Expect(clock->SetEnabledMode(true, round % 4), S_OK);
    counts.Expect(clock->SetMode((round + 1) % 4), S_OK);
    counts.Expect(clock->GetEnabled(&enabled), S_OK);
    counts.Expect(clock->SetPosition(&position), S_OK);
    counts.Expect(clock->GetPosition(&readPosition), S_OK);
    counts.Expect(clock->SetFont(&font), fontResult);
    counts.Expect(clock->GetFont(&readFont), S_OK);
    counts.Expect(clock->SetLabel(round % 2 == 0 ? label.c_str() : nullptr, round % 4 == 0), S_OK);
}

// Asks for each stamp interface, which replaces that stamp; the pointer comes back the same each time.
void RequestEveryStamp(IBaseFilter* filter, Counts& counts) {
    for (const IID* iid : {&IID_ITextStamp, &IID_IDotStamp, &IID_IClockStamp}) {
        ComPtr<IUnknown> control;
        counts.Expect(filter->QueryInterface(*iid, control.put_void()), S_OK);
    }
}

// Runs every body on a thread of its own, round after round, while `sendFrame` streams on one more thread until
// each body has done its rounds and enough frames have passed. Fails the test loudly instead of hanging it when
// the threads do not finish.
void RunUntilEveryThreadIsDone(Counts& counts, const std::vector<std::function<void(int)>>& bodies,
                               const std::function<void()>& sendFrame) {
    counts.threads = bodies.size();
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < bodies.size(); ++index) {
        threads.emplace_back([&, index] {
            for (int round = 0; counts.streaming.load(); ++round) {
                bodies[index](round);
                ++counts.rounds.at(index);
            }
        });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool streamingDone = false;
    std::thread streaming([&] {
        while (!counts.EveryThreadDidItsRounds() || counts.frames.load() < kMinimumFrames) {
            sendFrame();
            ++counts.frames;
        }
        counts.streaming.store(false);
        std::lock_guard<std::mutex> guard(lock);
        streamingDone = true;
        changed.notify_one();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::minutes(3), [&] { return streamingDone; })) {
            std::fprintf(stderr, "the streaming and control threads did not finish: deadlock\n");
            std::abort();
        }
    }
    streaming.join();
    for (std::thread& thread : threads) thread.join();
}

class StreamingWhileConfiguredTest : public DrawingTest, public testing::WithParamInterface<bool> {};

TEST_P(StreamingWhileConfiguredTest, ControlsAndRequestsWhileFramesStream) {
    const bool yuy2 = GetParam();
    ConnectedFilter rig(VideoType(yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24, kWidth, kHeight));
    ASSERT_TRUE(rig.Connected());
    TessmarkFilter& object = rig.Object();
    IBaseFilter* filter = rig.Filter();
    const StampControls controls(filter);
    ASSERT_EQ(rig.Run(), S_OK);

    Counts counts;
    SampleDouble sample(rig.Type().lSampleSize, true, 0x80);
    RunUntilEveryThreadIsDone(counts,
                              {
                                  [&](int round) { ConfigureEverything(controls, round, counts); },
                                  [&](int) {
                                      RequestEveryStamp(filter, counts);
                                      counts.Expect(object.Input()->QueryAccept(&rig.Type()), S_OK);
                                  },
                                  // As the graph would: requests made while holding the filter lock, and both the
                                  // filter and the streaming lock.
                                  [&](int round) {
                                      SectionGuard filterLock(object.FilterLock());
                                      if (round % 2 == 0) {
                                          SectionGuard streamingLock(object.StreamingLock());
                                          RequestEveryStamp(filter, counts);
                                      } else {
                                          RequestEveryStamp(filter, counts);
                                          FILTER_STATE state = State_Stopped;
                                          counts.Expect(filter->GetState(0, &state), S_OK);
                                      }
                                  },
                              },
                              [&] { counts.Expect(rig.Receive(&sample), S_OK); });

    EXPECT_EQ(counts.failures.load(), 0);
    EXPECT_GE(counts.frames.load(), kMinimumFrames);
    EXPECT_EQ(rig.Downstream().Received(), counts.frames.load());
    EXPECT_EQ(object.PassState().drawList.size(), 3u);
    EXPECT_EQ(object.PassState().frameFormat.load(), yuy2 ? kFrameFormatYuy2VideoInfo : kFrameFormatRgb24VideoInfo);
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamingWhileConfiguredTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Yuy2" : "Rgb24"; });

// The graph's threads: frames of either format take the same bytes per row (RGB24 256 pixels, YUY2 384), and the
// right quarter of every row, where no stamp reaches, must come out as it was sent; the rest shows the stamps.
constexpr LONG kStressHeight = 32;
constexpr LONG kRowBytes = 768;
constexpr LONG kFrameBytes = kRowBytes * kStressHeight;
constexpr LONG kUntouchedFrom = kRowBytes * 3 / 4;
constexpr BYTE kFill = 0x80;  // grey in both formats, kept as it is by the YUY2 round trip

MediaType FormatOfRound(int round) {
    return round % 2 == 0 ? VideoType(MEDIASUBTYPE_RGB24, 256, kStressHeight)
                          : VideoType(MEDIASUBTYPE_YUY2, 384, kStressHeight);
}

struct Delivery {
    bool whole = false;
    bool stamped = false;
};

Delivery Examine(IMediaSample* sample) {
    Delivery delivery;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || sample->GetActualDataLength() != kFrameBytes) return delivery;
    auto isFill = [](BYTE value) { return value == kFill; };
    delivery.whole = true;
    for (LONG row = 0; row < kStressHeight; ++row) {
        const BYTE* start = data + row * kRowBytes;
        delivery.whole = delivery.whole && std::all_of(start + kUntouchedFrom, start + kRowBytes, isFill);
        delivery.stamped = delivery.stamped || !std::all_of(start, start + kUntouchedFrom, isFill);
    }
    return delivery;
}

class GraphThreadsTest : public DrawingTest {};

// As the graph manager does it: one state change, seek or reconnection at a time (under its lock), each on
// whichever application thread asks, while the upstream streaming thread goes on delivering.
TEST_F(GraphThreadsTest, FramesComeOutWholeWhileTheGraphChangesAroundThem) {
    ConnectedFilter rig(FormatOfRound(0));
    ASSERT_TRUE(rig.Connected());
    TessmarkFilter& object = rig.Object();
    IBaseFilter* filter = rig.Filter();
    const StampControls controls(filter);
    ASSERT_EQ(rig.Run(), S_OK);

    Counts counts;
    std::atomic<int> accepted{0}, torn{0}, stamped{0};
    rig.Downstream().onReceive = [&](IMediaSample* sample) {
        const Delivery delivery = Examine(sample);
        if (!delivery.whole) ++torn;
        if (delivery.stamped) ++stamped;
    };
    std::mutex graphLock;
    const std::vector<std::function<void(int)>> bodies = {
        [&](int round) { ConfigureEverything(controls, round, counts); },
        [&](int) { RequestEveryStamp(filter, counts); },
        [&](int round) {
            std::lock_guard<std::mutex> graph(graphLock);
            counts.Expect(round % 3 == 0 ? filter->Pause() : round % 3 == 1 ? filter->Run(0) : filter->Stop(), S_OK);
            FILTER_STATE state = State_Stopped;
            counts.Expect(filter->GetState(0, &state), S_OK);
        },
        [&](int round) {
            // A seek: the pass-through answers on the output pin, the flush and new segment reach the input pin.
            std::lock_guard<std::mutex> graph(graphLock);
            ComPtr<IUnknown> seeking;
            counts.Expect(object.Output()->AsPin()->QueryInterface(IID_IMediaSeeking, seeking.put_void()), S_OK);
            IPin* input = object.Input()->AsPin();
            counts.Expect(input->BeginFlush(), S_OK);
            counts.Expect(input->EndFlush(), S_OK);
            counts.Expect(input->NewSegment(round * 10000LL, (round + 100) * 10000LL, 1.0), S_OK);
        },
        [&](int round) {
            std::lock_guard<std::mutex> graph(graphLock);
            counts.Expect(filter->Stop(), S_OK);
            rig.Disconnect();
            counts.Expect(rig.Connect(FormatOfRound(round + 1)) ? S_OK : E_FAIL, S_OK);
            counts.Expect(filter->Pause(), S_OK);
            counts.Expect(filter->Run(0), S_OK);
        },
    };
    SampleDouble sample(kFrameBytes, true, kFill);
    RunUntilEveryThreadIsDone(counts, bodies, [&] {
        std::fill(sample.Inner().Data(), sample.Inner().Data() + kFrameBytes, kFill);
        // Refused while stopped or flushing; otherwise it comes out.
        const HRESULT hr = object.Input()->Receive(&sample);
        counts.Expect(hr, {S_OK, S_FALSE, VFW_E_WRONG_STATE, VFW_E_NOT_CONNECTED});
        if (hr == S_OK) ++accepted;
        if (!sample.GuardIntact()) ++torn;
    });

    std::printf(
        "frames sent %d, delivered %d, stamped %d; rounds: configure %d, requests %d, states %d, seeks %d, "
        "reconnections %d\n",
        counts.frames.load(), accepted.load(), stamped.load(), counts.rounds[0].load(), counts.rounds[1].load(),
        counts.rounds[2].load(), counts.rounds[3].load(), counts.rounds[4].load());
    EXPECT_EQ(counts.failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(stamped.load(), 0);
    EXPECT_EQ(rig.Downstream().Received(), accepted.load());
    EXPECT_EQ(object.PassState().drawList.size(), 3u);
}

}  // namespace
