// Hosts reconfigure stamps while their video runs: frames stream through the filter's input pin on one thread
// while other threads call every control method, ask for the stamp interfaces again and again (replacing the
// stamps under the pass), test media types, and do so while holding the filter's locks as the graph would. Run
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
    std::array<std::atomic<int>, 3> rounds{};  // of each other thread

    bool EveryThreadDidItsRounds() const {
        for (const std::atomic<int>& done : rounds) {
            if (done.load() < kMinimumRounds) return false;
        }
        return true;
    }

    void Expect(HRESULT actual, HRESULT expected) {
        if (actual != expected) ++failures;
    }
};

// Every control method of the three interfaces, with settings that make the stamps draw.
void ConfigureEverything(ITextStamp* text, IDotStamp* dot, IClockStamp* clock, int round, Counts& counts) {
    static const std::basic_string<TessmarkChar> caption = HostText(u"Tessmark");
    static const std::basic_string<TessmarkChar> label = HostText(u"up ");
    StampFontInfo font = {};
    const std::basic_string<TessmarkChar> face = HostText(round % 2 == 0 ? u"Arial" : u"No Such Face");
    std::copy(face.begin(), face.end(), font.faceName);
    font.size = 8.0f + static_cast<float>(round % 5);
    font.colour = 0xFF00FF00;
    const StampPosition position = {static_cast<float>(round % 4) / 4.0f, 0.25f};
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

// Fails the test loudly instead of hanging it when the threads do not finish.
void WaitOrAbort(std::mutex& lock, std::condition_variable& changed, const std::function<bool()>& finished) {
    std::unique_lock<std::mutex> guard(lock);
    if (changed.wait_for(guard, std::chrono::minutes(3), finished)) return;
    std::fprintf(stderr, "the streaming and control threads did not finish: deadlock\n");
    std::abort();
}

class StreamingWhileConfiguredTest : public DrawingTest, public testing::WithParamInterface<bool> {};

TEST_P(StreamingWhileConfiguredTest, ControlsAndRequestsWhileFramesStream) {
    const bool yuy2 = GetParam();
    ConnectedFilter rig(VideoType(yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24, kWidth, kHeight));
    ASSERT_TRUE(rig.Connected());
    TessmarkFilter& object = rig.Object();
    IBaseFilter* filter = rig.Filter();
    auto text = Query<ITextStamp>(filter, IID_ITextStamp);
    auto dot = Query<IDotStamp>(filter, IID_IDotStamp);
    auto clock = Query<IClockStamp>(filter, IID_IClockStamp);
    ASSERT_EQ(rig.Run(), S_OK);

    Counts counts;
    std::mutex lock;
    std::condition_variable changed;
    bool streamingDone = false;
    std::size_t started = 0;
    auto hammer = [&](auto body) {
        std::atomic<int>& rounds = counts.rounds.at(started++);
        return std::thread([&, body] {
            for (int round = 0; counts.streaming.load(); ++round) {
                body(round);
                ++rounds;
            }
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(
        hammer([&](int round) { ConfigureEverything(text.get(), dot.get(), clock.get(), round, counts); }));
    threads.push_back(hammer([&](int) {
        RequestEveryStamp(filter, counts);
        counts.Expect(object.Input()->QueryAccept(&rig.Type()), S_OK);
    }));
    // As the graph would: requests made while holding the filter lock, and both the filter and the streaming lock.
    threads.push_back(hammer([&](int round) {
        SectionGuard filterLock(object.FilterLock());
        if (round % 2 == 0) {
            SectionGuard streamingLock(object.StreamingLock());
            RequestEveryStamp(filter, counts);
        } else {
            RequestEveryStamp(filter, counts);
            FILTER_STATE state = State_Stopped;
            counts.Expect(filter->GetState(0, &state), S_OK);
        }
    }));
    std::thread streaming([&] {
        SampleDouble sample(rig.Type().lSampleSize, true, 0x80);
        while (!counts.EveryThreadDidItsRounds() || counts.frames.load() < kMinimumFrames) {
            counts.Expect(rig.Receive(&sample), S_OK);
            ++counts.frames;
        }
        counts.streaming.store(false);
        std::lock_guard<std::mutex> guard(lock);
        streamingDone = true;
        changed.notify_one();
    });

    WaitOrAbort(lock, changed, [&] { return streamingDone; });
    streaming.join();
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(counts.failures.load(), 0);
    EXPECT_GE(counts.frames.load(), kMinimumFrames);
    EXPECT_EQ(rig.Downstream().Received(), counts.frames.load());
    EXPECT_EQ(object.PassState().drawList.size(), 3u);
    EXPECT_EQ(object.PassState().frameFormat.load(), yuy2 ? kFrameFormatYuy2VideoInfo : kFrameFormatRgb24VideoInfo);
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamingWhileConfiguredTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Yuy2" : "Rgb24"; });

}  // namespace
