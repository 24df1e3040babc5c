// Frames in the steady state cost no allocation: through the real filter, with a caption, a dot and a running
// clock configured through their interfaces, no frame after the first few takes heap memory, task memory or a
// VirtualAlloc block, and no drawing object is made, in either format, also while the clock's text changes every
// second. And what the stream makes for drawing is given back when it stops, so that a filter stopped and run
// again time after time holds the same memory each time it stands stopped. This executable counts every
// operator new of the process and the bytes in use; the replacement drawing layer is kept from noting its calls,
// so that it allocates only when it makes an object.
#include "framework/platform/task_memory.h"
#include "stamps/drawing/host/host_gdiplus.h"
#include "support/drawing_test_support.h"
#include "support/streaming_doubles.h"
#include "tessmark_filter_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

namespace {

std::atomic<long> heapAllocations{0};
std::atomic<long long> heapBytesInUse{0};

void* CountedAllocation(std::size_t size) noexcept {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) heapBytesInUse.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void CountedRelease(void* block) noexcept {
    if (block != nullptr) heapBytesInUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void* ThrowingAllocation(std::size_t size) {
    if (void* block = CountedAllocation(size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return ThrowingAllocation(size); }
void* operator new[](std::size_t size) { return ThrowingAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void operator delete(void* block) noexcept { CountedRelease(block); }
void operator delete[](void* block) noexcept { CountedRelease(block); }
void operator delete(void* block, std::size_t) noexcept { CountedRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedRelease(block); }

namespace {

struct Counts {
    long heap, taskMemory, virtualAllocs, drawingObjects;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
    return out << counts.heap << " heap, " << counts.taskMemory << " task memory, " << counts.virtualAllocs
               << " VirtualAlloc, " << counts.drawingObjects << " drawing objects";
}

Counts Now() {
    return {heapAllocations.load(), task_memory_testing::AllocationCount(), host_platform::VirtualAllocCount(),
            host_gdiplus::Creations()};
}

// The filter connected in the format of the test, with a caption, a blinking dot and a running clock enabled, and
// a sample to stream; each frame moves the clock on by 40 ms.
class SteadyStateTest : public DrawingTest, public testing::WithParamInterface<GUID> {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        rig_.emplace(VideoType(GetParam(), 640, 360));
        sample_.emplace(rig_->Type().lSampleSize, true, 0x80);
        ASSERT_TRUE(rig_->Connected());
        host_gdiplus::SetRecording(false);
        auto text = Query<ITextStamp>(rig_->Filter(), IID_ITextStamp);
        auto dot = Query<IDotStamp>(rig_->Filter(), IID_IDotStamp);
        auto clock = Query<IClockStamp>(rig_->Filter(), IID_IClockStamp);
        const StampPosition textAt = {0.05f, 0.05f}, dotAt = {0.9f, 0.05f}, clockAt = {0.05f, 0.9f};
        ASSERT_EQ(text->SetPosition(&textAt), S_OK);
        ASSERT_EQ(text->SetEnabled(true), S_OK);
        ASSERT_EQ(dot->SetPosition(&dotAt), S_OK);
        ASSERT_EQ(dot->SetBlink(true), S_OK);
        ASSERT_EQ(dot->SetEnabled(true), S_OK);
        ASSERT_EQ(clock->SetPosition(&clockAt), S_OK);
        ASSERT_EQ(clock->SetEnabledMode(true, 0), S_OK);
    }

    // Long enough for the dot to have shown once: its brush is made on its first visible frame.
    void RunFrames(int count = 20) {
        ASSERT_EQ(rig_->Run(), S_OK);
        for (int i = 0; i < count; ++i) ASSERT_EQ(Frame(), S_OK);
    }
    HRESULT Frame() {
        host_platform::SetTickCount(ticks_ += 40);
        return rig_->Receive(&*sample_);
    }

    // The filter and what it made are gone before the drawing library's check.
    void TearDown() override {
        host_gdiplus::SetRecording(true);
        sample_.reset();
        rig_.reset();
        DrawingTest::TearDown();
    }

    std::optional<ConnectedFilter> rig_;
    std::optional<SampleDouble> sample_;
    DWORD ticks_ = 5000;
};

TEST_P(SteadyStateTest, FramesAfterTheFirstAllocateNothing) {
    ASSERT_NO_FATAL_FAILURE(RunFrames());

    const Counts before = Now();
    // 100 frames of 40 ms: the clock's text changes four times, the dot blinks on and off.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Frame(), S_OK);
    const Counts after = Now();
    EXPECT_EQ(after, before);
    EXPECT_EQ(rig_->Object().CurrentClockStamp() != nullptr, true);
}

TEST_P(SteadyStateTest, StoppingGivesTheLayersBackAndEveryRestartMakesThemAgain) {
    ASSERT_NO_FATAL_FAILURE(RunFrames());
    const long long streaming = heapBytesInUse.load();
    ASSERT_TRUE(rig_->Object().CurrentTextStamp()->DrawsFromLayer());
    ASSERT_EQ(rig_->Filter()->Stop(), S_OK);
    const long long stopped = heapBytesInUse.load();
    // Kept aside while the filter runs, so that nothing but the filter allocates meanwhile.
    std::array<long long, 10> stoppedAgain{};
    for (long long& bytes : stoppedAgain) {
        ASSERT_NO_FATAL_FAILURE(RunFrames());
        ASSERT_TRUE(rig_->Object().CurrentTextStamp()->DrawsFromLayer());
        ASSERT_EQ(rig_->Filter()->Stop(), S_OK);
        bytes = heapBytesInUse.load();
    }
    // The caption's layer alone, its probe and the copy under it hold more than this.
    EXPECT_LE(stopped, streaming - 16 * 1024);
    EXPECT_THAT(stoppedAgain, testing::Each(stopped));
}

INSTANTIATE_TEST_SUITE_P(Formats, SteadyStateTest, testing::Values(MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2),
                         [](const auto& info) { return info.param == MEDIASUBTYPE_RGB24 ? "Rgb24" : "Yuy2"; });

}  // namespace
